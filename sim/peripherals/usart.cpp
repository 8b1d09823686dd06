#include "sim/peripherals/usart.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t TxNine = 0x40;
constexpr std::uint8_t TxEnable = 0x20;
constexpr std::uint8_t Brgh = 0x04;
constexpr std::uint8_t Trmt = 0x02;
constexpr std::uint8_t TxNinth = 0x01;
constexpr std::uint8_t RxNine = 0x40;
constexpr std::uint8_t Sren = 0x20;
constexpr std::uint8_t Cren = 0x10;
constexpr std::uint8_t Ferr = 0x04;
constexpr std::uint8_t Oerr = 0x02;
constexpr std::uint8_t RxNinth = 0x01;

constexpr std::uint8_t Bit(PinId pin) {
    return static_cast<std::uint8_t>(1u << pin.Bit);
}

std::uint64_t Later(std::uint64_t at, std::uint64_t by) {
    return at == NeverDue ? NeverDue : at + by;
}

// A synchronous word of bits from start, bit cycles each: whether CK is high in cycle now (the
// first half of each bit; a read sees the level of its cycle's second Q-state).
bool ClockHigh(std::uint64_t start, std::uint64_t bit, unsigned bits, std::uint64_t now) {
    return now >= start && now < start + bits * bit && (now - start) % bit < (bit + 1) / 2;
}

} // namespace

void Usart::Configure(double oscillatorHz, double slaveClockHz) {
    oscillatorHz_ = oscillatorHz;
    slaveClockHz_ = slaveClockHz;
}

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
    brgOrigin_ = now;
    UpdateFlags(now);
}

bool Usart::ReceiverOn() const {
    if (!SerialOn()) {
        return false;
    }
    // SREN receives one word in synchronous master mode only.
    return (rxStatus_ & Cren) || (SyncMaster() && (rxStatus_ & Sren));
}

Usart::Setup Usart::Current() const {
    return {Transmitting(), ReceiverOn(), SerialOn() && (rxStatus_ & Cren),
            Synchronous(),  SyncMaster(), ClockRuns()};
}

std::uint64_t Usart::BitCycles() const {
    if (Synchronous()) {
        return baud_ + 1u; // Fosc / (4 (SPBRG + 1))
    }
    return static_cast<std::uint64_t>((txStatus_ & Brgh) ? 4u : 16u) * (baud_ + 1u);
}

std::uint64_t Usart::NextTick(std::uint64_t at) const {
    if (at <= brgOrigin_) {
        return brgOrigin_;
    }
    const std::uint64_t bit = BitCycles();
    return brgOrigin_ + (at - brgOrigin_ + bit - 1) / bit * bit;
}

unsigned Usart::WordBits(bool nine) const {
    const unsigned data = nine ? 9u : 8u;
    return Synchronous() ? data : data + 2; // an asynchronous frame adds start and stop bits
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
    bus_.Hold(FlagTx, TransmitEnabled() && !txFull_, at);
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
}

void Usart::Apply(const Setup& before, std::uint64_t from) {
    const Setup after = Current();
    const bool changed = before.Synchronous != after.Synchronous || before.Master != after.Master;
    if (before.Transmit && (!after.Transmit || changed)) {
        StopTransmitter(); // the frame in progress is abandoned
    }
    if (before.Receive && (!after.Receive || changed)) {
        StopReceiver();
    }
    if (before.Continuous && !after.Continuous) {
        overrun_ = false; // clearing CREN (or SPEN) resets the receive logic
    }
    if (after.ClockRuns && (!before.ClockRuns || changed)) {
        brgOrigin_ = from; // the baud rate generator leaves reset
    }
    if (after.Transmit && (!before.Transmit || changed) && txFull_ && !shifting_) {
        loadAt_ = from;
    }
    if (after.Receive && (!before.Receive || changed)) {
        rxFree_ = std::max(rxFree_, from);
        if (after.Master) {
            StartSyncWord();
        }
    }
    UpdateFlags(from);
}

void Usart::WriteTxStatus(std::uint8_t value, std::uint64_t now) {
    const Setup before = Current();
    txStatus_ = value & 0xF5;
    Apply(before, now + 1);
}

void Usart::WriteRxStatus(std::uint8_t value, std::uint64_t now) {
    const Setup before = Current();
    rxStatus_ = value & 0xF0;
    Apply(before, now + 1);
}

void Usart::WriteBaud(std::uint8_t value, std::uint64_t now) {
    baud_ = value;
    brgOrigin_ = now + 1; // a write of SPBRG restarts the baud rate generator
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
    const bool nine = txStatus_ & TxNine;
    if (nine) {
        shiftValue_ |= (txStatus_ & TxNinth) ? 0x100 : 0;
    }
    shiftBits_ = WordBits(nine);
    txFull_ = false;
    shifting_ = true;
    loadAt_ = NeverDue;
    txBit_ = BitCycles();
    if (SyncSlave()) {
        txEnd_ = NeverDue; // the outside master clocks it out
    } else {
        txStart_ = Synchronous() ? NextTick(at) : at;
        txEnd_ = txStart_ + shiftBits_ * txBit_;
    }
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

void Usart::Receive(SerialCharacter character, std::uint64_t at, bool atSlaveClock) {
    input_.push_back({character, at, atSlaveClock});
}

void Usart::TakeSent(std::vector<std::uint16_t>& out) {
    out.insert(out.end(), sent_.begin(), sent_.end());
    sent_.clear();
}

std::uint64_t Usart::NextRxStart() const {
    if (input_.empty() || receivingFrame_) {
        return NeverDue;
    }
    // The asynchronous receiver takes frames one after the other; the synchronous slave
    // takes the outside master's words while it receives or sends.
    const bool takes =
        Asynchronous() ? ReceiverOn() : SyncSlave() && (ReceiverOn() || Transmitting());
    return takes ? std::max(input_.front().At, rxFree_) : NeverDue;
}

void Usart::StartReceive(std::uint64_t at) {
    frame_ = input_.front().Character;
    input_.pop_front();
    receivingFrame_ = true;
    rxBits_ = WordBits(rxStatus_ & RxNine);
    rxStart_ = at;
    rxBit_ = BitCycles();
    sampleAt_ = at + (rxBits_ - 1) * rxBit_ + rxBit_ / 2; // the middle of the stop bit
    rxFree_ = at + rxBits_ * rxBit_;
}

void Usart::StartSyncWord() {
    receivingFrame_ = true;
    rxBits_ = WordBits(rxStatus_ & RxNine);
    rxBit_ = BitCycles();
    rxStart_ = NextTick(rxFree_);
    sampleAt_ = rxStart_ + rxBits_ * rxBit_;
    sampler_.Start();
}

const SerialCharacter* Usart::Incoming() const {
    if (input_.empty() || input_.front().At > rxStart_) {
        return nullptr;
    }
    return &input_.front().Character;
}

void Usart::Deliver(std::uint16_t value, bool framingError, std::uint64_t at) {
    if (overrun_) {
        return; // nothing more comes in until CREN is cleared
    }
    if (fifoCount_ == fifo_.size()) {
        overrun_ = true;
        return;
    }
    const std::uint16_t mask = (rxStatus_ & RxNine) ? 0x1FF : 0xFF;
    fifo_[fifoCount_++] = {static_cast<std::uint16_t>(value & mask), framingError};
    UpdateFlags(at);
}

void Usart::Sample(std::uint64_t at) {
    receivingFrame_ = false;
    sampleAt_ = NeverDue;
    Deliver(frame_.Value, frame_.FramingError, at);
}

void Usart::DataChanged(bool before, std::uint64_t now) {
    if (!SyncMaster() || !receivingFrame_ || Incoming() != nullptr) {
        return;
    }
    // DT is sampled at each falling edge of CK, in the middle of its bit.
    sampler_.Changed(before, now, rxBits_,
                     [&](unsigned k) { return 4 * (rxStart_ + k * rxBit_) + 2 * rxBit_; });
}

void Usart::SyncWordIn(std::uint64_t at) {
    std::uint16_t value = 0;
    if (const SerialCharacter* incoming = Incoming()) {
        value = incoming->Value;
        input_.pop_front();
    } else {
        value = sampler_.Finish(bus_.PinHigh(RxPin), rxBits_);
    }
    receivingFrame_ = false;
    sampleAt_ = NeverDue;
    Deliver(value, false, at);
    rxFree_ = at;
    if (!(rxStatus_ & Cren)) {
        // A single word: SREN clears and the transmitter has the pins again.
        const Setup before = Current();
        rxStatus_ &= static_cast<std::uint8_t>(~Sren);
        Apply(before, at);
    } else {
        StartSyncWord();
    }
}

void Usart::SlaveWord(std::uint64_t at) {
    const Pending word = input_.front();
    input_.pop_front();
    const unsigned bits = WordBits(ReceiverOn() ? rxStatus_ & RxNine : txStatus_ & TxNine);
    rxFree_ = at + (word.AtSlaveClock ? CyclesPerWord(bits, oscillatorHz_, slaveClockHz_) : bits);
    if (ReceiverOn()) {
        Deliver(word.Character.Value, false, at);
    } else if (shifting_) {
        EndFrame(at);
    }
}

bool Usart::FrameLevel(std::uint16_t value, unsigned bits, bool stop, std::uint64_t start,
                       std::uint64_t bit, std::uint64_t now) const {
    const std::uint64_t index = (now - start) / bit;
    if (index == 0) {
        return false;
    }
    if (index < bits - 1) {
        return (value >> (index - 1)) & 1u;
    }
    return stop;
}

std::uint8_t Usart::DrivenPins() const {
    if (Asynchronous()) {
        return Bit(TxPin) | Bit(RxPin);
    }
    std::uint8_t pins = ClockRuns() ? Bit(TxPin) : 0;
    const bool incoming = SyncMaster() && receivingFrame_ && Incoming() != nullptr;
    if (Transmitting() || incoming) {
        pins |= Bit(RxPin);
    }
    return pins;
}

std::uint8_t Usart::DrivenLevels(std::uint64_t now) const {
    bool tx = false;
    bool rx = false;
    if (Asynchronous()) {
        tx = !(Transmitting() && shifting_) ||
             FrameLevel(shiftValue_, shiftBits_, true, txStart_, txBit_, now);
        rx = !receivingFrame_ ||
             FrameLevel(frame_.Value, rxBits_, !frame_.FramingError, rxStart_, rxBit_, now);
    } else if (SyncMaster() && Transmitting()) {
        tx = shifting_ && ClockHigh(txStart_, txBit_, shiftBits_, now);
        rx = shifting_ && now >= txStart_ && now < txEnd_ &&
             ((shiftValue_ >> ((now - txStart_) / txBit_)) & 1u);
    } else if (SyncMaster() && receivingFrame_) {
        tx = ClockHigh(rxStart_, rxBit_, rxBits_, now);
        const SerialCharacter* incoming = Incoming();
        rx = incoming != nullptr && now >= rxStart_ &&
             ((incoming->Value >> ((now - rxStart_) / rxBit_)) & 1u);
    } else if (SyncSlave() && Transmitting()) {
        rx = shifting_ && (shiftValue_ & 1u); // the first bit the outside clock takes
    }
    return static_cast<std::uint8_t>((tx ? Bit(TxPin) : 0) | (rx ? Bit(RxPin) : 0));
}

void Usart::Sleep(std::uint64_t now) {
    sleeping_ = true;
    sleptAt_ = now;
}

void Usart::Wake(std::uint64_t now) {
    if (ClockStopped()) {
        // The baud rate generator runs on the oscillator, which stood still.
        const std::uint64_t slept = now - sleptAt_;
        loadAt_ = Later(loadAt_, slept);
        txEnd_ = Later(txEnd_, slept);
        sampleAt_ = Later(sampleAt_, slept);
        txStart_ += slept;
        rxStart_ += slept;
        rxFree_ += slept;
        brgOrigin_ += slept;
    }
    sleeping_ = false;
}

std::uint64_t Usart::NextAction() const {
    if (ClockStopped()) {
        return NeverDue;
    }
    return std::min({loadAt_, txEnd_, sampleAt_, NextRxStart()});
}

void Usart::Refresh(std::uint64_t now) {
    edgeDue_ = NeverDue;
    if (!watched_ || ClockStopped()) {
        return;
    }
    const auto next = [&](std::uint64_t at) {
        if (at > now) {
            edgeDue_ = std::min(edgeDue_, at);
        }
    };
    // Every bit boundary of a frame or word, and in a synchronous word the clock's fall.
    const auto edges = [&](bool busy, std::uint64_t start, std::uint64_t bit, unsigned bits) {
        if (!busy || bits == 0) {
            return;
        }
        if (now < start) {
            next(start);
            return;
        }
        const std::uint64_t index = (now - start) / bit;
        if (index >= bits) {
            return;
        }
        const std::uint64_t boundary = start + index * bit;
        if (Synchronous()) {
            next(boundary + (bit + 1) / 2);
        }
        next(boundary + bit);
    };
    edges(Transmitting() && shifting_ && txEnd_ != NeverDue, txStart_, txBit_, shiftBits_);
    edges(receivingFrame_, rxStart_, rxBit_, rxBits_);
}

void Usart::Advance(std::uint64_t now) {
    for (std::uint64_t at = NextAction(); at <= now; at = NextAction()) {
        if (at == loadAt_) {
            Load(at);
        } else if (at == txEnd_) {
            EndFrame(at);
        } else if (at == sampleAt_) {
            if (Synchronous()) {
                SyncWordIn(at);
            } else {
                Sample(at);
            }
        } else if (Synchronous()) {
            SlaveWord(at);
        } else {
            StartReceive(at);
        }
    }
}

} // namespace sim
