#include "orb/core/app/startup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace orb::app {
namespace {

using orb::testing::TempDir;
namespace fs = std::filesystem;

TEST(DeviceTableCheck, OnlyAFirstLineOfExactly210IsCurrent) {
    struct Case {
        const char* Content;
        DeviceTableCheck Expected;
    };
    const Case cases[] = {
        {"2.10\r\n[PIC16C54]\r\n", DeviceTableCheck::Ok},
        {"2.10\n", DeviceTableCheck::Ok},
        {"2.10", DeviceTableCheck::Ok},
        {"2.10 \r\n", DeviceTableCheck::NotCurrent},
        {"2.1\r\n", DeviceTableCheck::NotCurrent},
        {" 2.10\r\n", DeviceTableCheck::NotCurrent},
        {"2.100\r\n", DeviceTableCheck::NotCurrent},
        {"", DeviceTableCheck::NotCurrent},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("DEVICE.TBL", c.Content);
        EXPECT_EQ(CheckDeviceTable(dir.Path().string()), c.Expected) << '"' << c.Content << '"';
    }
    TempDir empty;
    EXPECT_EQ(CheckDeviceTable(empty.Path().string() + "/"), DeviceTableCheck::NotFound);
    fs::create_directory(empty.File("DEVICE.TBL"));
    EXPECT_EQ(CheckDeviceTable(empty.Path().string() + "/"), DeviceTableCheck::NotFound);
    // A FIFO is refused before it is opened: opening it would wait for a writer for good.
    TempDir fifo;
    ASSERT_EQ(::mkfifo(fifo.File("DEVICE.TBL").c_str(), 0600), 0);
    EXPECT_EQ(CheckDeviceTable(fifo.Path().string() + "/"), DeviceTableCheck::NotFound);

    EXPECT_EQ(DeviceTableCheckText(DeviceTableCheck::NotFound),
              "ORB Fatal error: DEVICE.TBL not found!");
    EXPECT_EQ(DeviceTableCheckText(DeviceTableCheck::NotCurrent),
              "ORB Fatal error: DEVICE.TBL not current!");
    EXPECT_EQ(DeviceTableCheckText(DeviceTableCheck::Ok), "");
}

TEST(ProgramDir, OverrideThenExecutableDirThenShareThenFallback) {
    TempDir dir;
    fs::create_directories(dir.File("bin"));
    fs::create_directories(dir.File("share/orb"));
    fs::create_directories(dir.File("data"));
    const std::string bin = dir.File("bin");
    ProgramDirInputs in{std::nullopt, bin, dir.File("data")};

    EXPECT_EQ(DetermineProgramDir(in), bin + "/") << "nothing anywhere: the executable's dir";
    dir.Write("data/DEVICE.TBL", "2.10\r\n");
    EXPECT_EQ(DetermineProgramDir(in), dir.File("data") + "/");
    dir.Write("share/orb/DEVICE.TBL", "2.10\r\n");
    EXPECT_EQ(DetermineProgramDir(in), dir.File("share/orb") + "/");
    dir.Write("bin/DEVICE.TBL", "2.10\r\n");
    EXPECT_EQ(DetermineProgramDir(in), bin + "/");

    in.OrbHome = "/opt/orb";
    EXPECT_EQ(DetermineProgramDir(in), "/opt/orb/");
    in.OrbHome = "";
    EXPECT_EQ(DetermineProgramDir(in), bin + "/");
}

class ToolsTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::unique_ptr<Workspace> Ws = std::make_unique<Workspace>();

    void SetUp() override {
        fs::create_directories(Dir.File("prog"));
        fs::create_directories(Dir.File("a"));
        fs::create_directories(Dir.File("b"));
        Ws->ProgramDir = Dir.File("prog") + "/";
    }
    void Tool(const std::string& relative, bool executable = true) {
        std::string path = Dir.Write(relative, "#!/bin/sh\n");
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
};

TEST_F(ToolsTest, OnlyPcmPresentStillMeansCcs) {
    Tool("prog/pcm");
    DetectTools(*Ws, "");
    EXPECT_TRUE(Ws->HaveCcs);
    EXPECT_FALSE(Ws->HaveKota);
    EXPECT_FALSE(Ws->HaveMpasm);
    EXPECT_FALSE(Ws->HaveMpc);
}

TEST_F(ToolsTest, ToolsAreFoundInProgramDirFirstThenOnPath) {
    Tool("prog/mpasm");
    Tool("a/mpasm");
    Tool("b/skota");
    Tool("a/mpc", false); // not executable: not a tool
    Tool("b/pcb");
    const std::string path = ":" + Dir.File("a") + "::" + Dir.File("b") + ":";
    EXPECT_EQ(FindTool("mpasm", Ws->ProgramDir, path), Dir.File("prog/mpasm"));
    EXPECT_EQ(FindTool("skota", Ws->ProgramDir, path), Dir.File("b/skota"));
    EXPECT_EQ(FindTool("mpc", Ws->ProgramDir, path), "");

    DetectTools(*Ws, path);
    EXPECT_TRUE(Ws->HaveKota);
    EXPECT_TRUE(Ws->HaveMpasm);
    EXPECT_FALSE(Ws->HaveMpc);
    EXPECT_TRUE(Ws->HaveCcs);
}

TEST(NewWorkSpace, ClearsAllPerProjectState) {
    auto ws = std::make_unique<Workspace>();
    ws->LineBreakpoints[1] = ws->LineBreakpoints[32768] = 1;
    ws->WatchTable[0].Name = ws->SymbolTable[0].Name = ws->LabelTable[0].Name = "COUNT";
    ws->SourceFileName = "/work/TEST.ASM";
    ws->Modified = ws->Busy = ws->Animating = ws->SteppingOver = true;
    ws->DiscountBreakCycle = true;
    ws->WindowReopenFlags.Code = ws->WindowReopenFlags.Trace = true;
    ws->OtherFileKind = app::OtherFile::Hex;
    ws->Target.TotalCycles = 99;
    ws->Trace.TraceCount = 5;
    ws->Trace.TraceHead = 3;
    ws->NeedsBuild = ws->NeedsBringUp = false;
    ws->Commands[Command::ViewList].Checked = true;
    ws->Commands[Command::EditSearchAgain].Enabled = true;

    NewWorkSpace(*ws);
    EXPECT_EQ(ws->LineBreakpoints[1] + ws->LineBreakpoints[32768], 0);
    EXPECT_EQ(ws->WatchTable[0].Name, "");
    EXPECT_EQ(ws->SymbolTable[0].Name, "");
    EXPECT_EQ(ws->LabelTable[0].Name, "");
    EXPECT_EQ(ws->SourceFileName, "untitled");
    EXPECT_FALSE(ws->Modified || ws->Busy || ws->Animating || ws->SteppingOver);
    EXPECT_FALSE(ws->DiscountBreakCycle);
    EXPECT_FALSE(ws->WindowReopenFlags.Code || ws->WindowReopenFlags.Trace);
    EXPECT_EQ(ws->OtherFileKind, app::OtherFile::None);
    EXPECT_EQ(ws->Target.TotalCycles, 0);
    EXPECT_EQ(ws->Trace.TraceCount, 0u);
    EXPECT_EQ(ws->Trace.TraceHead, 0);
    EXPECT_TRUE(ws->NeedsBuild && ws->NeedsBringUp);
    EXPECT_FALSE(ws->Commands[Command::ViewList].Checked);
    EXPECT_FALSE(ws->Commands[Command::EditSearchAgain].Enabled);
}

TEST(PrepareMainWindow, WritesDefaultsUnderTheBusyCursorLoadsSettingsAndSetsTheCaption) {
    TempDir dir;
    auto ws = std::make_unique<Workspace>();
    ws->ProgramDir = dir.Path().string() + "/";
    ws->EmulatorFound = ws->TraceAvailable = ws->HaveMpc = true;
    ws->Config.Tab = 4;
    orb::testing::RecordingUiPort ui;
    SettingsStore store(dir.File("cfg/ORB.INI"));

    ASSERT_TRUE(PrepareMainWindow(*ws, store, ui));
    EXPECT_EQ(ui.BusyCursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.Captions, (std::vector<std::string>{"Brenmark Design Environment"}));
    EXPECT_FALSE(ws->EmulatorFound || ws->TraceAvailable || ws->HaveMpc);
    EXPECT_EQ(ws->Config.Tab, 9);
    EXPECT_EQ(store.ReadInt("COM"), 1);
    EXPECT_EQ(ws->SourceFileName, "untitled");
}

TEST(PrepareMainWindow, AnUnwritableIniIsReportedAndOrbGoesOnWithDefaults) {
    TempDir dir;
    fs::create_directory(dir.File("ORB.INI"));
    auto ws = std::make_unique<Workspace>();
    orb::testing::RecordingUiPort ui;
    SettingsStore store(dir.File("ORB.INI"));
    Result r = PrepareMainWindow(*ws, store, ui);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.Message.empty());
    EXPECT_EQ(ws->Config.ComPort, 1);
    EXPECT_EQ(ui.Captions.size(), 1u);
}

TEST(PrepareMainWindow, AFifoInPlaceOfTheIniIsReportedWithoutWaitingForAWriter) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("ORB.INI").c_str(), 0600), 0);
    auto ws = std::make_unique<Workspace>();
    orb::testing::RecordingUiPort ui;
    SettingsStore store(dir.File("ORB.INI"));
    Result r = PrepareMainWindow(*ws, store, ui);
    EXPECT_FALSE(r);
    EXPECT_NE(r.Message.find("not a regular file"), std::string::npos) << r.Message;
    EXPECT_EQ(ws->Config.ComPort, 1);
    EXPECT_TRUE(fs::is_fifo(dir.File("ORB.INI")));
}

TEST(PrepareMainWindow, AnUnreadableComIsNamedAndTheOtherSettingsStay) {
    TempDir dir;
    const std::string text = "[ORB]\nPRODID=85\nBAUD=0\nCOM=2 ; usb adapter\nDEVICE=84\n";
    SettingsStore store(dir.Write("ORB.INI", text));
    auto ws = std::make_unique<Workspace>();
    orb::testing::RecordingUiPort ui;
    Result r = PrepareMainWindow(*ws, store, ui);
    EXPECT_FALSE(r);
    EXPECT_NE(r.Message.find("COM"), std::string::npos) << r.Message;
    EXPECT_EQ(ws->Config.ComPort, 1);
    EXPECT_EQ(ws->Config.ProductId, ProductXX);
    EXPECT_EQ(ws->Config.DeviceName, "84");
    // Only the keys of later releases were added; nothing present was replaced.
    EXPECT_EQ(orb::testing::ReadFile(store.Path()).substr(0, text.size()), text);
    EXPECT_EQ(store.ReadText("MAIN"), MissingText);
}

} // namespace
} // namespace orb::app
