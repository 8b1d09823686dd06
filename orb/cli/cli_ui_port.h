// orb-cli's UI port: what the core shows is recorded for the command that runs (the
// status texts with their colours, message boxes, the communication error), so that the
// session can answer with ORB's own words; progress texts are passed on as they come.
// The waits of Go and Step Over block here on the emulator's line and on Ctrl+C, and
// halt the target when the command's time is up or the user interrupts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/link/clock.h"
#include "orb/core/ui_port.h"

namespace orb::cli {

class CliUiPort : public UiPort {
public:
    struct Status {
        std::string Text;
        StatusColour Colour = StatusColour::Normal;
    };
    struct Message {
        std::string Text;
        MessageIcon Icon = MessageIcon::Information;
    };
    enum class HaltCause { None, Timeout, Interrupt };

    // A new command: the records start empty.
    void Begin();
    const std::vector<Status>& Statuses() const { return statuses_; }
    const std::vector<Message>& Messages() const { return messages_; }
    const std::optional<CommErrorFields>& CommError() const { return commError_; }
    // The last caption set (detection puts the model and port in it).
    const std::string& Caption() const { return caption_; }

    // Called with each status text that ends in "..." (the progress of a step).
    std::function<void(std::string_view)> Progress;
    // Called at Ctrl+C while no halt is armed: what runs then (a build) is cancelled.
    std::function<void()> CancelWork;

    // While armed, the waits call halt once: when deadline (if any) has passed, or at
    // Ctrl+C. Cause says which, until the next Arm.
    void ArmHalt(std::function<void()> halt, std::optional<link::TimePoint> deadline);
    void DisarmHalt();
    HaltCause Cause() const { return cause_; }
    // Whether Ctrl+C came during the command (armed or not).
    bool Interrupted() const { return interrupted_; }

    // What the core asks about: the source is "showing" while a source project is loaded,
    // and the code window always is, so that the core keeps the stepping level orb-cli
    // chooses (DebugFocus). The watch list shows while there are displays, so that every
    // stop reads the watched registers back; the register and EEPROM views never show:
    // orb-cli reads them when they are asked for.
    void SetSourceShown(bool shown) { sourceShown_ = shown; }
    void SetWatchShown(bool shown) { watchShown_ = shown; }

    void SetStatus(std::string_view text, StatusColour colour) override;
    void Beep(BeepKind) override {}
    MessageAnswer MessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                             MessageButtons buttons) override;
    bool IsShowing(View view) const override;
    void Show(View) override {}
    void Hide(View) override {}
    void Repaint(View) override {}
    void SetCaption(std::string_view caption) override { caption_ = caption; }
    void SetBusyCursor(bool) override {}
    void ProcessPendingEvents() override;
    void CommandsChanged() override {}
    bool WaitForEvents(int descriptor, std::chrono::milliseconds timeout) override;
    void ShowCommError(const CommErrorFields& fields) override { commError_ = fields; }
    // There is no code window to move and no view to focus; the Goto Label list and the
    // file dialogs are not there (a file is always named on the command line).
    void ShowExecutionPoint() override {}
    void SetGotoLabelCount(std::size_t) override {}
    void Focus(View) override {}
    FileDialogAnswer AskFileName(const FileDialogRequest&) override { return {}; }

private:
    // Takes a Ctrl+C that came in, for the halt.
    void NoteInterrupts();
    // Halts when armed and due: at Ctrl+C, or once the deadline has passed. lineReadable:
    // the emulator is sending (its halt notice), which a halt sent now would overtake; the
    // wait then gives it a moment before the deadline counts.
    void CheckHalt(bool lineReadable);

    std::vector<Status> statuses_;
    std::vector<Message> messages_;
    std::optional<CommErrorFields> commError_;
    std::string caption_;
    std::function<void()> halt_;
    std::optional<link::TimePoint> deadline_;
    HaltCause cause_ = HaltCause::None;
    bool interrupted_ = false;
    bool interruptPending_ = false; // a Ctrl+C that has not halted anything yet
    bool halting_ = false;
    bool sourceShown_ = false;
    bool watchShown_ = false;
};

} // namespace orb::cli
