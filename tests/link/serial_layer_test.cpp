// The serial layer's rules: the receive deadline and its precedence, a reply failing after
// its first missing byte, the download pacing, and the port mapping.
#include <gtest/gtest.h>

#include "tests/link/link_fixture.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = RecordingSerialPort::Bytes;

class SerialLayerTest : public LinkTest {
protected:
    void SetUp() override { ASSERT_TRUE(link.OpenPort(1)); }
};

TEST_F(SerialLayerTest, ByteWithinDeadlineIsReceived) {
    port->Queue({0x5A}, 4900ms);
    std::uint8_t b = 0;
    EXPECT_TRUE(link.ReceiveByte(b));
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(link.LastCommError(), 0);
}

TEST_F(SerialLayerTest, NoByteTimesOutAfterFiveSeconds) {
    const auto start = clock.Now();
    std::uint8_t b = 0;
    EXPECT_FALSE(link.ReceiveByte(b));
    EXPECT_EQ(link.LastCommError(), link::ReceiveTimeoutFlag);
    EXPECT_GT(clock.Now() - start, 5s);
    EXPECT_LT(clock.Now() - start, 5s + 10ms);
}

TEST_F(SerialLayerTest, ByteArrivingAsTheDeadlinePassesIsATimeout) {
    port->Queue({0x5A}, 5001ms);
    std::uint8_t b = 0;
    EXPECT_FALSE(link.ReceiveByte(b));
    EXPECT_EQ(link.LastCommError(), link::ReceiveTimeoutFlag);
    EXPECT_EQ(port->InputLeft(), 0u); // the late byte was read and dropped
}

TEST_F(SerialLayerTest, LineErrorFailsTheByteWithItsFlags) {
    port->ErrorsOnRead = link::CommErrorFrame | link::CommErrorOverrun;
    std::uint8_t b = 0;
    EXPECT_FALSE(link.ReceiveByte(b));
    EXPECT_EQ(link.LastCommError(), link::CommErrorFrame | link::CommErrorOverrun);
}

TEST_F(SerialLayerTest, CleanReceiveClearsLastCommError) {
    std::uint8_t b = 0;
    EXPECT_FALSE(link.ReceiveByte(b));
    port->Queue({1});
    EXPECT_TRUE(link.ReceiveByte(b));
    EXPECT_EQ(link.LastCommError(), 0);
}

TEST_F(SerialLayerTest, ReplyFailsAfterTheFirstMissingByteNotOnePerByte) {
    port->Queue({1, 2, 3});
    const auto start = clock.Now();
    EXPECT_EQ(link.ReceiveReply(14), 3);
    EXPECT_LT(clock.Now() - start, 6s); // one timeout, not eleven
    EXPECT_EQ(ws->ReplyBuffer[2], 3);
}

TEST_F(SerialLayerTest, SendBlockPacesBeforeEvery256thByte) {
    struct Case {
        int Count;
        std::size_t Pauses;
    };
    for (Case c : {Case{255, 0}, Case{256, 1}, Case{511, 1}, Case{512, 2}, Case{8203, 32}}) {
        port->Writes.clear();
        clock.Sleeps.clear();
        for (int i = 1; i <= c.Count; ++i)
            ws->SendBuffer[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_TRUE(link.SendBlock(c.Count)) << c.Count;
        EXPECT_EQ(clock.Sleeps.size(), c.Pauses) << c.Count;
        for (auto d : clock.Sleeps)
            EXPECT_EQ(d, 50ms);
        // Each write ends just before a byte whose position is a multiple of 256.
        std::size_t position = 1;
        for (const Bytes& w : port->Writes) {
            if (position > 1) {
                EXPECT_EQ(position % 256, 0u) << c.Count;
            }
            position += w.size();
        }
        const Bytes written = port->Written();
        ASSERT_EQ(written.size(), static_cast<std::size_t>(c.Count));
        EXPECT_TRUE(std::equal(written.begin(), written.end(), ws->SendBuffer.begin() + 1));
    }
}

TEST_F(SerialLayerTest, SendFailsOnWriteFailureOrLineError) {
    port->ErrorsAfterWrite = link::CommErrorTxFull;
    EXPECT_FALSE(link.SendByte(0x06));
    port->ErrorsAfterWrite = 0;
    EXPECT_TRUE(link.SendByte(0x06));
    port->FailWrites = true;
    EXPECT_FALSE(link.SendByte(0x06));
    EXPECT_FALSE(link.SendBlock(10));
}

TEST_F(SerialLayerTest, DelaysSleepTheirWholeInterval) {
    const auto start = clock.Now();
    link.DelayMs(450);
    link.DelaySeconds(2);
    EXPECT_EQ(clock.Now() - start, 2450ms);
}

TEST_F(LinkTest, ComPortsMapToTheirDevicePathsAndOverrides) {
    ASSERT_TRUE(store.WriteText("COMDEV2", "/dev/serial/by-id/usb-adapter"));
    EXPECT_EQ(link.PortPath(1), "/dev/ttyS0");
    EXPECT_EQ(link.PortPath(2), "/dev/serial/by-id/usb-adapter");
    link.OverridePortPath(1, "/tmp/ttyORB");
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(port->OpenPaths.back(), "/tmp/ttyORB");
    EXPECT_NE(store.ReadText("COMDEV1"), "/tmp/ttyORB"); // the override is not written
}

TEST_F(LinkTest, FailedOpenKeepsItsReason) {
    port->OpenResult = {link::PortProblem::NoPermission, "permission denied (join group dialout)"};
    EXPECT_FALSE(link.OpenPort(4));
    EXPECT_EQ(port->OpenPaths.back(), "/dev/ttyS3");
    EXPECT_EQ(link.LastOpenStatus().Problem, link::PortProblem::NoPermission);
    EXPECT_FALSE(link.IsOpen());
    link.ClosePort(); // nothing to close
    EXPECT_EQ(port->Closes, 0);
}

TEST_F(LinkTest, EveryOpenStartsAt19200) {
    ASSERT_TRUE(link.OpenPort(1));
    ASSERT_TRUE(link.SetSpeed38400());
    EXPECT_TRUE(link.LineFast());
    link.ClosePort();
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_FALSE(link.LineFast());
    EXPECT_EQ(port->Speeds, (std::vector<int>{19200, 38400, 19200}));
}

} // namespace
} // namespace orb::testing
