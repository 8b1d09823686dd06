#include "orb/core/views/hover_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "orb/core/app/workspace.h"
#include "orb/core/views/watch_list.h"

namespace orb::views {
namespace {

// A halted PIC16F84 program: SUM (0D) holds 64h after its last stop.
std::unique_ptr<app::Workspace> Halted() {
    auto ws = std::make_unique<app::Workspace>();
    ws->CoreFamily = app::CoreFamilyKind::MidRange14;
    ws->Device.ProgramTop = 0x3FF;
    ws->Device.RamStart = 0x0C;
    ws->Device.RamEnd = 0x4F;
    ws->Device.Registers[0] = {"STATUS", 0x03, 0x18, 0xF2};
    ws->SymbolTable[0] = {"SUM", 0, 0x0D, 0, 0, 0};
    ws->SymbolTable[1] = {"TABLEN", 0, 8, 0, 0, 0};
    ws->SymbolTable[2] = {"READY", KindBitSymbol, 0x0E + 3 * 128, 0, 0, 0};
    ws->SymbolTable[3] = {"STATUS", 0xF2, 0x03, 0, 0, 0};
    ws->SymbolTable[4] = {"UNREAD", 0, 0x4F, 0, 0, 0};
    ws->LabelTable[0] = {"accumulate", 0x24};
    ws->Target.ProgramCounter = 0x20;
    ws->NeedsBringUp = false;
    for (unsigned a : {0x03u, 0x0Du, 0x0Eu})
        ws->Changed.RegisterRead[a] = true;
    ws->Target.FileRegisters[0x0D] = 0x64;
    ws->Target.FileRegisters[0x0E] = 0x08;
    ws->Target.FileRegisters[0x03] = 0x19;
    return ws;
}

TEST(HoverText, EachKindOfSymbolFromTheLastStop) {
    auto ws = Halted();
    const std::pair<const char*, const char*> rows[] = {
        {"SUM", "SUM (0D) = 64h  100  01100100b"},
        {"STATUS", "STATUS (03) = 19h  25  00011001b"},
        {"READY", "READY (0E.3) = 1"},
        {"accumulate", "accumulate: code address 0024"},
        {"TABLEN", "TABLEN = 0008h (8)"},
        {"UNREAD", "UNREAD (4F) = not read"},
    };
    for (const auto& [word, text] : rows)
        EXPECT_EQ(HoverText(*ws, word).value_or("<none>"), text) << word;
    EXPECT_FALSE(HoverText(*ws, "sum")); // symbols are case-sensitive
    EXPECT_FALSE(HoverText(*ws, "movwf"));
    EXPECT_FALSE(HoverText(*ws, ""));
}

TEST(HoverText, NothingWhileRunningOrBeforeTheDownload) {
    auto ws = Halted();
    ws->Busy = true;
    EXPECT_FALSE(HoverText(*ws, "SUM"));
    ws = Halted();
    ws->Target.ProgramCounter = -1;
    EXPECT_FALSE(HoverText(*ws, "SUM"));
    ws = Halted();
    ws->NeedsBringUp = true;
    EXPECT_FALSE(HoverText(*ws, "SUM"));
}

} // namespace
} // namespace orb::views
