// Pure rules of stepping over the program image: the block of addresses a source line
// occupies from the program counter, how many instructions a step may take, whether Step
// Over has to run the target, and where its temporary breakpoint goes.
#pragma once

#include <array>
#include <cstdint>

#include "orb/core/app/workspace.h"

namespace orb::debug {

using Image = std::array<app::ProgramWord, app::ProgramImageSize>;

// Breakpoint flag of an address; addresses outside the image (-1, or before 0) have none.
bool BreakpointAt(const Image& image, std::int32_t address);

// First address after the run of addresses from pc upward whose SourceLine is line, never
// beyond programTop + 1. pc itself is included only when its line matches.
std::int32_t LineBlockEnd(const Image& image, std::int32_t pc, std::int32_t line,
                          std::uint16_t programTop);

// Number of instructions one Single Step may execute: 1 at address level or without a line,
// else the length of the line's block, or 1 when the block is longer than 100 words.
int StepCount(const Image& image, std::int32_t pc, std::int32_t execLine,
              app::DebugFocusView debugFocus, std::uint16_t programTop);

// Whether the line's block from pc holds a CALL, or a GOTO back into the block, so that
// Step Over has to run the target to a temporary breakpoint rather than step.
bool StepOverNeedsRun(const Image& image, std::int32_t pc, std::int32_t execLine,
                      std::uint16_t programTop, app::CoreFamilyKind coreFamily);

// Where Step Over plants its temporary breakpoint: after the line's block (editor focus) or
// after the current address (code window focus); past the top it wraps to 0.
std::uint16_t StepOverTarget(const Image& image, std::int32_t pc, std::int32_t execLine,
                             app::DebugFocusView debugFocus, std::uint16_t programTop);

} // namespace orb::debug
