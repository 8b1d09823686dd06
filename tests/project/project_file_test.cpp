#include "orb/core/project/project_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <sstream>

#include "orb/core/app/settings_store.h"
#include "tests/support/project_settings.h"
#include "tests/support/temp_dir.h"

namespace orb::project {
namespace {

using orb::testing::ReadFile;
using orb::testing::TempDir;

std::string Crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

TEST(ProjectFileFormat, EmptySectionsAndPackedPortInTheCurrentLayout) {
    auto ws = std::make_unique<app::Workspace>();
    orb::testing::FillProjectSettings(ws->Config);
    app::Workspace::ReopenFlags open;
    open.Code = true;
    open.Trace = true;
    EXPECT_EQ(FormatProjectFile(*ws, ws->Config, open, 100), Crlf({"00XX",
                                                                   "STARTOFWINDOWSTATES",
                                                                   "1",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "1",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "0",
                                                                   "ENDOFWINDOWSTATES",
                                                                   "STARTOFWATCHSYMBOLS",
                                                                   "ENDOFWATCHSYMBOLS",
                                                                   "STARTBREAKPOINTS",
                                                                   "ENDBREAKPOINTS",
                                                                   "STARTMISC",
                                                                   "4",
                                                                   "2",
                                                                   "1",
                                                                   "12",
                                                                   "1",
                                                                   "F84",
                                                                   "0",
                                                                   "1",
                                                                   "18",
                                                                   "85",
                                                                   "4000000",
                                                                   "1",
                                                                   "0",
                                                                   "1",
                                                                   "1",
                                                                   "0",
                                                                   "0",
                                                                   "ENDMISC"}));
}

TEST(ProjectFileFormat, BreakpointsOnlyWithinTheSourceAndWatchesToTheFirstEmptyName) {
    auto ws = std::make_unique<app::Workspace>();
    ws->LineBreakpoints[3] = 1;
    ws->LineBreakpoints[10] = 1;
    ws->LineBreakpoints[11] = 1; // beyond the 10-line source
    ws->WatchTable[0] = {"PORTB", 0xF0, 6, 1, 2, 1};
    ws->WatchTable[2] = {"LOST", 1, 2, 3, 4, 0}; // after the end mark
    const std::string text = FormatProjectFile(*ws, ws->Config, {}, 10);
    EXPECT_NE(
        text.find(Crlf({"STARTOFWATCHSYMBOLS", "PORTB", "240", "6", "1", "2", "ENDOFWATCHSYMBOLS",
                        "STARTBREAKPOINTS", "3", "10", "ENDBREAKPOINTS"})),
        std::string::npos)
        << text;
}

// A name that would read back as another line or end the watch section is neither written
// nor, hand-edited into the file, read: the entries around it, the breakpoints and the
// settings after it stay where they are.
TEST(ProjectFileFormat, WatchNamesThatCannotBeKeptAreNeitherWrittenNorRead) {
    auto ws = std::make_unique<app::Workspace>();
    orb::testing::FillProjectSettings(ws->Config);
    ws->WatchTable[0] = {"A", 0xF0, 1, 0, 0, 1};
    ws->WatchTable[1] = {"ENDOFWATCHSYMBOLS", 0xF0, 2, 0, 0, 1};
    ws->WatchTable[2] = {"B\rENDOFWATCHSYMBOLS", 0xF0, 3, 0, 0, 1};
    ws->WatchTable[3] = {"C", 0xF0, 4, 0, 0, 1};
    ws->LineBreakpoints[5] = 1;
    const std::string text = FormatProjectFile(*ws, ws->Config, {}, 10);
    EXPECT_NE(text.find(Crlf({"STARTOFWATCHSYMBOLS", "A", "240", "1", "0", "0", "C", "240", "4",
                              "0", "0", "ENDOFWATCHSYMBOLS"})),
              std::string::npos)
        << text;

    // The same entries hand-edited in: a CR inside a name, a tab, a DEL.
    std::string edited = text;
    const std::string c = Crlf({"C", "240", "4", "0", "0"});
    edited.replace(edited.find(c), c.size(),
                   Crlf({"B\rENDOFWATCHSYMBOLS", "240", "3", "0", "0", "\tD", "240", "5", "0", "0",
                         "E\x7F", "240", "6", "0", "0"}) +
                       c);
    auto back = std::make_unique<app::Workspace>();
    std::istringstream in(edited);
    ParseProjectFile(in, *back);
    EXPECT_EQ(back->WatchTable[0].Name, "A");
    EXPECT_EQ(back->WatchTable[1].Name, "C");
    EXPECT_EQ(back->WatchTable[1].Value, 4);
    EXPECT_TRUE(back->WatchTable[2].Name.empty());
    EXPECT_EQ(back->LineBreakpoints[5], 1);
    EXPECT_EQ(std::tie(back->Config.Tab, back->Config.Font, back->Config.DeviceName),
              std::make_tuple(std::uint8_t{4}, std::uint8_t{12}, std::string("F84")));
}

struct ProjectDir {
    TempDir dir;
    app::SettingsStore store{dir.File("ORB.INI")};
    std::unique_ptr<app::Workspace> ws = std::make_unique<app::Workspace>();
    ProjectDir() { ws->SourceFileName = dir.File("blink.asm"); }
};

TEST(ProjectFileRoundTrip, WritingThenReadingKeepsEverySetting) {
    ProjectDir p;
    orb::testing::FillProjectSettings(p.ws->Config);
    p.ws->WatchTable[0] = {"COUNT", 4, 0x0C, 0, 0, 1};
    p.ws->WatchTable[1] = {"06.3", 0x69, 0x606, 7, 0xFFFF, 2};
    p.ws->LineBreakpoints[1] = 1;
    p.ws->LineBreakpoints[32768] = 1;
    app::Workspace::ReopenFlags open{true, false, true, false, true, true};
    ASSERT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, open, 40000));
    EXPECT_TRUE(std::filesystem::exists(p.dir.File("blink.PRJ")));

    // ORB.INI holds other values: the project's own copy wins.
    ASSERT_TRUE(p.store.EnsureDefaults());
    auto back = std::make_unique<app::Workspace>();
    back->SourceFileName = p.ws->SourceFileName;
    ASSERT_EQ(ReadProjectFile(*back, p.store), ProjectRead::Read);
    const app::Settings& a = p.ws->Config;
    const app::Settings& b = back->Config;
    EXPECT_EQ(std::tie(a.Tab, a.Osc, a.Wdt, a.Font, a.Reset, a.DeviceName, a.Hints, a.SourceType,
                       a.ComPort, a.BaudIndex, a.ProductId, a.Freq, a.TraceEn, a.ExtBreak,
                       a.ExtBreakEdge),
              std::tie(b.Tab, b.Osc, b.Wdt, b.Font, b.Reset, b.DeviceName, b.Hints, b.SourceType,
                       b.ComPort, b.BaudIndex, b.ProductId, b.Freq, b.TraceEn, b.ExtBreak,
                       b.ExtBreakEdge));
    const auto& f = back->WindowReopenFlags;
    EXPECT_EQ(std::tie(f.Code, f.SpecialRegisters, f.FileRegisters, f.Watch, f.Eeprom, f.Trace),
              std::tie(open.Code, open.SpecialRegisters, open.FileRegisters, open.Watch,
                       open.Eeprom, open.Trace));
    for (int i = 0; i < 2; ++i) {
        const app::WatchEntry& w = p.ws->WatchTable[i];
        const app::WatchEntry& r = back->WatchTable[i];
        EXPECT_EQ(std::tie(w.Name, w.Kind, w.Value, w.Word1, w.Word2),
                  std::tie(r.Name, r.Kind, r.Value, r.Word1, r.Word2));
        // An address form ("06.3") is known at once; a symbol waits for the debug information.
        EXPECT_EQ(r.Flag, i == 1 ? 2 : 0) << r.Name;
    }
    EXPECT_TRUE(back->WatchTable[2].Name.empty());
    EXPECT_EQ(back->LineBreakpoints, p.ws->LineBreakpoints);
}

TEST(ProjectFileRoundTrip, NothingIsWrittenForUntitledOrOpenOther) {
    ProjectDir p;
    p.ws->SourceFileName = UntitledName;
    EXPECT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));
    p.ws->SourceFileName = p.dir.File("prog.cod");
    p.ws->OtherFileKind = app::OtherFile::Cod;
    EXPECT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));
    EXPECT_TRUE(std::filesystem::is_empty(p.dir.Path()));
    EXPECT_EQ(ReadProjectFile(*p.ws, p.store), ProjectRead::Skipped);
}

TEST(ProjectFileRead, WithoutAFileTheSettingsAreThoseOfOrbIni) {
    ProjectDir p;
    ASSERT_TRUE(p.store.WriteText("DEVICE", "71"));
    p.ws->Config.DeviceName = "F84";
    EXPECT_EQ(ReadProjectFile(*p.ws, p.store), ProjectRead::NoFile);
    EXPECT_EQ(p.ws->Config.DeviceName, "71");
}

// The current layout with the given TAB and FONT lines.
std::string WithTabAndFont(const char* tab, const char* font) {
    return Crlf({"00XX",
                 "STARTOFWINDOWSTATES",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "ENDOFWINDOWSTATES",
                 "STARTOFWATCHSYMBOLS",
                 "ENDOFWATCHSYMBOLS",
                 "STARTBREAKPOINTS",
                 "ENDBREAKPOINTS",
                 "STARTMISC",
                 tab,
                 "0",
                 "0",
                 font});
}

TEST(ProjectFileRead, TabAndFontOutOfRangeAreCorrected) {
    struct Case {
        const char* Tab;
        const char* Font;
        int WantTab;
        int WantFont;
    };
    for (const Case& c : {Case{"2", "7", 9, 8}, Case{"12", "20", 9, 8}, Case{"300", "999", 9, 8},
                          Case{"3", "14", 3, 14}, Case{"9", "8", 9, 8}}) {
        auto ws = std::make_unique<app::Workspace>();
        std::istringstream in(WithTabAndFont(c.Tab, c.Font));
        ParseProjectFile(in, *ws);
        EXPECT_EQ(ws->Config.Tab, c.WantTab) << c.Tab;
        EXPECT_EQ(ws->Config.Font, c.WantFont) << c.Font;
    }
}

TEST(ProjectFileRead, OlderLayoutWithAndWithoutItsOptionalGroup) {
    const std::string older =
        Crlf({"1", "0",  "1", "0", "1", "TMR", "1", "1",   "0", "0", "ENDOFWATCHSYMBOLS", "7", "12",
              "0", "99", "5", "3", "1", "10",  "0", "C71", "0", "2"});
    auto ws = std::make_unique<app::Workspace>();
    ws->Config.ProductId = app::Product5X;
    ws->WindowReopenFlags.Trace = true;
    std::istringstream in(older);
    ParseProjectFile(in, *ws);
    const auto& f = ws->WindowReopenFlags;
    EXPECT_TRUE(f.Code && !f.SpecialRegisters && f.FileRegisters && !f.Watch && f.Eeprom);
    EXPECT_FALSE(f.Trace);
    EXPECT_EQ(ws->WatchTable[0].Name, "TMR");
    EXPECT_EQ(ws->WatchTable[0].Value, 1);
    EXPECT_TRUE(ws->WatchTable[1].Name.empty());
    EXPECT_EQ(ws->LineBreakpoints[7] + ws->LineBreakpoints[12], 2);
    const app::Settings& s = ws->Config;
    EXPECT_EQ(std::tie(s.Tab, s.Osc, s.Wdt, s.Font, s.Reset, s.DeviceName, s.Hints, s.SourceType),
              std::make_tuple(std::uint8_t{5}, std::uint8_t{3}, true, std::uint8_t{10},
                              std::uint8_t{0}, std::string("C71"), false, std::uint8_t{2}));
    EXPECT_EQ(s.ProductId, app::Product5X); // no optional group: kept

    auto tnt = std::make_unique<app::Workspace>();
    std::istringstream withGroup(older + Crlf({"TNT", "18", "69", "20 MHz"}));
    ParseProjectFile(withGroup, *tnt);
    EXPECT_EQ(std::tie(tnt->Config.ComPort, tnt->Config.BaudIndex, tnt->Config.ProductId),
              std::make_tuple(std::uint8_t{2}, std::uint8_t{1}, app::ProductHalvard));
    EXPECT_EQ(tnt->Config.Freq, "20 MHz");
}

TEST(ProjectFileRead, HandEditedValuesOutsideTheirFieldsDoNoHarm) {
    std::string text = Crlf({"00XX", "STARTOFWINDOWSTATES", "1", "1", "0", "0", "0", "0", "0", "0",
                             "0", "0", "0", "0", "ENDOFWINDOWSTATES", "STARTOFWATCHSYMBOLS"});
    for (int i = 0; i < 1100; ++i)
        text += Crlf({"W", "70000", "65536", "x", "5"});
    text += Crlf({"ENDOFWATCHSYMBOLS", "STARTBREAKPOINTS", "40000", "32768", "5", "ENDBREAKPOINTS",
                  "STARTMISC", "5", "400", "1", "9", "1", "84"});
    // The file ends in the middle of the settings.
    auto ws = std::make_unique<app::Workspace>();
    ws->Config.Osc = 1;
    ws->Config.Hints = true;
    std::istringstream in(text);
    ParseProjectFile(in, *ws);
    EXPECT_EQ(ws->WatchTable[1022].Name, "W");
    EXPECT_TRUE(ws->WatchTable[1023].Name.empty());
    const app::WatchEntry& w = ws->WatchTable[0];
    EXPECT_EQ(
        std::tie(w.Kind, w.Value, w.Word1, w.Word2),
        std::make_tuple(std::uint8_t{0}, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{5}));
    EXPECT_EQ(ws->LineBreakpoints[32768] + ws->LineBreakpoints[5], 2);
    EXPECT_EQ(ws->Config.Tab, 5);
    EXPECT_EQ(ws->Config.Osc, 1); // 400 does not fit a byte
    EXPECT_EQ(ws->Config.DeviceName, "84");
    EXPECT_TRUE(ws->Config.Hints); // not reached
}

TEST(ProjectFileName, LowerCaseProjectFileUsedOnlyWhenItIsTheOneThere) {
    TempDir dir;
    EXPECT_EQ(ProjectFileName(dir.File("demo.asm")), dir.File("demo.PRJ"));
    EXPECT_EQ(ProjectFileName(dir.File("Makefile")), dir.File("Makefile.PRJ"));
    dir.Write("demo.prj", "");
    EXPECT_EQ(ProjectFileName(dir.File("demo.asm")), dir.File("demo.prj"));
    dir.Write("demo.PRJ", "");
    EXPECT_EQ(ProjectFileName(dir.File("demo.asm")), dir.File("demo.PRJ"));
}

TEST(ProjectFileWrite, AFailedWriteLeavesThePreviousFileIntact) {
    ProjectDir p;
    ASSERT_TRUE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));
    const std::string before = ReadFile(p.dir.File("blink.PRJ"));
    for (int i = 0; i < 200; ++i)
        p.ws->WatchTable[i] = {"WATCHED_" + std::to_string(i), 4, 1, 2, 3, 1};

    // A file size limit below the new file's size stands in for a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const app::Result full = WriteProjectFile(*p.ws, p.ws->Config, {}, 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(full);
    EXPECT_NE(full.Message.find(p.dir.File("blink.PRJ")), std::string::npos) << full.Message;
    EXPECT_EQ(ReadFile(p.dir.File("blink.PRJ")), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.Path()), {}), 1);

    // A directory that cannot hold the file (here: a regular file in its place).
    p.dir.Write("notadir", "");
    p.ws->SourceFileName = p.dir.File("notadir/x.asm");
    EXPECT_FALSE(WriteProjectFile(*p.ws, p.ws->Config, {}, 1));
}

} // namespace
} // namespace orb::project
