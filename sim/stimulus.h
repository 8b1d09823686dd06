// Scheduled inputs of the emulated target: probe levels, pin levels and external breaks
// at given cycles (cycles since the simulator started, time asleep included). Read from a
// stimulus file or built from command-line options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/peripherals/bus.h"

namespace sim {

struct StimulusEvent {
    enum class Kind {
        Probes,
        Pin,
        Break,
        Analog,        // a pin's voltage
        Serial,        // a character for the USART's receiver
        Spi,           // a byte from the SPI's other side
        ParallelWrite, // the outside writes the parallel slave port
        ParallelRead,  // the outside reads it
        I2c,           // a transaction of the outside I2C master
    };
    std::uint64_t Cycle = 0;
    Kind Type = Kind::Break;
    std::uint16_t Value = 0; // probe byte, pin level 0/1, or the byte (9 bits for Serial)
    std::uint8_t Port = 0;   // 0 = A ... 4 = E
    std::uint8_t Bit = 0;
    double Volts = 0;
    bool FramingError = false; // Serial: the character's stop bit is low
    I2cTransaction I2c;
};

struct StimulusParse {
    bool Ok = true;
    std::string Message; // names the file and line on failure
    std::vector<StimulusEvent> Events;
};

// Lines "CYCLE probes HEX", "CYCLE pin RB0 1", "CYCLE analog RA0 2.5" (volts),
// "CYCLE serial 48 69 1A5 55!" (characters in hexadecimal, nine bits at most, "!" for a
// missing stop bit), "CYCLE spi A5 5A" (bytes in hexadecimal, eight cycles apart),
// "CYCLE psp-write 42", "CYCLE psp-read", "CYCLE i2c-write 50 01 02" (an I2C master's start,
// address byte with R/W clear, data, stop), "CYCLE i2c-read 51 3" (start, address byte with
// R/W set, three bytes read, stop; bytes written before it, "i2c-read 50 01 51 3", go first
// with a repeated start between) and "CYCLE break"; '#' starts a comment. The
// events come back sorted by cycle (file order kept for equal cycles).
StimulusParse ParseStimulus(const std::string& text, const std::string& fileName);
StimulusParse LoadStimulusFile(const std::string& path);

// Digits of base 10 or 16 (the latter after an optional 0x) filling the whole text.
bool ParseUnsigned(const std::string& text, int base, std::uint64_t& value);

// A voltage from 0 to 100 in decimal ("2.5").
bool ParseVolts(const std::string& text, double& volts);

// "RB0" -> port 1, bit 0; false when the text is no pin name.
bool ParsePinName(const std::string& text, std::uint8_t& port, std::uint8_t& bit);

} // namespace sim
