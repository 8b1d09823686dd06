// The Halvard's clock synthesiser is programmed by shifting a bit-stuffed frequency word
// into it before every Go. This module turns the oscillator codes of the chosen frequency
// into the exact list of (data byte, bit count) shifts; sending them is run control's job.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orb::debug {

// The 24-bit value of the three oscillator codes; the first code is the high byte.
std::uint32_t OscillatorValue(const std::array<std::uint8_t, 3>& oscCodes);

struct StuffedBits {
    std::uint32_t Bits = 0; // output word, bit 0 shifted first
    int Count = 0;          // 22 plus the number of inserted zeros
};

// Copies bits 0-21 of value upward and inserts a 0 after every run of three 1s, so the
// synthesiser's serial input never sees four 1s in a row.
StuffedBits StuffClockBits(std::uint32_t value);

struct ClockShift {
    std::uint8_t Data = 0;
    std::uint8_t BitCount = 0; // 1..8
    bool operator==(const ClockShift&) const = default;
};

// The whole shift sequence for one programming of the clock: the two-shift preamble, the
// stuffed word in bytes (the last one shortened to the bits left), then the closing shifts.
std::vector<ClockShift> ClockShifts(std::uint32_t value);

} // namespace orb::debug
