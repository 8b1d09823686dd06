#include "orb/core/debug/stepping.h"

namespace orb::debug {

namespace {
constexpr int LongestSourceStep = 100;

bool InImage(std::int32_t address) {
    return address >= 0 && address < static_cast<std::int32_t>(app::ProgramImageSize);
}
} // namespace

bool BreakpointAt(const Image& image, std::int32_t address) {
    return InImage(address) && image[address].Breakpoint == 1;
}

std::int32_t LineBlockEnd(const Image& image, std::int32_t pc, std::int32_t line,
                          std::uint16_t programTop) {
    std::int32_t a = pc;
    while (a <= programTop && InImage(a) && image[a].SourceLine == line)
        ++a;
    return a;
}

int StepCount(const Image& image, std::int32_t pc, std::int32_t execLine,
              app::DebugFocusView debugFocus, std::uint16_t programTop) {
    if (debugFocus == app::DebugFocusView::CodeWindow || execLine == -1 || pc < 0)
        return 1;
    const int length = LineBlockEnd(image, pc, execLine, programTop) - pc;
    return length < 1 || length > LongestSourceStep ? 1 : length;
}

bool StepOverNeedsRun(const Image& image, std::int32_t pc, std::int32_t execLine,
                      std::uint16_t programTop, app::CoreFamilyKind coreFamily) {
    if (execLine == -1 || pc < 0)
        return false;
    const std::int32_t end = LineBlockEnd(image, pc, execLine, programTop);
    for (std::int32_t a = pc; a < end; ++a) {
        const std::uint16_t word = image[a].Instruction;
        std::int32_t gotoTarget = -1;
        if (coreFamily == app::CoreFamilyKind::Baseline12) {
            if ((word & 0xF00) == 0x900)
                return true;
            if ((word & 0xE00) == 0xA00)
                gotoTarget = word & 0x1FF;
        } else {
            if ((word & 0x3800) == 0x2000)
                return true;
            if ((word & 0x3800) == 0x2800)
                gotoTarget = word & 0x7FF;
        }
        if (gotoTarget >= pc && gotoTarget < end)
            return true;
    }
    return false;
}

std::uint16_t StepOverTarget(const Image& image, std::int32_t pc, std::int32_t execLine,
                             app::DebugFocusView debugFocus, std::uint16_t programTop) {
    const std::int32_t target = debugFocus == app::DebugFocusView::CodeWindow
                                    ? pc + 1
                                    : LineBlockEnd(image, pc, execLine, programTop);
    return target > programTop ? 0 : static_cast<std::uint16_t>(target);
}

} // namespace orb::debug
