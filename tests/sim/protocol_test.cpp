// tarnwick-sim over a real pseudo-terminal: example frames, reply lengths per model, the
// download and the trace stream, breakpoints with their halt notice, the command log and
// the fault switches.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include "tests/sim/host_line.h"
#include "tests/sim/pic_tools.h"
#include "tests/support/sim_process.h"

namespace sim {
namespace {

using orb::testing::SimProcess;
using testing::Bytes;
using testing::HostLine;
using namespace std::chrono_literals;

constexpr std::uint8_t Id5X = 0x25;
constexpr std::uint8_t IdXX = 0x55;
constexpr std::uint8_t IdHalvard = 0x45;

std::uint16_t Word(const Bytes& reply, std::size_t at) {
    return static_cast<std::uint16_t>(reply.at(at) | (reply.at(at + 1) << 8));
}

TEST(Protocol, AnXxAnswersIdentifyWithFourteenBytes) {
    SimProcess sim({"--model", "XX", "--firmware", "1.3"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    ASSERT_TRUE(line.Open());
    const Bytes reply = line.Transact(IdXX, 10, {}, 14);
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[9], 3); // second firmware digit
    EXPECT_EQ(reply[10], 1);
    EXPECT_TRUE(line.Drain().empty());
}

TEST(Protocol, ExampleFramesOfTheThreeModels) {
    {
        SimProcess sim({"--model", "5X"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        line.Send({0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x3E}); // halt
        EXPECT_EQ(line.Read(1).size(), 1u);
    }
    {
        SimProcess sim({"--model", "XX"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        line.Send(
            {0x3C, 0x3C, 0x55, 0x24, 0x03, 0x00, 0xFF, 0x01, 0x7C, 0x3E, 0x3E}); // set PC 0x01FF
        EXPECT_EQ(line.Read(1).size(), 1u);
        EXPECT_EQ(Word(line.Transact(IdXX, 12, {}, 12), 7), 0x01FF);
    }
    {
        SimProcess sim({"--model", "HALVARD"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        line.Send({0x3C, 0x3C, 0x45, 0x40, 0x05, 0x00, 0x01, 0x01, 0x20, 0x00, 0xAC, 0x3E,
                   0x3E}); // 0x101 := 0x20
        EXPECT_EQ(line.Read(1).size(), 1u);
        EXPECT_EQ(line.Transact(IdHalvard, 39, {0x101}, 12).at(7), 0x20);
    }
}

struct LengthCase {
    const char* Name;
    std::vector<std::string> Options;
    std::uint8_t Id;
    std::uint8_t Command;
    std::vector<std::uint16_t> Params;
    std::size_t Bytes;
};

const LengthCase Lengths[] = {
    {"FileRegisters5X", {"--model", "5X"}, Id5X, 11, {}, 186},
    {"FileRegistersXX", {"--model", "XX"}, IdXX, 11, {}, 266},
    {"FileRegistersXX13", {"--model", "XX", "--firmware", "1.3"}, IdXX, 11, {}, 521},
    {"FileRegistersHalvard14", {"--model", "HALVARD", "--device", "84"}, IdHalvard, 11, {}, 267},
    {"FileRegistersHalvard12", {"--model", "HALVARD", "--device", "54"}, IdHalvard, 11, {}, 98},
    {"Step5X", {"--model", "5X"}, Id5X, 4, {}, 12},
    {"StepXX", {"--model", "XX"}, IdXX, 4, {}, 12},
    {"StepHalvard", {"--model", "HALVARD"}, IdHalvard, 4, {}, 1},
    {"ReadPods", {"--model", "HALVARD"}, IdHalvard, 18, {}, 12},
    {"ReadStatus", {"--model", "HALVARD"}, IdHalvard, 22, {}, 12},
    {"ReadControl", {"--model", "HALVARD"}, IdHalvard, 19, {}, 12},
    {"TraceStatus", {"--model", "HALVARD"}, IdHalvard, 27, {}, 14},
    {"ReadEeprom", {"--model", "XX"}, IdXX, 41, {3}, 12},
    {"ReadRegister", {"--model", "5X"}, Id5X, 39, {0x80}, 12},
    {"SetDevice", {"--model", "XX"}, IdXX, 34, {2}, 1},
    {"ClearMemory", {"--model", "5X"}, Id5X, 7, {}, 1},
    {"ShiftClock", {"--model", "HALVARD"}, IdHalvard, 68, {0x37, 8}, 1},
    {"BreakControl", {"--model", "HALVARD"}, IdHalvard, 45, {0x50}, 1},
    {"PrepareRead", {"--model", "XX"}, IdXX, 44, {1}, 1},
};

class ReplyLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReplyLengthTest, IsExactlyTheCatalogueLength) {
    const LengthCase& c = GetParam();
    SimProcess sim(c.Options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    EXPECT_EQ(line.Transact(c.Id, c.Command, c.Params, c.Bytes).size(), c.Bytes);
    EXPECT_TRUE(line.Drain().empty()) << "more bytes than the catalogue says";
}

INSTANTIATE_TEST_SUITE_P(Models, ReplyLengthTest, ::testing::ValuesIn(Lengths),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return info.param.Name;
                         });

// Every command of the catalogue that has a reply, on each model: the bytes read per
// model (5X, XX, Halvard with a 14-bit part).
struct CatalogueEntry {
    std::uint8_t Command;
    std::vector<std::uint16_t> Params;
    std::array<std::size_t, 3> Bytes;
};

const CatalogueEntry Catalogue[] = {
    {2, {}, {1, 1, 1}},      {4, {}, {12, 12, 1}},       {5, {}, {1, 1, 1}},
    {6, {}, {1, 1, 1}},      {7, {}, {1, 1, 1}},         {8, {}, {1, 1, 1}},
    {9, {}, {1, 1, 1}},      {10, {}, {14, 14, 14}},     {11, {}, {186, 266, 267}},
    {12, {}, {12, 12, 12}},  {18, {}, {12, 12, 12}},     {19, {}, {12, 12, 12}},
    {22, {}, {12, 12, 12}},  {26, {}, {1, 1, 1}},        {27, {}, {14, 14, 14}},
    {34, {0}, {1, 1, 1}},    {35, {1}, {1, 1, 1}},       {36, {0}, {1, 1, 1}},
    {37, {5}, {1, 1, 1}},    {38, {5}, {1, 1, 1}},       {39, {0x20}, {12, 12, 12}},
    {41, {0}, {12, 12, 12}}, {43, {0x60}, {1, 1, 1}},    {44, {1}, {1, 1, 1}},
    {45, {0x50}, {1, 1, 1}}, {64, {0x20, 7}, {1, 1, 1}}, {65, {3, 0}, {1, 1, 1}},
    {67, {0, 9}, {1, 1, 1}}, {68, {0x37, 8}, {1, 1, 1}},
};

TEST(Protocol, EveryCommandHasItsCatalogueLengthOnEveryModel) {
    const std::pair<const char*, std::uint8_t> models[] = {
        {"5X", Id5X}, {"XX", IdXX}, {"HALVARD", IdHalvard}};
    for (std::size_t m = 0; m < 3; ++m) {
        SimProcess sim({"--model", models[m].first});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        for (const CatalogueEntry& entry : Catalogue) {
            EXPECT_EQ(
                line.Transact(models[m].second, entry.Command, entry.Params, entry.Bytes[m]).size(),
                entry.Bytes[m])
                << models[m].first << " command " << int(entry.Command);
        }
        // A reply longer than its length would leave its surplus here.
        EXPECT_TRUE(line.Drain().empty()) << models[m].first << ": more bytes than expected";
    }
}

TEST(Protocol, RegisterFileLayoutsPutWLast) {
    SimProcess sim({"--model", "XX"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Transact(IdXX, 64, {0x200, 0x9C}, 1); // W
    line.Transact(IdXX, 64, {0x030, 0x11}, 1);
    const Bytes reply = line.Transact(IdXX, 11, {}, 266);
    ASSERT_EQ(reply.size(), 266u);
    EXPECT_EQ(reply[7 + 0x30], 0x11);
    EXPECT_EQ(reply[262], 0x9C); // W as the last data byte

    SimProcess sim5x({"--model", "5X"});
    ASSERT_TRUE(sim5x.Ready()) << sim5x.Error();
    HostLine line5x(sim5x.TtyPath());
    line5x.Transact(Id5X, 64, {0x30, 0x42}, 1);
    line5x.Transact(Id5X, 64, {0x80, 0x24}, 1); // W outside the file
    const Bytes pairs = line5x.Transact(Id5X, 11, {}, 186);
    ASSERT_EQ(pairs.size(), 186u);
    EXPECT_EQ(pairs[7 + 2 * 32], 0x42); // 0x30 follows the 32 registers of bank 0
    EXPECT_EQ(pairs[7 + 2 * 80], 0x24); // 0x80 after 0x00-0x1F, three banked halves
}

TEST(Protocol, BreakpointHaltsAfterTheMarkedWordWithTheNotice) {
    SimProcess sim({"--model", "XX"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    // 0: nop ... 0x10: nop (breakpoint, word 0 written by the host), then goto 0
    std::vector<std::uint16_t> program(0x11, 0x0000);
    program.push_back(0x2800);
    line.Send(testing::DownloadFrame(IdXX, 0, program));
    line.Read(1);
    line.Transact(IdXX, 37, {0x10}, 1);
    line.Transact(IdXX, 65, {0x10, 0}, 1);
    line.Transact(IdXX, 36, {0}, 1);
    line.Transact(IdXX, 26, {}, 1);            // restart trace
    line.Send(testing::RequestFrame(IdXX, 3)); // go: no reply
    EXPECT_EQ(line.Read(12).size(), 12u);      // the halt notice
    EXPECT_EQ(Word(line.Transact(IdXX, 12, {}, 12), 7), 0x11);
    const Bytes status = line.Transact(IdXX, 27, {}, 14);
    ASSERT_EQ(status.size(), 14u);
    EXPECT_EQ(status[7] | (status[8] << 8) | (status[9] << 16),
              0x11); // 17 cycles, the break NOP included
    EXPECT_EQ(status[10] & 0x0A, 0);

    // The trace stream: 10 bytes, then 3 per 0x06, ended by 0x15.
    line.Send({0x3C, 0x3C, IdXX, 0x1C, 0x01, 0x00, 0x00, 0x3E, 0x3E});
    const Bytes first = line.Read(10);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(Word(first, 7), 0x0000);
    line.Send({0x06});
    EXPECT_EQ(Word(line.Read(3), 0), 0x0001);
    line.Send({0x15});
    EXPECT_TRUE(line.Drain().empty());
}

TEST(Protocol, HaltIsAnsweredWhileTheTargetRuns) {
    SimProcess sim({"--model", "5X"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Send(testing::DownloadFrame(Id5X, 0, {0x000, 0x000, 0xA00})); // a loop at 0-2
    line.Read(1);
    line.Transact(Id5X, 36, {0}, 1);
    line.Send(testing::RequestFrame(Id5X, 3));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(line.Transact(Id5X, 5, {}, 1).size(), 1u);
    EXPECT_LE(Word(line.Transact(Id5X, 12, {}, 12), 7), 2);
    const Bytes status = line.Transact(Id5X, 27, {}, 14);
    EXPECT_EQ(status.at(10) & 0x08, 0x08); // ran long enough to wrap the trace memory
}

TEST(Protocol, StepDoesNotAnswerWhileTheTargetSleepsOrIsHeldInReset) {
    {
        SimProcess sim({"--model", "XX"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        line.Send(testing::DownloadFrame(IdXX, 0, {0x0063})); // sleep
        line.Read(1);
        EXPECT_EQ(line.Transact(IdXX, 4, {}, 12).size(), 12u); // executes SLEEP
        EXPECT_TRUE(line.Transact(IdXX, 4, {}, 12, 300ms).empty());
        EXPECT_EQ(line.Transact(IdXX, 2, {}, 1).size(), 1u); // reset wakes it
        EXPECT_EQ(line.Transact(IdXX, 4, {}, 12).size(), 12u);
    }
    {
        SimProcess sim({"--model", "HALVARD", "--hold-reset"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        HostLine line(sim.TtyPath());
        EXPECT_TRUE(line.Transact(IdHalvard, 4, {}, 1, 300ms).empty());
    }
}

TEST(Protocol, HalvardDownloadAndExternalBreak) {
    SimProcess sim({"--model", "HALVARD", "--ext-break-at", "1000"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    // The example frame: words 0x3001 and 0x2805 at 0 with bit 7 on the high bytes.
    line.Send(
        {0x3C, 0x3C, 0x45, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0xB0, 0x05, 0xA8, 0x9C, 0x3E, 0x3E});
    line.Read(1);
    line.Send(testing::DownloadFrame(IdHalvard, 5, {0x2805})); // goto $
    line.Read(1);
    line.Transact(IdHalvard, 45, {0x50}, 1); // external break enabled
    line.Send(testing::RequestFrame(IdHalvard, 3));
    EXPECT_EQ(line.Read(2).size(), 2u);                          // the Halvard's halt notice
    EXPECT_EQ(Word(line.Transact(IdHalvard, 12, {}, 12), 7), 5); // where it was, unchanged
    EXPECT_EQ(line.Transact(IdHalvard, 22, {}, 12).at(7) & 0x04, 0x04);
    const std::vector<std::string> log = sim.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "80 cmdLoadProgram 0000 2 3001 2805"), log.end());
}

TEST(Protocol, StimulusFileDrivesProbesAndTheExternalBreak) {
    const testing::TempDir dir;
    const std::string stimulus =
        dir.Write("stimulus.txt", "# levels first, then the break\n0 probes 3C\n500 break\n");
    SimProcess sim({"--model", "XX", "--stimulus", stimulus});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Send(testing::DownloadFrame(IdXX, 0, {0x0000, 0x2800})); // nop, goto 0
    line.Read(1);
    line.Send(testing::RequestFrame(IdXX, 3));
    EXPECT_EQ(line.Read(12).size(), 12u); // the break stopped it
    const Bytes status = line.Transact(IdXX, 27, {}, 14);
    ASSERT_EQ(status.size(), 14u);
    EXPECT_GE(status[7] | (status[8] << 8) | (status[9] << 16), 500);
    line.Send({0x3C, 0x3C, IdXX, 0x1C, 0x01, 0x00, 0x00, 0x3E, 0x3E});
    const Bytes first = line.Read(10);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[9], 0x3C);
    line.Send({0x15});
}

TEST(Protocol, PodsTraceAndSuppressionAreReported) {
    SimProcess sim({"--model", "HALVARD", "--family-pod", "2", "--member-pod", "5", "--no-trace",
                    "--trace-suppressed"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    EXPECT_EQ(line.Transact(IdHalvard, 18, {}, 12).at(7), 0x02 | (5 << 2) | 0x40);
    EXPECT_EQ(line.Transact(IdHalvard, 22, {}, 12).at(7) & 0x80, 0x80);
}

TEST(Protocol, BadFramesGetNoReplyAndTheLogNamesThem) {
    SimProcess sim({"--model", "XX"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    Bytes bad = testing::RequestFrame(IdXX, 10);
    bad[6] ^= 0xFF; // checksum
    line.Send(bad);
    line.Send(testing::RequestFrame(IdXX, 99));      // not a command of the catalogue
    line.Send(testing::RequestFrame(Id5X, 10));      // another model's id
    line.Send({0x3C, 0x3C, IdXX, 0x0A, 0x09, 0x00}); // impossible length
    EXPECT_TRUE(line.Drain(300ms).empty());
    EXPECT_EQ(line.Transact(IdXX, 10, {}, 14).size(), 14u); // still serving
    ASSERT_TRUE(sim.WaitForLogLines(5));
    const std::vector<std::string> log = sim.LogLines();
    EXPECT_EQ(log[0].rfind("# rejected bad checksum", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "99 unknown 0");
    EXPECT_EQ(log[2].rfind("# rejected frame for another model", 0), 0u) << log[2];
    EXPECT_EQ(log[3].rfind("# rejected bad length", 0), 0u) << log[3];
    EXPECT_EQ(log[4], "10 cmdIdentify 0");
}

TEST(Protocol, TheLogHasOneLinePerCommandWithItsParameters) {
    SimProcess sim({"--model", "XX"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Transact(IdXX, 36, {0x1FF}, 1);
    line.Transact(IdXX, 64, {0x181, 0x20}, 1);
    ASSERT_TRUE(sim.WaitForLogLines(2));
    EXPECT_EQ(sim.LogLines(),
              (std::vector<std::string>{"36 cmdSetPC 1 01FF", "64 cmdWriteRegister 2 0181 0020"}));
}

struct FaultCase {
    const char* Name;
    std::vector<std::string> Options;
    std::size_t FirstReply;  // bytes of the first identify's answer
    std::size_t SecondReply; // bytes of the second one
};

const FaultCase Faults[] = {
    {"NoReply", {"--no-reply", "10"}, 0, 0},         {"NoReplyOnce", {"--no-reply", "10@1"}, 0, 14},
    {"ShortReply", {"--short-reply", "10:5"}, 5, 5}, {"Garbage", {"--garbage", "10:3@2"}, 14, 17},
    {"StopAfter", {"--stop-after", "20"}, 14, 6},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ChangesTheAnswerAsAsked) {
    const FaultCase& c = GetParam();
    std::vector<std::string> options{"--model", "XX"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    SimProcess sim(options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    // What must come may take its time on a busy machine; what must not come is given
    // a short while.
    auto answer = [&](std::size_t expected) {
        line.Send(testing::RequestFrame(IdXX, 10));
        Bytes bytes = line.Read(expected);
        const Bytes more = line.Drain(expected == 0 ? 300ms : 150ms);
        return bytes.size() + more.size();
    };
    EXPECT_EQ(answer(c.FirstReply), c.FirstReply);
    EXPECT_EQ(answer(c.SecondReply), c.SecondReply);
}

INSTANTIATE_TEST_SUITE_P(Switches, FaultTest, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.Name;
                         });

TEST(Protocol, DelayedReplyComesLate) {
    SimProcess sim({"--model", "XX", "--delay-reply", "10:400"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Send(testing::RequestFrame(IdXX, 10));
    EXPECT_TRUE(line.Read(14, 200ms).empty());
    EXPECT_EQ(line.Read(14).size(), 14u);
}

TEST(Protocol, ServesAGivenTty) {
    // The test holds the other end of a pseudo-terminal, as a serial cable would.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    termios tio{};
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(master, TCSANOW, &tio), 0);
    SimProcess sim({"--model", "5X", "--tty", slave});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Bytes frame = testing::RequestFrame(Id5X, 10);
    ASSERT_EQ(::write(master, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    Bytes reply;
    for (int i = 0; i < 300 && reply.size() < 14; ++i) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            std::uint8_t buffer[64];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                reply.insert(reply.end(), buffer, buffer + n);
            }
        }
    }
    EXPECT_EQ(reply.size(), 14u);
    sim.Stop();
    ::close(master);
}

TEST(Protocol, LineRatePacesTheOutput) {
    SimProcess sim({"--model", "XX", "--line-rate", "1200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.Transact(IdXX, 10, {}, 14).size(), 14u);
    // 14 bytes of 10 bits at 1200 baud cannot arrive in less than 116 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 110ms);
}

TEST(Protocol, RealtimeRunsNoFasterThanTheOscillator) {
    SimProcess sim({"--model", "XX", "--realtime", "--freq", "4MHz"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Transact(IdXX, 26, {}, 1);
    const auto start = std::chrono::steady_clock::now();
    line.Send(testing::RequestFrame(IdXX, 3));
    std::this_thread::sleep_for(100ms);
    line.Transact(IdXX, 5, {}, 1);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Bytes status = line.Transact(IdXX, 27, {}, 14);
    ASSERT_EQ(status.size(), 14u);
    const double cycles = status[7] | (status[8] << 8) | (status[9] << 16);
    EXPECT_GT(cycles, 0);
    EXPECT_LE(cycles, (elapsed + 0.01) * 1e6); // one cycle per microsecond at 4 MHz
}

TEST(Protocol, RefusesToReplaceAFileWithItsLink) {
    const testing::TempDir dir;
    const std::string target = dir.Write("notes.txt", "keep me");
    const std::string output = dir.File("out.txt");
    EXPECT_EQ(orb::testing::RunTool({SimProcess::BinaryPath(), "--link", target}, output,
                                    output + ".err"),
              1);
    EXPECT_NE(orb::testing::ReadFile(output + ".err").find("is not a symlink"), std::string::npos);
    EXPECT_EQ(orb::testing::ReadFile(target), "keep me");
}

TEST(Protocol, ADamagedDeviceTableIsReportedWithItsFile) {
    const testing::TempDir dir;
    dir.Write("DEVICE.TBL", "2.10\r\n[PIC16C84]\r\n1023\r\nnot a number\r\n");
    const std::string output = dir.File("out.txt");
    const char* previous = std::getenv("ORB_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("ORB_HOME", dir.Path().c_str(), 1);
    const int status = orb::testing::RunTool(
        {SimProcess::BinaryPath(), "--model", "XX", "--device", "84"}, output, output + ".err");
    if (previous != nullptr) {
        ::setenv("ORB_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("ORB_HOME");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(orb::testing::ReadFile(output + ".err").find("DEVICE.TBL"), std::string::npos)
        << orb::testing::ReadFile(output + ".err");
}

TEST(Protocol, BadOptionsAreReportedAndTheProgramStops) {
    SimProcess sim({"--model", "ZZ"});
    EXPECT_FALSE(sim.Ready());
    EXPECT_NE(sim.Error().find("unknown model ZZ"), std::string::npos) << sim.Error();
}

} // namespace
} // namespace sim
