// A serial port wrapper for the benchmarks: the host's own transmissions take their time, as
// on a real line, so a pseudo-terminal behaves like a paced serial line in both directions
// when the simulator is also started with --line-rate.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "orb/core/link/serial_port.h"

namespace orb::bench {

// A serial line whose own transmissions take their time: each byte reaches the emulator one
// byte time after the previous one has, as on a real line at the given rate.
class PacedPort : public link::SerialPort {
public:
    PacedPort(std::unique_ptr<link::SerialPort> port, int baud)
        : port_(std::move(port)), byteTime_(std::chrono::nanoseconds(10'000'000'000LL / baud)) {}

    link::PortStatus Open(const std::string& path) override { return port_->Open(path); }
    bool IsOpen() const override { return port_->IsOpen(); }
    void Close() override { port_->Close(); }
    bool SetSpeed(int baud) override { return port_->SetSpeed(baud); }
    bool Write(const std::uint8_t* data, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            nextFree_ = std::max(std::chrono::steady_clock::now(), nextFree_) + byteTime_;
            // Sleep most of the byte time, then wait out the rest exactly: a sleep alone
            // oversleeps by tens of microseconds, a sizeable part of 520.
            std::this_thread::sleep_until(nextFree_ - std::chrono::microseconds(150));
            while (std::chrono::steady_clock::now() < nextFree_) {
            }
            if (!port_->Write(data + i, 1))
                return false;
        }
        return true;
    }
    void DrainOutput() override { port_->DrainOutput(); }
    int Read(std::uint8_t& byte) override { return port_->Read(byte); }
    bool WaitReadable(link::Duration timeout) override { return port_->WaitReadable(timeout); }
    std::uint16_t TakeErrors() override { return port_->TakeErrors(); }
    int QueueCount() override { return port_->QueueCount(); }
    void FlushReceive() override { port_->FlushReceive(); }
    int Descriptor() const override { return port_->Descriptor(); }
    bool HungUp() override { return port_->HungUp(); }

private:
    std::unique_ptr<link::SerialPort> port_;
    std::chrono::steady_clock::duration byteTime_;
    std::chrono::steady_clock::time_point nextFree_{};
};

} // namespace orb::bench
