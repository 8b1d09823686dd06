// The programmer operations on the current chip entry: reading the device into the read-back
// image, programming the memories and the configuration word for the three programming
// families (parallel 12-bit, serial 12-bit, serial 14-bit), the erase check and the comparison
// of image and read-back. Each operation first finds the programmer.
#pragma once

#include <cstdint>
#include <vector>

#include "devprog/programmer_link.h"
#include "devprog/session.h"

namespace devprog {

enum class OpStatus { Done, NotFound, Failure };

// Where programming stopped: a program word index, the ID area, or a data EEPROM byte.
struct FailLocation {
    enum class Area { ProgramWord, Ids, DataByte, Fuses };
    Area Where = Area::ProgramWord;
    uint16_t Index = 0;
};

struct ProgramOutcome {
    OpStatus Status = OpStatus::Done;
    FailLocation Location;
};

struct EraseCheck {
    bool Erased = true;
    int Percent = 100;
};

struct Difference {
    enum class Kind { Fuses, Ids, ProgramWord, DataByte };
    Kind What;
    uint16_t Index = 0;    // word index, or data EEPROM byte index
    uint16_t Expected = 0; // masked image value (unused for Ids)
    uint16_t Found = 0;    // masked read-back value (unused for Ids)
};

OpStatus ReadChip(Session& session, ProgrammerLink& link);
ProgramOutcome ProgramMemories(Session& session, ProgrammerLink& link);
ProgramOutcome ProgramFuses(Session& session, ProgrammerLink& link);
// Works on the read-back image, so a ReadChip comes first.
EraseCheck ErasedPercent(const Session& session);
// Differences of image and read-back in list order: configuration word (when asked for), ID
// words, program words, data EEPROM bytes.
std::vector<Difference> CompareImage(const Session& session, bool withFuses);

// The ID characters as the screen shows them: one hexadecimal digit per ID word on 12-bit
// devices, the character of the low 7 bits on 14-bit devices (code page 437 codes).
std::array<uint8_t, 4> IdCharacters(const CurrentChip& chip, const std::array<uint16_t, 4>& ids);

} // namespace devprog
