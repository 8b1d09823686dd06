// The synchronous serial port in its SPI modes (SSPBUF, SSPCON, SSPSTAT, SSPADD). As master
// (SSPM 0000-0011) a write of SSPBUF shifts eight bits out at Fosc/4, Fosc/16, Fosc/64 or half
// the TMR2 match rate; when the eighth has gone SSPBUF holds the byte shifted in (the next of
// the other side's bytes, else the SDI pin's level in every bit), BF and SSPIF are set. A write
// while a transfer runs sets WCOL and is ignored. As slave (0100 with /SS, 0101 without) each
// byte the outside master sends completes a transfer at once; one that arrives while SSPBUF
// still holds the last (BF) sets SSPOV and is lost. The I2C modes hold their registers only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/peripherals/bus.h"
#include "sim/peripherals/timer2.h"

namespace sim {

class Ssp {
public:
    static constexpr PinId SdiPin{2, 4};
    static constexpr PinId SlaveSelectPin{0, 5};

    Ssp(PeripheralBus& bus, Timer2& timer2) : bus_(bus), timer2_(timer2) {}

    void Reset();

    std::uint8_t ReadBuffer(bool consume);
    std::uint8_t ReadControl() const { return control_; }
    std::uint8_t ReadStatus() const { return static_cast<std::uint8_t>(status_ | (full_ ? 1 : 0)); }
    std::uint8_t ReadAddress() const { return address_; }
    void WriteBuffer(std::uint8_t value, std::uint64_t now);
    void WriteControl(std::uint8_t value);
    void WriteStatus(std::uint8_t value) { status_ = value & 0xC0; }
    void WriteAddress(std::uint8_t value) { address_ = value; }

    // A byte from the other side at at: the slave's answer to the next master transfer, or
    // in slave mode a transfer the outside master makes.
    void Receive(std::uint8_t value, std::uint64_t at);
    // The bytes shifted out since the last call, oldest first.
    void TakeSent(std::vector<std::uint8_t>& out);

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    std::uint64_t Deadline() const { return sleeping_ ? NeverDue : doneAt_; }
    void Advance(std::uint64_t now);

private:
    bool Enabled() const { return control_ & 0x20; }
    unsigned Mode() const { return control_ & 0x0F; }
    bool Master() const { return Enabled() && Mode() <= 3; }
    bool Slave() const { return Enabled() && (Mode() == 4 || Mode() == 5); }
    void Complete(std::uint8_t received, std::uint64_t at);

    PeripheralBus& bus_;
    Timer2& timer2_;
    std::uint8_t control_ = 0;
    std::uint8_t status_ = 0;
    std::uint8_t address_ = 0;
    std::uint8_t buffer_ = 0;   // what SSPBUF reads
    std::uint8_t outgoing_ = 0; // what the shift register sends
    bool full_ = false;         // BF
    std::uint64_t doneAt_ = NeverDue;
    struct Pending {
        std::uint8_t Value;
        std::uint64_t At;
    };
    std::deque<Pending> replies_;
    std::vector<std::uint8_t> sent_;
    bool sleeping_ = false;
    std::uint64_t sleptAt_ = 0;
};

} // namespace sim
