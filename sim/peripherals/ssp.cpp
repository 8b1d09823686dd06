#include "sim/peripherals/ssp.h"

namespace sim {

namespace {

constexpr std::uint8_t Wcol = 0x80;
constexpr std::uint8_t Sspov = 0x40;

} // namespace

void Ssp::Reset() {
    control_ = 0; // every reset; SSPBUF keeps its value
    status_ = 0;
    address_ = 0;
    full_ = false;
    doneAt_ = NeverDue;
    sleeping_ = false;
}

std::uint8_t Ssp::ReadBuffer(bool consume) {
    if (consume) {
        full_ = false;
    }
    return buffer_;
}

void Ssp::WriteBuffer(std::uint8_t value, std::uint64_t now) {
    if (doneAt_ != NeverDue) {
        control_ |= Wcol; // a transfer is under way: the write is lost
        return;
    }
    buffer_ = value;
    outgoing_ = value;
    if (!Master()) {
        return;
    }
    // Eight SCK periods: one, four or sixteen cycles each, or two TMR2 matches.
    constexpr std::uint64_t BitCycles[] = {1, 4, 16};
    doneAt_ = Mode() == 3 ? timer2_.ResetTime(16, now) : now + 1 + 8 * BitCycles[Mode()];
}

void Ssp::WriteControl(std::uint8_t value) {
    control_ = value;
    if (!Master()) {
        doneAt_ = NeverDue;
    }
}

void Ssp::Complete(std::uint8_t received, std::uint64_t at) {
    sent_.push_back(outgoing_);
    if (full_ && Slave()) {
        control_ |= Sspov; // SSPBUF was not read: the new byte is lost
    } else {
        buffer_ = received;
        full_ = true;
    }
    bus_.Raise(FlagSsp, at);
}

void Ssp::Receive(std::uint8_t value, std::uint64_t at) {
    if (Slave()) {
        if (Mode() == 4 && bus_.PinHigh(SlaveSelectPin)) {
            return; // not selected
        }
        Complete(value, at);
        return;
    }
    replies_.push_back({value, at});
}

void Ssp::TakeSent(std::vector<std::uint8_t>& out) {
    out.insert(out.end(), sent_.begin(), sent_.end());
    sent_.clear();
}

void Ssp::Sleep(std::uint64_t now) {
    sleeping_ = true;
    sleptAt_ = now;
}

void Ssp::Wake(std::uint64_t now) {
    if (sleeping_ && doneAt_ != NeverDue) {
        doneAt_ += now - sleptAt_; // the master's clock stood still
    }
    sleeping_ = false;
}

void Ssp::Advance(std::uint64_t now) {
    if (Deadline() > now) {
        return;
    }
    const std::uint64_t at = doneAt_;
    doneAt_ = NeverDue;
    std::uint8_t received = bus_.PinHigh(SdiPin) ? 0xFF : 0x00;
    if (!replies_.empty() && replies_.front().At <= at) {
        received = replies_.front().Value;
        replies_.pop_front();
    }
    Complete(received, at);
}

} // namespace sim
