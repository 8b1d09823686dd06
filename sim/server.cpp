/*
 * Connects an emulated target to the outside through non-blocking terminals, all from one thread.
 * Open sets up the descriptors and links and must succeed before Serve is called. Serve then
 * loops: bytes from the line go through the frame reader, its events go to the emulator, and the
 * answers join output_, which FlushOutput drains at the permitted pace. Between polls the loop
 * runs the core for a bounded number of cycles, applies stimulus that has come due and moves bytes
 * between the core and its own terminals. reply_ is shared scratch space, so whoever fills it
 * clears it first and queues it before returning.
 */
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
#include <utility>

namespace sim {

namespace {

// The steady clock does not jump when the system time is set, so deadlines such as holdUntilNs_
// and nextByteNs_ can be compared with later readings.
std::uint64_t MonotonicNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Fails with errno set when fd is not a terminal, and the callers put that errno in their message.
bool MakeRaw(int fd, speed_t speed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. The next line leaves
    // one stop bit and no parity, which matches the ten bits per byte that ByteTimeNs counts.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Reads errno as it stands, so no other system call may come between the failed call and this one.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A new pseudo-terminal, raw: the master end and the slave's path, whose own descriptor stays
// open so that the far end can close and reopen it.
orb::app::Result OpenPseudoTerminal(int& master, int& slave, std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process. Both
    // descriptors go straight to the caller's variables, so after a failure here the destructor
    // can still close them.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return orb::app::Result::Failure(SystemError("cannot create a pseudo-terminal"));
    }
    const char* name = ::ptsname(master);
    if (name == nullptr) {
        return orb::app::Result::Failure(SystemError("cannot name the pseudo-terminal"));
    }
    // Copied at once, because ptsname returns a static buffer that a later call overwrites.
    path = name;
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0 || !MakeRaw(slave, B19200)) {
        return orb::app::Result::Failure(SystemError("cannot set up " + path));
    }
    return orb::app::Result::Success();
}

// Removes link if it still points at target.
void RemoveLink(const std::string& link, const std::string& target) {
    std::error_code error;
    // read_symlink gives an empty path when link is missing or is no symlink, which differs from a
    // real target. A link that has since been pointed elsewhere therefore stays.
    if (!link.empty() && std::filesystem::read_symlink(link, error) == target) {
        std::filesystem::remove(link, error);
    }
}

void CloseIfOpen(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Reads the terminal's bytes into take, room(): how many more it may give now.
template <typename Room, typename Take> void ReadTerminal(int fd, Room room, Take take) {
    std::array<std::uint8_t, 256> buffer{};
    // Room is asked again after each batch, because take uses it up. With room for 300 bytes, the
    // first read asks for 256 at most, and the next for no more than what is left.
    for (std::size_t free = room(); free > 0; free = room()) {
        const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), free));
        // Zero, an error and "nothing there now" all end this round alike; the bytes that come
        // later are read in the next one.
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            take(buffer[static_cast<std::size_t>(i)]);
        }
    }
}

// Writes what waits for the terminal, as much as it takes now.
void FlushTerminal(int fd, std::vector<std::uint8_t>& out) {
    // A terminal that never reads must not make the queue grow without bound: keep the newest.
    constexpr std::size_t Limit = 1 << 20;
    // The limit is 1048576 bytes: with 1048600 waiting, the oldest 24 are dropped.
    if (out.size() > Limit) {
        out.erase(out.begin(), out.end() - Limit);
    }
    while (!out.empty()) {
        const ssize_t written = ::write(fd, out.data(), out.size());
        if (written <= 0) {
            return; // full (or nobody there): later
        }
        // A write may take only part of the queue, so just the bytes it took are removed.
        out.erase(out.begin(), out.begin() + written);
    }
}

} // namespace

// The timer slack is given in nanoseconds and belongs to the calling thread. Threads created later
// inherit it, so construct the server in the thread that runs Serve or in one that then starts it.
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

// Also cleans up after an Open that failed halfway: empty links, descriptors of -1 and a null log
// are skipped. The links go first, while the open descriptors still keep the pseudo-terminals'
// paths from being given to another program.
Server::~Server() {
    RemoveLink(linkPath_, ttyPath_);
    for (const Terminal* terminal : {&usart_, &spi_}) {
        RemoveLink(terminal->Link, terminal->Path);
    }
    for (int fd : {slaveFd_, fd_, usart_.SlaveFd, usart_.Fd, spi_.SlaveFd, spi_.Fd}) {
        CloseIfOpen(fd);
    }
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

// Each failure returns at once and leaves what was opened so far in the members for the destructor
// to release.
orb::app::Result Server::Open() {
    for (const auto& [link, terminal] :
         {std::pair{&options_.UsartLinkPath, &usart_}, std::pair{&options_.SpiLinkPath, &spi_}}) {
        if (link->empty()) {
            continue;
        }
        orb::app::Result opened = OpenTerminal(*link, *terminal);
        if (!opened) {
            return opened;
        }
    }
    if (!options_.LogPath.empty()) {
        log_ = std::fopen(options_.LogPath.c_str(), "w");
        if (log_ == nullptr) {
            return orb::app::Result::Failure(SystemError("cannot write log " + options_.LogPath));
        }
    }
    // With a given tty, isPty_ stays false and linkPath_ empty, so ApplyLineSpeed may change the
    // real line's speed and the destructor has no link to remove for it.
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
    orb::app::Result opened = OpenPseudoTerminal(fd_, slaveFd_, ttyPath_);
    if (!opened) {
        return opened;
    }
    isPty_ = true;
    if (!options_.LinkPath.empty()) {
        orb::app::Result linked = PlaceSymlink(options_.LinkPath, ttyPath_);
        if (!linked) {
            return linked;
        }
        // Recorded only once the link exists, so the destructor never removes one that Open did
        // not place.
        linkPath_ = options_.LinkPath;
    }
    return orb::app::Result::Success();
}

orb::app::Result Server::OpenTerminal(const std::string& linkPath, Terminal& terminal) {
    orb::app::Result opened = OpenPseudoTerminal(terminal.Fd, terminal.SlaveFd, terminal.Path);
    if (!opened) {
        return opened;
    }
    orb::app::Result linked = PlaceSymlink(linkPath, terminal.Path);
    if (linked) {
        terminal.Link = linkPath;
    }
    return linked;
}

// A command is logged as its decimal code, its name, the parameter count and the parameters as
// four hex digits: code 7 without a known name and with the parameter 1F gives "7 unknown 1 001F".
// Acks and stream ends leave no line. The flush after each entry lets the log be followed while
// the server runs.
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
        // The event carries only the address and the count; the words themselves are still in the
        // reader.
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
        // The changed copy is for the log only. The emulator gets the original event below,
        // whichever model it names.
        HostEvent other = event;
        other.Type = HostEvent::Kind::Rejected;
        other.Reason = "frame for another model";
        LogEvent(other);
    }
    reply_.clear();
    emulator_.Handle(event, reader_.Words(), reply_);
    std::uint64_t holdUntil = 0;
    if (ours) {
        // Occurrences are counted per command code, from 1, and only for frames of this model. A
        // fault with Occurrence 2 strikes the second such command, one with 0 strikes them all.
        const unsigned occurrence = ++occurrences_[event.Code];
        // Matching faults act in the order they are listed, each on what the one before left.
        // NoReply followed by Garbage of 4 sends four bytes; the other way round sends nothing.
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
                // The minimum keeps resize from padding a reply that is already shorter than
                // Amount.
                reply_.resize(std::min<std::size_t>(reply_.size(), fault.Amount));
                break;
            case Fault::Kind::DelayReply:
                // Amount is in milliseconds: 250 holds the reply for 250000000 ns.
                holdUntil = MonotonicNs() + static_cast<std::uint64_t>(fault.Amount) * 1'000'000;
                break;
            case Fault::Kind::Garbage:
                for (unsigned i = 0; i < fault.Amount; ++i) {
                    // A linear congruential generator with a fixed start value, so the same
                    // sequence of commands gets the same garbage in each run.
                    garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
                    reply_.push_back(static_cast<std::uint8_t>(garbageSeed_ >> 16));
                }
                break;
            }
        }
    }
    Queue(reply_, holdUntil);
}

// Appends bytes to the output, cutting the caller's vector in place when StopAfterBytes leaves
// less room. An empty reply returns before its hold time is looked at, so it delays nothing.
void Server::Queue(std::vector<std::uint8_t>& bytes, std::uint64_t holdUntilNs) {
    if (bytes.empty()) {
        return;
    }
    if (options_.StopAfterBytes) {
        // Bytes still waiting count as sent. With a limit of 100, 90 written and 6 waiting, room
        // is 4 and a reply of 10 is cut to 4; after that every reply shrinks to nothing.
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
    // Must be determined before the insertion, since it decides whether the pacing clock starts
    // afresh.
    const bool wasEmpty = outputStart_ == output_.size();
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    // There is one hold time for the whole queue, so earlier bytes that are still unsent wait with
    // the new ones, and a shorter hold never brings it forward.
    holdUntilNs_ = std::max(holdUntilNs_, holdUntilNs);
    // A paced line delivers its first byte one byte time after it starts sending; the
    // rest follow one byte time apart.
    if (wasEmpty) {
        // At 19200 baud a byte takes 520833 ns: queued at 1000000, the first leaves at 1520833 and
        // the second at 2041666. Keeping the old nextByteNs_ if it is later preserves the gap
        // after the previous reply's last byte.
        nextByteNs_ = std::max(nextByteNs_, std::max(MonotonicNs(), holdUntilNs_) + ByteTimeNs());
    }
}

// Returns 0 for a line without pacing. Once the emulator's rate exceeds 19200 it becomes the least
// pace: with 38400 there, a LineRate of 9600 or 19200 gives 260416 ns, while 115200 stays as it
// is.
std::uint64_t Server::ByteTimeNs() const {
    if (options_.LineRate == 0) {
        return 0;
    }
    const unsigned rate = emulator_.LineRate() > 19200
                              ? std::max(options_.LineRate, emulator_.LineRate())
                              : options_.LineRate;
    return 10'000'000'000ull / rate; // start bit, 8 data bits, stop bit
}

// Called by FlushOutput when the queue has run empty. That shows only that the kernel has taken
// the bytes, so tcdrain waits until they are transmitted before the speed changes. A
// pseudo-terminal has no real speed to switch.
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
    // Set even if the switch failed, so that it is not tried and reported again on every flush.
    appliedRate_ = emulator_.LineRate();
}

// Without pacing, writes as much as the line takes; with pacing, one byte for each deadline that
// nowNs has passed. What cannot go yet stays queued for a later call.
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
            // Advances from the planned time, not from now, so a late wake-up is made up. With
            // deadlines 520833 ns apart from 1000000 and nowNs at 2100000, three bytes go out and
            // the next is due at 2562499.
            nextByteNs_ += byteTime;
        }
    }
    // Storage is reset only here; until then outputStart_ moves along, which spares shifting the
    // queue for each single byte.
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
            // An event is handled before the next byte is fed, so several commands in one read are
            // answered in order and reader_.Words() still belongs to the event at hand.
            if (std::optional<HostEvent> event =
                    reader_.Feed(buffer[static_cast<std::size_t>(i)], nowMs)) {
                HandleEvent(*event);
            }
        }
    }
}

// Works through the list by index and stops at the first event that lies ahead, so it relies on
// the events being sorted by cycle.
void Server::ApplyStimulus() {
    Core& core = emulator_.TargetCore();
    while (nextStimulus_ < options_.Stimulus.size() &&
           options_.Stimulus[nextStimulus_].Cycle <= core.Now()) {
        const StimulusEvent& event = options_.Stimulus[nextStimulus_++];
        switch (event.Type) {
        case StimulusEvent::Kind::Probes:
            core.SetProbes(static_cast<std::uint8_t>(event.Value));
            break;
        case StimulusEvent::Kind::Pin:
            core.SetPin(event.Port, event.Bit, event.Value != 0);
            break;
        case StimulusEvent::Kind::Analog:
            core.SetAnalogPin(event.Port, event.Bit, event.Volts);
            break;
        case StimulusEvent::Kind::Serial:
            core.Peripherals().SerialInput({event.Value, event.FramingError}, core.Now());
            break;
        case StimulusEvent::Kind::Spi:
            core.Peripherals().SpiInput(static_cast<std::uint8_t>(event.Value), core.Now());
            break;
        case StimulusEvent::Kind::I2c:
            core.Peripherals().I2cInput(event.I2c, core.Now());
            break;
        case StimulusEvent::Kind::ParallelWrite:
            core.Peripherals().ParallelWrite(static_cast<std::uint8_t>(event.Value), core.Now());
            break;
        case StimulusEvent::Kind::ParallelRead:
            core.Peripherals().ParallelRead(core.Now());
            break;
        case StimulusEvent::Kind::Break:
            // The break may produce an answer for the host, which is queued like a command's but
            // without a hold or faults.
            reply_.clear();
            emulator_.ExternalBreak(reply_);
            Queue(reply_, 0);
            break;
        }
    }
}

void Server::ExchangeSerial() {
    if (usart_.Fd < 0) {
        return;
    }
    Core& core = emulator_.TargetCore();
    // Characters from the terminal wait in the USART for its receiver; beyond the limit they
    // stay in the pseudo-terminal.
    ReadTerminal(
        usart_.Fd,
        [&] {
            const Usart* unit = std::as_const(core).Peripherals().SerialPort();
            // A target without this unit offers no room, so its bytes are left in the
            // pseudo-terminal.
            return unit ? Usart::InputLimit - unit->Waiting() : 0;
        },
        [&](std::uint8_t byte) {
            core.Peripherals().SerialInput({byte, false}, core.Now(), true);
        });
    serialSent_.clear();
    core.Peripherals().TakeSerialOutput(serialSent_);
    for (std::uint16_t character : serialSent_) {
        // The character 141 (hex) goes out as 41.
        usart_.Out.push_back(static_cast<std::uint8_t>(character)); // a ninth bit has no byte
    }
    FlushTerminal(usart_.Fd, usart_.Out);
}

void Server::ExchangeSpi() {
    if (spi_.Fd < 0) {
        return;
    }
    Core& core = emulator_.TargetCore();
    ReadTerminal(
        spi_.Fd,
        [&] {
            const Ssp* unit = std::as_const(core).Peripherals().SynchronousPort();
            return unit ? Ssp::InputLimit - unit->Waiting() : 0;
        },
        [&](std::uint8_t byte) { core.Peripherals().SpiInput(byte, core.Now(), true); });
    spiSent_.clear();
    core.Peripherals().TakeSpiOutput(spiSent_);
    // Added behind what an earlier flush could not write, so the order of the bytes is kept.
    spi_.Out.insert(spi_.Out.end(), spiSent_.begin(), spiSent_.end());
    FlushTerminal(spi_.Fd, spi_.Out);
}

void Server::LogI2c() {
    // The transcripts are fetched even without a log; in that case they are discarded here on the
    // next call.
    i2cTranscripts_.clear();
    emulator_.TargetCore().Peripherals().TakeI2cTranscripts(i2cTranscripts_);
    if (log_ == nullptr || i2cTranscripts_.empty()) {
        return;
    }
    for (const std::string& line : i2cTranscripts_) {
        std::fprintf(log_, "# i2c %s\n", line.c_str());
    }
    std::fflush(log_);
}

void Server::RunSlice(std::uint64_t nowNs) {
    Core& core = emulator_.TargetCore();
    // A new run ties the current time to the current cycle, so that in real-time mode the time
    // spent halted is not caught up.
    if (!wasRunning_) {
        runStartNs_ = nowNs;
        runStartCycle_ = core.Now();
    }
    std::uint64_t budget = RunSliceCycles;
    if (options_.Realtime) {
        // One cycle takes four oscillator periods: at 20 MHz that is 0.005 cycles per nanosecond,
        // or 5000 cycles after a millisecond.
        const double cyclesPerNs = core.Timing().OscillatorHz / 4.0 / 1e9;
        const auto due =
            runStartCycle_ +
            static_cast<std::uint64_t>(static_cast<double>(nowNs - runStartNs_) * cyclesPerNs);
        if (due <= core.Now()) {
            return;
        }
        // A target that has fallen far behind catches up over several slices, so the line is still
        // polled in between.
        budget = std::min<std::uint64_t>(due - core.Now(), RunSliceCycles);
    }
    if (nextStimulus_ < options_.Stimulus.size()) {
        const std::uint64_t at = options_.Stimulus[nextStimulus_].Cycle;
        // Ends the slice at the next stimulus so that it is applied on time: at cycle 1000 with an
        // event at 1500, the budget is 500 at most. An overdue event gives 1, since a budget of 0
        // would make no progress.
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
        // Forgets the run once the target has stopped, which makes the next RunSlice take a new
        // starting point.
        wasRunning_ = wasRunning_ && running;
        std::uint64_t timeoutNs = 200'000'000;
        if (running) {
            // Nothing to run flat out while the target sleeps or is held in reset.
            timeoutNs = (options_.Realtime || emulator_.Stalled()) ? 1'000'000 : 0;
        }
        short events = POLLIN;
        if (outputStart_ < output_.size()) {
            // Both the hold and, on a paced line, the byte's own time must have passed. POLLOUT is
            // requested only then, because a writable line would otherwise end every poll at once
            // and the loop would spin.
            const std::uint64_t due = std::max(holdUntilNs_, ByteTimeNs() != 0 ? nextByteNs_ : 0);
            if (due > now) {
                // Wait to the nanosecond: a paced line sends a byte every half millisecond
                // at 19200 baud, so rounding the wait to milliseconds would slow it down.
                timeoutNs = std::min(timeoutNs, due - now);
            } else {
                events |= POLLOUT;
            }
        }
        std::array<pollfd, 3> fds{pollfd{fd_, events, 0}, pollfd{usart_.Fd, 0, 0},
                                  pollfd{spi_.Fd, 0, 0}};
        const pollfd& line = fds[0];
        const PeripheralSet& units = std::as_const(emulator_).TargetCore().Peripherals();
        // POLLIN is left out while the unit is full or absent, since unread bytes would wake the
        // poll again and again without being taken.
        const auto watch = [](pollfd& fd, bool room, const Terminal& terminal) {
            fd.events =
                static_cast<short>((room ? POLLIN : 0) | (terminal.Out.empty() ? 0 : POLLOUT));
        };
        watch(fds[1], units.SerialPort() && units.SerialPort()->Waiting() < Usart::InputLimit,
              usart_);
        watch(fds[2],
              units.SynchronousPort() && units.SynchronousPort()->Waiting() < Ssp::InputLimit,
              spi_);
        const timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                               static_cast<long>(timeoutNs % 1'000'000'000)};
        // A descriptor of -1 (no such terminal) is left out by poll.
        const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // Read again because the poll may have slept, and both the flush and the slice need the
        // present time.
        now = MonotonicNs();
        // Reading comes before the slice, so a command that halts the target takes effect before
        // it runs on. The revents count only if ready is positive.
        if (ready > 0 && (line.revents & POLLIN)) {
            ReadLine(now / 1'000'000);
        } else if (ready > 0 && (line.revents & (POLLHUP | POLLERR)) && !(line.revents & POLLOUT)) {
            ::usleep(10'000); // nobody on the line: do not spin
        }
        FlushOutput(now);
        // Asked anew, as a command just read may have started or stopped the target.
        if (emulator_.Running()) {
            RunSlice(now);
            wasRunning_ = true;
            // Needs a fresh time, because the slice itself took a while and more bytes may have
            // come due.
            FlushOutput(MonotonicNs());
        }
        // Done whether or not the target runs, so events for cycle 0 need not wait for a first
        // slice.
        ApplyStimulus();
        ExchangeSerial();
        ExchangeSpi();
        LogI2c();
    }
}

} // namespace sim
