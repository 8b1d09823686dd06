// Reading the target back (register reply layouts, EEPROM, watched registers, the trace and
// its cycle texts) and the Halvard's clock and external break, against a scripted emulator.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include <ostream>

#include "orb/core/debug/open_program.h"
#include "orb/core/debug/trace_ring.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/views/watch_list.h"
#include "tests/debug/debugger_fixture.h"
#include "tests/debug/scripted_emulator.h"

namespace orb::testing {
namespace {

using Request = ScriptedEmulator::Request;
using enum app::CoreFamilyKind;

struct Scripted : DebuggerParts {
    Scripted(std::uint8_t productId, app::CoreFamilyKind family) {
        auto owned = std::make_unique<RecordingSerialPort>(&clock);
        port = owned.get();
        emu = std::make_unique<ScriptedEmulator>(*port, productId);
        Connect(std::move(owned), "/dev/scripted");
        Emulator(productId, family);
        ws->NeedsBringUp = false;
        ws->Device.ProgramTop = family == Baseline12 ? 0x1FF : 0x3FF;
        ws->Oscillator.FrequencyHz = 4'000'000;
        ws->Config.TraceEn = true;
    }
    RecordingSerialPort* port = nullptr;
    std::unique_ptr<ScriptedEmulator> emu;
};

std::uint8_t Pattern(std::size_t i) {
    return static_cast<std::uint8_t>(i * 7 + 3);
}

struct LayoutCase {
    const char* Name;
    std::uint8_t ProductId;
    app::CoreFamilyKind Family;
    std::uint8_t FirmwareMajor, FirmwareMinor;
    int ReplyLength;
};
// Shown in test listings in place of the bytes of the object.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.Name;
}

class FileRegisterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FileRegisterLayout, StoresEachReplyByteAtItsRegister) {
    const LayoutCase& c = GetParam();
    Scripted s(c.ProductId, c.Family);
    s.ws->FirmwareMajor = c.FirmwareMajor;
    s.ws->FirmwareMinor = c.FirmwareMinor;
    s.emu->FileRegisterReplyLength = c.ReplyLength;
    s.emu->Data[emulator::cmdReadFileRegisters] = [&](const Request&) {
        std::vector<std::uint8_t> d(static_cast<std::size_t>(c.ReplyLength - 10));
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = Pattern(i);
        return d;
    };
    auto& regs = s.ws->Target.FileRegisters;
    regs.fill(0xABCD);
    ASSERT_TRUE(s.debugger->ReadFileRegisters());
    EXPECT_EQ(s.port->InputLeft(), 0u) << "the whole reply was read";

    if (c.Family == Baseline12) {
        const std::size_t stride = c.ProductId == app::Product5X ? 2 : 1;
        EXPECT_EQ(regs[0x00], Pattern(0));
        EXPECT_EQ(regs[0x1F], Pattern(31 * stride));
        EXPECT_EQ(regs[0x21], 0xABCD) << "mirrored half not stored";
        EXPECT_EQ(regs[0x30], Pattern(32 * stride));
        EXPECT_EQ(regs[0x50], Pattern(48 * stride));
        EXPECT_EQ(regs[0x87], Pattern(87 * stride));
        EXPECT_EQ(regs[0x88], 0xABCD);
        EXPECT_TRUE(s.emu->Commands(emulator::cmdPrepareRead).empty());
    } else {
        for (std::size_t r : {0u, 0x7Fu, 0xFEu})
            EXPECT_EQ(regs[r], Pattern(r));
        // W is the last data byte: reply index ReplyLength - 4.
        EXPECT_EQ(regs[app::WRegisterIndex], Pattern(c.ReplyLength - 4 - 7));
        const bool xx = c.ProductId == app::ProductXX;
        EXPECT_EQ(s.emu->Commands(emulator::cmdPrepareRead).size(), xx ? 1u : 0u);
        if (xx) { // prepare, then the read
            EXPECT_EQ(s.emu->Log.front(), (Request{emulator::cmdPrepareRead, {1}}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, FileRegisterLayout,
    ::testing::Values(LayoutCase{"FiveX", app::Product5X, Baseline12, 2, 0, 186},
                      LayoutCase{"Halvard12", app::ProductHalvard, Baseline12, 2, 0, 98},
                      LayoutCase{"XX", app::ProductXX, MidRange14, 2, 0, 266},
                      LayoutCase{"XX13", app::ProductXX, MidRange14, 1, 3, 521},
                      LayoutCase{"Halvard14", app::ProductHalvard, MidRange14, 2, 1, 267}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(XxRegisterLayout, RegisterFFIsTheWByte) {
    Scripted s(app::ProductXX, MidRange14);
    s.emu->FileRegisterReplyLength = 266;
    s.emu->Data[emulator::cmdReadFileRegisters] = [](const Request&) {
        std::vector<std::uint8_t> d(256);
        d[255] = 0x5A;
        return d;
    };
    ASSERT_TRUE(s.debugger->ReadFileRegisters());
    EXPECT_EQ(s.ws->Target.FileRegisters[255], 0x5A);
    EXPECT_EQ(s.ws->Target.FileRegisters[app::WRegisterIndex], 0x5A);
}

TEST(ReadEeprom, ReadsEveryAddressUpToTheSizeOrNothing) {
    Scripted s(app::ProductXX, MidRange14);
    s.emu->Data[emulator::cmdReadEeprom] = [](const Request& r) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0xE0 + r.Params[0])};
    };
    ASSERT_TRUE(s.debugger->ReadEepromData());
    EXPECT_TRUE(s.emu->Log.empty());
    s.ws->Device.EepromSize = 3;
    ASSERT_TRUE(s.debugger->ReadEepromData());
    ASSERT_EQ(s.emu->Log.size(), 4u);
    EXPECT_EQ(s.emu->Log[3], (Request{emulator::cmdReadEeprom, {3}}));
    EXPECT_EQ(s.ws->Target.EepromData[3], 0xE3);
}

TEST(ReadWatched, TwoRegistersPerEntryBelowTheLimit) {
    Scripted s(app::Product5X, Baseline12);
    s.ws->WatchTable[0] = {"COUNT", 0, 0x10};
    s.ws->WatchTable[1] = {"FAR", 0, 0x88}; // not a 5X register
    s.ws->WatchTable[2] = {"LAST", 0, 0x87};
    s.emu->Data[emulator::cmdReadRegister] = [](const Request& r) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(r.Params[0] + 1)};
    };
    ASSERT_TRUE(s.debugger->ReadWatchedRegisters());
    std::vector<std::uint16_t> read;
    for (const Request& r : s.emu->Log)
        read.push_back(r.Params[0]);
    EXPECT_EQ(read, (std::vector<std::uint16_t>{0x10, 0x11, 0x87, 0x88}));
    EXPECT_EQ(s.ws->Target.FileRegisters[0x11], 0x12);
}

TEST(ReadWatched, ABitEntryReadsItsRegisterAndAValueEntryNothing) {
    Scripted s(app::ProductXX, MidRange14);
    app::WatchEntry flags{"FLAGS.3", 0, 0x0E};
    views::MakeBitWatch(flags, 3); // the bit number lies above the address
    s.ws->WatchTable[0] = flags;
    s.ws->WatchTable[1] = {"TABLEN", views::KindValue, 0x08};
    s.emu->Data[emulator::cmdReadRegister] = [](const Request&) {
        return std::vector<std::uint8_t>{0x08};
    };
    ASSERT_TRUE(s.debugger->ReadWatchedRegisters());
    std::vector<std::uint16_t> read;
    for (const Request& r : s.emu->Log)
        read.push_back(r.Params[0]);
    EXPECT_EQ(read, (std::vector<std::uint16_t>{0x0E, 0x0F}));
    EXPECT_EQ(views::WatchValue(*s.ws, flags), 1u);
}

TEST(Refresh, ReadsOnlyWhatTheShowingViewsNeed) {
    Scripted s(app::ProductXX, MidRange14);
    s.ws->Device.EepromSize = 1;
    s.ws->WatchTable[0] = {"X", 0, 0x20};
    s.ui.Showing = {View::Watch};
    s.debugger->RefreshTargetState();
    EXPECT_EQ(s.emu->Log.size(), 2u); // watch only: two single reads
    EXPECT_TRUE(s.ws->ValuesStale.Watch);
    EXPECT_FALSE(s.ws->ValuesStale.FileRegisters);

    s.emu->Log.clear();
    s.ui.Showing = {View::Watch, View::SpecialRegisters, View::Eeprom};
    s.ui.Focuses.clear();
    s.debugger->RefreshTargetState();
    ASSERT_EQ(s.emu->Log.size(), 4u); // prepare + one file read, two EEPROM reads
    EXPECT_EQ(s.emu->Log[1].Command, emulator::cmdReadFileRegisters);
    EXPECT_EQ(s.ui.Focuses,
              (std::vector<View>{View::SpecialRegisters, View::Watch, View::Eeprom, View::Main}));
}

TEST(ReadyEmulator, RefusesWhileBusyAndBuildsAChangedSourceFirst) {
    Scripted s(app::ProductXX, MidRange14);
    s.ws->NeedsBringUp = false;
    s.ws->Busy = true;
    EXPECT_FALSE(s.debugger->ReadyEmulator());
    s.ws->Busy = false;
    s.ws->Animating = true;
    EXPECT_FALSE(s.debugger->ReadyEmulator());
    s.ws->Animating = false;
    s.ws->EmulatorFound = false;
    EXPECT_FALSE(s.debugger->ReadyEmulator());
    s.ws->EmulatorFound = true;
    EXPECT_TRUE(s.debugger->ReadyEmulator());
    EXPECT_TRUE(s.emu->Log.empty());

    s.ws->NeedsBuild = true;
    EXPECT_FALSE(s.debugger->ReadyEmulator()) << "nothing can build it";
    int builds = 0;
    debug::DebuggerHooks hooks;
    hooks.Build = [&] { return ++builds > 1; }; // fails once, then succeeds
    debug::Debugger withBuild(*s.ws, s.ui, s.store, s.clock, *s.link, *s.emulator, hooks);
    EXPECT_FALSE(withBuild.ReadyEmulator());
    EXPECT_TRUE(s.ws->NeedsBuild);
    EXPECT_FALSE(s.ws->NeedsBringUp);
    EXPECT_FALSE(withBuild.ReadyEmulator()); // built, but there is no program file to load
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(s.ws->NeedsBuild);
    EXPECT_TRUE(s.ws->NeedsBringUp);
    // The loader's own words follow: which file, and why.
    EXPECT_EQ(s.ui.LastStatus(), "Error loading HEX file! untitled.OBJ: file not found!");
}

TEST(OpenProgram, KindsByExtensionAndRefusals) {
    EXPECT_EQ(debug::OtherFileKindOf("/p/sum.cod"), app::OtherFile::Cod);
    EXPECT_EQ(debug::OtherFileKindOf("/p/SUM.HEX"), app::OtherFile::Hex);
    EXPECT_EQ(debug::OtherFileKindOf("/p/sum.Obj"), app::OtherFile::Obj);
    EXPECT_EQ(debug::OtherFileKindOf("/p/sum.asm"), app::OtherFile::None);
    Scripted s(app::ProductXX, MidRange14);
    EXPECT_FALSE(debug::OpenProgramFile(*s.ws, s.ui, *s.debugger, "/p/sum.asm"));
    EXPECT_EQ(s.ui.LastStatus(), "/p/sum.asm: not a COD, HEX or OBJ file!");
    const std::string missing = s.temp.File("none.cod");
    EXPECT_FALSE(debug::OpenProgramFile(*s.ws, s.ui, *s.debugger, missing));
    EXPECT_EQ(s.ui.LastStatus(), missing + ": file not found!");
    EXPECT_EQ(s.ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_TRUE(s.emu->Log.empty());
}

// A program opened without an emulator: the load must not leave "Loading..." behind but
// say why nothing can run, as the search that failed said it.
TEST(OpenProgram, WithoutAnEmulatorShowsWhyInPlaceOfLoading) {
    struct Case {
        const char* Name;
        std::uint8_t ProductId;
        std::function<void(Scripted&)> Search; // the search before the load, if any
        const char* Status;
    };
    const Case cases[] = {
        {"no search ran", app::ProductXX, nullptr, "Tarnwick not found! Use File.Tarnwick Setup."},
        {"no model chosen", app::ProductNone, nullptr,
         "Use File.Tarnwick Setup to select emulator."},
        {"nothing answered", app::ProductXX,
         [](Scripted& s) {
             s.emu->ReplyCut[emulator::cmdIdentify] = 0;
             EXPECT_FALSE(s.emulator->LookForEmulator());
         },
         "Tarnwick not found! Use File.Tarnwick Setup."},
        {"member POD missing", app::ProductHalvard,
         [](Scripted& s) {
             s.emu->Data[emulator::cmdReadPods] = [](const Request&) {
                 return ScriptedEmulator::Bytes{0x3E}; // family 2, member 15
             };
             EXPECT_TRUE(s.emulator->LookForEmulator());
         },
         "Member POD not installed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Scripted s(c.ProductId == app::ProductNone ? app::ProductXX : c.ProductId, MidRange14);
        s.ws->ProgramDir = ORB_TEST_DATA_DIR;
        s.ws->Config.DeviceName = "F84";
        s.ws->EmulatorFound = false;
        s.ws->Config.ProductId = c.ProductId;
        if (c.Search)
            c.Search(s);
        ASSERT_FALSE(s.ws->EmulatorFound);
        const std::string hex = s.temp.Write("prog.hex", ":020000000028D6\n:00000001FF\n");
        EXPECT_TRUE(debug::OpenProgramFile(*s.ws, s.ui, *s.debugger, hex));
        ASSERT_FALSE(s.ui.Statuses.empty());
        EXPECT_EQ(s.ui.LastStatus(), c.Status);
        EXPECT_EQ(s.ui.Statuses.back().Colour, StatusColour::Error);
    }
}

// --- Trace and cycles ---

struct TraceFixture : ::testing::Test {
    Scripted s{app::ProductHalvard, MidRange14};
    TraceFixture() {
        s.ws->TraceAvailable = true;
        for (std::uint16_t a = 0; a < 40; ++a)
            s.emu->Records.push_back({static_cast<std::uint16_t>(0x100 + a), 0x55});
    }
    std::size_t RestartsBeforeStream() const {
        std::size_t n = 0;
        for (const Request& r : s.emu->Log) {
            if (r.Command == emulator::cmdReadTrace)
                break;
            n += r.Command == emulator::cmdRestartTrace;
        }
        return n;
    }
};

TEST_F(TraceFixture, TwentyCyclesAfterABreakpointAtFourMegahertz) {
    s.emu->TraceCount = 21;
    s.ws->DiscountBreakCycle = true;
    s.ws->Target.ProgramCounter = 0x12;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->CyclesText, "20 : 20.00us");
    EXPECT_EQ(s.ws->CycleTotalText, "20");
    EXPECT_EQ(s.ws->Target.TotalCycles, 20);
    EXPECT_FALSE(s.ws->DiscountBreakCycle);
    EXPECT_EQ(s.ws->Trace.TraceCount, 20u);
    EXPECT_EQ(s.emu->RecordsSent, 20);
    EXPECT_EQ(s.emu->TraceEnds, 1);
    EXPECT_EQ(RestartsBeforeStream(), 1u);
    EXPECT_EQ(s.ws->Trace.Records[0].AddressWord, 0x100);
    EXPECT_EQ(s.ws->Trace.Records[19].AddressWord, 0x113);
    EXPECT_EQ(s.ws->Trace.Records[19].Probes, 0x55);
    EXPECT_EQ(s.ui.LastStatus(), "Halted at 0012.");
    EXPECT_EQ(s.emu->Log.back().Command, emulator::cmdRestartTrace);
    EXPECT_FALSE(s.ws->Busy);

    // Runs add up.
    s.emu->TraceCount = 31;
    s.ws->DiscountBreakCycle = true;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->CycleTotalText, "50");
    EXPECT_EQ(s.ws->Trace.TraceCount, 50u);
}

TEST_F(TraceFixture, CountZeroReadsNoTrace) {
    s.debugger->TransferTrace();
    EXPECT_EQ(s.emu->RecordsSent, 0);
    EXPECT_EQ(s.ws->CyclesText, "0 : 0.00us");
    EXPECT_EQ(s.ws->CycleTotalText, "0");
    // A stop that ran no cycle has no break cycle to discount.
    s.ws->DiscountBreakCycle = true;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.emu->RecordsSent, 0);
    EXPECT_EQ(s.ws->CyclesText, "0 : 0.00us");
}

TEST_F(TraceFixture, ThreeMillionCyclesShowInSeconds) {
    s.emu->TraceCount = 3'000'000;
    s.ws->Config.TraceEn = false; // cycles only
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->CyclesText, "3000000 : 3.00s");
    EXPECT_EQ(s.emu->RecordsSent, 0);
}

TEST_F(TraceFixture, WrappedTraceReplacesTheRingWith16383Records) {
    s.ws->Trace.TraceCount = 100;
    s.ws->Trace.TraceHead = 7;
    s.emu->TraceCount = 50'000;
    s.emu->TraceFlags = 0x08;
    s.emu->Records = {{0x8005, 1}, {0x8006, 2}};
    s.debugger->TransferTrace();
    EXPECT_EQ(s.emu->RecordsSent, 16383);
    EXPECT_EQ(s.ws->Trace.TraceHead, 0);
    EXPECT_EQ(s.ws->Trace.TraceCount, 16383u);
    EXPECT_EQ(RestartsBeforeStream(), 0u);
    EXPECT_EQ(s.ws->Trace.Records[0].AddressWord, 0x0005) << "bit 7 of the first high byte";
    EXPECT_EQ(s.ws->Trace.Records[2].AddressWord, 0x8005);
    std::vector<std::string> progress;
    for (const std::string& text : StatusTexts(s.ui))
        if (text.rfind("Transfering", 0) == 0)
            progress.push_back(text);
    ASSERT_EQ(progress.size(), 11u);
    EXPECT_EQ(progress[0], "Transfering Trace info...");
    EXPECT_EQ(progress[1], "Transfering Trace info...10% complete");
    EXPECT_EQ(progress[10], "Transfering Trace info...100% complete");
    EXPECT_GE(s.ui.PendingEventCalls, 16383);
}

TEST_F(TraceFixture, BreakpointCommandsWaitUntilTheStreamEnds) {
    s.emu->TraceCount = 30;
    s.ws->ProgramImage[0x05].Breakpoint = 1;
    std::size_t logged = 0;
    bool tried = false;
    s.ui.OnPendingEvents = [&] {
        if (tried || s.emu->RecordsSent == 0)
            return;
        tried = true;
        logged = s.emu->Log.size();
        s.debugger->ToggleBreakpoint(debug::ToggleSender::CodeWindow);
        s.debugger->mEditClearAllBreakPointsClick();
        EXPECT_EQ(s.emu->Log.size(), logged) << "nothing is sent into the open stream";
    };
    s.debugger->TransferTrace();
    ASSERT_TRUE(tried);
    EXPECT_EQ(s.emu->RecordsSent, 30);
    EXPECT_EQ(s.ws->Trace.TraceCount, 30u);
    EXPECT_EQ(s.ws->ProgramImage[0x05].Breakpoint, 1) << "Clear All was refused";
    EXPECT_EQ(std::count(s.ui.Beeps.begin(), s.ui.Beeps.end(), BeepKind::Information), 2);
}

TEST_F(TraceFixture, FullRingTakingTenMoreMovesItsHead) {
    s.ws->Trace.TraceCount = 16384;
    s.ws->Trace.TraceHead = 0;
    s.emu->TraceCount = 10;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->Trace.TraceCount, 16384u);
    EXPECT_EQ(s.ws->Trace.TraceHead, 10);
    EXPECT_EQ(s.ws->Trace.Records[9].AddressWord, 0x109);
}

TEST_F(TraceFixture, OverflowShowsQuestionMarks) {
    s.ws->Target.TotalCycles = 77;
    s.emu->TraceCount = 5;
    s.emu->TraceFlags = 0x02;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->CyclesText, "?");
    EXPECT_EQ(s.ws->CycleTotalText, "?");
    EXPECT_EQ(s.ws->Target.TotalCycles, 77);
    EXPECT_EQ(s.emu->RecordsSent, 5);
}

TEST_F(TraceFixture, SuppressedTraceIsNotRead) {
    s.ws->TraceSuppressed = true;
    s.emu->TraceCount = 5;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.emu->RecordsSent, 0);
    EXPECT_EQ(s.ws->CyclesText, "5 : 5.00us");
}

// The stopwatch counts from the point the user set, across runs, beside the total; an
// overflowed count makes it unknown until it is reset.
TEST_F(TraceFixture, StopwatchCountsFromTheUsersPoint) {
    s.ws->Oscillator.FrequencyHz = 4'000'000;
    s.debugger->ClearTrace();
    EXPECT_EQ(s.ws->StopwatchText, "0 : 0.00us");
    s.emu->TraceCount = 20;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->StopwatchText, "20 : 20.00us");
    debug::ResetStopwatch(*s.ws);
    EXPECT_EQ(s.ws->StopwatchText, "0 : 0.00us");
    s.emu->TraceCount = 1500;
    s.debugger->TransferTrace();
    s.emu->TraceCount = 1500;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->StopwatchText, "3000 : 3.00ms");
    EXPECT_EQ(s.ws->CycleTotalText, "3020");

    s.emu->TraceFlags = 0x02;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->StopwatchText, "?");
    s.emu->TraceFlags = 0;
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->StopwatchText, "?");
    debug::ResetStopwatch(*s.ws);
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->StopwatchText, "1500 : 1.50ms");
}

TEST_F(TraceFixture, ClearTraceEmptiesRingAndTotal) {
    s.ws->Trace.TraceCount = 9;
    s.ws->Trace.TraceHead = 3;
    s.ws->Target.TotalCycles = 1234;
    s.debugger->ClearTrace();
    EXPECT_EQ(s.ws->Trace.TraceCount, 0u);
    EXPECT_EQ(s.ws->Trace.TraceHead, 0);
    EXPECT_EQ(s.ws->Target.TotalCycles, 0);
    EXPECT_EQ(s.ws->CycleTotalText, "0");
}

TEST_F(TraceFixture, ADeadStreamEndsAfterOneTimeout) {
    s.emu->TraceCount = 1000;
    auto answer = s.port->Responder;
    s.port->Responder = [&, answer](const RecordingSerialPort::Bytes& bytes) {
        if (s.emu->RecordsSent < 3) // the stream dies after three records
            answer(bytes);
    };
    s.debugger->TransferTrace();
    EXPECT_EQ(s.ws->Trace.TraceCount, 3u);
    EXPECT_FALSE(s.ws->Busy);
}

TEST_F(TraceFixture, AStreamThatStopsAnsweringIsSaidOnTheStatusLine) {
    struct Case {
        const char* Name;
        int RecordsBeforeSilence;
        const char* Status;
        StatusColour Colour;
    };
    const Case cases[] = {
        {"whole trace read", 1000, "User breakpoint at 0010.", StatusColour::Normal},
        {"no first answer", 0, "User breakpoint at 0010. Trace could not be read!",
         StatusColour::Error},
        {"silent after three records", 3, "User breakpoint at 0010. Trace could not be read!",
         StatusColour::Error},
    };
    s.emu->OnRequest = [&](const Request& r) {
        if (r.Command == emulator::cmdGo)
            s.emu->Pc = 0x11; // the address after the breakpoint
    };
    auto answer = s.port->Responder;
    int limit = 0;
    // Only the stream goes quiet: its request and the 0x06 asking for each next record.
    s.port->Responder = [&, answer](const RecordingSerialPort::Bytes& bytes) {
        const bool stream = (bytes.size() == 1 && bytes[0] == emulator::AckByte) ||
                            (bytes.size() > 3 && bytes[3] == emulator::cmdReadTrace);
        if (!stream || s.emu->RecordsSent < limit)
            answer(bytes);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        limit = c.RecordsBeforeSilence;
        s.emu->RecordsSent = 0;
        s.emu->TraceCount = 6;
        s.ui.Beeps.clear();
        s.debugger->mRunGoClick();
        EXPECT_EQ(s.ui.LastStatus(), c.Status);
        EXPECT_EQ(s.ui.Statuses.back().Colour, c.Colour);
        EXPECT_EQ(std::count(s.ui.Beeps.begin(), s.ui.Beeps.end(), BeepKind::Warning),
                  c.Colour == StatusColour::Error ? 1 : 0);
        EXPECT_TRUE(s.ui.CommErrors.empty());
        EXPECT_TRUE(s.ws->EmulatorFound);
        EXPECT_FALSE(s.ws->Busy);
    }
}

// --- Halvard clock and external break ---

TEST(HalvardClock, ControlByteThenTheShifts) {
    Scripted s(app::ProductHalvard, MidRange14);
    s.ws->Oscillator.OscCodes = {0x00, 0x00, 0x1F};
    s.ws->Oscillator.OscFlag = 1;
    s.emu->ControlByte = 0x81;
    s.debugger->ProgramClock();
    std::vector<Request> want{{emulator::cmdReadControl, {}}, {emulator::cmdWriteControl, {0xC1}}};
    for (auto [data, bits] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {5, 8}, {0x1E, 6}, {0x37, 8}, {0, 8}, {0, 7}, {4, 8}, {0x1E, 6}, {0, 8}, {0x1E, 6}})
        want.push_back({emulator::cmdShiftClock, {data, bits}});
    EXPECT_EQ(s.emu->Log, want);

    s.emu->Log.clear();
    s.ws->Oscillator.OscFlag = 0;
    s.emu->ControlByte = 0xC1;
    s.debugger->ProgramClock();
    EXPECT_EQ(s.emu->Log[1], (Request{emulator::cmdWriteControl, {0x81}}));
}

// Go on a Halvard whose clock cannot be programmed: the target is never started, and after
// the one report nothing claims it runs.
TEST(HalvardClock, AFailedStepStopsTheGo) {
    struct Case {
        const char* Name;
        std::uint8_t Failing;
        std::size_t ShiftsSent;
    };
    for (const Case& c : {Case{"read control", emulator::cmdReadControl, 0},
                          Case{"write control", emulator::cmdWriteControl, 0},
                          Case{"first shift", emulator::cmdShiftClock, 1}}) {
        SCOPED_TRACE(c.Name);
        Scripted s(app::ProductHalvard, MidRange14);
        s.emu->ReplyCut[c.Failing] = 0;
        s.debugger->mRunGoClick();
        EXPECT_EQ(s.emu->Commands(emulator::cmdShiftClock).size(), c.ShiftsSent);
        EXPECT_TRUE(s.emu->Commands(emulator::cmdGo).empty());
        EXPECT_EQ(s.ui.CommErrors.size(), 1u);
        for (const auto& status : s.ui.Statuses)
            EXPECT_NE(status.Text, "Running...");
        EXPECT_EQ(s.ui.LastStatus(), "Communication Error!");
        EXPECT_FALSE(s.ws->Busy);
        EXPECT_FALSE(s.ws->Commands[app::Command::RunGo].Enabled);
        EXPECT_TRUE(s.ws->Commands[app::Command::FileResetTarnwick].Enabled);
    }
}

// The program counter that cannot be read after a stop is not guessed from an older reply:
// nothing is set on the target or shown as the execution point, and one report is made.
TEST(RunControl, AProgramCounterThatCannotBeReadEndsTheRun) {
    Scripted s(app::ProductXX, MidRange14);
    s.emu->ReplyCut[emulator::cmdReadPC] = 0;
    s.ws->ReplyBuffer[7] = 0x34; // an older reply's word
    s.ws->ReplyBuffer[8] = 0x01;
    s.debugger->mRunGoClick();
    EXPECT_EQ(s.emu->Commands(emulator::cmdReadPC).size(), 1u);
    EXPECT_TRUE(s.emu->Commands(emulator::cmdSetPC).empty());
    EXPECT_EQ(s.ws->Target.ProgramCounter, -1);
    EXPECT_EQ(s.ui.CommErrors.size(), 1u);
    EXPECT_EQ(s.ui.LastStatus(), "Communication Error!");
}

TEST(ExternalBreak, PulseKeepsBitOneWhileDisabled) {
    Scripted s(app::ProductHalvard, MidRange14);
    s.debugger->PulseExternalBreak();
    EXPECT_EQ(s.emu->Log, (std::vector<Request>{{emulator::cmdBreakControl, {0x50}},
                                                {emulator::cmdBreakControl, {0x52}}}));
    s.emu->Log.clear();
    s.ws->Config.ExtBreak = true;
    s.debugger->PulseExternalBreak();
    EXPECT_EQ(s.emu->Log.size(), 3u);
    EXPECT_EQ(s.emu->Log[2], (Request{emulator::cmdBreakControl, {0x50}}));

    Scripted xx(app::ProductXX, MidRange14);
    xx.debugger->PulseExternalBreak();
    EXPECT_TRUE(xx.emu->Log.empty());
}

TEST(ExternalBreak, GoOnAHalvardReportsTheAddressUnchanged) {
    Scripted s(app::ProductHalvard, MidRange14);
    s.ws->TraceAvailable = true;
    s.ws->Config.TraceEn = false;
    s.emu->StatusByte = 0x04;
    s.emu->OnRequest = [&](const Request& r) {
        if (r.Command == emulator::cmdGo)
            s.emu->Pc = 0x33;
    };
    s.debugger->mRunGoClick();
    EXPECT_EQ(s.ui.LastStatus(), "External break at 0033.");
    EXPECT_EQ(s.ws->Target.ProgramCounter, 0x33);
    auto setPcs = s.emu->Commands(emulator::cmdSetPC);
    ASSERT_EQ(setPcs.size(), 2u);
    EXPECT_EQ(setPcs[0].Params[0], 0x33);
    EXPECT_EQ(s.emu->Commands(emulator::cmdShiftClock).size(), 9u) << "clock programmed";
    EXPECT_EQ(s.emu->Commands(emulator::cmdReadStatus).size(), 1u);
    EXPECT_EQ(s.emu->Commands(emulator::cmdReadPC).size(), 2u);
    EXPECT_FALSE(s.ws->Busy);

    // Without the external break bit it was a breakpoint: the address before the report.
    s.emu->StatusByte = 0;
    s.debugger->mRunGoClick();
    EXPECT_EQ(s.ui.LastStatus(), "User breakpoint at 0032.");
}

} // namespace
} // namespace orb::testing
