#include "devprog/wire_coding.h"

namespace devprog {

namespace {

constexpr int WireBit[12] = {14, 15, 13, 11, 8, 7, 6, 5, 4, 3, 1, 0};

} // namespace

uint16_t EncodeParallel(uint16_t value) {
    uint16_t wire = 0;
    for (int bit = 0; bit < 12; ++bit)
        if (value & (1u << bit))
            wire = static_cast<uint16_t>(wire | (1u << WireBit[bit]));
    return wire;
}

uint16_t DecodeParallel(uint16_t wire) {
    uint16_t value = 0;
    for (int bit = 0; bit < 12; ++bit)
        if (wire & (1u << WireBit[bit]))
            value = static_cast<uint16_t>(value | (1u << bit));
    return value;
}

} // namespace devprog
