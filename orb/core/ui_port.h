// The one interface through which the core reaches the screen: status line, beeps,
// message boxes, window visibility and repaints, the busy cursor and the processing of
// pending window events. The Qt layer implements it; tests use RecordingUiPort.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

// Colours of the status panel.
enum class StatusColour {
    Normal,  // 192,192,192 silver: progress and normal messages
    Error,   // 255,0,0 red: errors and refusals
    Running, // 0,255,0 green: the target runs
};

enum class BeepKind {
    Warning,     // before an error or refusal
    Question,    // before a confirmation box
    Information, // plain notification beep
};

enum class MessageIcon { Error, Warning, Information, Confirmation };

// The seven fields of the communication error dialog, each shown as a signed decimal.
struct CommErrorFields {
    int Command = 0;  // command code of the failed transaction
    int Param1 = 0;   // 0 when unused
    int Param2 = 0;   // 0 when unused
    int Expected = 0; // expected reply length E
    int Received = 0; // reply bytes received
    int Ack = 0;      // failure stage: 1 request not written, 2 reply short
    int CommErr = 0;  // the line's error flags (16384 = receive timeout)
    // What failed, in words (no reply, a short reply, the line gone), shown with the fields.
    std::string Failure = {};
    // Why the line is gone ("The simulated emulator has ended (killed by signal 9)."),
    // shown at once; empty while the line itself works.
    std::string LineEnd = {};
};
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every window the core shows, hides, asks about or wants repainted.
enum class View {
    Main,
    About,
    Editor,
    Trace,
    EmulatorSetup,
    AddWatch,
    Code,
    ProjectInfo,
    Watch,
    SpecialRegisters,
    FileRegisters,
    ErrorList,
    Eeprom,
    RegisterEdit,
    GotoLabel,
    CommError,
    Breakpoints, // the breakpoint list
};

// An open or save file dialog: filters as pairs of shown text and space-separated patterns
// ("MPASM source (*.ASM)", "*.ASM *.asm"), the 1-based filter shown first and the folder
// to start in (empty: the dialog's own choice).
struct FileDialogFilter {
    std::string Text;
    std::string Patterns;
};
struct FileDialogRequest {
    bool Save = false; // a save dialog (any name); an open dialog takes only existing files
    std::vector<FileDialogFilter> Filters;
    int FilterIndex = 1;
    std::string Directory;
};
// The chosen file; an empty Path means the dialog was cancelled.
struct FileDialogAnswer {
    std::string Path;
    int FilterIndex = 1; // the filter in force when the file was chosen
};

class UiPort {
public:
    virtual ~UiPort() = default;

    // Shows "Status: " + text in the given colour and repaints at once.
    virtual void SetStatus(std::string_view text, StatusColour colour) = 0;
    virtual void Beep(BeepKind kind) = 0;
    // A modal message box; returns the button chosen (Esc counts as Cancel or No).
    virtual MessageAnswer MessageBox(std::string_view text, std::string_view caption,
                                     MessageIcon icon, MessageButtons buttons) = 0;

    virtual bool IsShowing(View view) const = 0;
    virtual void Show(View view) = 0;
    virtual void Hide(View view) = 0;
    // Asks a view to repaint from the workspace (values may have changed).
    virtual void Repaint(View view) = 0;
    // After a stop and for Show Execution Point: the code window makes the row of
    // ProgramCounter its current row in the execution point colours and repaints.
    virtual void ShowExecutionPoint() = 0;

    // The main window's caption (emulator identification extends it).
    virtual void SetCaption(std::string_view caption) = 0;
    // Hourglass cursor on or off.
    virtual void SetBusyCursor(bool busy) = 0;
    // Lets the window system deliver pending events (Halt, paint, close) during a wait.
    virtual void ProcessPendingEvents() = 0;
    // The command-state model changed; mirror it onto menus and buttons.
    virtual void CommandsChanged() = 0;
    // Blocks until a window event has been handled, the descriptor (unless -1) has input or
    // has hung up, or timeout has passed, so that a long wait costs no processor time.
    // Returns false when it cannot block on these: it has then only processed the pending
    // events, and the caller sleeps between its looks.
    virtual bool WaitForEvents(int descriptor, std::chrono::milliseconds timeout) = 0;
    // The debug information was loaded again: the Goto Label list now has `count` items
    // (the labels of LabelTable up to its end mark) and repaints.
    virtual void SetGotoLabelCount(std::size_t count) = 0;
    // Shows the communication error dialog modally with these fields; returns when closed.
    virtual void ShowCommError(const CommErrorFields& fields) = 0;
    // Gives a showing view the keyboard focus (the views take it in turn after a stop);
    // nothing for a view that is not showing.
    virtual void Focus(View view) = 0;
    // Shows a modal open or save file dialog; an empty answer when cancelled.
    virtual FileDialogAnswer AskFileName(const FileDialogRequest& request) = 0;
};

// A command refused: warning beep and the reason in the status line, in the error colour.
inline void Refuse(UiPort& ui, std::string_view reason) {
    ui.Beep(BeepKind::Warning);
    ui.SetStatus(reason, StatusColour::Error);
}

} // namespace orb
