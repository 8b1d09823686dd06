// The part in the simulated programmer's socket and the file that keeps it between runs. A
// location number names every cell: program words from 0 (on 12-bit parts the ID words follow
// the program words), 0x2000 to 0x2007 the ID and configuration area (0x2007 the configuration
// word on every family), 0x2100 + n data EEPROM byte n.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devprog/outcome.h"

namespace devprog {

// How the part is programmed; Unknown until a command word or a device name shows it.
enum class SimFamily { Unknown, Parallel12, Serial12, Serial14 };

constexpr uint16_t SimConfigBase = 0x2000;
constexpr uint16_t SimConfigWord = 0x2007;
constexpr uint16_t SimDataBase = 0x2100;
constexpr uint16_t SimProgramSize = 0x2000;
constexpr uint16_t SimDataSize = 64;

struct SimChip {
    SimFamily Family = SimFamily::Unknown;
    // Electrically erasable (flash/EEPROM); unknown until a command shows it. Parts that are not
    // can only have bits cleared by programming, as one-time-programmable and EPROM parts.
    std::optional<bool> Erasable;
    // Program words of a Serial12 part (0 = not yet known); its last word holds the factory
    // oscillator calibration value.
    uint16_t Words = 0;
    uint16_t Calibration = 0x0C50;
    std::string Device; // the device name the file gave, if any
    std::array<uint16_t, SimProgramSize> Program;
    std::array<uint16_t, 8> Config;
    std::array<uint16_t, SimDataSize> Data;

    SimChip() { Erase(); }
    void Erase() {
        Program.fill(0xFFFF);
        Config.fill(0xFFFF);
        Data.fill(0xFFFF);
    }
    // The bits a location holds: 12 or 14 for program and configuration words, 8 for data.
    uint16_t WidthMask(uint16_t location) const;
    // The cell of a location, or nullptr for a location the part does not have.
    uint16_t* Cell(uint16_t location);
    // Settles a Serial12 part's size and puts the calibration word in its last word, if blank.
    void SetSerial12Words(uint16_t words);
    // Takes family, erasability and size from a device of the programmer's chip list.
    bool SetDevice(std::string_view name);
};

// Faults to put into the simulation.
struct SimSwitches {
    bool Absent = false;               // nothing answers on the port
    std::optional<uint16_t> FailAt;    // this location never programs
    std::optional<uint32_t> StopAfter; // the programmer stops answering after N words
    std::optional<std::string> Device; // a device for a chip file that does not exist yet

    // Switches given later (in DEVPROG_PORTS) override those of the file.
    void OverrideWith(const SimSwitches& later);
};

// Parses switches written as "absent", "fail=HHHH", "stop=N", "device=NAME" separated by ':'.
Outcome ParseSimSwitches(std::string_view text, SimSwitches& switches);

Outcome LoadChipFile(const std::string& path, SimChip& chip, SimSwitches& switches);
Outcome SaveChipFile(const std::string& path, const SimChip& chip, const SimSwitches& switches);

} // namespace devprog
