// termios implementation of SerialPort. The descriptor is non-blocking; waits use poll() so
// that nothing spins. Reads go through a small buffer so that a reply costs few system calls.
// Error flags come from the driver's line counters where it keeps them (real UARTs and most
// USB adapters); pseudo-terminals have none and report only I/O failures.
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orb/core/link/serial_port.h"

namespace orb::link {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

// The time one byte (start, 8 data, stop bit) takes on the line.
Duration ByteTime(int baud) {
    return std::chrono::microseconds(10'000'000 / baud);
}

// Whether the current user is listed as a member of group gid in the group database (then a
// permission failure only needs a new login).
bool UserListedInGroup(gid_t gid) {
    const passwd* pw = getpwuid(getuid());
    if (pw == nullptr)
        return false;
    int count = 64;
    std::vector<gid_t> groups(count);
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(count);
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

PortStatus PermissionProblem(const std::string& path) {
    std::string reason = "permission denied";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_gid != 0) {
        if (const group* gr = getgrgid(st.st_gid)) {
            if (UserListedInGroup(st.st_gid))
                reason += " (member of group " + std::string(gr->gr_name) + ": log in again)";
            else
                reason += " (join group " + std::string(gr->gr_name) + ")";
        }
    }
    return {PortProblem::NoPermission, reason};
}

PortStatus OpenErrno(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return {PortProblem::Missing, "no such device"};
    case EACCES:
    case EPERM:
        return PermissionProblem(path);
    case EBUSY:
        return {PortProblem::Busy, "in use by another program"};
    default:
        return {PortProblem::Failed, std::strerror(error)};
    }
}

// Opens path without configuring it, locked against other programs: the descriptor, or -1
// with the reason in status.
int OpenLocked(const std::string& path, PortStatus& status) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status = OpenErrno(path, errno);
        return -1;
    }
    if (!isatty(fd)) {
        ::close(fd);
        status = {PortProblem::NotSerial, "not a serial device"};
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        status = error == EWOULDBLOCK ? PortStatus{PortProblem::Busy, "in use by another program"}
                                      : OpenErrno(path, error);
        return -1;
    }
    status = {};
    return fd;
}

// What the kernel's device directory says about a character device without opening it:
// whether it is a terminal at all, and for a serial port whether a UART stands behind it
// (its "type" reads 0 when none was found). Pseudo-terminals are not listed there.
enum class NodeKind { Terminal, NotTerminal, NoHardware };

NodeKind KindOfDevice(dev_t device) {
    const std::string entry =
        "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (n < 0)
        return NodeKind::Terminal;
    if (std::string(target, static_cast<std::size_t>(n)).find("/tty/") == std::string::npos)
        return NodeKind::NotTerminal;
    std::FILE* type = std::fopen((entry + "/type").c_str(), "re");
    if (type == nullptr)
        return NodeKind::Terminal;
    int uart = -1;
    const bool read = std::fscanf(type, "%d", &uart) == 1;
    std::fclose(type);
    return read && uart == 0 ? NodeKind::NoHardware : NodeKind::Terminal;
}

// Whether a program holds the device node locked as OpenLocked does, from the kernel's list
// of file locks ("1: FLOCK ADVISORY WRITE pid MAJ:MIN:INODE 0 EOF", device numbers in hex).
bool HeldLocked(const struct stat& node) {
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return false;
    bool held = false;
    char line[256];
    while (!held && std::fgets(line, sizeof line, locks) != nullptr) {
        if (std::strstr(line, "FLOCK") == nullptr)
            continue;
        for (char* token = std::strtok(line, " \t\n"); token != nullptr;
             token = std::strtok(nullptr, " \t\n")) {
            unsigned devMajor = 0, devMinor = 0;
            unsigned long inode = 0;
            if (std::sscanf(token, "%x:%x:%lu", &devMajor, &devMinor, &inode) == 3) {
                held = inode == node.st_ino && devMajor == major(node.st_dev) &&
                       devMinor == minor(node.st_dev);
                break;
            }
        }
    }
    std::fclose(locks);
    return held;
}

speed_t SpeedCode(int baud) {
    return baud == BaudFast ? B38400 : B19200;
}

class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { Close(); }

    PortStatus Open(const std::string& path) override {
        if (fd_ >= 0)
            return {PortProblem::Failed, "a port is already open"};
        PortStatus status;
        int fd = OpenLocked(path, status);
        if (fd < 0)
            return status;
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) {
            ::close(fd);
            return {PortProblem::NotSerial, "not a serial device"};
        }
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // With O_NONBLOCK and VMIN 1 an empty queue reads as EAGAIN, so 0 means hang-up.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, SpeedCode(BaudStandard));
        cfsetospeed(&tio, SpeedCode(BaudStandard));
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            int error = errno;
            ::close(fd);
            return {PortProblem::Failed, std::string("cannot configure: ") + std::strerror(error)};
        }
        // Modem lines off; pseudo-terminals and some adapters have none (ENOTTY, EINVAL).
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)ioctl(fd, TIOCMBIC, &lines);
        tcflush(fd, TCIOFLUSH);
        fd_ = fd;
        baud_ = BaudStandard;
        buffered_ = 0;
        next_ = 0;
        pending_ = 0;
        haveCounters_ = ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
        return {};
    }

    bool IsOpen() const override { return fd_ >= 0; }

    void Close() override {
        if (fd_ < 0)
            return;
        ::close(fd_); // also releases the lock
        fd_ = -1;
        buffered_ = next_ = 0;
    }

    bool SetSpeed(int baud) override {
        termios tio{};
        if (fd_ < 0 || tcgetattr(fd_, &tio) != 0)
            return false;
        cfsetispeed(&tio, SpeedCode(baud));
        cfsetospeed(&tio, SpeedCode(baud));
        if (tcsetattr(fd_, TCSANOW, &tio) != 0)
            return false;
        baud_ = baud;
        return true;
    }

    bool Write(const std::uint8_t* data, std::size_t count) override {
        if (fd_ < 0)
            return false;
        // Enough for the bytes to leave at line speed, with a second to spare.
        const auto deadline = SteadyTime::now() + 1s + 2 * ByteTime(baud_) * count;
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, data + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                pending_ |= CommErrorIo;
                return false;
            }
            auto left = deadline - SteadyTime::now();
            if (left <= Duration::zero() || !Poll(POLLOUT, left)) {
                pending_ |= CommErrorTxFull;
                return false;
            }
        }
        return true;
    }

    void DrainOutput() override {
        if (fd_ < 0)
            return;
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
        const auto deadline = SteadyTime::now() + 1s + 2 * ByteTime(baud_) * queued;
        while (queued > 0 && SteadyTime::now() < deadline) {
            std::this_thread::sleep_for(std::max<Duration>(ByteTime(baud_) * queued, 1ms));
            if (ioctl(fd_, TIOCOUTQ, &queued) != 0)
                return;
        }
    }

    int Read(std::uint8_t& byte) override {
        if (next_ == buffered_ && !Fill())
            return fd_ < 0 || failed_ ? -1 : 0;
        byte = buffer_[next_++];
        return 1;
    }

    bool WaitReadable(Duration timeout) override {
        if (next_ < buffered_)
            return true;
        if (fd_ < 0)
            return true; // Read reports the failure at once
        return Poll(POLLIN, timeout);
    }

    std::uint16_t TakeErrors() override {
        std::uint16_t flags = pending_;
        pending_ = 0;
        if (fd_ >= 0 && haveCounters_) {
            serial_icounter_struct now{};
            if (ioctl(fd_, TIOCGICOUNT, &now) == 0) {
                if (now.overrun != counters_.overrun)
                    flags |= CommErrorOverrun;
                if (now.buf_overrun != counters_.buf_overrun)
                    flags |= CommErrorRxOver;
                if (now.parity != counters_.parity)
                    flags |= CommErrorParity;
                if (now.frame != counters_.frame)
                    flags |= CommErrorFrame;
                if (now.brk != counters_.brk)
                    flags |= CommErrorBreak;
                counters_ = now;
            }
        }
        return flags;
    }

    int QueueCount() override {
        int waiting = 0;
        if (fd_ >= 0 && ioctl(fd_, FIONREAD, &waiting) != 0)
            waiting = 0;
        return static_cast<int>(buffered_ - next_) + waiting;
    }

    void FlushReceive() override {
        buffered_ = next_ = 0;
        if (fd_ >= 0)
            tcflush(fd_, TCIFLUSH);
    }

    int Descriptor() const override { return fd_; }

    bool HungUp() override {
        if (fd_ < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, 0);
        } while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

private:
    // Refills the read buffer without blocking; false when nothing came (failed_ tells why).
    bool Fill() {
        failed_ = false;
        buffered_ = next_ = 0;
        if (fd_ < 0)
            return false;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                buffered_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || errno != EAGAIN) { // hung up (peer gone, adapter unplugged) or failed
                pending_ |= CommErrorIo;
                failed_ = true;
            }
            return false;
        }
    }

    bool Poll(short events, Duration timeout) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
        pollfd p{fd_, events, 0};
        int r;
        do {
            r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX)));
        } while (r < 0 && errno == EINTR);
        return r > 0;
    }

    int fd_ = -1;
    int baud_ = BaudStandard;
    std::uint8_t buffer_[544]{};
    std::size_t buffered_ = 0;
    std::size_t next_ = 0;
    bool failed_ = false;
    std::uint16_t pending_ = 0;
    bool haveCounters_ = false;
    serial_icounter_struct counters_{};
};

} // namespace

std::unique_ptr<SerialPort> MakePosixSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

PortStatus ProbePortPath(const std::string& path) {
    if (path.empty())
        return {PortProblem::Missing, "no device path set"};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return OpenErrno(path, errno);
    const NodeKind kind = S_ISCHR(st.st_mode) ? KindOfDevice(st.st_rdev) : NodeKind::NotTerminal;
    if (kind == NodeKind::NotTerminal)
        return {PortProblem::NotSerial, "not a serial device"};
    if (kind == NodeKind::NoHardware)
        return {PortProblem::Missing, "no such device"};
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        return OpenErrno(path, errno);
    if (HeldLocked(st))
        return {PortProblem::Busy, "in use by another program"};
    return {};
}

} // namespace orb::link
