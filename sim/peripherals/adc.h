// The 8-bit A/D converter (ADCON0, ADCON1, ADRES): setting GO/DONE samples the selected
// channel's voltage and converts it in 9.5 TAD (TAD 2, 8 or 32 oscillator periods, or about
// 4 us from the converter's own RC clock, which also runs asleep); then ADRES holds
// Vin * 256 / Vref, GO/DONE clears and ADIF rises. ADCON1 decides which pins are analog (they
// read 0 through the port) and whether RA3 is the reference. The 16C71 family keeps ADIF in
// ADCON0 bit 1 and has two configuration bits; the others keep ADIF in PIR1 and have three.
#pragma once

#include <cstdint>

#include "sim/peripherals/bus.h"

namespace sim {

class AdConverter {
public:
    // channels: 4, 5 or 8 (RA0-RA3, RA5, RE0-RE2 in channel order); flagInControl: the
    // 16C71 family's ADCON0 layout.
    AdConverter(PeripheralBus& bus, unsigned channels, bool flagInControl)
        : bus_(bus), channels_(channels), flagInControl_(flagInControl) {}

    void Configure(double oscillatorHz) { oscillatorHz_ = oscillatorHz; }
    void Reset();

    std::uint8_t ReadControl() const;
    std::uint8_t ReadConfig() const { return config_; }
    std::uint8_t ReadResult() const { return result_; }
    void WriteControl(std::uint8_t value, std::uint64_t now);
    void WriteConfig(std::uint8_t value) { config_ = value & (flagInControl_ ? 0x03 : 0x07); }
    void WriteResult(std::uint8_t value) { result_ = value; }

    // The special event trigger of a CCP module: a conversion starts when the converter is on.
    void Trigger(std::uint64_t now);
    // Port pins that are analog inputs (or the reference) and read 0.
    std::uint8_t AnalogPins(std::size_t port) const;

    void Sleep(std::uint64_t now);

    std::uint64_t Deadline() const { return done_; }
    void Advance(std::uint64_t now);

private:
    bool On() const { return control_ & 0x01; }
    unsigned Channel() const;
    // Channel bit mask of the analog inputs and whether RA3 is the reference.
    unsigned AnalogChannels() const;
    bool ExternalReference() const;
    void Start(std::uint64_t start);

    PeripheralBus& bus_;
    unsigned channels_;
    bool flagInControl_;
    double oscillatorHz_ = 4'000'000.0;
    std::uint8_t control_ = 0; // ADCON0 without GO/DONE and ADIF
    std::uint8_t config_ = 0;
    std::uint8_t result_ = 0;
    std::uint8_t sample_ = 0; // the conversion's result, ADRES once it is done
    std::uint64_t done_ = NeverDue;
};

} // namespace sim
