#include "sim/peripherals/ssp.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t Wcol = 0x80;
constexpr std::uint8_t Sspov = 0x40;
constexpr std::uint8_t Ckp = 0x10;
constexpr std::uint8_t Smp = 0x80;
constexpr std::uint8_t Cke = 0x40;

constexpr std::uint8_t Bit(PinId pin) {
    return static_cast<std::uint8_t>(1u << pin.Bit);
}

// The byte of eight samples taken MSB first.
std::uint8_t MsbFirst(std::uint16_t samples) {
    std::uint8_t value = 0;
    for (unsigned k = 0; k < 8; ++k) {
        value = static_cast<std::uint8_t>(value << 1 | ((samples >> k) & 1u));
    }
    return value;
}

} // namespace

void Ssp::Configure(double oscillatorHz, double slaveClockHz) {
    slaveByteCycles_ = CyclesPerWord(8, oscillatorHz, slaveClockHz);
}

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
    if (Transferring()) {
        control_ |= Wcol; // a transfer is under way: the write is lost
        return;
    }
    buffer_ = value;
    shift_ = value;
    if (!Master()) {
        return;
    }
    start_ = now + 1;
    sampler_.Start();
    if (Mode() == 3) {
        // Each TMR2 match toggles SCK: a bit is two matches.
        halfQ_ = 0;
        for (unsigned j = 0; j < edges_.size(); ++j) {
            edges_[j] = timer2_.ResetTime(j + 1, now);
        }
        doneAt_ = edges_.back();
        return;
    }
    // A bit is one, four or sixteen cycles: half of it is two, eight or 32 Q-states.
    constexpr std::uint64_t BitCycles[] = {1, 4, 16};
    halfQ_ = 2 * BitCycles[Mode()];
    doneAt_ = start_ + 8 * BitCycles[Mode()];
}

void Ssp::WriteControl(std::uint8_t value) {
    control_ = value;
    if (!Master()) {
        doneAt_ = NeverDue;
    }
}

std::uint64_t Ssp::EdgeQ(unsigned j) const {
    if (halfQ_ != 0) {
        return 4 * start_ + j * halfQ_;
    }
    const std::uint64_t at = edges_[j - 1];
    return at == NeverDue ? NeverDue : 4 * at;
}

unsigned Ssp::EdgesSeen(std::uint64_t at) const {
    if (!Transferring() || at < start_) {
        return 0;
    }
    if (halfQ_ != 0) {
        // A read samples the pin in the second Q-state of its cycle.
        return static_cast<unsigned>(std::min<std::uint64_t>(16, (4 * (at - start_) + 1) / halfQ_));
    }
    return static_cast<unsigned>(
        std::count_if(edges_.begin(), edges_.end(), [&](std::uint64_t e) { return e <= at; }));
}

void Ssp::InputChanged(bool before, std::uint64_t now) {
    if (!Transferring()) {
        return;
    }
    // SMP clear samples in the middle of each bit, set at its end.
    const unsigned late = (status_ & Smp) ? 2 : 1;
    sampler_.Changed(before, now, 8, [&](unsigned k) { return EdgeQ(2 * k + late); });
}

std::uint8_t Ssp::DrivenPins() const {
    if (Master()) {
        return Bit(SckPin) | Bit(SdoPin);
    }
    return Slave() && Selected() ? Bit(SdoPin) : 0;
}

std::uint8_t Ssp::DrivenLevels(std::uint64_t now) const {
    const bool idle = control_ & Ckp;
    bool sck = idle;
    bool sdo = shift_ & 0x80;
    if (Transferring() && now >= start_) {
        const unsigned edges = EdgesSeen(now);
        if (edges < 16) {
            // CKE set: the clock leaves its idle level in the second half of each bit.
            const bool secondHalf = edges % 2 != 0;
            sck = secondHalf == ((status_ & Cke) != 0) ? !idle : idle;
            sdo = (shift_ >> (7 - edges / 2)) & 1u;
        }
    }
    return static_cast<std::uint8_t>((sck ? Bit(SckPin) : 0) | (sdo ? Bit(SdoPin) : 0));
}

void Ssp::Complete(std::uint8_t received, std::uint64_t at) {
    sent_.push_back(shift_);
    shift_ = received;
    if (full_ && Slave()) {
        control_ |= Sspov; // SSPBUF was not read: the new byte is lost
    } else {
        buffer_ = received;
        full_ = true;
    }
    bus_.Raise(FlagSsp, at);
}

void Ssp::Receive(std::uint8_t value, std::uint64_t at, bool atSlaveClock) {
    pending_.push_back({value, at, atSlaveClock});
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
    if (sleeping_ && Transferring()) {
        // The master's clock stood still.
        const std::uint64_t slept = now - sleptAt_;
        start_ += slept;
        doneAt_ += slept;
        for (std::uint64_t& edge : edges_) {
            edge = edge == NeverDue ? NeverDue : edge + slept;
        }
    }
    sleeping_ = false;
}

std::uint64_t Ssp::NextSlaveTransfer() const {
    if (!Slave() || pending_.empty()) {
        return NeverDue;
    }
    const Pending& next = pending_.front();
    return next.AtSlaveClock ? std::max(next.At, slaveFree_) : next.At;
}

std::uint64_t Ssp::Deadline() const {
    return std::min({sleeping_ ? NeverDue : doneAt_, NextSlaveTransfer(), edgeDue_});
}

void Ssp::Refresh(std::uint64_t now) {
    edgeDue_ = NeverDue;
    if (!watched_ || sleeping_ || !Transferring()) {
        return;
    }
    if (now < start_) {
        edgeDue_ = start_;
        return;
    }
    const unsigned seen = EdgesSeen(now);
    if (seen >= 16) {
        return;
    }
    if (halfQ_ != 0) {
        // The first cycle whose read sees edge seen + 1.
        edgeDue_ = start_ + ((seen + 1) * halfQ_ - 1 + 3) / 4;
    } else {
        edgeDue_ = edges_[seen];
    }
}

void Ssp::FinishTransfer(std::uint64_t at) {
    doneAt_ = NeverDue;
    std::uint8_t received = MsbFirst(sampler_.Finish(bus_.PinHigh(SdiPin), 8));
    if (!pending_.empty() && pending_.front().At <= at) {
        received = pending_.front().Value;
        pending_.pop_front();
    }
    Complete(received, at);
}

void Ssp::SlaveTransfer(std::uint64_t at) {
    const Pending next = pending_.front();
    pending_.pop_front();
    slaveFree_ = at + slaveByteCycles_;
    if (Selected()) {
        Complete(next.Value, at);
    }
}

void Ssp::Advance(std::uint64_t now) {
    for (;;) {
        const std::uint64_t done = sleeping_ ? NeverDue : doneAt_;
        const std::uint64_t slave = NextSlaveTransfer();
        if (std::min(done, slave) > now) {
            return;
        }
        if (done <= slave) {
            FinishTransfer(done);
        } else {
            SlaveTransfer(slave);
        }
    }
}

} // namespace sim
