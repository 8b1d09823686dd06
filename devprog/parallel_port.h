// One PC parallel port as the programmer link uses it: write the data register, read the
// status register. Implementations: the host's port through Linux ppdev, and the simulated
// CHIPWRITER, which answers on this same interface bit by bit.
#pragma once

#include <cstdint>

namespace devprog {

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    virtual void WriteData(uint8_t value) = 0;
    virtual uint8_t ReadStatus() = 0;
};

} // namespace devprog
