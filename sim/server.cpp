#include "sim/server.h"

#include "sim/link_path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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
    : Options_(options), Emulator_(emulator), Reader_(emulator.Halvard()) {
    Output_.reserve(16384);
    Reply_.reserve(1024);
    // A paced line waits about half a millisecond per byte; the default timer slack of
    // 50 us per wake-up would add a tenth to every byte time.
    if (Options_.LineRate != 0) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
}

Server::~Server() {
    if (!LinkPath_.empty()) {
        std::error_code error;
        if (std::filesystem::read_symlink(LinkPath_, error) == TtyPath_) {
            std::filesystem::remove(LinkPath_, error);
        }
    }
    if (SlaveFd_ >= 0) {
        ::close(SlaveFd_);
    }
    if (Fd_ >= 0) {
        ::close(Fd_);
    }
    if (Log_ != nullptr) {
        std::fclose(Log_);
    }
}

orb::app::Result Server::Open() {
    if (!Options_.LogPath.empty()) {
        Log_ = std::fopen(Options_.LogPath.c_str(), "w");
        if (Log_ == nullptr) {
            return orb::app::Result::Failure(SystemError("cannot write log " + Options_.LogPath));
        }
    }
    if (!Options_.TtyPath.empty()) {
        Fd_ = ::open(Options_.TtyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Fd_ < 0) {
            return orb::app::Result::Failure(SystemError("cannot open " + Options_.TtyPath));
        }
        if (!MakeRaw(Fd_, B19200)) {
            return orb::app::Result::Failure(
                SystemError(Options_.TtyPath + " is not a serial line"));
        }
        TtyPath_ = Options_.TtyPath;
        return orb::app::Result::Success();
    }
    Fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Fd_ < 0 || ::grantpt(Fd_) != 0 || ::unlockpt(Fd_) != 0) {
        return orb::app::Result::Failure(SystemError("cannot create a pseudo-terminal"));
    }
    IsPty_ = true;
    const char* slave = ::ptsname(Fd_);
    if (slave == nullptr) {
        return orb::app::Result::Failure(SystemError("cannot name the pseudo-terminal"));
    }
    TtyPath_ = slave;
    SlaveFd_ = ::open(TtyPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (SlaveFd_ < 0 || !MakeRaw(SlaveFd_, B19200)) {
        return orb::app::Result::Failure(SystemError("cannot set up " + TtyPath_));
    }
    if (!Options_.LinkPath.empty()) {
        orb::app::Result linked = PlaceSymlink(Options_.LinkPath, TtyPath_);
        if (!linked) {
            return linked;
        }
        LinkPath_ = Options_.LinkPath;
    }
    return orb::app::Result::Success();
}

void Server::LogEvent(const HostEvent& event) {
    if (Log_ == nullptr) {
        return;
    }
    switch (event.Type) {
    case HostEvent::Kind::Command: {
        const char* name = CommandName(event.Code);
        std::fprintf(Log_, "%u %s %d", event.Code, name ? name : "unknown", event.ParamCount);
        if (event.ParamCount >= 1) {
            std::fprintf(Log_, " %04X", event.Param1);
        }
        if (event.ParamCount >= 2) {
            std::fprintf(Log_, " %04X", event.Param2);
        }
        std::fputc('\n', Log_);
        break;
    }
    case HostEvent::Kind::Download: {
        std::fprintf(Log_, "%u cmdLoadProgram %04X %zu", cmdLoadProgram, event.Address,
                     event.WordCount);
        for (std::size_t i = 0; i < event.WordCount; ++i) {
            std::fprintf(Log_, " %04X", Reader_.Words()[i]);
        }
        std::fputc('\n', Log_);
        break;
    }
    case HostEvent::Kind::Rejected:
        std::fprintf(Log_, "# rejected %s (model %02X, command %u)\n", event.Reason.c_str(),
                     event.ModelId, event.Code);
        break;
    case HostEvent::Kind::Ack:
    case HostEvent::Kind::EndStream:
        return;
    }
    std::fflush(Log_);
}

void Server::HandleEvent(const HostEvent& event) {
    const bool isFrame =
        event.Type == HostEvent::Kind::Command || event.Type == HostEvent::Kind::Download;
    const bool ours = isFrame && event.ModelId == static_cast<std::uint8_t>(Emulator_.Model());
    if (ours || !isFrame) {
        LogEvent(event);
    } else {
        HostEvent other = event;
        other.Type = HostEvent::Kind::Rejected;
        other.Reason = "frame for another model";
        LogEvent(other);
    }
    Reply_.clear();
    Emulator_.Handle(event, Reader_.Words(), Reply_);
    std::uint64_t holdUntil = 0;
    if (ours) {
        const unsigned occurrence = ++Occurrences_[event.Code];
        for (const Fault& fault : Options_.Faults) {
            if (fault.Code != event.Code ||
                (fault.Occurrence != 0 && fault.Occurrence != occurrence)) {
                continue;
            }
            switch (fault.Type) {
            case Fault::Kind::NoReply:
                Reply_.clear();
                break;
            case Fault::Kind::ShortReply:
                Reply_.resize(std::min<std::size_t>(Reply_.size(), fault.Amount));
                break;
            case Fault::Kind::DelayReply:
                holdUntil = MonotonicNs() + static_cast<std::uint64_t>(fault.Amount) * 1'000'000;
                break;
            case Fault::Kind::Garbage:
                for (unsigned i = 0; i < fault.Amount; ++i) {
                    GarbageSeed_ = GarbageSeed_ * 1103515245u + 12345u;
                    Reply_.push_back(static_cast<std::uint8_t>(GarbageSeed_ >> 16));
                }
                break;
            }
        }
    }
    Queue(Reply_, holdUntil);
}

void Server::Queue(std::vector<std::uint8_t>& bytes, std::uint64_t holdUntilNs) {
    if (bytes.empty()) {
        return;
    }
    if (Options_.StopAfterBytes) {
        const std::uint64_t queued = BytesSent_ + (Output_.size() - OutputStart_);
        const std::uint64_t room =
            *Options_.StopAfterBytes > queued ? *Options_.StopAfterBytes - queued : 0;
        if (bytes.size() > room) {
            bytes.resize(static_cast<std::size_t>(room));
        }
    }
    // A host that never reads must not make the queue grow without bound: keep the newest.
    constexpr std::size_t Limit = 1 << 20;
    if (Output_.size() - OutputStart_ + bytes.size() > Limit) {
        Output_.clear();
        OutputStart_ = 0;
    }
    const bool wasEmpty = OutputStart_ == Output_.size();
    Output_.insert(Output_.end(), bytes.begin(), bytes.end());
    HoldUntilNs_ = std::max(HoldUntilNs_, holdUntilNs);
    // A paced line delivers its first byte one byte time after it starts sending; the
    // rest follow one byte time apart.
    if (wasEmpty) {
        NextByteNs_ = std::max(NextByteNs_, std::max(MonotonicNs(), HoldUntilNs_) + ByteTimeNs());
    }
}

std::uint64_t Server::ByteTimeNs() const {
    if (Options_.LineRate == 0) {
        return 0;
    }
    const unsigned rate = Emulator_.LineRate() > 19200
                              ? std::max(Options_.LineRate, Emulator_.LineRate())
                              : Options_.LineRate;
    return 10'000'000'000ull / rate; // start bit, 8 data bits, stop bit
}

void Server::ApplyLineSpeed() {
    if (IsPty_ || Emulator_.LineRate() == AppliedRate_) {
        return;
    }
    if (OutputStart_ < Output_.size()) {
        return; // switch once everything sent at the old speed has gone
    }
    ::tcdrain(Fd_);
    termios tio{};
    if (tcgetattr(Fd_, &tio) == 0) {
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        tcsetattr(Fd_, TCSANOW, &tio);
    }
    AppliedRate_ = Emulator_.LineRate();
}

void Server::FlushOutput(std::uint64_t nowNs) {
    while (OutputStart_ < Output_.size()) {
        if (nowNs < HoldUntilNs_) {
            return;
        }
        const std::uint64_t byteTime = ByteTimeNs();
        std::size_t count = Output_.size() - OutputStart_;
        if (byteTime != 0) {
            if (nowNs < NextByteNs_) {
                return;
            }
            count = 1;
        }
        const ssize_t written = ::write(Fd_, Output_.data() + OutputStart_, count);
        if (written <= 0) {
            return; // the line is full (or gone): try again later
        }
        OutputStart_ += static_cast<std::size_t>(written);
        BytesSent_ += static_cast<std::uint64_t>(written);
        if (byteTime != 0) {
            NextByteNs_ += byteTime;
        }
    }
    Output_.clear();
    OutputStart_ = 0;
    ApplyLineSpeed();
}

void Server::ReadLine(std::uint64_t nowMs) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(Fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (std::optional<HostEvent> event =
                    Reader_.Feed(buffer[static_cast<std::size_t>(i)], nowMs)) {
                HandleEvent(*event);
            }
        }
    }
}

void Server::ApplyStimulus() {
    Core& core = Emulator_.TargetCore();
    while (NextStimulus_ < Options_.Stimulus.size() &&
           Options_.Stimulus[NextStimulus_].Cycle <= core.Now()) {
        const StimulusEvent& event = Options_.Stimulus[NextStimulus_++];
        switch (event.Type) {
        case StimulusEvent::Kind::Probes:
            core.SetProbes(event.Value);
            break;
        case StimulusEvent::Kind::Pin:
            core.SetPin(event.Port, event.Bit, event.Value != 0);
            break;
        case StimulusEvent::Kind::Break:
            Reply_.clear();
            Emulator_.ExternalBreak(Reply_);
            Queue(Reply_, 0);
            break;
        }
    }
}

void Server::RunSlice(std::uint64_t nowNs) {
    Core& core = Emulator_.TargetCore();
    if (!WasRunning_) {
        RunStartNs_ = nowNs;
        RunStartCycle_ = core.Now();
    }
    std::uint64_t budget = RunSliceCycles;
    if (Options_.Realtime) {
        const double cyclesPerNs = core.Timing().OscillatorHz / 4.0 / 1e9;
        const auto due =
            RunStartCycle_ +
            static_cast<std::uint64_t>(static_cast<double>(nowNs - RunStartNs_) * cyclesPerNs);
        if (due <= core.Now()) {
            return;
        }
        budget = std::min<std::uint64_t>(due - core.Now(), RunSliceCycles);
    }
    if (NextStimulus_ < Options_.Stimulus.size()) {
        const std::uint64_t at = Options_.Stimulus[NextStimulus_].Cycle;
        budget = std::min(budget, at > core.Now() ? at - core.Now() : 1);
    }
    Reply_.clear();
    Emulator_.Run(budget, Reply_);
    Queue(Reply_, 0);
}

void Server::Serve(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_relaxed)) {
        std::uint64_t now = MonotonicNs();
        const bool running = Emulator_.Running();
        WasRunning_ = WasRunning_ && running;
        std::uint64_t timeoutNs = 200'000'000;
        if (running) {
            // Nothing to run flat out while the target sleeps or is held in reset.
            timeoutNs = (Options_.Realtime || Emulator_.Stalled()) ? 1'000'000 : 0;
        }
        short events = POLLIN;
        if (OutputStart_ < Output_.size()) {
            const std::uint64_t due = std::max(HoldUntilNs_, ByteTimeNs() != 0 ? NextByteNs_ : 0);
            if (due > now) {
                // Wait to the nanosecond: a paced line sends a byte every half millisecond
                // at 19200 baud, so rounding the wait to milliseconds would slow it down.
                timeoutNs = std::min(timeoutNs, due - now);
            } else {
                events |= POLLOUT;
            }
        }
        pollfd line{Fd_, events, 0};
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
        if (Emulator_.Running()) {
            RunSlice(now);
            WasRunning_ = true;
            FlushOutput(MonotonicNs());
        }
        ApplyStimulus();
    }
}

} // namespace sim
