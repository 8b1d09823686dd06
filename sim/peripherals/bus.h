// What the on-chip peripherals share: the interrupt flags they raise (PIR1 in bits 0-7, PIR2
// in bits 8-15) with the time the first of them rose, and the pins of the ports as the core
// holds them. Times are the core's Now(): a time t is the start of instruction cycle t, and an
// event at t is seen by every read from cycle t on (it happened at the end of cycle t - 1).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace sim {

inline constexpr std::uint64_t NeverDue = std::numeric_limits<std::uint64_t>::max();

// Interrupt flag bits, at their places in PIR1 (low byte) and PIR2 (high byte). The comparator
// flag of the 62x parts and the A/D flag of the others share bit 6.
enum PeripheralFlag : std::uint16_t {
    FlagTmr1 = 0x0001,
    FlagTmr2 = 0x0002,
    FlagCcp1 = 0x0004,
    FlagSsp = 0x0008,
    FlagTx = 0x0010,
    FlagRc = 0x0020,
    FlagAd = 0x0040,
    FlagCm = 0x0040,
    FlagPsp = 0x0080,
    FlagCcp2 = 0x0100,
};

// Port numbers (0 = A ... 4 = E) and pin bits of the peripherals' pins.
struct PinId {
    std::uint8_t Port;
    std::uint8_t Bit;
};

struct PeripheralBus {
    std::uint16_t Flags = 0;
    // The earliest time a flag rose since the core last looked (NeverDue: none).
    std::uint64_t FlagRoseAt = NeverDue;
    // The core's port latches, directions and outside pin levels.
    const std::array<std::uint8_t, 5>* Latch = nullptr;
    const std::array<std::uint8_t, 5>* Tris = nullptr;
    const std::array<std::uint8_t, 5>* Pins = nullptr;
    // Volts at each input pin: what the stimulus gave (a digital level is 0 V or VDD).
    std::array<std::array<float, 8>, 5> Volts{};
    double Vdd = 5.0;

    void Raise(std::uint16_t flag, std::uint64_t at) {
        if ((Flags & flag) != flag) {
            FlagRoseAt = std::min(FlagRoseAt, at);
        }
        Flags |= flag;
    }
    // A flag that follows a state (TXIF, RCIF): set while on holds.
    void Hold(std::uint16_t flag, bool on, std::uint64_t at) {
        if (on) {
            Raise(flag, at);
        } else {
            Flags &= static_cast<std::uint16_t>(~flag);
        }
    }
    bool IsOutput(PinId pin) const { return !((*Tris)[pin.Port] & (1u << pin.Bit)); }
    // The level outside drives onto the pin.
    bool PinHigh(PinId pin) const { return ((*Pins)[pin.Port] >> pin.Bit) & 1u; }
    bool LatchHigh(PinId pin) const { return ((*Latch)[pin.Port] >> pin.Bit) & 1u; }
    // The voltage an analog input sees: an output pin carries its own level.
    double PinVolts(PinId pin) const {
        if (IsOutput(pin)) {
            return LatchHigh(pin) ? Vdd : 0.0;
        }
        return Volts[pin.Port][pin.Bit];
    }
};

// The bits a shift register takes from an input pin at its sample times, given in Q-states
// (quarter cycles, 4 per instruction cycle from cycle 0). The outside's level is known only when
// it changes: a change in cycle c settles every bit sampled up to the start of cycle c at the
// level the pin had before it.
class PinSampler {
public:
    void Start() {
        taken_ = 0;
        bits_ = 0;
    }
    // sampleQ(k) is the Q-state at which bit k of count is sampled.
    template <typename SampleQ>
    void Changed(bool before, std::uint64_t at, unsigned count, SampleQ sampleQ) {
        while (taken_ < count && sampleQ(taken_) <= 4 * at) {
            Take(before);
        }
    }
    // The word, sample k in bit k; the samples not yet taken read level.
    std::uint16_t Finish(bool level, unsigned count) {
        while (taken_ < count) {
            Take(level);
        }
        return bits_;
    }

private:
    void Take(bool level) {
        bits_ = static_cast<std::uint16_t>(bits_ | (level ? 1u : 0u) << taken_);
        ++taken_;
    }

    unsigned taken_ = 0;
    std::uint16_t bits_ = 0;
};

// A transaction of an outside I2C master: a start, the bytes written (the first is the address
// byte), then, with a ReadAddress (the address byte with R/W set), a repeated start (just a
// start when nothing was written before), that byte and ReadCount bytes read, each acknowledged
// but the last; a stop ends it.
struct I2cTransaction {
    std::vector<std::uint8_t> Written;
    std::uint8_t ReadAddress = 0; // 0: no read
    unsigned ReadCount = 0;
};

// Cycles per word of bits at an outside clock of clockHz with the part's oscillator at
// oscillatorHz: at least one cycle a bit.
inline std::uint64_t CyclesPerWord(unsigned bits, double oscillatorHz, double clockHz) {
    const double cycles = bits * (oscillatorHz / 4.0) / clockHz;
    return std::max<std::uint64_t>(bits, static_cast<std::uint64_t>(std::ceil(cycles)));
}

} // namespace sim
