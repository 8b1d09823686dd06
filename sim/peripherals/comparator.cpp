#include "sim/peripherals/comparator.h"

namespace sim {

namespace {

// Comparator inputs: RA0-RA3, the voltage reference, or none (the output reads 0).
constexpr int Vref = 4;
constexpr int None = 5;

struct Wiring {
    int Minus, Plus;       // CIS clear
    int MinusCis, PlusCis; // CIS set
};

// Per mode, comparator 1 then comparator 2.
constexpr Wiring Modes[8][2] = {
    {{None, None, None, None}, {None, None, None, None}}, // 000 reset: inputs analog
    {{0, 2, 3, 2}, {1, 2, 1, 2}},                         // 001 three inputs multiplexed
    {{0, Vref, 3, Vref}, {1, Vref, 2, Vref}},             // 010 four inputs, reference
    {{0, 2, 0, 2}, {1, 2, 1, 2}},                         // 011 common reference RA2
    {{0, 3, 0, 3}, {1, 2, 1, 2}},                         // 100 two independent
    {{None, None, None, None}, {1, 2, 1, 2}},             // 101 one independent
    {{0, 2, 0, 2}, {1, 2, 1, 2}},                         // 110 common reference, outputs
    {{None, None, None, None}, {None, None, None, None}}, // 111 off
};
// RA0-RA3 as analog inputs per mode.
constexpr std::uint8_t AnalogByMode[8] = {0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x06, 0x07, 0x00};

} // namespace

void Comparators::Reset(std::uint64_t now) {
    control_ = 0;
    reference_ = 0;
    readOutputs_ = 0;
    Update(now);
}

std::uint8_t Comparators::ReadControl(bool consume) {
    if (consume) {
        readOutputs_ = outputs_;
    }
    return static_cast<std::uint8_t>(outputs_ << 6 | control_);
}

void Comparators::WriteControl(std::uint8_t value, std::uint64_t now) {
    control_ = value & 0x0F;
    Update(now + 1);
}

void Comparators::WriteReference(std::uint8_t value, std::uint64_t now) {
    reference_ = value & 0xEF;
    Update(now + 1);
}

double Comparators::ReferenceVolts() const {
    if (!(reference_ & 0x80)) {
        return 0.0; // VREN clear: the ladder is off
    }
    const double steps = reference_ & 0x0F;
    return (reference_ & 0x20) ? bus_.Vdd * steps / 24.0 : bus_.Vdd / 4.0 + bus_.Vdd * steps / 32.0;
}

double Comparators::Input(int source) const {
    return source == Vref ? ReferenceVolts()
                          : bus_.PinVolts({0, static_cast<std::uint8_t>(source)});
}

void Comparators::Update(std::uint64_t now) {
    const bool cis = control_ & 0x08;
    std::uint8_t outputs = 0;
    for (int c = 0; c < 2; ++c) {
        const Wiring& wiring = Modes[control_ & 7][c];
        const int minus = cis ? wiring.MinusCis : wiring.Minus;
        const int plus = cis ? wiring.PlusCis : wiring.Plus;
        if (minus != None && Input(plus) > Input(minus)) {
            outputs |= static_cast<std::uint8_t>(1u << c);
        }
    }
    outputs_ = outputs;
    if (outputs_ != readOutputs_) {
        bus_.Raise(FlagCm, now);
    }
}

std::uint8_t Comparators::AnalogPins() const {
    return AnalogByMode[control_ & 7];
}

} // namespace sim
