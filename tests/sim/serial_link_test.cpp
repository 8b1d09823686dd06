// The target's USART over its own pseudo-terminal (--usart): a terminal talks to a 16C74
// echo program at 9600 baud, in the target's simulated time. The SPI has one too (--spi).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/sim/host_line.h"
#include "tests/sim/pic_tools.h"
#include "tests/support/sim_process.h"

namespace sim {
namespace {

using orb::testing::SimProcess;
using testing::Bytes;
using testing::HostLine;

constexpr std::uint8_t IdXX = 0x55;

// Echoes every character and keeps the TMR1 time (in cycles) of the first and the latest
// RCIF in 0x20-0x21 and 0x22-0x23.
constexpr const char* EchoProgram = R"(
    include "p16c74.inc"
    __config _WDT_OFF & _XT_OSC & _CP_OFF
    errorlevel -302
    org 0
    bsf STATUS,RP0
    movlw .25          ; 9600 baud at 4 MHz with BRGH: a bit is 4 * 26 = 104 cycles
    movwf SPBRG
    movlw 0x24         ; TXEN, BRGH
    movwf TXSTA
    bcf STATUS,RP0
    movlw 0x90         ; SPEN, CREN
    movwf RCSTA
    movlw 0x01
    movwf T1CON
    clrf 0x24
loop:
    btfss PIR1,RCIF
    goto loop
    movf TMR1L,w
    movwf 0x22
    movf TMR1H,w
    movwf 0x23
    movf 0x24,f
    btfss STATUS,Z
    goto echo
    movf 0x22,w
    movwf 0x20
    movf 0x23,w
    movwf 0x21
echo:
    incf 0x24,f
    movf RCREG,w
    movwf TXREG
    goto loop
    end
)";

std::vector<std::uint16_t> Words(const testing::Assembled& program) {
    std::vector<std::uint16_t> words;
    for (const auto& [address, word] : program.Words) {
        if (address < 0x1000) {
            words.resize(std::max<std::size_t>(words.size(), address + 1u), 0x3FFF);
            words[address] = word;
        }
    }
    return words;
}

TEST(SerialLink, AnEchoProgramAnswersAtNineThousandSixHundredBaud) {
    const testing::TempDir dir;
    const testing::Assembled program = testing::Assemble(EchoProgram, "p16c74", dir.Path());
    ASSERT_TRUE(program.Ok) << program.Message;
    const std::string serial = (dir.Path() / "serial").string();
    SimProcess sim({"--model", "XX", "--device", "74", "--usart", serial});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ASSERT_TRUE(std::filesystem::is_symlink(serial));
    HostLine line(sim.TtyPath());
    line.Send(testing::DownloadFrame(IdXX, 0, Words(program)));
    ASSERT_EQ(line.Read(1).size(), 1u);
    ASSERT_EQ(line.Transact(IdXX, 36, {0}, 1).size(), 1u); // PC 0
    line.Send(testing::RequestFrame(IdXX, 3));             // go

    HostLine terminal(serial);
    ASSERT_TRUE(terminal.Open());
    const Bytes hello{'H', 'e', 'l', 'l', 'o'};
    terminal.Send(hello);
    EXPECT_EQ(terminal.Read(hello.size()), hello);

    ASSERT_EQ(line.Transact(IdXX, 5, {}, 1).size(), 1u); // halt
    auto reg = [&](std::uint16_t address) {
        const Bytes reply = line.Transact(IdXX, 39, {address}, 12);
        return reply.size() == 12 ? reply[7] : -1;
    };
    EXPECT_EQ(reg(0x24), 5);
    // Characters sent together come in back to back, a frame of ten bits (1040 cycles) each:
    // the fifth RCIF four frames after the first (the poll sees a flag within three cycles).
    const auto first = static_cast<std::uint16_t>(reg(0x20) | reg(0x21) << 8);
    const auto last = static_cast<std::uint16_t>(reg(0x22) | reg(0x23) << 8);
    EXPECT_NEAR(static_cast<std::uint16_t>(last - first), 4 * 1040, 3);
}

// Characters of the stimulus file reach the receiver like those of the terminal.
TEST(SerialLink, StimulusCharactersAreEchoedToTheTerminal) {
    const testing::TempDir dir;
    const testing::Assembled program = testing::Assemble(EchoProgram, "p16c74", dir.Path());
    ASSERT_TRUE(program.Ok) << program.Message;
    const std::string serial = (dir.Path() / "serial").string();
    const std::string stimulus = (dir.Path() / "stimulus.txt").string();
    std::ofstream(stimulus) << "# cycle  what\n100000 serial 4F 4B\n";
    SimProcess sim({"--model", "XX", "--device", "74", "--usart", serial, "--stimulus", stimulus});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine terminal(serial);
    HostLine line(sim.TtyPath());
    line.Send(testing::DownloadFrame(IdXX, 0, Words(program)));
    ASSERT_EQ(line.Read(1).size(), 1u);
    ASSERT_EQ(line.Transact(IdXX, 36, {0}, 1).size(), 1u);
    line.Send(testing::RequestFrame(IdXX, 3));
    EXPECT_EQ(terminal.Read(2), (Bytes{'O', 'K'}));
}

// An SPI slave that answers each byte with the one it received plus one; its first answer is
// 55h, loaded before the SSP is enabled: a byte the terminal sent before the program ran is
// clocked in as soon as the SSP becomes a slave.
constexpr const char* SpiSlaveProgram = R"(
    include "p16c74.inc"
    __config _WDT_OFF & _XT_OSC & _CP_OFF
    errorlevel -302
    org 0
    bsf STATUS,RP0
    bcf TRISC,5        ; SDO
    bcf STATUS,RP0
    movlw 0x55
    movwf SSPBUF
    movlw 0x25         ; SSPEN, slave without /SS
    movwf SSPCON
loop:
    bsf STATUS,RP0
    btfss SSPSTAT,BF
    goto loop
    bcf STATUS,RP0
    incf SSPBUF,w
    movwf SSPBUF
    goto loop
    end
)";

// The terminal is the outside master: the bytes it writes at once are clocked in one byte time
// of the slave clock apart (80 cycles at 100 kHz), time enough for the program to answer each,
// and what the slave shifts out comes back.
TEST(SerialLink, TheSpiTerminalIsTheOutsideMaster) {
    const testing::TempDir dir;
    const testing::Assembled program = testing::Assemble(SpiSlaveProgram, "p16c74", dir.Path());
    ASSERT_TRUE(program.Ok) << program.Message;
    const std::string spi = (dir.Path() / "spi").string();
    SimProcess sim({"--model", "XX", "--device", "74", "--spi=" + spi});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    HostLine line(sim.TtyPath());
    line.Send(testing::DownloadFrame(IdXX, 0, Words(program)));
    ASSERT_EQ(line.Read(1).size(), 1u);
    ASSERT_EQ(line.Transact(IdXX, 36, {0}, 1).size(), 1u);
    line.Send(testing::RequestFrame(IdXX, 3));

    HostLine terminal(spi);
    ASSERT_TRUE(terminal.Open());
    terminal.Send({0x01, 0x02, 0x03});
    EXPECT_EQ(terminal.Read(3), (Bytes{0x55, 0x02, 0x03}));
}

TEST(SerialLink, TerminalsNeedPathsOfTheirOwn) {
    const testing::TempDir dir;
    const std::string path = (dir.Path() / "same").string();
    SimProcess sim({"--model", "XX", "--device", "74", "--usart", path, "--spi", path});
    EXPECT_FALSE(sim.Ready());
    EXPECT_NE(sim.StderrText().find("--spi and --usart need two paths"), std::string::npos)
        << sim.StderrText();
}

TEST(SerialLink, OptionsNameTheLinkAndItIsRemovedOnExit) {
    const testing::TempDir dir;
    const std::string serial = (dir.Path() / "serial").string();
    {
        SimProcess sim({"--model", "XX", "--device", "74", "--usart=" + serial});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        EXPECT_TRUE(std::filesystem::is_symlink(serial));
    }
    EXPECT_FALSE(std::filesystem::exists(serial));
}

} // namespace
} // namespace sim
