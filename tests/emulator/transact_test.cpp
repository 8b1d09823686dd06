// Byte-exact request, download and trace frames, and the reply and acknowledgement rules.
#include <gtest/gtest.h>

#include "orb/core/emulator/transact.h"
#include "tests/emulator/emulator_fixture.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = RecordingSerialPort::Bytes;
using namespace orb::link;
using namespace orb::emulator;

class TransactTest : public EmulatorTest {
protected:
    void SetUp() override { ASSERT_TRUE(link.OpenPort(1)); }
};

TEST(RequestFrame, MatchesTheProtocolExamples) {
    struct Case {
        std::uint8_t Id, Command;
        int Params;
        std::uint16_t P1, P2;
        Bytes Frame;
    };
    const Case cases[] = {
        {0x25, cmdHalt, 0, 0, 0, {0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x3E}},
        // checksum wraps: 0x17C
        {0x55,
         cmdSetPC,
         1,
         0x01FF,
         0,
         {0x3C, 0x3C, 0x55, 0x24, 0x03, 0x00, 0xFF, 0x01, 0x7C, 0x3E, 0x3E}},
        {0x45,
         cmdWriteRegister,
         2,
         0x0101,
         0x0020,
         {0x3C, 0x3C, 0x45, 0x40, 0x05, 0x00, 0x01, 0x01, 0x20, 0x00, 0xAC, 0x3E, 0x3E}},
        // a parameter beyond the count is not sent
        {0x25, cmdHalt, 0, 0x1234, 0x5678, {0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x3E}},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[16]{};
        const std::size_t n = BuildRequestFrame(buffer, c.Id, c.Command, c.Params, c.P1, c.P2);
        EXPECT_EQ(Bytes(buffer, buffer + n), c.Frame);
    }
}

TEST_F(TransactTest, SendsOneFrameReadsTheReplyAndAcknowledgesDataReplies) {
    struct Case {
        int Expected;
        bool Acknowledged;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{11, true}, Case{520, true}}) {
        port->Writes.clear();
        AnswerWith({{cmdReadRegister, Bytes(c.Expected + 1, 0x33)}});
        ws->ReplyBuffer.fill(0);
        ASSERT_TRUE(emu.Transact(cmdReadRegister, 1, 0x0185, 0, c.Expected)) << c.Expected;
        ASSERT_EQ(port->Writes.size(), c.Acknowledged ? 2u : 1u) << c.Expected;
        EXPECT_EQ(port->Writes[0],
                  (Bytes{0x3C, 0x3C, 0x55, 0x27, 0x03, 0x00, 0x85, 0x01, 0x05, 0x3E, 0x3E}));
        if (c.Acknowledged) {
            EXPECT_EQ(port->Writes[1], Bytes{0x06});
        }
        EXPECT_EQ(ws->ReplyBuffer[c.Expected], 0x33);
    }
}

// A reply that could not fit the reply buffer is refused whole, never cut to fit; the
// largest one that fits (the XX 1.3 register file, 521 bytes, and a little more) is read.
TEST_F(TransactTest, ExpectedLengthBeyondTheReplyBufferFails) {
    const int largest = static_cast<int>(app::ReplyBufferSize) - 1;
    AnswerWith({{cmdReadFileRegisters, Bytes(largest + 1, 0x44)}});
    ASSERT_TRUE(emu.Transact(cmdReadFileRegisters, 0, 0, 0, largest));
    EXPECT_EQ(ws->ReplyBuffer[largest], 0x44);
    for (int expected : {largest + 1, largest + 100, -1}) {
        SCOPED_TRACE(expected);
#ifdef NDEBUG
        port->Writes.clear();
        ui.CommErrors.clear();
        ws->EmulatorFound = true;
        EXPECT_FALSE(emu.Transact(cmdReadFileRegisters, 0, 0, 0, expected));
        EXPECT_TRUE(port->Writes.empty()) << "nothing is sent";
        ASSERT_EQ(ui.CommErrors.size(), 1u);
        EXPECT_EQ(ui.CommErrors[0].Expected, expected);
        EXPECT_EQ(ui.CommErrors[0].Received, 0);
        EXPECT_EQ(ui.CommErrors[0].Ack, 1);
#else
        EXPECT_DEATH((void)emu.Transact(cmdReadFileRegisters, 0, 0, 0, expected),
                     "beyond ReplyBuffer");
#endif
    }
}

TEST_F(TransactTest, FlushesStaleInputBeforeTheRequest) {
    port->Queue({0xEE, 0xEE}); // e.g. a halt notice nobody read
    AnswerWith({{cmdReadPC, DataReply({0x1A, 0x00})}});
    ASSERT_TRUE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    EXPECT_EQ(port->Flushes, 1);
    EXPECT_EQ(ws->ReplyBuffer[7], 0x1A);
}

TEST_F(TransactTest, NoModelChosenTouchesNothing) {
    ws->Config.ProductId = 0;
    EXPECT_FALSE(emu.Transact(cmdReadPC, 0, 0, 0, 11));
    EXPECT_TRUE(port->Writes.empty());
    EXPECT_EQ(port->Flushes, 0);
    EXPECT_TRUE(ui.Statuses.empty());
    EXPECT_TRUE(ui.CommErrors.empty());
}

TEST_F(TransactTest, GoAndSetBaudReturnAtOnceWithoutAReply) {
    const auto start = clock.Now();
    EXPECT_TRUE(emu.Transact(cmdGo, 0, 0, 0, 0));
    EXPECT_TRUE(emu.Transact(cmdSetBaud, 1, 12, 0, 0));
    EXPECT_EQ(clock.Now(), start);
    ASSERT_EQ(port->Writes.size(), 2u);
    EXPECT_EQ(port->Writes[1],
              (Bytes{0x3C, 0x3C, 0x55, 0x2A, 0x03, 0x00, 0x0C, 0x00, 0x8E, 0x3E, 0x3E}));
    EXPECT_TRUE(ui.CommErrors.empty());
}

TEST_F(TransactTest, DownloadFramesFor5XAndHalvard) {
    ws->ProgramImage[0].Instruction = 0x0C01;
    ws->ProgramImage[1].Instruction = 0x0A05;
    ws->Config.ProductId = app::Product5X;
    ASSERT_TRUE(emu.DownloadBlock(0, 2));
    EXPECT_EQ(port->Written(), (Bytes{0x3C, 0x3C, 0x25, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0x0C,
                                      0x05, 0x0A, 0x98, 0x3E, 0x3E}));
    EXPECT_EQ(ws->SendBuffer[1], 0x3C); // built from index 1

    port->Writes.clear();
    ws->ProgramImage[0].Instruction = 0x3001;
    ws->ProgramImage[1].Instruction = 0x2805;
    ws->Config.ProductId = app::ProductHalvard;
    ASSERT_TRUE(emu.DownloadBlock(0, 2));
    EXPECT_EQ(port->Written(), (Bytes{0x3C, 0x3C, 0x45, 0x50, 0x07, 0x00, 0x00, 0x00, 0x01, 0xB0,
                                      0x05, 0xA8, 0x9C, 0x3E, 0x3E}));
    EXPECT_TRUE(port->Writes.size() == 1 && clock.Sleeps.empty());
}

TEST_F(TransactTest, FullDownloadIs8203BytesWith32Pauses) {
    for (int a = 0; a < 4096; ++a)
        ws->ProgramImage[a].Instruction = static_cast<std::uint16_t>(a & 0x0FFF);
    ws->Config.ProductId = app::ProductXX;
    ASSERT_TRUE(emu.DownloadBlock(0, 4096));
    const Bytes written = port->Written();
    ASSERT_EQ(written.size(), 8203u);
    EXPECT_EQ(written[4] | written[5] << 8, 2 * 4096 + 3);
    EXPECT_EQ(written[8 + 2 * 4095], 0xFF);     // low byte of word 0x0FFF
    EXPECT_EQ(written[8 + 2 * 4095 + 1], 0x0F); // its high byte
    unsigned sum = 0;
    for (std::size_t i = 2; i < 8 + 2 * 4096; ++i)
        sum += written[i];
    EXPECT_EQ(written[8 + 2 * 4096], sum & 0xFF);
    EXPECT_EQ(clock.Sleeps.size(), 32u);
}

TEST_F(TransactTest, TraceRequestCarriesZeroChecksum) {
    ws->Config.ProductId = app::ProductHalvard;
    ASSERT_TRUE(emu.SendTraceRequest());
    EXPECT_EQ(port->Written(), (Bytes{0x3C, 0x3C, 0x45, 0x1C, 0x01, 0x00, 0x00, 0x3E, 0x3E}));
    EXPECT_EQ(HaltNoticeLength(app::ProductHalvard), 2);
    EXPECT_EQ(HaltNoticeLength(app::Product5X), 12);
    EXPECT_EQ(HaltNoticeLength(app::ProductXX), 12);
}

TEST_F(TransactTest, HaltWithoutReplyOnlyWritesTheFrame) {
    ws->Config.ProductId = app::Product5X;
    emu.HaltEmulator();
    EXPECT_EQ(port->Written(), (Bytes{0x3C, 0x3C, 0x25, 0x05, 0x01, 0x00, 0x2B, 0x3E, 0x3E}));
    link.ClosePort();
    emu.HaltEmulator(); // a closed port is left alone
    EXPECT_EQ(port->Writes.size(), 1u);
}

} // namespace
} // namespace orb::testing
