#include "orb/ui/program.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <string>

#include "orb/core/app/settings_report.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/link/link.h"
#include "orb/core/project/project.h"
#include "orb/core/project/project_file.h"
#include "orb/core/views/trace_rows.h"
#include "orb/ui/about_box.h"
#include "orb/ui/add_watch_dialog.h"
#include "orb/ui/code_window.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/config_dialog.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/error_window.h"
#include "orb/ui/goto_label_window.h"
#include "orb/ui/help_window.h"
#include "orb/ui/icons.h"
#include "orb/ui/main_window.h"
#include "orb/ui/pconfig_dialog.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/target_view_window.h"
#include "orb/ui/trace_window.h"

namespace orb::ui {

namespace {

constexpr int FatalExitStatus = 1;
// How long start-up waits for the main window to reach the screen: ExposeWaitLimit
// checks, ExposeWaitMs apart.
constexpr int ExposeWaitMs = 10;
constexpr int ExposeWaitLimit = 300;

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
    project_.reset();
    debugger_.reset();
}

int Program::Start(const FirstOpen& first) {
    const std::string programDir = app::FindProgramDir(ORB_SOURCE_DATA_DIR, ORB_BUILD_TREE_DIR);
    if (int status = CheckDeviceTableAtStart(programDir, ui_); status != 0)
        return status;
    if (!CreateWindows(programDir, first))
        return FatalExitStatus;
    main_->show();
    app::ReportSettingsWrite(ui_, settingsWrite_);
    return 0;
}

void Program::FinishStartup() {
    if (!settingsWrite_) {
        // The search's reason (empty when it found the emulator or none ran) stays beside it.
        const std::string reason =
            ws_->EmulatorFound ? std::string() : emulator_->LastSearchStatus();
        ui_.SetStatus(reason.empty() ? settingsWrite_.Message
                                     : reason + " " + settingsWrite_.Message,
                      StatusColour::Error);
    }
    ws_->HoldStatus = !settingsWrite_ || !ws_->EmulatorFound;
}

void Program::AfterShown(std::function<void()> step) {
    RunWhenExposed(std::move(step), ExposeWaitLimit);
}

void Program::RunWhenExposed(std::function<void()> step, int checksLeft) {
    const int delay = checksLeft == ExposeWaitLimit ? 0 : ExposeWaitMs;
    QTimer::singleShot(delay, main_.get(), [this, step = std::move(step), checksLeft]() mutable {
        // A window that is never exposed (minimised at once, say) does not hold start-up.
        const QWindow* window = main_->windowHandle();
        if (checksLeft > 0 && !(window && window->isExposed())) {
            RunWhenExposed(std::move(step), checksLeft - 1);
            return;
        }
        step();
    });
}

bool Program::CreateWindows(std::string_view programDir, const FirstOpen& first) {
    // Order of creation: main window, About box, editor, trace list, emulator setup
    // dialog, add-watch dialog, code window, Project Information dialog, watch list,
    // special registers, file registers, error list, EEPROM window, register edit dialog,
    // goto-label list, communication error dialog. Each window is parented to the main
    // window, which owns it from then on.
    if (!CreateMainWindow(programDir, first))
        return false;
    ui_.RegisterView(View::About, new TfAbout(*ws_, main_.get()));
    TfEditor* editor = CreateEditorWindow(*this);
    ui_.RegisterView(View::EmulatorSetup,
                     new TfPConfig(*link_, *emulator_, *ws_, ui_, *settings_, main_.get()));
    ui_.RegisterView(View::CommError, new TfCommError(main_.get()));
    auto* help = new TfHelp(std::string(programDir) + "guide", main_.get());
    main_->SetCommandHandler(app::Command::HelpContents,
                             [help] { help->ShowPage(QString::fromLatin1(TfHelp::ContentsPage)); });
    main_->SetCommandHandler(app::Command::HelpProblems,
                             [help] { help->ShowPage(QString::fromLatin1(TfHelp::ProblemsPage)); });
    CreateErrorWindow(*this);
    SetUpTraceWindow(*ws_, *settings_, ui_, *debugger_, *main_);
    SetUpCodeWindow(*ws_, *settings_, ui_, *debugger_, *main_);
    SetUpGotoLabelWindow(*ws_, *settings_, ui_, *main_);
    ui_.RegisterView(View::ProjectInfo,
                     InstallProjectCommands(*ws_, ui_, *settings_, *project_, *debugger_, *main_));
    TfAddWatch& addWatch =
        SetUpTargetViews(ViewContext{*ws_, *settings_, ui_, *debugger_}, ui_, *main_);
    // The editor works through the project commands, the watch list and the trace list.
    editor->SaveProject = [this](bool saveAs) { return project_->SaveProject(saveAs); };
    editor->WriteProjectFile = [this] { project_->WriteProjectFile(); };
    editor->AddWatchSelected = [&addWatch] { addWatch.AddSelected(); };
    editor->TraceRows = [this] { return views::TraceListLines(*ws_, ui_.Editor()); };
    return true;
}

bool Program::CreateMainWindow(std::string_view programDir, const FirstOpen& first) {
    ws_ = std::make_unique<app::Workspace>();
    ws_->ProgramDir = std::string(programDir);
    // Before the directory changes, so that a relative ORB_INI keeps its meaning.
    settings_ = std::make_unique<app::SettingsStore>(app::SettingsStore::DefaultIniPath());
    // The external tools run in ProgramDir.
    if (app::Result entered = app::EnterProgramDir(programDir); !entered) {
        ReportFatal(ui_, entered.Message);
        return false;
    }
    auto port = std::make_unique<emulator::SimulatedEmulatorPort>(*ws_, clock_,
                                                                  link::MakePosixSerialPort());
    simulatedPort_ = port.get();
    link_ = std::make_unique<link::Link>(*ws_, clock_, *settings_, std::move(port));
    emulator_ = std::make_unique<emulator::Emulator>(*link_, *ws_, ui_, *settings_);
    debugger_ =
        std::make_unique<debug::Debugger>(*ws_, ui_, *settings_, clock_, *link_, *emulator_);
    project_ = std::make_unique<project::Project>(*ws_, ui_, *settings_, *debugger_, *emulator_);
    main_ = std::make_unique<TfMain>(MainContext{*ws_, *settings_, ui_, emulator_.get()});
    main_->Debug = debugger_.get();
    main_->HaltEmulator = [this] { emulator_->HaltEmulator(); };
    ui_.AttachMain(main_.get());
    // A first run makes ORB.INI; it is then offered the simulated emulator.
    std::error_code ec;
    emulator_->SetFirstRun(!std::filesystem::exists(settings_->Path(), ec));
    settingsWrite_ = app::PrepareMainWindow(*ws_, *settings_, ui_);
    ui_.CommandsChanged();
    if (!first.Device.empty() && debug::OtherFileKindOf(first.File) != 0)
        ws_->Config.DeviceName = first.Device;
    PrestartSimulator(first);
    return true;
}

void Program::PrestartSimulator(const FirstOpen& first) {
    app::Settings settings = ws_->Config;
    if (!first.File.empty() && debug::OtherFileKindOf(first.File) == 0) {
        // The project file's port, model and device are the ones its search will use.
        auto scratch = std::make_unique<app::Workspace>();
        scratch->ProgramDir = ws_->ProgramDir;
        scratch->SourceFileName = first.File;
        if (project::ReadProjectFile(*scratch, *settings_) == project::ProjectRead::Read)
            settings = scratch->Config;
    }
    simulatedPort_->Prepare(link_->PortPath(settings.ComPort), settings.ProductId,
                            settings.DeviceName);
}

} // namespace orb::ui
