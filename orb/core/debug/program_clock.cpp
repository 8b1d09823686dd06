#include "orb/core/debug/program_clock.h"

namespace orb::debug {

namespace {
constexpr int ValueBits = 22;
constexpr int RunBeforeStuffing = 3;

std::uint8_t ByteOf(std::uint32_t word, int index) {
    return static_cast<std::uint8_t>((word >> (8 * index)) & 0xFF);
}
} // namespace

std::uint32_t OscillatorValue(const std::array<std::uint8_t, 3>& oscCodes) {
    return (std::uint32_t{oscCodes[0]} << 16) | (std::uint32_t{oscCodes[1]} << 8) | oscCodes[2];
}

StuffedBits StuffClockBits(std::uint32_t value) {
    StuffedBits out;
    int ones = 0;
    for (int bit = 0; bit < ValueBits; ++bit) {
        const bool set = ((value >> bit) & 1U) != 0;
        if (set)
            out.Bits |= 1U << out.Count;
        ++out.Count;
        if (!set) {
            ones = 0;
            continue;
        }
        if (++ones == RunBeforeStuffing) {
            ++out.Count; // the inserted 0 bit is already clear in Bits
            ones = 0;
        }
    }
    return out;
}

std::vector<ClockShift> ClockShifts(std::uint32_t value) {
    const StuffedBits stuffed = StuffClockBits(value);
    std::vector<ClockShift> shifts{{0x05, 8}, {0x1E, 6}};
    shifts.push_back({ByteOf(stuffed.Bits, 0), 8});
    shifts.push_back({ByteOf(stuffed.Bits, 1), 8});
    const int rest = stuffed.Count - 16;
    if (rest <= 8) {
        shifts.push_back({ByteOf(stuffed.Bits, 2), static_cast<std::uint8_t>(rest)});
    } else {
        shifts.push_back({ByteOf(stuffed.Bits, 2), 8});
        shifts.push_back({ByteOf(stuffed.Bits, 3), static_cast<std::uint8_t>(rest - 8)});
    }
    shifts.insert(shifts.end(), {{0x04, 8}, {0x1E, 6}, {0x00, 8}, {0x1E, 6}});
    return shifts;
}

} // namespace orb::debug
