// A UiPort for tests: records every call in order, answers message boxes from a queue
// (Ok or Yes when the queue is empty) and keeps the showing state of each view. It is
// also the source editor port, giving SourceEditorWindow.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orb/core/source_editor_port.h"
#include "orb/core/ui_port.h"

namespace orb::testing {

class RecordingUiPort : public UiPort, public SourceEditorPort {
public:
    struct Status {
        std::string Text;
        StatusColour Colour;
    };
    struct Message {
        std::string Text;
        std::string Caption;
        MessageIcon Icon;
        MessageButtons Buttons;
    };

    std::vector<Status> Statuses;
    std::vector<BeepKind> Beeps;
    std::vector<Message> Messages;
    std::deque<MessageAnswer> Answers; // next answers to give, front first
    std::set<View> Showing;
    std::vector<View> Repaints;
    std::vector<std::string> Captions;
    std::vector<bool> BusyCursor;
    int PendingEventCalls = 0;
    int CommandChanges = 0;
    std::vector<std::size_t> GotoLabelCounts; // each count given to the Goto Label list
    std::vector<CommErrorFields> CommErrors;  // each communication error dialog shown
    std::vector<View> Focuses;                // each view given the focus, in order
    // Called from ProcessPendingEvents, so a test can act "while" the core waits.
    std::function<void()> OnPendingEvents;
    // Called when a showing view is to be hidden, as a window's own close steps run; false
    // keeps it showing (its close question was answered with Cancel).
    std::function<bool(View)> OnHide;
    SourceEditor* SourceEditorWindow = nullptr; // what Editor() gives
    std::vector<FileDialogRequest> FileDialogs; // each file dialog shown
    std::deque<FileDialogAnswer> FileAnswers;   // next answers (cancel when empty)

    void SetStatus(std::string_view text, StatusColour colour) override {
        Statuses.push_back({std::string(text), colour});
    }
    void Beep(BeepKind kind) override { Beeps.push_back(kind); }
    MessageAnswer MessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                             MessageButtons buttons) override {
        Messages.push_back({std::string(text), std::string(caption), icon, buttons});
        if (!Answers.empty()) {
            MessageAnswer a = Answers.front();
            Answers.pop_front();
            return a;
        }
        return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel
                   ? MessageAnswer::Ok
                   : MessageAnswer::Yes;
    }
    bool IsShowing(View view) const override { return Showing.count(view) != 0; }
    void Show(View view) override { Showing.insert(view); }
    void Hide(View view) override {
        if (OnHide && IsShowing(view) && !OnHide(view))
            return;
        Showing.erase(view);
    }
    void Repaint(View view) override { Repaints.push_back(view); }
    void SetCaption(std::string_view caption) override { Captions.emplace_back(caption); }
    void SetBusyCursor(bool busy) override { BusyCursor.push_back(busy); }
    void ProcessPendingEvents() override {
        ++PendingEventCalls;
        if (OnPendingEvents)
            OnPendingEvents();
    }
    void CommandsChanged() override { ++CommandChanges; }
    void Focus(View view) override { Focuses.push_back(view); }
    // The code window's part of a stop is its repaint.
    void ShowExecutionPoint() override { Repaint(View::Code); }
    // No window system to block on: the pending events are processed and the caller
    // sleeps between its looks.
    bool WaitForEvents(int, std::chrono::milliseconds) override {
        ProcessPendingEvents();
        return false;
    }
    void SetGotoLabelCount(std::size_t count) override { GotoLabelCounts.push_back(count); }
    void ShowCommError(const CommErrorFields& fields) override { CommErrors.push_back(fields); }
    SourceEditor* Editor() override { return SourceEditorWindow; }
    FileDialogAnswer AskFileName(const FileDialogRequest& request) override {
        FileDialogs.push_back(request);
        if (FileAnswers.empty())
            return {};
        FileDialogAnswer a = FileAnswers.front();
        FileAnswers.pop_front();
        return a;
    }

    const std::string& LastStatus() const {
        static const std::string none;
        return Statuses.empty() ? none : Statuses.back().Text;
    }
};

} // namespace orb::testing
