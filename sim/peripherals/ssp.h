// The synchronous serial port in its SPI modes (SSPBUF, SSPCON, SSPSTAT, SSPADD). As master
// (SSPM 0000-0011) a write of SSPBUF shifts eight bits out of SDO (RC5) and in from SDI (RC4)
// under the clock it drives on SCK (RC3): Fosc/4, Fosc/16, Fosc/64 or half the TMR2 match rate,
// idle at CKP, the first or the second half of each bit period active as CKE says. When the
// eighth bit is done SSPBUF holds the byte shifted in (the next of the other side's bytes that
// has arrived, else the bits SDI carried at the sample points SMP chooses), BF and SSPIF are
// set. A write while a transfer runs sets WCOL and is ignored. As slave (0100 with /SS, 0101
// without) each byte the outside master sends is a whole transfer at its time; one that arrives
// while SSPBUF still holds the last (BF) sets SSPOV and is lost. SDO carries bit 7 of the shift
// register: the byte written, bit by bit during a transfer, then the byte received. The I2C
// modes hold their registers only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/peripherals/bus.h"
#include "sim/peripherals/timer2.h"

namespace sim {

class Ssp {
public:
    static constexpr PinId SckPin{2, 3};
    static constexpr PinId SdiPin{2, 4};
    static constexpr PinId SdoPin{2, 5};
    static constexpr PinId SlaveSelectPin{0, 5};
    // Bytes from outside kept waiting; a terminal is not read beyond.
    static constexpr std::size_t InputLimit = 4096;

    Ssp(PeripheralBus& bus, Timer2& timer2) : bus_(bus), timer2_(timer2) {}

    // The outside master's clock at which a terminal's bytes arrive in slave mode.
    void Configure(double oscillatorHz, double slaveClockHz);
    void Reset();

    std::uint8_t ReadBuffer(bool consume);
    std::uint8_t ReadControl() const { return control_; }
    std::uint8_t ReadStatus() const { return static_cast<std::uint8_t>(status_ | (full_ ? 1 : 0)); }
    std::uint8_t ReadAddress() const { return address_; }
    void WriteBuffer(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value);
    void WriteStatus(std::uint8_t value) { status_ = value & 0xC0; }
    void WriteAddress(std::uint8_t value) { address_ = value; }

    // A byte from the other side at at: the slave's answer to the next master transfer, or in
    // slave mode a transfer the outside master makes, at at (atSlaveClock: no sooner than one
    // byte time of the slave clock after the one before).
    void Receive(std::uint8_t value, std::uint64_t at, bool atSlaveClock);
    std::size_t Waiting() const { return pending_.size(); }
    // The bytes shifted out since the last call, oldest first.
    void TakeSent(std::vector<std::uint8_t>& out);

    // SDI, which had the level before, changed in cycle now.
    void InputChanged(bool before, std::uint64_t now);
    // The pins of port C the module drives (where their TRIS bits are clear) and their levels
    // as a read in cycle now sees them.
    std::uint8_t DrivenPins() const;
    std::uint8_t DrivenLevels(std::uint64_t now) const;
    // With SCK or SDO watched, every change of their levels is a deadline.
    void WatchPins(bool on) { watched_ = on; }

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    std::uint64_t Deadline() const;
    void Refresh(std::uint64_t now);
    void Advance(std::uint64_t now);

private:
    bool Enabled() const { return control_ & 0x20; }
    unsigned Mode() const { return control_ & 0x0F; }
    bool Master() const { return Enabled() && Mode() <= 3; }
    bool Slave() const { return Enabled() && (Mode() == 4 || Mode() == 5); }
    bool Selected() const { return Mode() == 5 || !bus_.PinHigh(SlaveSelectPin); }
    bool Transferring() const { return doneAt_ != NeverDue; }
    // The clock edges of the transfer a read in cycle at has seen (0-16).
    unsigned EdgesSeen(std::uint64_t at) const;
    // The Q-state of edge j (1-16) of the transfer; NeverDue while TMR2 is stopped.
    std::uint64_t EdgeQ(unsigned j) const;
    std::uint64_t NextSlaveTransfer() const;
    void FinishTransfer(std::uint64_t at);
    void SlaveTransfer(std::uint64_t at);
    void Complete(std::uint8_t received, std::uint64_t at);

    PeripheralBus& bus_;
    Timer2& timer2_;
    std::uint8_t control_ = 0;
    std::uint8_t status_ = 0;
    std::uint8_t address_ = 0;
    std::uint8_t buffer_ = 0; // what SSPBUF reads
    std::uint8_t shift_ = 0;  // SSPSR: what goes out, then what came in
    bool full_ = false;       // BF

    // The master's transfer: from start_ to doneAt_, its clock edges every halfQ_ Q-states or,
    // on TMR2, at the matches in edges_.
    std::uint64_t start_ = 0;
    std::uint64_t doneAt_ = NeverDue;
    std::uint64_t halfQ_ = 0;
    std::array<std::uint64_t, 16> edges_{};
    PinSampler sampler_;

    struct Pending {
        std::uint8_t Value;
        std::uint64_t At;
        bool AtSlaveClock;
    };
    std::deque<Pending> pending_;
    std::uint64_t slaveFree_ = 0;       // the slave clock's next byte no sooner
    std::uint64_t slaveByteCycles_ = 8; // a byte at the slave clock
    std::vector<std::uint8_t> sent_;

    bool sleeping_ = false;
    std::uint64_t sleptAt_ = 0;
    bool watched_ = false;
    std::uint64_t edgeDue_ = NeverDue;
};

} // namespace sim
