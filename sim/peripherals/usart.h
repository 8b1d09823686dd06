// The USART (TXSTA, RCSTA, TXREG, RCREG, SPBRG; TX/CK on RC6, RX/DT on RC7).
//
// Asynchronous: frames of a start bit, 8 or 9 data bits and a stop bit at the bit time SPBRG
// and BRGH give (16 or 4 times SPBRG + 1 instruction cycles). Transmit: TXREG moves to the
// shift register one cycle after it is written when that is empty (TXIF rises), the frame leaves
// bit by bit (TRMT clear) and is handed to the outside when its stop bit has gone. Receive:
// characters from outside wait until the receiver is on (SPEN, CREN), then come in back to back;
// the stop bit is sampled in its middle, the character goes to the two-deep FIFO (RCIF) or, when
// that is full, is lost with OERR set, which stops reception until CREN is cleared.
//
// Synchronous master (SYNC, CSRC): words of 8 or 9 bits, LSB first, one bit every SPBRG + 1
// cycles of the baud rate generator, which runs from the write that sets TXEN, SREN or CREN (or
// SPBRG); a word starts at its next tick. CK is high in the first half of each bit and low
// otherwise; DT changes with the rising edge and is sampled at the falling one. SREN or CREN
// receive (and abandon a word being sent): SREN one word, then it clears and transmission goes
// on; CREN word after word. A received word is the next character from outside that was there
// when it started, else the bits DT carried. Synchronous slave (SYNC, CSRC clear): each
// character from outside is a word the outside master clocks in or out at once; with CREN it is
// received, else with TXEN the shift register's word goes out. The slave works asleep.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/peripherals/bus.h"

namespace sim {

// A character on the serial line: 8 or 9 data bits, and whether its stop bit is missing.
struct SerialCharacter {
    std::uint16_t Value = 0;
    bool FramingError = false;
};

class Usart {
public:
    static constexpr PinId TxPin{2, 6};
    static constexpr PinId RxPin{2, 7};
    // Characters from outside kept waiting for the receiver; the line is not read beyond.
    static constexpr std::size_t InputLimit = 4096;

    explicit Usart(PeripheralBus& bus) : bus_(bus) {}

    // The outside master's clock at which a terminal's characters come in synchronous slave
    // mode.
    void Configure(double oscillatorHz, double slaveClockHz);
    void Reset(std::uint64_t now);

    std::uint8_t ReadTxStatus() const;
    std::uint8_t ReadRxStatus() const;
    std::uint8_t ReadBaud() const { return baud_; }
    std::uint8_t ReadTxRegister() const { return txRegister_; }
    // Takes the oldest received byte (side effects only when consume is set).
    std::uint8_t ReadRxRegister(std::uint64_t now, bool consume);
    void WriteTxStatus(std::uint8_t value, std::uint64_t now);
    void WriteRxStatus(std::uint8_t value, std::uint64_t now);
    void WriteBaud(std::uint8_t value, std::uint64_t now);
    void WriteTxRegister(std::uint8_t value, std::uint64_t now);

    // A character from outside, on the line from at on (or as soon as the receiver is free;
    // atSlaveClock: in synchronous slave mode one word time of the slave clock after the last).
    void Receive(SerialCharacter character, std::uint64_t at, bool atSlaveClock);
    std::size_t Waiting() const { return input_.size(); }
    // The characters sent since the last call, oldest first.
    void TakeSent(std::vector<std::uint16_t>& out);

    // DT, which had the level before, changed in cycle now.
    void DataChanged(bool before, std::uint64_t now);
    // The pins of port C the USART decides (whatever their TRIS bits) and their levels as a
    // read in cycle now sees them.
    std::uint8_t DrivenPins() const;
    std::uint8_t DrivenLevels(std::uint64_t now) const;

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    // With a line's pin watched, every change of its level is a deadline.
    void WatchLines(bool on) { watched_ = on; }

    std::uint64_t Deadline() const { return std::min(NextAction(), edgeDue_); }
    void Refresh(std::uint64_t now);
    void Advance(std::uint64_t now);

private:
    // What the control bits make of the USART.
    struct Setup {
        bool Transmit, Receive, Continuous, Synchronous, Master, ClockRuns;
    };
    Setup Current() const;
    // The setup changed from before; it holds from cycle from on.
    void Apply(const Setup& before, std::uint64_t from);

    bool SerialOn() const { return rxStatus_ & 0x80; }
    bool Synchronous() const { return txStatus_ & 0x10; }
    bool Asynchronous() const { return SerialOn() && !Synchronous(); }
    bool SyncMaster() const { return SerialOn() && Synchronous() && (txStatus_ & 0x80); }
    bool SyncSlave() const { return SerialOn() && Synchronous() && !(txStatus_ & 0x80); }
    bool TransmitEnabled() const { return SerialOn() && (txStatus_ & 0x20); }
    bool ReceiverOn() const;
    // Reception overrides TXEN in the synchronous modes.
    bool Transmitting() const { return TransmitEnabled() && !(Synchronous() && ReceiverOn()); }
    // The baud rate generator of the synchronous master runs while TXEN, SREN or CREN is set.
    bool ClockRuns() const {
        return SyncMaster() && ((rxStatus_ & 0x30) != 0 || (txStatus_ & 0x20) != 0);
    }
    // The instruction clock drives everything but the synchronous slave: it stops asleep.
    bool ClockStopped() const { return sleeping_ && !SyncSlave(); }
    std::uint64_t BitCycles() const;
    std::uint64_t NextTick(std::uint64_t at) const;
    unsigned WordBits(bool nine) const;
    std::uint64_t NextAction() const;
    std::uint64_t NextRxStart() const;
    // The character from outside a synchronous master's word takes, if any.
    const SerialCharacter* Incoming() const;
    void Load(std::uint64_t at);
    void EndFrame(std::uint64_t at);
    void StartReceive(std::uint64_t at);
    void StartSyncWord();
    void Sample(std::uint64_t at);
    void SyncWordIn(std::uint64_t at);
    void SlaveWord(std::uint64_t at);
    void Deliver(std::uint16_t value, bool framingError, std::uint64_t at);
    void StopTransmitter();
    void StopReceiver();
    void UpdateFlags(std::uint64_t at);
    // A level of a frame that started at start: the start bit, data bits LSB first, stop.
    bool FrameLevel(std::uint16_t value, unsigned bits, bool stop, std::uint64_t start,
                    std::uint64_t bit, std::uint64_t now) const;

    PeripheralBus& bus_;
    double oscillatorHz_ = 4'000'000.0;
    double slaveClockHz_ = 100'000.0;
    std::uint8_t txStatus_ = 0x02; // TRMT kept apart in shifting_
    std::uint8_t rxStatus_ = 0;    // FERR, OERR, RX9D kept apart
    std::uint8_t baud_ = 0;
    std::uint8_t txRegister_ = 0;
    bool txFull_ = false;
    std::uint64_t loadAt_ = NeverDue;
    std::uint64_t brgOrigin_ = 0; // a tick of the synchronous master's baud rate generator

    // The shift register's frame or word: its bits from txStart_ to txEnd_, txBit_ cycles each
    // (the synchronous slave's has no times: the outside clocks it).
    bool shifting_ = false;
    std::uint16_t shiftValue_ = 0;
    unsigned shiftBits_ = 10;
    std::uint64_t txStart_ = 0;
    std::uint64_t txEnd_ = NeverDue;
    std::uint64_t txBit_ = 16;
    std::vector<std::uint16_t> sent_;

    struct Pending {
        SerialCharacter Character;
        std::uint64_t At;
        bool AtSlaveClock;
    };
    std::deque<Pending> input_;
    // The frame or word coming in: from rxStart_, rxBit_ cycles a bit, done at sampleAt_ (the
    // stop bit's middle, or a synchronous word's end).
    bool receivingFrame_ = false;
    SerialCharacter frame_;
    unsigned rxBits_ = 10;
    std::uint64_t rxStart_ = 0;
    std::uint64_t rxBit_ = 16;
    std::uint64_t sampleAt_ = NeverDue;
    std::uint64_t rxFree_ = 0;
    PinSampler sampler_;
    struct Received {
        std::uint16_t Value;
        bool FramingError;
    };
    std::array<Received, 2> fifo_{};
    unsigned fifoCount_ = 0;
    bool overrun_ = false;
    std::uint8_t lastRead_ = 0;

    bool sleeping_ = false;
    std::uint64_t sleptAt_ = 0;

    bool watched_ = false;
    std::uint64_t edgeDue_ = NeverDue;
};

} // namespace sim
