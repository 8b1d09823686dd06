// The host's end of the serial line for protocol tests: opens the simulator's tty raw,
// builds request frames the way the host does and reads replies with a deadline.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim::testing {

using Bytes = std::vector<std::uint8_t>;

// "<<" id command length parameters checksum ">>".
inline Bytes RequestFrame(std::uint8_t id, std::uint8_t command,
                          const std::vector<std::uint16_t>& params = {}) {
    Bytes frame{0x3C, 0x3C, id, command, static_cast<std::uint8_t>(1 + 2 * params.size()), 0};
    for (std::uint16_t p : params) {
        frame.push_back(static_cast<std::uint8_t>(p));
        frame.push_back(static_cast<std::uint8_t>(p >> 8));
    }
    unsigned sum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) {
        sum += frame[i];
    }
    frame.push_back(static_cast<std::uint8_t>(sum));
    frame.push_back(0x3E);
    frame.push_back(0x3E);
    return frame;
}

// The download frame: Halvard high bytes carry bit 7 and its checksum leaves out the data.
inline Bytes DownloadFrame(std::uint8_t id, std::uint16_t address,
                           const std::vector<std::uint16_t>& words) {
    const bool halvard = id == 0x45;
    const std::size_t length = 2 * words.size() + 3;
    Bytes frame{0x3C,
                0x3C,
                id,
                0x50,
                static_cast<std::uint8_t>(length),
                static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(address),
                static_cast<std::uint8_t>(address >> 8)};
    unsigned sum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) {
        sum += frame[i];
    }
    for (std::uint16_t word : words) {
        const std::uint8_t low = static_cast<std::uint8_t>(word);
        const std::uint8_t high = static_cast<std::uint8_t>((word >> 8) | (halvard ? 0x80 : 0));
        frame.push_back(low);
        frame.push_back(high);
        if (!halvard) {
            sum += low + high;
        }
    }
    frame.push_back(static_cast<std::uint8_t>(sum));
    frame.push_back(0x3E);
    frame.push_back(0x3E);
    return frame;
}

class HostLine {
public:
    explicit HostLine(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            termios tio{};
            (void)::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            (void)::cfsetspeed(&tio, B19200);
            (void)::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~HostLine() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    bool Open() const { return fd_ >= 0; }

    void Send(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }

    // Up to count bytes, waiting at most timeout for all of them.
    Bytes Read(std::size_t count,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            std::uint8_t buffer[1024];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
            }
        }
        return out;
    }

    // Whatever arrives within quiet: for checks that nothing (more) comes.
    Bytes Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) const {
        return Read(100000, quiet);
    }

    // One transaction as the host makes it: the frame, the reply of expected bytes and
    // the acknowledgement after a data reply.
    Bytes Transact(std::uint8_t id, std::uint8_t command, std::vector<std::uint16_t> params,
                   std::size_t expected,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const {
        Send(RequestFrame(id, command, std::move(params)));
        Bytes reply = Read(expected, timeout);
        if (expected > 2 && reply.size() == expected) {
            Send({0x06});
        }
        return reply;
    }

private:
    int fd_ = -1;
};

} // namespace sim::testing
