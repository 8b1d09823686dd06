#include "sim/peripherals/usart.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t TxNine = 0x40;
constexpr std::uint8_t Brgh = 0x04;
constexpr std::uint8_t Trmt = 0x02;
constexpr std::uint8_t TxNinth = 0x01;
constexpr std::uint8_t RxNine = 0x40;
constexpr std::uint8_t Cren = 0x10;
constexpr std::uint8_t Ferr = 0x04;
constexpr std::uint8_t Oerr = 0x02;
constexpr std::uint8_t RxNinth = 0x01;

std::uint64_t Later(std::uint64_t at, std::uint64_t by) {
    return at == NeverDue ? NeverDue : at + by;
}

} // namespace

void Usart::Reset(std::uint64_t now) {
    txStatus_ = Trmt;
    rxStatus_ = 0;
    baud_ = 0;
    txRegister_ = 0;
    txFull_ = false;
    StopTransmitter();
    StopReceiver();
    fifoCount_ = 0;
    overrun_ = false;
    lastRead_ = 0;
    sleeping_ = false;
    rxFree_ = now;
    UpdateFlags(now);
}

std::uint64_t Usart::BitCycles() const {
    return static_cast<std::uint64_t>((txStatus_ & Brgh) ? 4u : 16u) * (baud_ + 1u);
}

std::uint8_t Usart::ReadTxStatus() const {
    return static_cast<std::uint8_t>((txStatus_ & ~Trmt) | (shifting_ ? 0 : Trmt));
}

std::uint8_t Usart::ReadRxStatus() const {
    std::uint8_t value = rxStatus_;
    if (fifoCount_ > 0) {
        // FERR and RX9D describe the byte RCREG gives next.
        value |= fifo_[0].FramingError ? Ferr : 0;
        value |= (fifo_[0].Value & 0x100) ? RxNinth : 0;
    }
    return static_cast<std::uint8_t>(value | (overrun_ ? Oerr : 0));
}

std::uint8_t Usart::ReadRxRegister(std::uint64_t now, bool consume) {
    if (fifoCount_ == 0) {
        return lastRead_;
    }
    const auto value = static_cast<std::uint8_t>(fifo_[0].Value);
    if (consume) {
        lastRead_ = value;
        fifo_[0] = fifo_[1];
        --fifoCount_;
        UpdateFlags(now);
    }
    return value;
}

void Usart::UpdateFlags(std::uint64_t at) {
    bus_.Hold(FlagTx, Transmitting() && !txFull_, at);
    bus_.Hold(FlagRc, fifoCount_ > 0, at);
}

void Usart::StopTransmitter() {
    shifting_ = false;
    txEnd_ = NeverDue;
    loadAt_ = NeverDue;
}

void Usart::StopReceiver() {
    receivingFrame_ = false;
    sampleAt_ = NeverDue;
    overrun_ = false; // clearing CREN resets the receive logic
}

void Usart::WriteTxStatus(std::uint8_t value, std::uint64_t now) {
    const bool was = Transmitting();
    txStatus_ = value & 0xF5;
    if (was && !Transmitting()) {
        StopTransmitter(); // the frame in progress is abandoned
    } else if (!was && Transmitting() && txFull_) {
        loadAt_ = now + 1;
    }
    UpdateFlags(now + 1);
}

void Usart::WriteRxStatus(std::uint8_t value, std::uint64_t now) {
    const bool wasTransmitting = Transmitting();
    const bool wasReceiving = Receiving();
    rxStatus_ = value & 0xF0;
    if (wasReceiving && !Receiving()) {
        StopReceiver();
    }
    if (wasTransmitting && !Transmitting()) {
        StopTransmitter();
    } else if (!wasTransmitting && Transmitting() && txFull_) {
        loadAt_ = now + 1;
    }
    if (!wasReceiving && Receiving()) {
        rxFree_ = std::max(rxFree_, now + 1);
    }
    UpdateFlags(now + 1);
}

void Usart::WriteTxRegister(std::uint8_t value, std::uint64_t now) {
    txRegister_ = value;
    txFull_ = true;
    if (Transmitting() && !shifting_ && loadAt_ == NeverDue) {
        loadAt_ = now + 1; // the move to the shift register takes one cycle
    }
    UpdateFlags(now);
}

void Usart::Load(std::uint64_t at) {
    shiftValue_ = txRegister_;
    if (txStatus_ & TxNine) {
        shiftValue_ |= (txStatus_ & TxNinth) ? 0x100 : 0;
    }
    shiftBits_ = FrameBits(txStatus_ & TxNine);
    txFull_ = false;
    shifting_ = true;
    txStart_ = at;
    txEnd_ = at + shiftBits_ * BitCycles();
    loadAt_ = NeverDue;
    UpdateFlags(at);
}

void Usart::EndFrame(std::uint64_t at) {
    sent_.push_back(shiftValue_);
    shifting_ = false;
    txEnd_ = NeverDue;
    if (txFull_) {
        Load(at);
    }
}

void Usart::Receive(SerialCharacter character, std::uint64_t at) {
    input_.push_back({character, at});
}

void Usart::TakeSent(std::vector<std::uint16_t>& out) {
    out.insert(out.end(), sent_.begin(), sent_.end());
    sent_.clear();
}

std::uint64_t Usart::NextRxStart() const {
    if (!Receiving() || receivingFrame_ || input_.empty()) {
        return NeverDue;
    }
    return std::max(input_.front().At, rxFree_);
}

void Usart::StartReceive(std::uint64_t at) {
    frame_ = input_.front().Character;
    input_.pop_front();
    receivingFrame_ = true;
    rxBits_ = FrameBits(rxStatus_ & RxNine);
    rxStart_ = at;
    const std::uint64_t bit = BitCycles();
    sampleAt_ = at + (rxBits_ - 1) * bit + bit / 2; // the middle of the stop bit
    rxFree_ = at + rxBits_ * bit;
}

void Usart::Sample(std::uint64_t at) {
    receivingFrame_ = false;
    sampleAt_ = NeverDue;
    if (overrun_) {
        return; // nothing more comes in until CREN is cleared
    }
    if (fifoCount_ == fifo_.size()) {
        overrun_ = true;
        return;
    }
    const std::uint16_t mask = (rxStatus_ & RxNine) ? 0x1FF : 0xFF;
    fifo_[fifoCount_++] = {static_cast<std::uint16_t>(frame_.Value & mask), frame_.FramingError};
    UpdateFlags(at);
}

bool Usart::FrameLevel(std::uint16_t value, unsigned bits, bool stop, std::uint64_t start,
                       std::uint64_t now) const {
    const std::uint64_t bit = (now - start) / BitCycles();
    if (bit == 0) {
        return false;
    }
    if (bit < bits - 1) {
        return (value >> (bit - 1)) & 1u;
    }
    return stop;
}

bool Usart::LineHigh(PinId pin, std::uint64_t now) const {
    if (pin.Bit == TxPin.Bit) {
        return !(Transmitting() && shifting_) ||
               FrameLevel(shiftValue_, shiftBits_, true, txStart_, now);
    }
    return !receivingFrame_ ||
           FrameLevel(frame_.Value, rxBits_, !frame_.FramingError, rxStart_, now);
}

void Usart::Sleep(std::uint64_t now) {
    sleeping_ = true;
    sleptAt_ = now;
}

void Usart::Wake(std::uint64_t now) {
    if (!sleeping_) {
        return;
    }
    // The baud rate generator runs on the oscillator, which stood still.
    const std::uint64_t slept = now - sleptAt_;
    loadAt_ = Later(loadAt_, slept);
    txEnd_ = Later(txEnd_, slept);
    sampleAt_ = Later(sampleAt_, slept);
    txStart_ += slept;
    rxStart_ += slept;
    rxFree_ += slept;
    sleeping_ = false;
}

std::uint64_t Usart::NextAction() const {
    if (sleeping_) {
        return NeverDue;
    }
    return std::min({loadAt_, txEnd_, sampleAt_, NextRxStart()});
}

void Usart::Refresh(std::uint64_t now) {
    edgeDue_ = NeverDue;
    if (!watched_ || sleeping_) {
        return;
    }
    const std::uint64_t bit = BitCycles();
    const auto edge = [&](bool busy, std::uint64_t start, unsigned bits) {
        if (busy && now >= start) {
            const std::uint64_t next = (now - start) / bit + 1;
            if (next <= bits) {
                edgeDue_ = std::min(edgeDue_, start + next * bit);
            }
        }
    };
    edge(Transmitting() && shifting_, txStart_, shiftBits_);
    edge(receivingFrame_, rxStart_, rxBits_);
}

void Usart::Advance(std::uint64_t now) {
    for (std::uint64_t at = NextAction(); at <= now; at = NextAction()) {
        if (at == loadAt_) {
            Load(at);
        } else if (at == txEnd_) {
            EndFrame(at);
        } else if (at == sampleAt_) {
            Sample(at);
        } else {
            StartReceive(at);
        }
    }
}

} // namespace sim
