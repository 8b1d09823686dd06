// The emulator's command codes and frames: the request frame of one transaction (framed
// request, reply of a known length, acknowledgement), the program download frame, the
// trace-read request and the halt notice length. Emulator::Transact sends them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orb/core/app/workspace.h"

namespace orb::emulator {

inline constexpr std::uint8_t cmdReset = 2;
inline constexpr std::uint8_t cmdGo = 3;
inline constexpr std::uint8_t cmdStep = 4;
inline constexpr std::uint8_t cmdHalt = 5;
inline constexpr std::uint8_t cmdClearBreakpoints = 6;
inline constexpr std::uint8_t cmdClearMemory = 7;
inline constexpr std::uint8_t cmdWatchdogOn = 8;
inline constexpr std::uint8_t cmdWatchdogOff = 9;
inline constexpr std::uint8_t cmdIdentify = 10;
inline constexpr std::uint8_t cmdReadFileRegisters = 11;
inline constexpr std::uint8_t cmdReadPC = 12;
inline constexpr std::uint8_t cmdReadPods = 18;
inline constexpr std::uint8_t cmdReadControl = 19;
inline constexpr std::uint8_t cmdReadStatus = 22;
inline constexpr std::uint8_t cmdRestartTrace = 26;
inline constexpr std::uint8_t cmdTraceStatus = 27;
inline constexpr std::uint8_t cmdReadTrace = 28;
inline constexpr std::uint8_t cmdSetDevice = 34;
inline constexpr std::uint8_t cmdSetOscillator = 35;
inline constexpr std::uint8_t cmdSetPC = 36;
inline constexpr std::uint8_t cmdSetBreakpoint = 37;
inline constexpr std::uint8_t cmdClearBreakpoint = 38;
inline constexpr std::uint8_t cmdReadRegister = 39;
inline constexpr std::uint8_t cmdReadEeprom = 41;
inline constexpr std::uint8_t cmdSetBaud = 42;
inline constexpr std::uint8_t cmdWriteControl = 43;
inline constexpr std::uint8_t cmdPrepareRead = 44;
inline constexpr std::uint8_t cmdBreakControl = 45;
inline constexpr std::uint8_t cmdWriteRegister = 64;
inline constexpr std::uint8_t cmdWriteProgram = 65;
inline constexpr std::uint8_t cmdWriteEeprom = 67;
inline constexpr std::uint8_t cmdShiftClock = 68;
inline constexpr std::uint8_t cmdLoadProgram = 80;

inline constexpr std::uint8_t FrameStart = 0x3C;   // "<<"
inline constexpr std::uint8_t FrameEnd = 0x3E;     // ">>"
inline constexpr std::uint8_t AckByte = 0x06;      // acknowledges a data reply; next trace record
inline constexpr std::uint8_t TraceEndByte = 0x15; // ends the trace stream

inline constexpr int MaxDownloadWords = 4096;
inline constexpr int TraceRequestLength = 9;     // sent from SendBuffer index 1
inline constexpr int TraceFirstReplyLength = 10; // record at indices 7..9
inline constexpr int TraceNextReplyLength = 3;

// Builds a request frame at buffer[0]; returns its length (9, 11 or 13 bytes).
std::size_t BuildRequestFrame(std::uint8_t* buffer, std::uint8_t productId, std::uint8_t command,
                              int paramCount, std::uint16_t param1, std::uint16_t param2);

// Builds the download frame of count (1..4096) ProgramImage words from address at SendBuffer
// index 1; returns its length (11 + 2 x count).
int BuildDownloadFrame(app::Workspace& ws, std::uint16_t address, int count);
// Builds the 9-byte trace-read request at SendBuffer index 1; returns its length.
int BuildTraceRequest(app::Workspace& ws);

// Length of the unsolicited notice the emulator sends when a running target stops.
int HaltNoticeLength(std::uint8_t productId);

} // namespace orb::emulator
