#include "orb/cli/cli_ui_port.h"

#include <poll.h>

#include <algorithm>

#include "orb/cli/interrupts.h"

namespace orb::cli {

namespace {

// How long a notice that is arriving may still take once the deadline has passed.
constexpr std::chrono::seconds NoticeGrace{1};

bool EndsInEllipsis(std::string_view text) {
    return text.size() >= 3 && text.substr(text.size() - 3) == "...";
}

} // namespace

void CliUiPort::Begin() {
    statuses_.clear();
    messages_.clear();
    commError_.reset();
    interrupted_ = false;
    interruptPending_ = false;
}

void CliUiPort::ArmHalt(std::function<void()> halt, std::optional<link::TimePoint> deadline) {
    halt_ = std::move(halt);
    deadline_ = deadline;
    cause_ = HaltCause::None;
    halting_ = false;
}

void CliUiPort::DisarmHalt() {
    halt_ = nullptr;
    deadline_.reset();
}

void CliUiPort::SetStatus(std::string_view text, StatusColour colour) {
    statuses_.push_back({std::string(text), colour});
    if (Progress && EndsInEllipsis(text))
        Progress(text);
}

MessageAnswer CliUiPort::MessageBox(std::string_view text, std::string_view, MessageIcon icon,
                                    MessageButtons buttons) {
    messages_.push_back({std::string(text), icon});
    // Nobody is there to answer a question: it is answered as Esc would.
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        break;
    }
    return MessageAnswer::Cancel;
}

bool CliUiPort::IsShowing(View view) const {
    switch (view) {
    case View::Main:
    case View::Code:
        return true;
    case View::Editor:
        return sourceShown_;
    case View::Watch:
        return watchShown_;
    default:
        return false;
    }
}

void CliUiPort::NoteInterrupts() {
    if (Interrupts::Take()) {
        interrupted_ = true;
        interruptPending_ = true;
    }
}

void CliUiPort::ProcessPendingEvents() {
    // These calls come from the build and the trace transfer, where a halt has nothing to
    // stop; a build is cancelled.
    NoteInterrupts();
    if (interruptPending_ && !halt_ && CancelWork) {
        interruptPending_ = false;
        CancelWork();
    }
}

bool CliUiPort::WaitForEvents(int descriptor, std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{Interrupts::Descriptor(), POLLIN, 0}, {descriptor, POLLIN, 0}};
    const nfds_t count = descriptor >= 0 ? 2 : 1;
    auto wait = timeout;
    if (halt_ && deadline_ && !halting_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline_ - std::chrono::steady_clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), timeout);
    }
    const int ready = poll(fds, count, static_cast<int>(wait.count()));
    // Without the line to look at (part of a notice is in), the emulator counts as sending.
    const bool lineReadable = descriptor < 0 || (ready > 0 && fds[1].revents != 0);
    NoteInterrupts();
    CheckHalt(lineReadable);
    return true;
}

void CliUiPort::CheckHalt(bool lineReadable) {
    if (!halt_ || halting_)
        return;
    if (interruptPending_) {
        cause_ = HaltCause::Interrupt;
    } else if (deadline_) {
        const auto now = std::chrono::steady_clock::now();
        if (now < *deadline_ || (lineReadable && now < *deadline_ + NoticeGrace))
            return;
        cause_ = HaltCause::Timeout;
    } else {
        return;
    }
    halting_ = true;
    interruptPending_ = false;
    halt_();
}

} // namespace orb::cli
