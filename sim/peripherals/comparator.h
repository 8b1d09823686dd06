// The two comparators and the voltage reference of the 62x parts (CMCON, VRCON). CMCON's mode
// (CM2:CM0, with CIS choosing inputs) connects RA0-RA3 and the reference to the comparators;
// each output is high while its VIN+ is above its VIN-. A change of the outputs from what
// CMCON last read raises CMIF (and keeps raising it while the mismatch lasts); in the mode with
// outputs they drive RA3 and RA4. The reference gives VDD * VR / 24 (low range) or
// VDD / 4 + VDD * VR / 32 (high range). The comparators work asleep and their flag wakes the
// part. Inputs are looked at when they change, a pin the program drives from the cycle after
// the write of its latch or TRIS bit: the data sheets' response time (well under an
// instruction cycle) is not modelled.
#pragma once

#include <cstdint>

#include "sim/peripherals/bus.h"

namespace sim {

class Comparators {
public:
    explicit Comparators(PeripheralBus& bus) : bus_(bus) {}

    void Reset(std::uint64_t now);

    // Reading CMCON ends the mismatch (side effects only when consume is set).
    std::uint8_t ReadControl(bool consume);
    std::uint8_t ReadReference() const { return reference_; }
    void WriteControl(std::uint8_t value, std::uint64_t now);
    void WriteReference(std::uint8_t value, std::uint64_t now);

    // Looks at the inputs again (a pin's voltage or driven level changed, or PIR1 was written).
    void Update(std::uint64_t now);
    // Port A pins that are comparator inputs (read 0) and the outputs driven onto RA3/RA4.
    std::uint8_t AnalogPins() const;
    std::uint8_t DrivenPins() const { return (control_ & 7) == 6 ? 0x18 : 0; }
    std::uint8_t DrivenLevels() const { return static_cast<std::uint8_t>(outputs_ << 3); }

private:
    double ReferenceVolts() const;
    double Input(int source) const;

    PeripheralBus& bus_;
    std::uint8_t control_ = 0;   // CIS and CM2:CM0
    std::uint8_t reference_ = 0; // VRCON
    std::uint8_t outputs_ = 0;   // bit 0 C1OUT, bit 1 C2OUT
    std::uint8_t readOutputs_ = 0;
};

} // namespace sim
