// The one interface through which the core reaches the screen: status line, beeps,
// message boxes, window visibility and repaints, the busy cursor and the processing of
// pending window events. The Qt layer implements it; tests use RecordingUiPort.
#pragma once

#include <string>
#include <string_view>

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

    // The main window's caption (emulator identification extends it).
    virtual void SetCaption(std::string_view caption) = 0;
    // Hourglass cursor on or off.
    virtual void SetBusyCursor(bool busy) = 0;
    // Lets the window system deliver pending events (Halt, paint, close) during a wait.
    virtual void ProcessPendingEvents() = 0;
    // The command-state model changed; mirror it onto menus and buttons.
    virtual void CommandsChanged() = 0;
};

} // namespace orb
