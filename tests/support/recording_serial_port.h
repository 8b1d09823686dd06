// A SerialPort for tests: records every write (one entry per call), opens and speed changes;
// input bytes are queued by the test or by a Responder called after each write, each byte
// with the time it arrives on an optional FakeClock. Waiting for input moves that clock
// on instead of sleeping, so receive deadlines are tested without real waits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "orb/core/link/serial_port.h"
#include "tests/support/fake_clock.h"

namespace orb::testing {

class RecordingSerialPort : public link::SerialPort {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit RecordingSerialPort(FakeClock* clock = nullptr) : clock_(clock) {}

    // Script
    link::PortStatus OpenResult;        // what Open answers
    bool FailWrites = false;            // every Write fails
    std::uint16_t ErrorsAfterWrite = 0; // flags raised by each write
    std::uint16_t ErrorsOnRead = 0;     // a read fails once with these flags
    bool FailSetSpeed = false;
    bool SimulatedLine = false; // the open line is a simulated emulator's
    bool HungUpLine = false;    // the line has hung up
    std::string EndReasonText;  // why the line is gone
    // When set, what Open answers for a path (else OpenResult).
    std::function<link::PortStatus(const std::string&)> OpenAnswer;
    // Called with the bytes of each write; may queue the answer with Queue.
    std::function<void(const Bytes&)> Responder;

    // Record
    std::vector<std::string> OpenPaths;
    std::vector<Bytes> Writes;
    std::vector<int> Speeds;
    int Closes = 0;
    int Flushes = 0;
    int Drains = 0;

    // Queues bytes arriving `delay` after now (at once without a clock).
    void Queue(const Bytes& bytes, link::Duration delay = {}) {
        const link::TimePoint at = (clock_ ? clock_->Now() : link::TimePoint{}) + delay;
        for (std::uint8_t b : bytes)
            input_.push_back({b, at});
    }
    // Every byte written, in order.
    Bytes Written() const {
        Bytes all;
        for (const Bytes& w : Writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    std::size_t InputLeft() const { return input_.size(); }

    link::PortStatus Open(const std::string& path) override {
        OpenPaths.push_back(path);
        const link::PortStatus answer = OpenAnswer ? OpenAnswer(path) : OpenResult;
        open_ = answer.Ok();
        if (open_)
            Speeds.push_back(link::BaudStandard);
        return answer;
    }
    bool IsOpen() const override { return open_; }
    void Close() override {
        ++Closes;
        open_ = false;
    }
    bool SetSpeed(int baud) override {
        if (FailSetSpeed || !open_)
            return false;
        Speeds.push_back(baud);
        return true;
    }
    bool Write(const std::uint8_t* data, std::size_t count) override {
        if (FailWrites || !open_)
            return false;
        Writes.emplace_back(data, data + count);
        pending_ |= ErrorsAfterWrite;
        if (Responder)
            Responder(Writes.back());
        return true;
    }
    void DrainOutput() override { ++Drains; }
    int Read(std::uint8_t& byte) override {
        if (ErrorsOnRead != 0) {
            pending_ |= ErrorsOnRead;
            ErrorsOnRead = 0;
            return -1;
        }
        if (input_.empty() || (clock_ && input_.front().At > clock_->Now()))
            return 0;
        byte = input_.front().Byte;
        input_.pop_front();
        return 1;
    }
    bool WaitReadable(link::Duration timeout) override {
        if (!clock_)
            return !input_.empty();
        const link::TimePoint until = clock_->Now() + timeout;
        const link::TimePoint arrival = input_.empty() ? until : std::min(until, input_.front().At);
        if (arrival > clock_->Now())
            clock_->Advance(arrival - clock_->Now());
        return !input_.empty() && input_.front().At <= clock_->Now();
    }
    std::uint16_t TakeErrors() override {
        std::uint16_t flags = pending_;
        pending_ = 0;
        return flags;
    }
    int QueueCount() override {
        return static_cast<int>(std::count_if(input_.begin(), input_.end(), [&](const Incoming& i) {
            return !clock_ || i.At <= clock_->Now();
        }));
    }
    void FlushReceive() override {
        ++Flushes;
        input_.clear();
    }
    bool HungUp() override { return open_ && HungUpLine; }
    bool Simulated() const override { return open_ && SimulatedLine; }
    std::string EndReason() override { return EndReasonText; }

private:
    struct Incoming {
        std::uint8_t Byte;
        link::TimePoint At;
    };
    FakeClock* clock_;
    std::deque<Incoming> input_;
    std::uint16_t pending_ = 0;
    bool open_ = false;
};

} // namespace orb::testing
