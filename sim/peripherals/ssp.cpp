#include "sim/peripherals/ssp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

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
    // An SCL period of at least two cycles: low, then high.
    const std::uint64_t period =
        std::max<std::uint64_t>(2, CyclesPerWord(1, oscillatorHz, slaveClockHz));
    lowCycles_ = period / 2;
    highCycles_ = period - lowCycles_;
}

void Ssp::Reset(std::uint64_t now) {
    control_ = 0; // every reset; SSPBUF keeps its value
    status_ = 0;
    i2cStatus_ = 0;
    address_ = 0;
    full_ = false;
    doneAt_ = NeverDue;
    sleeping_ = false;
    // The outside master goes on; the slave lets go of the bus.
    slave_ = SlaveState::Idle;
    acking_ = false;
    sending_ = false;
    flagAtNinth_ = false;
    ReleaseClock(now);
}

std::uint8_t Ssp::ReadBuffer(bool consume) {
    if (consume) {
        full_ = false;
    }
    return buffer_;
}

void Ssp::WriteBuffer(std::uint8_t value, std::uint64_t now) {
    if (Transferring() || (sending_ && !HoldsClock() && clock_ >= 1 && clock_ <= 8)) {
        control_ |= Wcol; // a transfer is under way: the write is lost
        return;
    }
    buffer_ = value;
    shift_ = value;
    if (slave_ == SlaveState::Sending && I2cSlave()) {
        full_ = true; // until its last bit is out
    }
    if (!Master()) {
        return;
    }
    start_ = now + 1;
    sampler_.Start();
    if (Mode() == 3) {
        // Each TMR2 match toggles SCK: a bit is two matches.
        halfQ_ = 0;
        TimeEdgesFrom(0, now);
        return;
    }
    // A bit is one, four or sixteen cycles: half of it is two, eight or 32 Q-states.
    constexpr std::uint64_t BitCycles[] = {1, 4, 16};
    halfQ_ = 2 * BitCycles[Mode()];
    doneAt_ = start_ + 8 * BitCycles[Mode()];
}

void Ssp::WriteControl(std::uint8_t value, std::uint64_t now) {
    control_ = value;
    if (!Master()) {
        doneAt_ = NeverDue;
    }
    if (!Enabled()) {
        i2cStatus_ &= static_cast<std::uint8_t>(~(StopBit | StartBit));
    }
    if (!I2cSlave()) {
        slave_ = SlaveState::Idle;
        acking_ = false;
        sending_ = false;
    }
    ReleaseClock(now);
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

std::uint8_t Ssp::DrivenPins(std::uint8_t tris) const {
    std::uint8_t pins = Master()                ? Bit(SckPin) | Bit(SdoPin)
                        : Slave() && Selected() ? Bit(SdoPin)
                                                : 0;
    pins &= static_cast<std::uint8_t>(~tris);
    if (phase_ != BusPhase::Idle) {
        pins |= (Bit(SclPin) | Bit(SdaPin)) & tris;
    }
    return pins;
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
    if (phase_ != BusPhase::Idle) {
        // SCL and SDA share SCK's and SDI's pins.
        sck = scl_;
        return static_cast<std::uint8_t>((sck ? Bit(SclPin) : 0) | (Sda() ? Bit(SdaPin) : 0) |
                                         (sdo ? Bit(SdoPin) : 0));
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

void Ssp::TakeTranscripts(std::vector<std::string>& out) {
    std::move(transcripts_.begin(), transcripts_.end(), std::back_inserter(out));
    transcripts_.clear();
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
    return std::min({sleeping_ ? NeverDue : doneAt_, NextSlaveTransfer(), edgeDue_, busAt_});
}

void Ssp::TimeEdgesFrom(unsigned first, std::uint64_t now) {
    for (unsigned j = first; j < edges_.size(); ++j) {
        edges_[j] = timer2_.ResetTime(j - first + 1, now);
    }
    doneAt_ = edges_.back();
}

void Ssp::Refresh(std::uint64_t now) {
    if (Transferring() && halfQ_ == 0) {
        // On TMR2 the edges still to come follow what the program did to the timer since.
        TimeEdgesFrom(EdgesSeen(now), now);
    }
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
        const std::uint64_t bus = busAt_;
        if (std::min({done, slave, bus}) > now) {
            return;
        }
        if (bus < std::min(done, slave)) {
            BusEvent(bus);
        } else if (done <= slave) {
            FinishTransfer(done);
        } else {
            SlaveTransfer(slave);
        }
    }
}

// The I2C bus. The master's steps follow each other at the halves of the SCL period: a start
// (SDA falls with SCL high) and half a period later SCL's first fall; each of a byte's nine
// clocks a low half (SDA changes at its start) and a high half (the receiver samples SDA at the
// rise); after the ninth fall either SCL rises again with SDA high for a repeated start, or
// with SDA low for a stop (SDA rises half a period later). An SCL rise the slave holds off
// waits until it lets go, and the high half counts from there.

bool Ssp::I2cMode() const {
    const unsigned mode = Mode();
    return Enabled() && (mode == 6 || mode == 7 || mode == 11 || mode == 14 || mode == 15);
}

bool Ssp::I2cSlave() const {
    return I2cMode() && Mode() != 11;
}

bool Ssp::HoldsClock() const {
    return I2cSlave() && (!(control_ & Ckp) || (i2cStatus_ & UpdateAddressBit));
}

bool Ssp::Sda() const {
    bool slave = true;
    if (acking_) {
        slave = false;
    } else if (sending_) {
        slave = (shift_ >> (7 - txBit_)) & 1u;
    }
    return sdaMaster_ && slave;
}

void Ssp::I2cInput(const I2cTransaction& transaction, std::uint64_t at) {
    Transaction queued{at, {}};
    auto write = [&](std::uint8_t byte) { queued.Ops.push_back({BusOp::Write, byte}); };
    if (!transaction.Written.empty()) {
        queued.Ops.push_back({BusOp::Start, 0});
        std::for_each(transaction.Written.begin(), transaction.Written.end(), write);
    }
    if (transaction.ReadAddress != 0) {
        queued.Ops.push_back({BusOp::Start, 0});
        write(transaction.ReadAddress);
        for (unsigned k = 1; k <= transaction.ReadCount; ++k) {
            queued.Ops.push_back(
                {BusOp::Read, k < transaction.ReadCount ? std::uint8_t{1} : std::uint8_t{0}});
        }
    }
    if (queued.Ops.empty()) {
        return;
    }
    queued.Ops.push_back({BusOp::Stop, 0});
    transactions_.push_back(std::move(queued));
    ScheduleTransaction();
}

void Ssp::ScheduleTransaction() {
    if (phase_ == BusPhase::Idle && !transactions_.empty()) {
        ops_ = std::move(transactions_.front().Ops);
        busAt_ = std::max(transactions_.front().At, busFree_);
        transactions_.pop_front();
        op_ = 0;
        phase_ = BusPhase::Start;
    }
}

void Ssp::BusEvent(std::uint64_t at) {
    switch (phase_) {
    case BusPhase::Idle:
        busAt_ = NeverDue;
        return;
    case BusPhase::Start:
        transcript_ = op_ == 0 ? std::to_string(at) + " S" : transcript_ + " Sr";
        sdaMaster_ = false;
        StartSeen(at);
        ++op_;
        clock_ = 0;
        phase_ = BusPhase::Fall;
        busAt_ = at + highCycles_;
        return;
    case BusPhase::Fall:
        BusFall(at);
        return;
    case BusPhase::Rise:
    case BusPhase::Restart:
    case BusPhase::StopRise:
        if (HoldsClock()) {
            stalled_ = true; // ReleaseClock goes on
            busAt_ = NeverDue;
            return;
        }
        scl_ = true;
        if (phase_ == BusPhase::Rise) {
            BusRise();
            phase_ = BusPhase::Fall;
        } else {
            phase_ = phase_ == BusPhase::Restart ? BusPhase::Start : BusPhase::Stop;
        }
        busAt_ = at + highCycles_;
        return;
    case BusPhase::Stop:
        sdaMaster_ = true;
        transcripts_.push_back(std::move(transcript_) + " P");
        transcript_.clear();
        StopSeen(at);
        phase_ = BusPhase::Idle;
        busAt_ = NeverDue;
        busFree_ = at + lowCycles_ + highCycles_;
        ScheduleTransaction();
        return;
    }
}

void Ssp::MasterBit() {
    const BusOp& op = ops_[op_];
    if (op.Type == BusOp::Write) {
        sdaMaster_ = clock_ == 9 || ((op.Value >> (8 - clock_)) & 1u);
    } else {
        sdaMaster_ = clock_ != 9 || op.Value == 0; // low: the master's ACK
    }
}

void Ssp::BusFall(std::uint64_t at) {
    scl_ = false;
    if (clock_ != 0) {
        SlaveFall(at);
    }
    if (clock_ == 9) {
        const BusOp& done = ops_[op_++];
        if (done.Type == BusOp::Write && !masterAcked_) {
            op_ = ops_.size() - 1; // not acknowledged: the master stops
        }
        clock_ = 0;
    }
    busAt_ = at + lowCycles_;
    if (clock_ != 0) {
        ++clock_;
        MasterBit();
        phase_ = BusPhase::Rise;
        return;
    }
    switch (ops_[op_].Type) {
    case BusOp::Start:
        sdaMaster_ = true;
        phase_ = BusPhase::Restart;
        return;
    case BusOp::Stop:
        sdaMaster_ = false;
        phase_ = BusPhase::StopRise;
        return;
    default:
        clock_ = 1;
        MasterBit();
        phase_ = BusPhase::Rise;
        return;
    }
}

void Ssp::BusRise() {
    const bool sda = Sda();
    const BusOp& op = ops_[op_];
    if (clock_ == 9) {
        masterAcked_ = !sda;
        char byte[12];
        std::snprintf(byte, sizeof byte, " %02X %s", op.Type == BusOp::Write ? op.Value : read_,
                      sda ? "nack" : "ack");
        transcript_ += byte;
    } else if (op.Type == BusOp::Read) {
        read_ = static_cast<std::uint8_t>(read_ << 1 | (sda ? 1 : 0));
        if (clock_ == 8) {
            sent_.push_back(read_);
        }
    }
    if (!I2cSlave() || slave_ == SlaveState::Idle) {
        return;
    }
    if (clock_ <= 8 && slave_ != SlaveState::Sending) {
        in_ = static_cast<std::uint8_t>(in_ << 1 | (sda ? 1 : 0));
    }
}

void Ssp::StartSeen(std::uint64_t at) {
    if (!I2cMode()) {
        return;
    }
    i2cStatus_ = static_cast<std::uint8_t>((i2cStatus_ & ~(StopBit | ReadBit)) | StartBit);
    if (Mode() >= 11) {
        bus_.Raise(FlagSsp, at);
    }
    if (I2cSlave()) {
        slave_ = SlaveState::Address;
        acking_ = false;
        sending_ = false;
        flagAtNinth_ = false;
        updateAtNinth_ = 0;
    }
}

void Ssp::StopSeen(std::uint64_t at) {
    slave_ = SlaveState::Idle;
    acking_ = false;
    sending_ = false;
    if (!I2cMode()) {
        return;
    }
    i2cStatus_ = static_cast<std::uint8_t>((i2cStatus_ & ~(StartBit | ReadBit)) | StopBit);
    if (Mode() >= 11) {
        bus_.Raise(FlagSsp, at);
    }
}

void Ssp::SlaveFall(std::uint64_t at) {
    if (!I2cSlave()) {
        return;
    }
    if (clock_ == 9) {
        // SSPIF, and UA's hold of SCL, come after the ACK.
        acking_ = false;
        i2cStatus_ |= std::exchange(updateAtNinth_, 0);
        if (std::exchange(flagAtNinth_, false)) {
            bus_.Raise(FlagSsp, at);
        }
    }
    if (slave_ == SlaveState::Idle) {
        return;
    }
    if (clock_ < 8) {
        txBit_ += sending_ ? 1 : 0;
        return;
    }
    if (clock_ == 8) {
        SlaveByteEnd();
        return;
    }
    if (slave_ == SlaveState::Sending) {
        if (std::exchange(addressByte_, false) || masterAcked_) {
            control_ &= static_cast<std::uint8_t>(~Ckp); // hold SCL until the program answers
            sending_ = true;
            txBit_ = 0;
        } else {
            slave_ = SlaveState::Idle; // NACK: the transfer is over
            i2cStatus_ &= static_cast<std::uint8_t>(~ReadBit);
        }
    }
}

void Ssp::Accept(bool data) {
    buffer_ = in_;
    full_ = true;
    acking_ = true;
    i2cStatus_ = static_cast<std::uint8_t>(data ? i2cStatus_ | DataBit : i2cStatus_ & ~DataBit);
}

void Ssp::SlaveByteEnd() {
    flagAtNinth_ = true;
    if (slave_ == SlaveState::Sending) {
        sending_ = false; // the master's ACK follows
        full_ = false;
        i2cStatus_ |= DataBit;
        return;
    }
    const bool address = slave_ != SlaveState::Receiving;
    const bool match =
        slave_ == SlaveState::SecondAddress ? in_ == address_ : (in_ & 0xFE) == (address_ & 0xFE);
    if (address && !match) {
        slave_ = SlaveState::Idle; // another device's: nothing until the next start
        flagAtNinth_ = false;
        return;
    }
    if (full_ || (control_ & Sspov)) {
        control_ |= Sspov; // SSPBUF was not read: no ACK, the byte is lost
        if (address) {
            slave_ = SlaveState::Idle;
        }
        return;
    }
    Accept(!address);
    if (!address) {
        return;
    }
    const bool tenBit = Mode() == 7 || Mode() == 15;
    if (slave_ == SlaveState::SecondAddress) {
        updateAtNinth_ = UpdateAddressBit;
        slave_ = SlaveState::Receiving;
    } else if (in_ & 1) {
        i2cStatus_ |= ReadBit;
        shift_ = in_;
        addressByte_ = true;
        slave_ = SlaveState::Sending;
    } else {
        i2cStatus_ &= static_cast<std::uint8_t>(~ReadBit);
        if (tenBit) {
            updateAtNinth_ = UpdateAddressBit;
        }
        slave_ = tenBit ? SlaveState::SecondAddress : SlaveState::Receiving;
    }
}

void Ssp::WriteAddress(std::uint8_t value, std::uint64_t now) {
    address_ = value;
    i2cStatus_ &= static_cast<std::uint8_t>(~UpdateAddressBit);
    ReleaseClock(now);
}

void Ssp::ReleaseClock(std::uint64_t now) {
    if (stalled_ && !HoldsClock()) {
        // SCL rises at the end of the write's cycle.
        stalled_ = false;
        busAt_ = now + 1;
    }
}

} // namespace sim
