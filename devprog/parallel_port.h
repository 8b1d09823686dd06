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

// A port owned elsewhere, lent to a port table (which owns the ports it opens).
class BorrowedPort : public ParallelPort {
public:
    explicit BorrowedPort(ParallelPort& port) : port_(port) {}
    void WriteData(uint8_t value) override { port_.WriteData(value); }
    uint8_t ReadStatus() override { return port_.ReadStatus(); }

private:
    ParallelPort& port_;
};

} // namespace devprog
