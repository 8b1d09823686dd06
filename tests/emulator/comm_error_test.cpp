// How loud a failed transaction is, by command, and File > Reset Tarnwick.
#include <gtest/gtest.h>

#include "orb/core/emulator/comm_error.h"
#include "orb/core/emulator/detection.h"
#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace orb::link;
using namespace orb::emulator;
using Bytes = RecordingSerialPort::Bytes;
using app::Command;

class CommErrorTest : public EmulatorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(link.OpenPort(1));
        ws->EmulatorFound = true;
        ws->Busy = true;
        ws->Animating = true;
        ws->NeedsBringUp = false;
    }
};

TEST_F(CommErrorTest, ShortReplyOpensTheDialogWithItsFields) {
    AnswerWith({{cmdReadPC, {1, 2, 3}}});
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    ASSERT_EQ(ui.CommErrors.size(), 1u);
    const CommErrorFields& f = ui.CommErrors[0];
    EXPECT_EQ(f.Command, 12);
    EXPECT_EQ(f.Param1, 0);
    EXPECT_EQ(f.Param2, 0);
    EXPECT_EQ(f.Expected, 11);
    EXPECT_EQ(f.Received, 3);
    EXPECT_EQ(f.Ack, 2);
    EXPECT_EQ(f.CommErr, 16384);
    EXPECT_EQ(f.Failure, "Short reply: 3 of the 12 bytes expected came back.");
    EXPECT_EQ(f.LineEnd, "");

    EXPECT_FALSE(ws->EmulatorFound);
    EXPECT_FALSE(ws->Busy);
    EXPECT_FALSE(ws->Animating);
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_EQ(ui.LastStatus(), "Communication Error!");
    EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
    EXPECT_EQ(ui.Beeps, std::vector<BeepKind>{BeepKind::Warning});
    EXPECT_EQ(port->Closes, 0); // not reopened in this case
    EXPECT_TRUE(ws->Commands[Command::ButtonBuild].Enabled);
    EXPECT_FALSE(ws->Commands[Command::ButtonHalt].Enabled);
    EXPECT_FALSE(ws->Commands[Command::RunHalt].Enabled);
    EXPECT_FALSE(ws->Commands[Command::RunGo].Enabled);
    EXPECT_FALSE(ws->Commands[Command::ButtonGo].Enabled);
    EXPECT_TRUE(ws->Commands[Command::FileResetTarnwick].Enabled);
    EXPECT_TRUE(ws->Commands[Command::FileOpenProject].Enabled);
    EXPECT_FALSE(ui.BusyCursor.back());
}

TEST_F(CommErrorTest, UnwrittenRequestReportsStageOneWithBothParameters) {
    port->FailWrites = true;
    EXPECT_FALSE(emu.Transact(cmdWriteRegister, 2, 0x0101, 0x0020, 0));
    ASSERT_EQ(ui.CommErrors.size(), 1u);
    EXPECT_EQ(ui.CommErrors[0].Command, 64);
    EXPECT_EQ(ui.CommErrors[0].Param1, 0x101);
    EXPECT_EQ(ui.CommErrors[0].Param2, 0x20);
    EXPECT_EQ(ui.CommErrors[0].Received, 0);
    EXPECT_EQ(ui.CommErrors[0].Ack, 1);
}

TEST_F(CommErrorTest, StepOrHaltWithoutReplyReopensThePortWithAMessage) {
    for (std::uint8_t command : {cmdStep, cmdHalt}) {
        ui.Statuses.clear();
        ws->Busy = true;
        const std::size_t opens = port->OpenPaths.size();
        EXPECT_FALSE(emu.Transact(command, 0, 0, 0, 11));
        EXPECT_TRUE(ui.CommErrors.empty());
        EXPECT_EQ(ui.LastStatus(), "Processor RESET or SLEEP!");
        EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
        EXPECT_EQ(port->OpenPaths.size(), opens + 1);
        EXPECT_TRUE(link.IsOpen());
        EXPECT_EQ(port->Speeds.back(), 19200);
        EXPECT_TRUE(ws->EmulatorFound); // still found
        EXPECT_TRUE(ws->NeedsBringUp);
        EXPECT_FALSE(ws->Busy);
    }
}

// A line that is gone is said so in words, for every command: no silent reopen, no blame
// on the target, and the status shows the error already while the dialog is open.
TEST_F(CommErrorTest, ALineThatIsGoneOpensTheDialogWithItsReasonForAnyCommand) {
    struct StatusAtDialog : RecordingUiPort {
        std::string Seen;
        void ShowCommError(const CommErrorFields& fields) override {
            Seen = Statuses.empty() ? "" : Statuses.back().Text;
            RecordingUiPort::ShowCommError(fields);
        }
    };
    for (std::uint8_t command : {cmdStep, cmdHalt, cmdSetOscillator, cmdReadPC}) {
        SCOPED_TRACE(static_cast<int>(command));
        StatusAtDialog watching;
        Emulator emulator(link, *ws, watching, store);
        ws->EmulatorFound = true;
        port->HungUpLine = true;
        port->EndReasonText = "The simulated emulator has ended (killed by signal 9).";
        const std::size_t opens = port->OpenPaths.size();
        EXPECT_FALSE(emulator.Transact(command, 0, 0, 0, 11));
        ASSERT_EQ(watching.CommErrors.size(), 1u);
        EXPECT_EQ(watching.CommErrors[0].LineEnd, port->EndReasonText);
        EXPECT_EQ(watching.CommErrors[0].Failure,
                  "Line gone: The simulated emulator has ended (killed by signal 9).");
        EXPECT_EQ(watching.Seen, "Communication Error!");
        EXPECT_EQ(port->OpenPaths.size(), opens); // not reopened
        EXPECT_FALSE(ws->EmulatorFound);
    }
}

TEST(CommErrorWords, SayWhatFailed) {
    struct Case {
        FailureStage Stage;
        int Expected, Received;
        std::uint16_t CommErr;
        const char* LineEnd;
        const char* Words;
    };
    const Case cases[] = {
        {FailureStage::ShortReply, 11, 0, ReceiveTimeoutFlag, "",
         "No reply: nothing came back from the emulator."},
        {FailureStage::ShortReply, 11, 3, ReceiveTimeoutFlag, "",
         "Short reply: 3 of the 12 bytes expected came back."},
        {FailureStage::ShortReply, 11, 3, CommErrorOverrun | CommErrorFrame, "",
         "Short reply: 3 of the 12 bytes expected came back. Line errors: overrun, framing."},
        {FailureStage::NotWritten, 0, 0, 0, "",
         "Request not written: the line did not take the command."},
        {FailureStage::NotWritten, 0, 0, CommErrorIo, "",
         "Line gone: the serial line failed or hung up."},
        {FailureStage::ShortReply, 11, 2, CommErrorIo,
         "The simulated emulator has ended (exit status 1).",
         "Line gone: The simulated emulator has ended (exit status 1)."},
    };
    for (const Case& c : cases) {
        FailedTransaction failure;
        failure.Stage = c.Stage;
        failure.Expected = c.Expected;
        failure.Received = c.Received;
        EXPECT_EQ(FailureWords(failure, c.CommErr, c.LineEnd), c.Words);
    }
}

TEST_F(CommErrorTest, ReopenKeepsA38400Line) {
    ASSERT_TRUE(link.SetSpeed38400());
    EXPECT_FALSE(emu.Transact(cmdStep, 0, 0, 0, 0));
    EXPECT_EQ(port->Speeds, (std::vector<int>{19200, 38400, 19200, 38400}));
}

TEST_F(CommErrorTest, OscillatorFailureReopensSilently) {
    EXPECT_FALSE(emu.Transact(cmdSetOscillator, 1, 2, 0, 0));
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_TRUE(ui.Statuses.empty());
    EXPECT_TRUE(ui.Beeps.empty());
    EXPECT_EQ(port->OpenPaths.size(), 2u);
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_FALSE(ws->Busy);
}

TEST_F(CommErrorTest, IdentifyFailureIsSilent) {
    EXPECT_FALSE(emu.Transact(cmdIdentify, 0, 0, 0, 13));
    EXPECT_TRUE(ui.CommErrors.empty());
    EXPECT_TRUE(ui.Statuses.empty());
    EXPECT_TRUE(ui.Beeps.empty());
    EXPECT_TRUE(ws->EmulatorFound);
    EXPECT_EQ(port->OpenPaths.size(), 1u);
}

TEST_F(CommErrorTest, ResetTarnwickIdentifiesAgainAndAsksForBringUp) {
    AnswerWith({{cmdReadPC, {}}});
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    ASSERT_FALSE(ws->EmulatorFound);

    AnswerWith({{cmdIdentify, DataReply({0, 0, 1, 2})}});
    ui.Show(View::Editor);
    ws->NeedsBuild = false;
    ws->NeedsBringUp = false;
    emu.ResetEmulator();
    EXPECT_TRUE(ws->EmulatorFound);
    EXPECT_EQ(ui.Statuses[ui.Statuses.size() - 3].Text, "Resetting Tarnwick...");
    EXPECT_EQ(ui.LastStatus(), "Ready.");
    EXPECT_TRUE(ws->NeedsBringUp);
    EXPECT_TRUE(ws->Commands[Command::RunGo].Enabled);
    EXPECT_EQ(ui.Captions.back(), "Brenmark Design Environment - Tarnwick XX on COM1");
}

// The way back after a lost emulator gives the run commands back whenever a program is
// there to run, the project's editor showing or a program opened without its source.
TEST_F(CommErrorTest, ResetTarnwickGivesRunCommandsBackWhenAProgramIsLoaded) {
    struct Case {
        const char* Name;
        bool Editor;
        app::OtherFile OtherFileKind;
        bool NeedsBuild;
        bool RunCommands;
        bool BringUp; // the next run command downloads again
    };
    const Case cases[] = {
        {"project in the editor", true, app::OtherFile::None, false, true, true},
        {"COD file without source", false, app::OtherFile::Cod, false, true, true},
        {"HEX file without source", false, app::OtherFile::Hex, false, true, true},
        {"nothing loaded", false, app::OtherFile::None, false, false, false},
        {"source to build first", true, app::OtherFile::None, true, true,
         false}, // the build brings it up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AnswerWith({{cmdReadPC, {}}});
        ws->EmulatorFound = true;
        EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
        ASSERT_FALSE(ws->Commands[Command::RunGo].Enabled);
        if (c.Editor)
            ui.Show(View::Editor);
        else
            ui.Hide(View::Editor);
        ws->OtherFileKind = c.OtherFileKind;
        ws->NeedsBuild = c.NeedsBuild;
        ws->NeedsBringUp = false;
        AnswerWith({{cmdIdentify, DataReply({0, 0, 1, 2})}});
        emu.ResetEmulator();
        EXPECT_EQ(ui.LastStatus(), "Ready.");
        for (Command run : {Command::RunGo, Command::RunSingleStep, Command::RunReset,
                            Command::RunAnimate, Command::RunSetPC, Command::ButtonGo})
            EXPECT_EQ(ws->Commands[run].Enabled, c.RunCommands) << static_cast<int>(run);
        EXPECT_EQ(ws->NeedsBringUp, c.BringUp);
    }
}

TEST_F(CommErrorTest, ResetTarnwickWithoutAnswerStaysLost) {
    ws->EmulatorFound = false;
    ui.Show(View::Editor);
    ws->NeedsBuild = true;
    emu.ResetEmulator();
    EXPECT_FALSE(ws->EmulatorFound);
    EXPECT_EQ(ui.LastStatus(), "Tarnwick not found! Use File.Tarnwick Setup.");
    EXPECT_FALSE(ws->NeedsBringUp); // a build comes first
    EXPECT_FALSE(ws->Commands[Command::FileResetTarnwick].Enabled);
}

} // namespace
} // namespace orb::testing
