#include "sim/server.h"

#include "sim/link_path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

std::uint64_t MonotonicNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool MakeRaw(int fd, speed_t speed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

Server::Server(const ServerOptions& options, Emulator& emulator)
    : options_(options), emulator_(emulator), reader_(emulator.Halvard()) {
    output_.reserve(16384);
    reply_.reserve(1024);
    // A paced line waits about half a millisecond per byte; the default timer slack of
    // 50 us per wake-up would add a tenth to every byte time.
    if (options_.LineRate != 0) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
}

Server::~Server() {
    if (!linkPath_.empty()) {
        std::error_code error;
        if (std::filesystem::read_symlink(linkPath_, error) == ttyPath_) {
            std::filesystem::remove(linkPath_, error);
        }
    }
    if (slaveFd_ >= 0) {
        ::close(slaveFd_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

orb::app::Result Server::Open() {
    if (!options_.LogPath.empty()) {
        log_ = std::fopen(options_.LogPath.c_str(), "w");
        if (log_ == nullptr) {
            return orb::app::Result::Failure(SystemError("cannot write log " + options_.LogPath));
        }
    }
    if (!options_.TtyPath.empty()) {
        fd_ = ::open(options_.TtyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            return orb::app::Result::Failure(SystemError("cannot open " + options_.TtyPath));
        }
        if (!MakeRaw(fd_, B19200)) {
            return orb::app::Result::Failure(
                SystemError(options_.TtyPath + " is not a serial line"));
        }
        ttyPath_ = options_.TtyPath;
        return orb::app::Result::Success();
    }
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
        return orb::app::Result::Failure(SystemError("cannot create a pseudo-terminal"));
    }
    isPty_ = true;
    const char* slave = ::ptsname(fd_);
    if (slave == nullptr) {
        return orb::app::Result::Failure(SystemError("cannot name the pseudo-terminal"));
    }
    ttyPath_ = slave;
    slaveFd_ = ::open(ttyPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveFd_ < 0 || !MakeRaw(slaveFd_, B19200)) {
        return orb::app::Result::Failure(SystemError("cannot set up " + ttyPath_));
    }
    if (!options_.LinkPath.empty()) {
        orb::app::Result linked = PlaceSymlink(options_.LinkPath, ttyPath_);
        if (!linked) {
            return linked;
        }
        linkPath_ = options_.LinkPath;
    }
    return orb::app::Result::Success();
}

void Server::LogEvent(const HostEvent& event) {
    if (log_ == nullptr) {
        return;
    }
    switch (event.Type) {
    case HostEvent::Kind::Command: {
        const char* name = CommandName(event.Code);
        std::fprintf(log_, "%u %s %d", event.Code, name ? name : "unknown", event.ParamCount);
        if (event.ParamCount >= 1) {
            std::fprintf(log_, " %04X", event.Param1);
        }
        if (event.ParamCount >= 2) {
            std::fprintf(log_, " %04X", event.Param2);
        }
        std::fputc('\n', log_);
        break;
    }
    case HostEvent::Kind::Download: {
        std::fprintf(log_, "%u cmdLoadProgram %04X %zu", cmdLoadProgram, event.Address,
                     event.WordCount);
        for (std::size_t i = 0; i < event.WordCount; ++i) {
            std::fprintf(log_, " %04X", reader_.Words()[i]);
        }
        std::fputc('\n', log_);
        break;
    }
    case HostEvent::Kind::Rejected:
        std::fprintf(log_, "# rejected %s (model %02X, command %u)\n", event.Reason.c_str(),
                     event.ModelId, event.Code);
        break;
    case HostEvent::Kind::Ack:
    case HostEvent::Kind::EndStream:
        return;
    }
    std::fflush(log_);
}

void Server::HandleEvent(const HostEvent& event) {
    const bool isFrame =
        event.Type == HostEvent::Kind::Command || event.Type == HostEvent::Kind::Download;
    const bool ours = isFrame && event.ModelId == static_cast<std::uint8_t>(emulator_.Model());
    if (ours || !isFrame) {
        LogEvent(event);
    } else {
        HostEvent other = event;
        other.Type = HostEvent::Kind::Rejected;
        other.Reason = "frame for another model";
        LogEvent(other);
    }
    reply_.clear();
    emulator_.Handle(event, reader_.Words(), reply_);
    std::uint64_t holdUntil = 0;
    if (ours) {
        const unsigned occurrence = ++occurrences_[event.Code];
        for (const Fault& fault : options_.Faults) {
            if (fault.Code != event.Code ||
                (fault.Occurrence != 0 && fault.Occurrence != occurrence)) {
                continue;
            }
            switch (fault.Type) {
            case Fault::Kind::NoReply:
                reply_.clear();
                break;
            case Fault::Kind::ShortReply:
                reply_.resize(std::min<std::size_t>(reply_.size(), fault.Amount));
                break;
            case Fault::Kind::DelayReply:
                holdUntil = MonotonicNs() + static_cast<std::uint64_t>(fault.Amount) * 1'000'000;
                break;
            case Fault::Kind::Garbage:
                for (unsigned i = 0; i < fault.Amount; ++i) {
                    garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
                    reply_.push_back(static_cast<std::uint8_t>(garbageSeed_ >> 16));
                }
                break;
            }
        }
    }
    Queue(reply_, holdUntil);
}

void Server::Queue(std::vector<std::uint8_t>& bytes, std::uint64_t holdUntilNs) {
    if (bytes.empty()) {
        return;
    }
    if (options_.StopAfterBytes) {
        const std::uint64_t queued = bytesSent_ + (output_.size() - outputStart_);
        const std::uint64_t room =
            *options_.StopAfterBytes > queued ? *options_.StopAfterBytes - queued : 0;
        if (bytes.size() > room) {
            bytes.resize(static_cast<std::size_t>(room));
        }
    }
    // A host that never reads must not make the queue grow without bound: keep the newest.
    constexpr std::size_t Limit = 1 << 20;
    if (output_.size() - outputStart_ + bytes.size() > Limit) {
        output_.clear();
        outputStart_ = 0;
    }
    const bool wasEmpty = outputStart_ == output_.size();
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    holdUntilNs_ = std::max(holdUntilNs_, holdUntilNs);
    // A paced line delivers its first byte one byte time after it starts sending; the
    // rest follow one byte time apart.
    if (wasEmpty) {
        nextByteNs_ = std::max(nextByteNs_, std::max(MonotonicNs(), holdUntilNs_) + ByteTimeNs());
    }
}

std::uint64_t Server::ByteTimeNs() const {
    if (options_.LineRate == 0) {
        return 0;
    }
    const unsigned rate = emulator_.LineRate() > 19200
                              ? std::max(options_.LineRate, emulator_.LineRate())
                              : options_.LineRate;
    return 10'000'000'000ull / rate; // start bit, 8 data bits, stop bit
}

void Server::ApplyLineSpeed() {
    if (isPty_ || emulator_.LineRate() == appliedRate_) {
        return;
    }
    if (outputStart_ < output_.size()) {
        return; // switch once everything sent at the old speed has gone
    }
    ::tcdrain(fd_);
    termios tio{};
    if (tcgetattr(fd_, &tio) == 0) {
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        // The host goes on at 38400 either way: a line left at 19200 would only garble.
        if (tcsetattr(fd_, TCSANOW, &tio) != 0)
            std::fprintf(stderr, "tarnwick-sim: cannot set the line to 38400 baud: %s\n",
                         std::strerror(errno));
    }
    appliedRate_ = emulator_.LineRate();
}

void Server::FlushOutput(std::uint64_t nowNs) {
    while (outputStart_ < output_.size()) {
        if (nowNs < holdUntilNs_) {
            return;
        }
        const std::uint64_t byteTime = ByteTimeNs();
        std::size_t count = output_.size() - outputStart_;
        if (byteTime != 0) {
            if (nowNs < nextByteNs_) {
                return;
            }
            count = 1;
        }
        const ssize_t written = ::write(fd_, output_.data() + outputStart_, count);
        if (written <= 0) {
            return; // the line is full (or gone): try again later
        }
        outputStart_ += static_cast<std::size_t>(written);
        bytesSent_ += static_cast<std::uint64_t>(written);
        if (byteTime != 0) {
            nextByteNs_ += byteTime;
        }
    }
    output_.clear();
    outputStart_ = 0;
    ApplyLineSpeed();
}

void Server::ReadLine(std::uint64_t nowMs) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (std::optional<HostEvent> event =
                    reader_.Feed(buffer[static_cast<std::size_t>(i)], nowMs)) {
                HandleEvent(*event);
            }
        }
    }
}

void Server::ApplyStimulus() {
    Core& core = emulator_.TargetCore();
    while (nextStimulus_ < options_.Stimulus.size() &&
           options_.Stimulus[nextStimulus_].Cycle <= core.Now()) {
        const StimulusEvent& event = options_.Stimulus[nextStimulus_++];
        switch (event.Type) {
        case StimulusEvent::Kind::Probes:
            core.SetProbes(event.Value);
            break;
        case StimulusEvent::Kind::Pin:
            core.SetPin(event.Port, event.Bit, event.Value != 0);
            break;
        case StimulusEvent::Kind::Break:
            reply_.clear();
            emulator_.ExternalBreak(reply_);
            Queue(reply_, 0);
            break;
        }
    }
}

void Server::RunSlice(std::uint64_t nowNs) {
    Core& core = emulator_.TargetCore();
    if (!wasRunning_) {
        runStartNs_ = nowNs;
        runStartCycle_ = core.Now();
    }
    std::uint64_t budget = RunSliceCycles;
    if (options_.Realtime) {
        const double cyclesPerNs = core.Timing().OscillatorHz / 4.0 / 1e9;
        const auto due =
            runStartCycle_ +
            static_cast<std::uint64_t>(static_cast<double>(nowNs - runStartNs_) * cyclesPerNs);
        if (due <= core.Now()) {
            return;
        }
        budget = std::min<std::uint64_t>(due - core.Now(), RunSliceCycles);
    }
    if (nextStimulus_ < options_.Stimulus.size()) {
        const std::uint64_t at = options_.Stimulus[nextStimulus_].Cycle;
        budget = std::min(budget, at > core.Now() ? at - core.Now() : 1);
    }
    reply_.clear();
    emulator_.Run(budget, reply_);
    Queue(reply_, 0);
}

void Server::Serve(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_relaxed)) {
        std::uint64_t now = MonotonicNs();
        const bool running = emulator_.Running();
        wasRunning_ = wasRunning_ && running;
        std::uint64_t timeoutNs = 200'000'000;
        if (running) {
            // Nothing to run flat out while the target sleeps or is held in reset.
            timeoutNs = (options_.Realtime || emulator_.Stalled()) ? 1'000'000 : 0;
        }
        short events = POLLIN;
        if (outputStart_ < output_.size()) {
            const std::uint64_t due = std::max(holdUntilNs_, ByteTimeNs() != 0 ? nextByteNs_ : 0);
            if (due > now) {
                // Wait to the nanosecond: a paced line sends a byte every half millisecond
                // at 19200 baud, so rounding the wait to milliseconds would slow it down.
                timeoutNs = std::min(timeoutNs, due - now);
            } else {
                events |= POLLOUT;
            }
        }
        pollfd line{fd_, events, 0};
        const timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                               static_cast<long>(timeoutNs % 1'000'000'000)};
        const int ready = ::ppoll(&line, 1, &timeout, nullptr);
        now = MonotonicNs();
        if (ready > 0 && (line.revents & POLLIN)) {
            ReadLine(now / 1'000'000);
        } else if (ready > 0 && (line.revents & (POLLHUP | POLLERR)) && !(line.revents & POLLOUT)) {
            ::usleep(10'000); // nobody on the line: do not spin
        }
        FlushOutput(now);
        if (emulator_.Running()) {
            RunSlice(now);
            wasRunning_ = true;
            FlushOutput(MonotonicNs());
        }
        ApplyStimulus();
    }
}

} // namespace sim
