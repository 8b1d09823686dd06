// The synchronous serial port (SSPBUF, SSPCON, SSPSTAT, SSPADD) in its SPI and I2C modes.
//
// SPI: as master (SSPM 0000-0011) a write of SSPBUF shifts eight bits out of SDO (RC5) and in
// from SDI (RC4) under the clock it drives on SCK (RC3): Fosc/4, Fosc/16, Fosc/64 or half the
// TMR2 match rate, idle at CKP, the first or the second half of each bit period active as CKE
// says. When the eighth bit is done SSPBUF holds the byte shifted in (the next of the other
// side's bytes that has arrived, else the bits SDI carried at the sample points SMP chooses),
// BF and SSPIF are set. A write while a transfer runs sets WCOL and is ignored. As slave (0100
// with /SS, 0101 without) each byte the outside master sends is a whole transfer at its time;
// one that arrives while SSPBUF still holds the last (BF) sets SSPOV and is lost. SDO carries
// bit 7 of the shift register: the byte written, bit by bit during a transfer, then the byte
// received.
//
// I2C: an outside master (the stimulus's transactions) clocks SCL (RC3) and SDA (RC4) at the
// slave clock, each bit a low and a high half of the period, and every edge is a deadline. The
// slave modes (0110 and 0111 with 7- and 10-bit addresses, 1110 and 1111 the same with SSPIF
// on start and stop) take the address after a start, compare it on the eighth falling edge of
// SCL, acknowledge it and the data bytes after it unless BF or SSPOV is set (then SSPOV is set
// and the byte is lost), and raise SSPIF on the ninth falling edge. A read makes them
// transmit: SCL is held low after the acknowledge (CKP clears) until the program sets CKP,
// SSPBUF's byte goes out MSB first, the master's ACK brings the next hold, its NACK ends the
// transfer. In 10-bit mode UA holds SCL after each address byte until SSPADD is written. 1011
// (firmware master) only sees starts and stops (S, P, SSPIF).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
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
    static constexpr PinId SclPin{2, 3};
    static constexpr PinId SdaPin{2, 4};
    // Bytes from outside kept waiting; a terminal is not read beyond.
    static constexpr std::size_t InputLimit = 4096;

    Ssp(PeripheralBus& bus, Timer2& timer2) : bus_(bus), timer2_(timer2) {}

    // The outside master's clock at which a terminal's bytes arrive in slave mode and at which
    // the I2C master clocks its transactions.
    void Configure(double oscillatorHz, double slaveClockHz);
    void Reset(std::uint64_t now);

    std::uint8_t ReadBuffer(bool consume);
    std::uint8_t ReadControl() const { return control_; }
    std::uint8_t ReadStatus() const {
        return static_cast<std::uint8_t>(status_ | i2cStatus_ | (full_ ? 1 : 0));
    }
    std::uint8_t ReadAddress() const { return address_; }
    void WriteBuffer(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value, std::uint64_t now);
    void WriteStatus(std::uint8_t value) { status_ = value & 0xC0; }
    void WriteAddress(std::uint8_t value, std::uint64_t now);

    // A byte from the other side at at: the slave's answer to the next master transfer, or in
    // slave mode a transfer the outside master makes, at at (atSlaveClock: no sooner than one
    // byte time of the slave clock after the one before).
    void Receive(std::uint8_t value, std::uint64_t at, bool atSlaveClock);
    std::size_t Waiting() const { return pending_.size(); }
    // A transaction of the outside I2C master, started at at or when the one before has ended.
    void I2cInput(const I2cTransaction& transaction, std::uint64_t at);
    // The bytes shifted out since the last call, oldest first (in I2C, the bytes the master
    // read).
    void TakeSent(std::vector<std::uint8_t>& out);
    // The I2C transactions ended since the last call, oldest first, each as a line: its
    // starting cycle, then S, the bytes with the receiver's ack or nack, Sr for a repeated
    // start and P ("1200 S A0 ack 5A nack P").
    void TakeTranscripts(std::vector<std::string>& out);

    // SDI, which had the level before, changed in cycle now.
    void InputChanged(bool before, std::uint64_t now);
    // The pins of port C the module drives (the SPI's where their TRIS bits are clear, the I2C
    // bus's where they are set while a transaction runs) and their levels as a read in cycle
    // now sees them.
    std::uint8_t DrivenPins(std::uint8_t tris) const;
    std::uint8_t DrivenLevels(std::uint64_t now) const;
    // With SCK or SDO watched, every change of their levels is a deadline.
    void WatchPins(bool on) { watched_ = on; }

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    std::uint64_t Deadline() const;
    void Refresh(std::uint64_t now);
    void Advance(std::uint64_t now);

private:
    // SSPSTAT's I2C bits.
    static constexpr std::uint8_t DataBit = 0x20;
    static constexpr std::uint8_t StopBit = 0x10;
    static constexpr std::uint8_t StartBit = 0x08;
    static constexpr std::uint8_t ReadBit = 0x04;
    static constexpr std::uint8_t UpdateAddressBit = 0x02;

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
    // The TMR2 matches that make the transfer's edges from edge first (0-15) on, after now.
    void TimeEdgesFrom(unsigned first, std::uint64_t now);
    void FinishTransfer(std::uint64_t at);
    void SlaveTransfer(std::uint64_t at);
    void Complete(std::uint8_t received, std::uint64_t at);

    // The I2C bus: the outside master's steps and the slave's answers to them.
    bool I2cMode() const;
    bool I2cSlave() const;
    bool HoldsClock() const;
    bool Sda() const;
    void ScheduleTransaction();
    void BusEvent(std::uint64_t at);
    void BusFall(std::uint64_t at);
    void BusRise();
    void MasterBit();
    void StartSeen(std::uint64_t at);
    void StopSeen(std::uint64_t at);
    void SlaveFall(std::uint64_t at);
    void SlaveByteEnd();
    void Accept(bool data);
    void ReleaseClock(std::uint64_t now);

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

    // The I2C master: its transactions as steps, the one under way, the step due at busAt_
    // (stalled: an SCL rise waits for the slave to release the clock), the clock of the byte
    // (1-9; 0 between a start and the first byte) and the levels it drives.
    struct BusOp {
        enum Kind : std::uint8_t { Start, Write, Read, Stop } Type;
        std::uint8_t Value; // Write: the byte; Read: 1 = acknowledge it
    };
    struct Transaction {
        std::uint64_t At;
        std::vector<BusOp> Ops;
    };
    enum class BusPhase : std::uint8_t { Idle, Start, Fall, Rise, Restart, StopRise, Stop };
    std::deque<Transaction> transactions_;
    std::vector<BusOp> ops_;
    std::size_t op_ = 0;
    BusPhase phase_ = BusPhase::Idle;
    std::uint64_t busAt_ = NeverDue;
    std::uint64_t busFree_ = 0;
    bool stalled_ = false;
    unsigned clock_ = 0;
    bool scl_ = true;
    bool sdaMaster_ = true;
    bool masterAcked_ = false; // the slave's ACK as the master saw it, or the master's own
    std::uint8_t read_ = 0;    // what the master reads
    std::string transcript_;
    std::vector<std::string> transcripts_;
    std::uint64_t lowCycles_ = 5;
    std::uint64_t highCycles_ = 5;

    // The I2C slave: where it is in a transfer, SSPSR as bits come in, the flags of SSPSTAT's
    // bits 5-1, whether it pulls SDA low for an ACK, drives the data bits of a byte it sends
    // (txBit_ of them out), raises SSPIF (and sets UA) at the ninth falling edge, and whether the
    // byte was the read address (the ninth clock is its own ACK).
    enum class SlaveState : std::uint8_t { Idle, Address, SecondAddress, Receiving, Sending };
    SlaveState slave_ = SlaveState::Idle;
    std::uint8_t in_ = 0;
    std::uint8_t i2cStatus_ = 0;
    bool acking_ = false;
    bool sending_ = false;
    unsigned txBit_ = 0;
    bool flagAtNinth_ = false;
    std::uint8_t updateAtNinth_ = 0; // UA, set with SSPIF
    bool addressByte_ = false;

    bool sleeping_ = false;
    std::uint64_t sleptAt_ = 0;
    bool watched_ = false;
    std::uint64_t edgeDue_ = NeverDue;
};

} // namespace sim
