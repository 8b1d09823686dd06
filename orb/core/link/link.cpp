#include "orb/core/link/link.h"

#include <algorithm>
#include <utility>

#include "orb/core/app/settings_store.h"

namespace orb::link {

Link::Link(app::Workspace& workspace, Clock& clock, app::SettingsStore& store,
           std::unique_ptr<SerialPort> port)
    : workspace_(workspace), clock_(clock), store_(store), port_(std::move(port)) {}

Link::~Link() {
    ClosePort();
}

std::string Link::PortPath(int n) const {
    if (n >= FirstComPort && n <= LastComPort && !overrides_[n].empty())
        return overrides_[n];
    return app::ComDevicePath(store_, n);
}

void Link::OverridePortPath(int n, std::string path) {
    if (n >= FirstComPort && n <= LastComPort)
        overrides_[n] = std::move(path);
}

bool Link::OpenPort(int n) {
    if (port_->IsOpen()) {
        // Callers close first; the open port stays as it is.
        lastOpen_ = {PortProblem::Failed, "a port is already open"};
        return false;
    }
    std::string path = PortPath(n);
    if (path.empty())
        lastOpen_ = {PortProblem::Missing, "COM" + std::to_string(n) + " has no device path"};
    else
        lastOpen_ = port_->Open(path);
    openComPort_ = lastOpen_.Ok() ? n : 0;
    lineFast_ = false;
    return lastOpen_.Ok();
}

void Link::ClosePort() {
    if (port_->IsOpen())
        port_->Close();
    openComPort_ = 0;
    lineFast_ = false;
}

bool Link::IsOpen() const {
    return port_->IsOpen();
}

bool Link::SetSpeed38400() {
    lineFast_ = port_->SetSpeed(BaudFast);
    return lineFast_;
}

bool Link::SendByte(std::uint8_t b) {
    return WriteChecked(&b, 1);
}

bool Link::WriteChecked(const std::uint8_t* data, std::size_t count) {
    bool written = port_->Write(data, count);
    bool clean = port_->TakeErrors() == 0;
    return written && clean;
}

bool Link::WriteFrame(const std::uint8_t* data, std::size_t count) {
    return port_->Write(data, count);
}

bool Link::ReceiveByte(std::uint8_t& b) {
    const TimePoint deadline = clock_.Now() + receiveTimeout_;
    bool timedOut = false;
    std::uint8_t byte = 0;
    int count = 0;
    for (;;) {
        count = port_->Read(byte);
        const TimePoint now = clock_.Now();
        if (now > deadline)
            timedOut = true;
        if (count != 0 || timedOut)
            break;
        // Sleep in poll() until input arrives or the deadline passes.
        port_->WaitReadable(std::max<Duration>(deadline - now, std::chrono::milliseconds(1)));
    }
    lastCommError_ = port_->TakeErrors();
    if (timedOut) {
        // Even a byte that came in the same poll is dropped: the wait was too long.
        lastCommError_ = ReceiveTimeoutFlag;
        return false;
    }
    if (count < 0)
        return false;
    b = byte;
    return true;
}

int Link::ReceiveReply(int n) {
    n = std::clamp(n, 0, static_cast<int>(app::ReplyBufferSize));
    for (int i = 0; i < n; ++i) {
        if (!ReceiveByte(workspace_.ReplyBuffer[i]))
            return i;
    }
    return n;
}

bool Link::SendBlock(int n) {
    n = std::min(n, static_cast<int>(app::SendBufferSize) - 1);
    // The pause falls before every byte whose position (from 1) is a multiple of 256; the
    // bytes in between go out in one write. Draining first makes the pause a real gap on
    // the line rather than in the output queue.
    int index = 1;
    while (index <= n) {
        if (index % PacingInterval == 0) {
            port_->DrainOutput();
            DelayMs(PacingPauseMs);
        }
        const int end = std::min(n + 1, (index / PacingInterval + 1) * PacingInterval);
        if (!WriteChecked(&workspace_.SendBuffer[index], static_cast<std::size_t>(end - index)))
            return false;
        index = end;
    }
    return true;
}

void Link::FlushReceive() {
    port_->FlushReceive();
}

int Link::ReceiveQueueCount() {
    return port_->QueueCount();
}

void Link::DelayMs(int ms) {
    const TimePoint deadline = clock_.Now() + std::chrono::milliseconds(ms);
    for (TimePoint now = clock_.Now(); now < deadline; now = clock_.Now())
        clock_.SleepFor(deadline - now);
}

void Link::DelaySeconds(int s) {
    DelayMs(s * 1000);
}

void Link::SettleMs(int ms) {
    if (!LineSimulated())
        DelayMs(ms);
}

void Link::SettleSeconds(int s) {
    SettleMs(s * 1000);
}

void Link::ReadCommErrors() {
    lastCommError_ = port_->TakeErrors();
}

int Link::LineDescriptor() const {
    return port_->IsOpen() ? port_->Descriptor() : -1;
}

bool Link::LineHungUp() {
    if (!port_->IsOpen() || !port_->HungUp())
        return false;
    lastCommError_ = static_cast<std::uint16_t>(port_->TakeErrors() | CommErrorIo);
    return true;
}

} // namespace orb::link
