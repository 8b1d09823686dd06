#include "orb/core/app/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orb::app {
namespace {

using orb::testing::ReadFile;
using orb::testing::TempDir;

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SettingsStoreDefaults, FirstRunWritesTheFirstRunKeysInOrderPlusFreq) {
    TempDir dir;
    // The directory does not exist yet: it is created on the first write.
    SettingsStore store(dir.File("config/orb/ORB.INI"));
    ASSERT_TRUE(store.EnsureDefaults());

    std::vector<std::string> expected = {"[ORB]",
                                         "PRODID=0",
                                         "BAUD=0",
                                         "FREQ=10000000",
                                         "COM=1",
                                         "TAB=9",
                                         "DEVICE=0",
                                         "OSC=0",
                                         "WDT=0",
                                         "FONT=8",
                                         "LASTFILE=0",
                                         "BUILD=0",
                                         "TRACEEN=0",
                                         "STACK=0",
                                         "COMPOP1=",
                                         "COMPOP2=",
                                         "COMPOP3=",
                                         "RESET=0",
                                         "FINDEX=1",
                                         "HINTS=1",
                                         "MAIN=1,1,640,80",
                                         "EDIT=1,82,467,269",
                                         "ERROR=289,355,347,74",
                                         "WATCH=17,353,448,119",
                                         "RAM=17,353,448,119",
                                         "EEPROM=17,353,448,119",
                                         "CODE=471,82,116,164",
                                         "REG=469,254,130,222",
                                         "TRACE=17,353,448,119",
                                         "EXTBREAKEDGE=0",
                                         "EXTBREAK=0"};
    EXPECT_EQ(Lines(store.Path()), expected);

    // A second start finds nothing to add and leaves the file as it is.
    std::string before = ReadFile(store.Path());
    ASSERT_TRUE(store.EnsureDefaults());
    EXPECT_EQ(ReadFile(store.Path()), before);
}

TEST(SettingsStoreDefaults, OlderIniGetsExactlyTheNewerKeysAndKeepsEverythingElse) {
    TempDir dir;
    const std::string head = "; my settings\n"
                             "[Other]\n"
                             "Key=Value\n"
                             "\n"
                             "[orb]\n"
                             "com=2\n"
                             "BAUD=1\n"
                             "PRODID=85\n"
                             "DEVICE=84\n"
                             "COMDEV2=/dev/ttyUSB0\n";
    const std::string tail = "\n"
                             "[Later]\n"
                             "X=1\n";
    const std::string path = dir.Write("ORB.INI", head + tail);
    SettingsStore store(path);
    ASSERT_TRUE(store.EnsureDefaults());
    // The new keys join the end of the section, before its blank separator line.
    EXPECT_EQ(ReadFile(path), head +
                                  "TRACE=17,353,448,119\n"
                                  "TRACEEN=0\n"
                                  "STACK=0\n"
                                  "EXTBREAK=0\n"
                                  "EXTBREAKEDGE=0\n" +
                                  tail);
}

// One ORB.INI that EnsureDefaults has nothing to add to, with `line` in place of key's line.
std::string CompleteIniWith(std::string_view key, std::string_view line) {
    std::string text = "[ORB]\n";
    for (const char* entry :
         {"PRODID=85", "BAUD=1",          "FREQ=4000000",  "COM=2",      "TAB=4",
          "DEVICE=84", "OSC=2",           "WDT=1",         "FONT=12",    "LASTFILE=1",
          "TRACEEN=1", "STACK=0",         "COMPOP1=-q",    "RESET=1",    "FINDEX=2",
          "HINTS=0",   "MAIN=5,6,640,80", "TRACE=1,2,3,4", "EXTBREAK=1", "EXTBREAKEDGE=1"}) {
        std::string_view e = entry;
        const bool replaced = !key.empty() && e.starts_with(std::string(key) + "=");
        text += std::string(replaced ? line : e) + "\n";
    }
    return text;
}

TEST(SettingsStoreDamage, AnUnreadableLinkKeyLoadsItsDefaultAloneAndIsNamed) {
    struct Case {
        const char* Key;
        const char* Line;
    };
    const Case cases[] = {
        {"COM", "COM=2 ; usb adapter"},
        {"COM", "COM="},
        {"COM", "COM=abc"},
        {"COM", "COM=70000"},
        {"COM", "COM=7"},
        {"BAUD", "BAUD=x"},
        {"BAUD", "BAUD=2"},
        {"PRODID", "PRODID=abc"},
        {"PRODID", "PRODID=300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TempDir dir;
        const std::string text = CompleteIniWith(c.Key, c.Line);
        SettingsStore store(dir.Write("ORB.INI", text));
        ASSERT_TRUE(store.EnsureDefaults());
        EXPECT_EQ(ReadFile(store.Path()), text) << "a present key is never taken as absent";

        Settings s;
        Result r = store.LoadSettings(s);
        ASSERT_FALSE(r);
        EXPECT_NE(r.Message.find(c.Key), std::string::npos) << r.Message;
        const Settings defaults;
        const std::string key = c.Key;
        EXPECT_EQ(s.ComPort, key == "COM" ? defaults.ComPort : 2);
        EXPECT_EQ(s.BaudIndex, key == "BAUD" ? defaults.BaudIndex : 1);
        EXPECT_EQ(s.ProductId, key == "PRODID" ? defaults.ProductId : ProductXX);
        EXPECT_EQ(s.DeviceName, "84");
        EXPECT_EQ(s.Font, 12);
        EXPECT_TRUE(s.ExtBreak);
    }
    TempDir dir;
    SettingsStore store(dir.Write("ORB.INI", CompleteIniWith("", "")));
    Settings s;
    EXPECT_TRUE(store.LoadSettings(s)) << "nothing to name in a readable file";
}

TEST(SettingsStoreRead, IntegersAreStrict16BitDecimals) {
    TempDir dir;
    SettingsStore store(dir.Write("ORB.INI", "[ORB]\n"
                                             "A=12\n"
                                             "B=  -5  \n"
                                             "C=1x\n"
                                             "D=\n"
                                             "E=40000\n"
                                             "F=-32768\n"
                                             "G=0x10\n"));
    EXPECT_EQ(store.ReadInt("A"), 12);
    EXPECT_EQ(store.ReadInt("a"), 12) << "keys compare without regard to case";
    EXPECT_EQ(store.ReadInt("B"), -5);
    EXPECT_EQ(store.ReadInt("C"), MissingInt);
    EXPECT_EQ(store.ReadInt("D"), MissingInt);
    EXPECT_EQ(store.ReadInt("E"), MissingInt);
    EXPECT_EQ(store.ReadInt("F"), -32768);
    EXPECT_EQ(store.ReadInt("G"), MissingInt);
    EXPECT_EQ(store.ReadInt("ABSENT"), MissingInt);
    EXPECT_EQ(store.ReadText("ABSENT"), MissingText);
    EXPECT_EQ(store.ReadText("D"), "");
}

TEST(SettingsStoreRead, TextIsCutTo80AndWritesTo255) {
    TempDir dir;
    const std::string ninety(90, 'x');
    SettingsStore store(dir.Write("ORB.INI", "[ORB]\nCOMPOP1=" + ninety + "\n"));
    EXPECT_EQ(store.ReadText("COMPOP1"), ninety.substr(0, 80));
    EXPECT_EQ(store.ReadLongText("COMPOP1"), ninety);

    ASSERT_TRUE(store.WriteText("COMPOP2", std::string(300, 'y')));
    EXPECT_EQ(store.ReadLongText("COMPOP2"), std::string(255, 'y'));
}

TEST(SettingsStoreWrite, ReplacesInPlaceAndNeverLetsAValueAddLines) {
    TempDir dir;
    const std::string path = dir.Write("ORB.INI", "[ORB]\r\nCOM=1\r\nTAB=9\r\n");
    SettingsStore store(path);
    ASSERT_TRUE(store.WriteText("com", "3"));
    ASSERT_TRUE(store.WriteText("DIR", "/home/user/work\nCOM=4"));
    // CR LF endings are kept; the value ends at its line break.
    EXPECT_EQ(ReadFile(path), "[ORB]\r\ncom=3\r\nTAB=9\r\nDIR=/home/user/work\r\n");
    EXPECT_EQ(store.ReadInt("COM"), 3);

    // No temporary file is left beside ORB.INI.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(SettingsStoreWrite, WritesKeptInMemoryAreReadBackAndLeaveTheFileAsItWas) {
    TempDir dir;
    const std::string text = "[ORB]\r\nCOM=1\r\nTAB=9\r\n";
    const std::string path = dir.Write("ORB.INI", text);
    SettingsStore store(path);
    store.KeepWritesInMemory();
    ASSERT_TRUE(store.WriteText("com", "3"));
    ASSERT_TRUE(store.WriteText("COM", "2"));
    ASSERT_TRUE(store.WriteText("OSC", "1"));
    ASSERT_TRUE(store.EnsureDefaults());
    EXPECT_EQ(store.ReadInt("COM"), 2);
    EXPECT_EQ(store.ReadInt("TAB"), 9);
    Settings settings;
    ASSERT_TRUE(store.LoadSettings(settings));
    EXPECT_EQ(settings.ComPort, 2);
    EXPECT_EQ(settings.Osc, 1);
    EXPECT_EQ(ReadFile(path), text);

    // A file that does not exist is not created either.
    SettingsStore absent(dir.File("none/ORB.INI"));
    absent.KeepWritesInMemory();
    ASSERT_TRUE(absent.EnsureDefaults());
    ASSERT_TRUE(absent.WriteText("DEVICE", "F84"));
    EXPECT_EQ(absent.ReadText("DEVICE"), "F84");
    EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
}

TEST(SettingsStoreWrite, WritesThroughASymbolicLink) {
    TempDir dir;
    const std::string real = dir.Write("real.ini", "[ORB]\nCOM=1\n");
    std::filesystem::create_symlink(real, dir.File("ORB.INI"));
    SettingsStore store(dir.File("ORB.INI"));
    ASSERT_TRUE(store.WriteText("COM", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("ORB.INI")));
    EXPECT_EQ(ReadFile(real), "[ORB]\nCOM=2\n");
}

TEST(SettingsStoreWrite, ADanglingSymbolicLinkIsWrittenThroughToItsNewTarget) {
    TempDir dir;
    std::filesystem::create_symlink("sub/real.ini", dir.File("ORB.INI"));
    SettingsStore store(dir.File("ORB.INI"));
    ASSERT_TRUE(store.WriteText("COM", "2"));
    ASSERT_TRUE(store.WriteText("TAB", "5"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("ORB.INI")));
    EXPECT_EQ(ReadFile(dir.File("sub/real.ini")), "[ORB]\nCOM=2\nTAB=5\n");
}

TEST(SettingsStoreWrite, ALinkToAnythingButARegularFileIsRefusedAndLeftAsItIs) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("fifo", dir.File("ORB.INI"));
    SettingsStore store(dir.File("ORB.INI"));
    const Result written = store.WriteText("COM", "2");
    EXPECT_FALSE(written.Ok);
    EXPECT_NE(written.Message.find("not a regular file"), std::string::npos) << written.Message;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("ORB.INI")));
}

TEST(SettingsStoreWrite, ByteOrderMarkAndEveryLinesEndingAreKept) {
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string path = dir.Write("ORB.INI", bom + "[ORB]\r\n"
                                                        "COM=2\r\n"
                                                        "[Other]\n"
                                                        "A=1\r\n"
                                                        "B=2\n"
                                                        "C=3");
    SettingsStore store(path);
    EXPECT_EQ(store.ReadInt("COM"), 2) << "the mark is not part of the section header";
    ASSERT_TRUE(store.WriteText("COM", "3"));
    ASSERT_TRUE(store.WriteText("TAB", "4"));
    EXPECT_EQ(ReadFile(path), bom + "[ORB]\r\n"
                                    "COM=3\r\n"
                                    "TAB=4\r\n"
                                    "[Other]\n"
                                    "A=1\r\n"
                                    "B=2\n"
                                    "C=3\r\n");
}

TEST(SettingsStoreWrite, TwoProgramsWritingAtOnceKeepEachOthersKeys) {
    TempDir dir;
    const std::string path = dir.Write("ORB.INI", "[ORB]\nCOM=1\n");
    constexpr int KeysEach = 150;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            SettingsStore store(path);
            bool ok = true;
            for (int i = 0; i < KeysEach; ++i)
                ok = store.WriteText("K" + std::to_string(w) + "_" + std::to_string(i), "x") && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore store(path);
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < KeysEach; ++i)
            lost +=
                store.ReadText("K" + std::to_string(w) + "_" + std::to_string(i)) == MissingText;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(store.ReadInt("COM"), 1);
}

TEST(SettingsStoreDamage, GarbageAndStrayKeysAreIgnoredButKept) {
    TempDir dir;
    const std::string damaged = "COM=3\n"            // before any section: not ORB's
                                "\x01\xff garbage\n" // not a key line
                                "[ORB\n"             // broken header
                                "[ORB]\n"
                                "=7\n"     // no key
                                "TAB=12\n" // out of range
                                "FONT=10\n"
                                "OSC=2 \n"
                                "WDT=5\n"
                                "HINTS=0\n"
                                "PRODID=300\n"
                                "DEVICE=  54  \n";
    const std::string path = dir.Write("ORB.INI", damaged);
    SettingsStore store(path);

    Settings s;
    s.ComPort = 4;
    s.DeviceName = "stale";
    // An emulator choice that does not read is named; the others are quietly defaulted.
    const Result loaded = store.LoadSettings(s);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.Message.find("PRODID"), std::string::npos) << loaded.Message;
    EXPECT_EQ(loaded.Message.find("TAB"), std::string::npos) << loaded.Message;
    EXPECT_EQ(s.ComPort, 1) << "absent: first-run default";
    EXPECT_EQ(s.Tab, 9) << "out of range: first-run default";
    EXPECT_EQ(s.Font, 10);
    EXPECT_EQ(s.Osc, 2);
    EXPECT_TRUE(s.Wdt) << "any nonzero value is true";
    EXPECT_FALSE(s.Hints);
    EXPECT_EQ(s.ProductId, 0);
    EXPECT_EQ(s.DeviceName, "54");
    EXPECT_EQ(s.Freq, "10000000");
    EXPECT_EQ(s.BaudIndex, 0);

    ASSERT_TRUE(store.WriteText("FONT", "12"));
    std::string expected = damaged;
    expected.replace(expected.find("FONT=10"), 7, "FONT=12");
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(SettingsStoreDamage, AnUnreadableFileCountsAsAbsentAndAFailedWriteIsReported) {
    TempDir dir;
    // A directory in the file's place can be neither read nor replaced.
    std::filesystem::create_directory(dir.File("ORB.INI"));
    SettingsStore store(dir.File("ORB.INI"));
    EXPECT_EQ(store.ReadInt("COM"), MissingInt);
    Settings s;
    EXPECT_TRUE(store.LoadSettings(s));
    EXPECT_EQ(s.ComPort, 1);

    Result r = store.WriteText("COM", "2");
    EXPECT_FALSE(r);
    EXPECT_NE(r.Message.find(dir.File("ORB.INI")), std::string::npos) << r.Message;
    EXPECT_FALSE(store.EnsureDefaults());
}

TEST(SettingsStoreDamage, AFileWithoutReadPermissionIsNeverReplaced) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may read anything";
    TempDir dir;
    const std::string text = "[ORB]\nCOM=3\nDEVICE=84\n";
    const std::string path = dir.Write("ORB.INI", text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    SettingsStore store(path);
    EXPECT_FALSE(store.WriteText("COM", "2"));
    EXPECT_FALSE(store.EnsureDefaults());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFile(path), text);
}

TEST(SettingsStoreDamage, AFileWhoseReadFailsPartWayIsNeverReplaced) {
    TempDir dir;
    // Reading the process's own memory from address 0 fails with an I/O error, as a
    // damaged disk would, whoever runs the test.
    const std::string path = dir.File("ORB.INI");
    std::filesystem::create_symlink("/proc/self/mem", path);
    SettingsStore store(path);
    EXPECT_EQ(store.ReadInt("COM"), MissingInt);
    const Result r = store.WriteText("COM", "2");
    EXPECT_EQ(r.Message,
              "Cannot write /proc/self/mem: the file cannot be read (Input/output error), so it "
              "is kept");
    EXPECT_FALSE(store.EnsureDefaults());
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST(SettingsStoreLoad, ReadsEveryDrivingKey) {
    TempDir dir;
    SettingsStore store(dir.Write("ORB.INI", "[ORB]\nCOM=3\nBAUD=1\nTAB=4\nDEVICE=71\nOSC=3\n"
                                             "WDT=1\nFONT=14\nRESET=1\nLASTFILE=3\n"
                                             "PRODID=69\nFREQ=4 MHz\nTRACEEN=1\nHINTS=1\n"
                                             "EXTBREAK=1\nEXTBREAKEDGE=1\n"));
    Settings s;
    EXPECT_TRUE(store.LoadSettings(s));
    EXPECT_EQ(s.ComPort, 3);
    EXPECT_EQ(s.BaudIndex, 1);
    EXPECT_EQ(s.Tab, 4);
    EXPECT_EQ(s.DeviceName, "71");
    EXPECT_EQ(s.Osc, 3);
    EXPECT_TRUE(s.Wdt);
    EXPECT_EQ(s.Font, 14);
    EXPECT_EQ(s.Reset, 1);
    EXPECT_EQ(s.SourceType, 3);
    EXPECT_EQ(s.ProductId, ProductHalvard);
    EXPECT_EQ(s.Freq, "4 MHz");
    EXPECT_TRUE(s.TraceEn);
    EXPECT_TRUE(s.Hints);
    EXPECT_TRUE(s.ExtBreak);
    EXPECT_TRUE(s.ExtBreakEdge);
}

TEST(SettingsStoreComDevices, PathPerPortWithDefaults) {
    TempDir dir;
    SettingsStore store(dir.Write("ORB.INI", "[ORB]\nCOMDEV2=/dev/ttyUSB0\nCOMDEV3=\n"));
    EXPECT_EQ(ComDevicePath(store, 1), "/dev/ttyS0");
    EXPECT_EQ(ComDevicePath(store, 2), "/dev/ttyUSB0");
    EXPECT_EQ(ComDevicePath(store, 3), "/dev/ttyS2");
    EXPECT_EQ(ComDevicePath(store, 4), "/dev/ttyS3");
    EXPECT_EQ(ComDevicePath(store, 5), "");
}

struct PlacementCase {
    const char* Text;
    Placement Expected;
};

TEST(Placement, ParsesFourFieldsAndZeroesWhatDoesNotRead) {
    const PlacementCase cases[] = {
        {"1,1,640,80", {1, 1, 640, 80}},
        {"10,20,300", {10, 20, 300, 0}},
        {"1,2,3,4", {1, 2, 3, 4}}, // exactly seven characters
        {"1,2,3", {0, 0, 0, 0}},   // five characters
        {"", {0, 0, 0, 0}},
        {"a,20,30,40", {0, 20, 30, 40}},
        {"-5,3,100,200", {-5, 3, 100, 200}},
        {"1,2,3,4,5", {1, 2, 3, 0}},
        {"99999999999,2,3,4", {0, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Placement p = ParsePlacement(c.Text);
        EXPECT_EQ(p.Left, c.Expected.Left) << c.Text;
        EXPECT_EQ(p.Top, c.Expected.Top) << c.Text;
        EXPECT_EQ(p.Width, c.Expected.Width) << c.Text;
        EXPECT_EQ(p.Height, c.Expected.Height) << c.Text;
    }
    EXPECT_EQ(FormatPlacement(1, 82, 467, 269), "1,82,467,269");
    EXPECT_EQ(FormatPlacement(-3, 0, 5, 6), "-3,0,5,6");
}

TEST(Placement, KeepOnScreenMovesAWindowOntoTheScreenItOverlapsMost) {
    const Placement primary{0, 0, 1024, 768};
    const Placement right{1024, 0, 1920, 1080};
    struct Case {
        const char* What;
        Placement Window;
        std::vector<Placement> Screens;
        Placement Expected;
        Placement Fitted; // FitOnScreen, which also shrinks what is larger than its screen
    };
    const Case cases[] = {
        {"inside", {1, 1, 642, 70}, {primary}, {1, 1, 642, 70}, {1, 1, 642, 70}},
        {"above the top", {-1, -39, 642, 70}, {primary}, {0, 0, 642, 70}, {0, 0, 642, 70}},
        {"past the bottom right",
         {900, 760, 642, 70},
         {primary},
         {382, 698, 642, 70},
         {382, 698, 642, 70}},
        {"from a larger monitor",
         {1800, 1000, 642, 70},
         {primary},
         {382, 698, 642, 70},
         {382, 698, 642, 70}},
        {"on the second monitor",
         {1500, 500, 642, 70},
         {primary, right},
         {1500, 500, 642, 70},
         {1500, 500, 642, 70}},
        {"second monitor gone",
         {1500, 500, 642, 70},
         {primary},
         {382, 500, 642, 70},
         {382, 500, 642, 70}},
        {"straddling, mostly right",
         {1000, 10, 642, 70},
         {primary, right},
         {1024, 10, 642, 70},
         {1024, 10, 642, 70}},
        {"nowhere: the primary",
         {-5000, 5000, 642, 70},
         {right, primary},
         {1024, 1010, 642, 70},
         {1024, 1010, 642, 70}},
        {"wider than the screen",
         {50, 50, 642, 70},
         {{0, 0, 600, 400}},
         {0, 50, 642, 70},
         {0, 50, 600, 70}},
        {"larger than the screen",
         {-50, 100, 3000, 900},
         {primary},
         {0, 0, 3000, 900},
         {0, 0, 1024, 768}},
        {"too large for the primary only",
         {1100, 50, 1500, 900},
         {primary, right},
         {1100, 50, 1500, 900},
         {1100, 50, 1500, 900}},
        {"no screens known", {-9, -9, 10, 10}, {}, {-9, -9, 10, 10}, {-9, -9, 10, 10}},
    };
    auto text = [](const Placement& p) {
        return FormatPlacement(p.Left, p.Top, p.Width, p.Height);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(KeepOnScreen(c.Window, c.Screens)), text(c.Expected)) << c.What;
        EXPECT_EQ(text(FitOnScreen(c.Window, c.Screens)), text(c.Fitted)) << c.What;
    }
}

TEST(Placement, ADialogIsCentredOverTheWindowItServesAndKeptOnScreen) {
    const std::vector<Placement> screen = {{0, 0, 1024, 768}};
    auto text = [](const Placement& p) {
        return FormatPlacement(p.Left, p.Top, p.Width, p.Height);
    };
    // The register window at 520,400 (300 x 200), the dialog 260 x 150.
    EXPECT_EQ(text(CentredOver({0, 0, 260, 150}, {520, 400, 300, 200}, screen)), "540,425,260,150");
    // Over a window in the bottom right corner: as far as the screen allows.
    EXPECT_EQ(text(CentredOver({0, 0, 260, 150}, {900, 700, 200, 100}, screen)), "764,618,260,150");
    // A dialog larger than the window it serves still centres on it.
    EXPECT_EQ(text(CentredOver({0, 0, 400, 300}, {100, 100, 100, 50}, screen)), "0,0,400,300");
}

TEST(Placement, AViewFromALargerScreenIsFittedClearOfTheMainWindow) {
    const Placement screen{0, 0, 1024, 768};
    const Placement main{0, 0, 642, 110};
    struct Case {
        const char* What;
        Placement Window, Main, Expected;
    };
    const Case cases[] = {
        // Wholly on the screen: where the user put it, even over the main window.
        {"the user's choice", {100, 50, 300, 200}, main, {100, 50, 300, 200}},
        {"moved, clear of it", {1300, 900, 300, 200}, main, {724, 568, 300, 200}},
        {"moved over the toolbar", {1300, 60, 500, 200}, main, {524, 110, 500, 200}},
        {"too tall for the room below", {1300, 60, 500, 1100}, main, {524, 110, 500, 658}},
        {"main window at the bottom",
         {1300, 600, 500, 300},
         {0, 658, 642, 110},
         {524, 358, 500, 300}},
        {"main window filling the screen", {1300, 60, 500, 200}, screen, {524, 60, 500, 200}},
    };
    auto text = [](const Placement& p) {
        return FormatPlacement(p.Left, p.Top, p.Width, p.Height);
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(FitOnScreenClearOf(c.Window, {screen}, c.Main)), text(c.Expected)) << c.What;
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsStorePath, OrbIniOverridesThenXdgThenHome) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv ini("ORB_INI", "/tmp/x/ORB.INI");
        EXPECT_EQ(SettingsStore::DefaultIniPath(), "/tmp/x/ORB.INI");
    }
    {
        ScopedEnv ini("ORB_INI", "mine.ini");
        EXPECT_EQ(SettingsStore::DefaultIniPath(),
                  (std::filesystem::current_path() / "mine.ini").string());
    }
    ScopedEnv ini("ORB_INI", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(SettingsStore::DefaultIniPath(), "/cfg/orb/ORB.INI");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(SettingsStore::DefaultIniPath(), "/home/tester/.config/orb/ORB.INI");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SettingsStore::DefaultIniPath(), "/home/tester/.config/orb/ORB.INI");
}

} // namespace
} // namespace orb::app
