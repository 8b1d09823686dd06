// The parallel slave port of the 40-pin parts (PORTD with RE0-RE2 as /RD, /WR, /CS, its status
// in the high bits of TRISE). With PSPMODE set, a write by the outside latches a byte (IBF;
// IBOV when the last was not read yet) and a read by the outside empties the output latch
// (OBF clear); both raise PSPIF. The program reads the input latch through PORTD (IBF clears)
// and writes the output latch (OBF sets). Outside reads and writes are stimulus events.
#pragma once

#include <cstdint>

#include "sim/peripherals/bus.h"

namespace sim {

class ParallelSlavePort {
public:
    explicit ParallelSlavePort(PeripheralBus& bus) : bus_(bus) {}

    void Reset() { status_ = 0; }

    bool Active() const { return status_ & 0x10; }
    // TRISE bits 7-4: IBF, OBF, IBOV, PSPMODE.
    std::uint8_t Status() const { return status_; }
    void WriteStatus(std::uint8_t value) {
        status_ = static_cast<std::uint8_t>((status_ & 0xC0) | (value & 0x30));
    }

    std::uint8_t ReadPort(bool consume) {
        if (consume) {
            status_ &= static_cast<std::uint8_t>(~0x80);
        }
        return input_;
    }
    void PortWritten() { status_ |= 0x40; }

    // The outside writes value, or reads the output latch, at at.
    void OutsideWrite(std::uint8_t value, std::uint64_t at);
    void OutsideRead(std::uint64_t at);

private:
    PeripheralBus& bus_;
    std::uint8_t status_ = 0;
    std::uint8_t input_ = 0;
};

} // namespace sim
