#include "orb/ui/program.h"

#include <QApplication>
#include <string>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/link/link.h"
#include "orb/core/link/transact.h"
#include "orb/ui/about_box.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/icons.h"
#include "orb/ui/main_window.h"
#include "orb/ui/pconfig_dialog.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/target_view_window.h"

namespace orb::ui {

namespace {

constexpr int FatalExitStatus = 1;

void ReportFatal(UiPort& ui, std::string_view text) {
    ui.Beep(BeepKind::Warning);
    ui.MessageBox(text, {}, MessageIcon::Error, MessageButtons::Ok);
}

} // namespace

void InitialiseApplication() {
    // The title is the application name: window lists and --version show it.
    QApplication::setApplicationName(ToQString(app::ApplicationTitle));
    QApplication::setApplicationVersion(ToQString(app::SoftwareVersion));
    QApplication::setWindowIcon(ProgramIcon());
}

int CheckDeviceTableAtStart(std::string_view programDir, UiPort& ui) {
    const app::DeviceTableCheck check = app::CheckDeviceTable(programDir);
    if (check == app::DeviceTableCheck::Ok)
        return 0;
    ReportFatal(ui, app::DeviceTableCheckText(check));
    return FatalExitStatus;
}

Program::Program() = default;

Program::~Program() {
    // The windows go first; the debug engine and the workspace they refer to after them.
    main_.reset();
    debugger_.reset();
}

int Program::Start() {
    const std::string programDir = app::FindProgramDir(ORB_SOURCE_DATA_DIR);
    if (int status = CheckDeviceTableAtStart(programDir, ui_); status != 0)
        return status;
    if (!CreateWindows(programDir))
        return FatalExitStatus;
    main_->show();
    if (!settingsWrite_) {
        ui_.Beep(BeepKind::Warning);
        ui_.SetStatus(settingsWrite_.Message, StatusColour::Error);
    }
    return 0;
}

bool Program::CreateWindows(std::string_view programDir) {
    // Order of creation: main window, About box, editor, trace list, emulator setup
    // dialog, add-watch dialog, code window, Project Information dialog, watch list,
    // special registers, file registers, error list, EEPROM window, register edit dialog,
    // goto-label list, communication error dialog. Each window is parented to the main
    // window, which owns it from then on.
    if (!CreateMainWindow(programDir))
        return false;
    ui_.RegisterView(View::About, new TfAbout(*ws_, main_.get()));
    ui_.RegisterView(View::EmulatorSetup, new TfPConfig(*link_, main_.get()));
    ui_.RegisterView(View::CommError, new TfCommError(main_.get()));
    SetUpTargetViews(ViewContext{*ws_, *settings_, ui_, *debugger_}, ui_, *main_);
    return true;
}

bool Program::CreateMainWindow(std::string_view programDir) {
    ws_ = std::make_unique<app::Workspace>();
    ws_->ProgramDir = std::string(programDir);
    // Before the directory changes, so that a relative ORB_INI keeps its meaning.
    settings_ = std::make_unique<app::SettingsStore>(app::SettingsStore::DefaultIniPath());
    // The external tools run in ProgramDir.
    if (app::Result entered = app::EnterProgramDir(programDir); !entered) {
        ReportFatal(ui_, entered.Message);
        return false;
    }
    link_ =
        std::make_unique<link::Link>(*ws_, ui_, clock_, *settings_, link::MakePosixSerialPort());
    debugger_ = std::make_unique<debug::Debugger>(*link_);
    main_ = std::make_unique<TfMain>(MainContext{*ws_, *settings_, ui_, link_.get()});
    main_->Debug = debugger_.get();
    main_->HaltEmulator = [this] { link::HaltEmulator(*link_); };
    ui_.AttachMain(main_.get());
    settingsWrite_ = app::PrepareMainWindow(*ws_, *settings_, ui_);
    ui_.CommandsChanged();
    return true;
}

} // namespace orb::ui
