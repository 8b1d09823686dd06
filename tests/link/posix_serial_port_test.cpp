// The termios port over a bare pseudo-terminal whose other end the test drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "orb/core/link/serial_port.h"

namespace orb::testing {
namespace {

using namespace std::chrono_literals;
using namespace orb::link;

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        port = MakePosixSerialPort();
    }
    void TearDown() override {
        port.reset();
        if (master >= 0)
            close(master);
        close(slave);
    }
    void PeerWrite(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> v(bytes);
        ASSERT_EQ(write(master, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
    int master = -1;
    int slave = -1;
    std::string path;
    std::unique_ptr<SerialPort> port;
};

TEST_F(PtyTest, OpensRawAt19200AndCarriesBytesBothWays) {
    ASSERT_TRUE(port->Open(path).Ok());
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

    const std::uint8_t frame[] = {0x3C, 0x3C, 0x0A, 0x0D, 0x11, 0x13, 0x3E};
    ASSERT_TRUE(port->Write(frame, sizeof frame));
    std::uint8_t got[sizeof frame]{};
    std::size_t n = 0;
    while (n < sizeof frame) {
        ssize_t r = read(master, got + n, sizeof frame - n);
        ASSERT_GT(r, 0);
        n += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(std::memcmp(got, frame, sizeof frame), 0); // no newline or XON/XOFF handling

    std::uint8_t b = 0;
    EXPECT_EQ(port->Read(b), 0);
    EXPECT_FALSE(port->WaitReadable(20ms));
    PeerWrite({0x0D, 0x0A, 0x11});
    EXPECT_TRUE(port->WaitReadable(2s));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(port->QueueCount(), 3);
    ASSERT_EQ(port->Read(b), 1);
    EXPECT_EQ(b, 0x0D);
    EXPECT_EQ(port->QueueCount(), 2);
    port->FlushReceive();
    EXPECT_EQ(port->QueueCount(), 0);
    EXPECT_EQ(port->Read(b), 0);
    EXPECT_EQ(port->TakeErrors(), 0);
}

TEST_F(PtyTest, SpeedSwitchAndReopenAt19200) {
    ASSERT_TRUE(port->Open(path).Ok());
    ASSERT_TRUE(port->SetSpeed(BaudFast));
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    port->Close();
    ASSERT_TRUE(port->Open(path).Ok());
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
}

TEST_F(PtyTest, SecondUserIsToldThePortIsBusy) {
    ASSERT_TRUE(port->Open(path).Ok());
    auto other = MakePosixSerialPort();
    const PortStatus status = other->Open(path);
    EXPECT_EQ(status.Problem, PortProblem::Busy);
    EXPECT_EQ(status.Reason, "in use by another program");
    EXPECT_EQ(ProbePortPath(path).Problem, PortProblem::Busy);
    port->Close();
    EXPECT_TRUE(ProbePortPath(path).Ok());
    EXPECT_FALSE(port->Open(path + "-gone").Ok());
}

TEST_F(PtyTest, VanishedPeerFailsReadsAndWritesWithoutHanging) {
    ASSERT_TRUE(port->Open(path).Ok());
    close(master);
    master = -1;
    std::uint8_t b = 0;
    EXPECT_TRUE(port->WaitReadable(2s)); // the hang-up wakes the wait
    EXPECT_EQ(port->Read(b), -1);
    EXPECT_EQ(port->TakeErrors() & CommErrorIo, CommErrorIo);
    EXPECT_FALSE(port->Write(&b, 1));
}

TEST(PosixPort, MissingDeviceAndNonTerminal) {
    auto port = MakePosixSerialPort();
    EXPECT_EQ(port->Open("/nonexistent/ttyS9").Problem, PortProblem::Missing);
    EXPECT_EQ(port->Open("/dev/null").Problem, PortProblem::NotSerial);
    EXPECT_FALSE(port->IsOpen());
}

} // namespace
} // namespace orb::testing
