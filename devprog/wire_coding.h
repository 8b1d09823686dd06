// How values travel as 16-bit words to and from the programmer: the parallel family through
// the bit map E (value bits 0 to 11 onto wire bits 14 15 13 11 8 7 6 5 4 3 1 0), the serial
// families shifted left by one bit. Used by the link's operations and the simulated programmer.
#pragma once

#include <cstdint>

namespace devprog {

uint16_t EncodeParallel(uint16_t value);
// The value of a parallel wire word; wire bits 2, 9, 10 and 12 carry none and are ignored.
uint16_t DecodeParallel(uint16_t wire);

inline uint16_t EncodeSerial(uint16_t value) {
    return static_cast<uint16_t>(value << 1);
}
inline uint16_t DecodeSerial(uint16_t wire) {
    return static_cast<uint16_t>(wire >> 1);
}

// Word kinds in a programming stream.
constexpr uint16_t ParallelDataMark = 0x0600;
constexpr uint16_t ParallelSkip = 0x0200;
constexpr uint16_t ParallelEnd = 0x0000;
constexpr uint16_t SerialSkip = 0x8000;
constexpr uint16_t SerialEnd = 0x0001;

// Command words.
constexpr uint16_t CmdReadParallel = 0xA500;
constexpr uint16_t CmdProgramParallel = 0xA501;
constexpr uint16_t CmdFusesParallel = 0xA509;
constexpr uint16_t CmdReadProgram = 0xA542;
constexpr uint16_t CmdProgramWords = 0xA543;
constexpr uint16_t CmdBulkErase = 0xA544;
constexpr uint16_t CmdReadConfig = 0xA54A;
constexpr uint16_t CmdProgramIds = 0xA54B;
constexpr uint16_t CmdReadData = 0xA552;
constexpr uint16_t CmdProgramWordsEeprom = 0xA553;
constexpr uint16_t CmdProgramConfigEeprom = 0xA55B;
constexpr uint16_t CmdFusesSerial12 = 0xA563;
constexpr uint16_t CmdFusesSerial14 = 0xA56B;
constexpr uint16_t CmdProgramData = 0xA573;

} // namespace devprog
