#include "sim/peripherals/psp.h"

namespace sim {

namespace {

constexpr std::uint8_t Ibf = 0x80;
constexpr std::uint8_t Obf = 0x40;
constexpr std::uint8_t Ibov = 0x20;

} // namespace

void ParallelSlavePort::OutsideWrite(std::uint8_t value, std::uint64_t at) {
    if (!Active()) {
        return;
    }
    if (status_ & Ibf) {
        status_ |= Ibov; // the byte before was not read
    }
    input_ = value;
    status_ |= Ibf;
    bus_.Raise(FlagPsp, at);
}

void ParallelSlavePort::OutsideRead(std::uint64_t at) {
    if (!Active()) {
        return;
    }
    status_ &= static_cast<std::uint8_t>(~Obf);
    bus_.Raise(FlagPsp, at);
}

} // namespace sim
