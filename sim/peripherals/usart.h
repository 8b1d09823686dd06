// The USART in its asynchronous modes (TXSTA, RCSTA, TXREG, RCREG, SPBRG): frames of a start
// bit, 8 or 9 data bits and a stop bit at the bit time SPBRG and BRGH give (16 or 4 times
// SPBRG + 1 instruction cycles). Transmit: TXREG moves to the shift register one cycle after
// it is written when that is empty (TXIF rises), the frame leaves bit by bit (TRMT clear) and
// is handed to the outside when its stop bit has gone. Receive: bytes from outside wait until
// the receiver is on (SPEN, CREN), then come in back to back; the stop bit is sampled in its
// middle, the byte goes to the two-deep FIFO (RCIF) or, when that is full, is lost with OERR
// set, which stops reception until CREN is cleared. The synchronous modes are not simulated:
// their registers hold what is written.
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

    void Reset(std::uint64_t now);

    std::uint8_t ReadTxStatus() const;
    std::uint8_t ReadRxStatus() const;
    std::uint8_t ReadBaud() const { return baud_; }
    std::uint8_t ReadTxRegister() const { return txRegister_; }
    // Takes the oldest received byte (side effects only when consume is set).
    std::uint8_t ReadRxRegister(std::uint64_t now, bool consume);
    void WriteTxStatus(std::uint8_t value, std::uint64_t now);
    void WriteRxStatus(std::uint8_t value, std::uint64_t now);
    void WriteBaud(std::uint8_t value) { baud_ = value; }
    void WriteTxRegister(std::uint8_t value, std::uint64_t now);

    // A character from outside, on the line from at on (or as soon as the receiver is free).
    void Receive(SerialCharacter character, std::uint64_t at);
    std::size_t Waiting() const { return input_.size(); }
    // The characters sent since the last call, oldest first.
    void TakeSent(std::vector<std::uint16_t>& out);

    // TX and RX line levels while the serial port owns its pins (SPEN).
    bool OwnsPins() const { return rxStatus_ & 0x80; }
    bool LineHigh(PinId pin, std::uint64_t now) const;

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    // With a line's pin watched, every bit boundary of a frame on it is a deadline.
    void WatchLines(bool on) { watched_ = on; }

    std::uint64_t Deadline() const { return std::min(NextAction(), edgeDue_); }
    void Refresh(std::uint64_t now);
    void Advance(std::uint64_t now);

private:
    std::uint64_t NextAction() const;
    bool Asynchronous() const { return (rxStatus_ & 0x80) && !(txStatus_ & 0x10); }
    bool Transmitting() const { return Asynchronous() && (txStatus_ & 0x20); }
    bool Receiving() const { return Asynchronous() && (rxStatus_ & 0x10); }
    std::uint64_t BitCycles() const;
    unsigned FrameBits(bool nine) const { return nine ? 11u : 10u; }
    std::uint64_t NextRxStart() const;
    void Load(std::uint64_t at);
    void EndFrame(std::uint64_t at);
    void StartReceive(std::uint64_t at);
    void Sample(std::uint64_t at);
    void StopTransmitter();
    void StopReceiver();
    void UpdateFlags(std::uint64_t at);
    // A level of a frame that started at start: the start bit, data bits LSB first, stop.
    bool FrameLevel(std::uint16_t value, unsigned bits, bool stop, std::uint64_t start,
                    std::uint64_t now) const;

    PeripheralBus& bus_;
    std::uint8_t txStatus_ = 0x02; // TRMT kept apart in shifting_
    std::uint8_t rxStatus_ = 0;    // FERR, OERR, RX9D kept apart
    std::uint8_t baud_ = 0;
    std::uint8_t txRegister_ = 0;
    bool txFull_ = false;
    std::uint64_t loadAt_ = NeverDue;
    bool shifting_ = false;
    std::uint16_t shiftValue_ = 0;
    unsigned shiftBits_ = 10;
    std::uint64_t txStart_ = 0;
    std::uint64_t txEnd_ = NeverDue;
    std::vector<std::uint16_t> sent_;

    struct Pending {
        SerialCharacter Character;
        std::uint64_t At;
    };
    std::deque<Pending> input_;
    bool receivingFrame_ = false;
    SerialCharacter frame_;
    unsigned rxBits_ = 10;
    std::uint64_t rxStart_ = 0;
    std::uint64_t sampleAt_ = NeverDue;
    std::uint64_t rxFree_ = 0;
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
