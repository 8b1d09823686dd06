// The Qt form of UiPort: the status line, beeps, message boxes, the windows by View and
// their keyboard focus, the busy cursor, pending events and the mirroring of the command
// model onto the main window. It works before the main window exists (message boxes only).
// It is also the source editor port: the editor window, once made.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "orb/core/source_editor_port.h"
#include "orb/core/ui_port.h"

namespace orb::ui {

class TfMain;

class QtUiPort : public UiPort, public SourceEditorPort {
public:
    QtUiPort() = default;
    ~QtUiPort() override;
    QtUiPort(const QtUiPort&) = delete;
    QtUiPort& operator=(const QtUiPort&) = delete;

    // The main window: status line, caption and command mirror; also registered as Main.
    void AttachMain(TfMain* main);
    // Makes a window reachable through its View. repaint redraws it from the workspace;
    // without one the window is simply updated. A QDialog is shown modally by Show.
    void RegisterView(View view, QWidget* window, std::function<void()> repaint = {});
    // The source editor window (also registered as View::Editor).
    void SetEditor(SourceEditor* editor) { editor_ = editor; }
    // The window registered as view, or null.
    QWidget* WindowOf(View view) const { return Find(view); }
    SourceEditor* Editor() override { return editor_; }
    // What ShowExecutionPoint and SetGotoLabelCount reach: the code window and the Goto
    // Label list, once they exist.
    void SetExecutionPointView(std::function<void()> show) {
        showExecutionPoint_ = std::move(show);
    }
    void SetGotoLabelCounter(std::function<void(std::size_t)> count) {
        gotoLabelCount_ = std::move(count);
    }

    void SetStatus(std::string_view text, StatusColour colour) override;
    void Beep(BeepKind kind) override;
    MessageAnswer MessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                             MessageButtons buttons) override;
    bool IsShowing(View view) const override;
    void Show(View view) override;
    void Hide(View view) override;
    void Repaint(View view) override;
    void SetCaption(std::string_view caption) override;
    void SetBusyCursor(bool busy) override;
    void ProcessPendingEvents() override;
    // Sleeps in the event dispatcher with the descriptor watched beside the window system.
    bool WaitForEvents(int descriptor, std::chrono::milliseconds timeout) override;
    void CommandsChanged() override;
    void Focus(View view) override;
    // Shows the window registered as CommError (a TfCommError) with the fields.
    void ShowCommError(const CommErrorFields& fields) override;
    void ShowExecutionPoint() override;
    void SetGotoLabelCount(std::size_t count) override;
    // Qt's own file dialog (the same on every desktop), over the active window.
    FileDialogAnswer AskFileName(const FileDialogRequest& request) override;

private:
    struct Window {
        QPointer<QWidget> Widget;
        std::function<void()> Repaint;
    };

    QPointer<TfMain> main_;
    std::map<View, Window> windows_;
    bool busyCursor_ = false;
    SourceEditor* editor_ = nullptr;
    std::function<void()> showExecutionPoint_;
    std::function<void(std::size_t)> gotoLabelCount_;

    QWidget* Find(View view) const;
};

} // namespace orb::ui
