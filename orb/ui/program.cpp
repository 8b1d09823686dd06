#include "orb/ui/program.h"

#include <QApplication>
#include <QPushButton>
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
#include "orb/core/editor/editor_rules.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/link/link.h"
#include "orb/core/project/project.h"
#include "orb/core/project/project_file.h"
#include "orb/core/project/recent_projects.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/core/views/code_rows.h"
#include "orb/core/views/trace_rows.h"
#include "orb/ui/about_box.h"
#include "orb/ui/add_watch_dialog.h"
#include "orb/ui/breakpoint_window.h"
#include "orb/ui/code_window.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/config_dialog.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/eeprom_window.h"
#include "orb/ui/error_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/goto_label_window.h"
#include "orb/ui/help_window.h"
#include "orb/ui/icons.h"
#include "orb/ui/main_window.h"
#include "orb/ui/pconfig_dialog.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/register_edit_dialog.h"
#include "orb/ui/special_reg_window.h"
#include "orb/ui/target_view_window.h"
#include "orb/ui/trace_window.h"
#include "orb/ui/watch_window.h"
#include "orb/ui/window_layout.h"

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
    // Once the window manager has framed the main window, before anything else opens.
    if (firstLayout_)
        AfterShown([this] { layout_->LayOutFirstRun(); });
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
    // Order of creation: main window, About box, editor, emulator setup dialog,
    // communication error dialog, help, error list, trace list, code window, breakpoint list,
    // goto-label list, Project Information dialog, then the target views (register edit dialog,
    // add-watch dialog, watch list, special registers, file registers, EEPROM window).
    // Each window is parented to the main window, which owns it from then on.
    if (!CreateMainWindow(programDir, first))
        return false;
    ui_.RegisterView(View::About, new TfAbout(*ws_, main_.get()));
    // The editor works through the project commands, the watch list and the trace list.
    EditorContext editorContext{*ws_, *settings_, ui_, debugger_.get()};
    editorContext.SaveProject = [this](bool saveAs) { return project_->SaveProject(saveAs); };
    editorContext.WriteProjectFile = [this] { project_->WriteProjectFile(); };
    editorContext.AddWatchSelected = [this] { addWatch_->AddSelected(); };
    editorContext.TraceRows = [this] { return views::TraceListLines(*ws_, ui_.Editor()); };
    auto* editor = new TfEditor(editorContext, main_.get());
    ui_.SetEditor(editor);
    ui_.RegisterView(View::Editor, editor, [editor] { editor->Refresh(); });
    editor->InstallCommands(*main_);
    ui_.RegisterView(View::EmulatorSetup,
                     new TfPConfig(*link_, *emulator_, *ws_, ui_, *settings_, main_.get()));
    ui_.RegisterView(View::CommError, new TfCommError(main_.get()));
    auto* help = new TfHelp(std::string(programDir) + "guide", main_.get());
    main_->SetCommandHandler(app::Command::HelpContents,
                             [help] { help->ShowPage(QString::fromLatin1(TfHelp::ContentsPage)); });
    main_->SetCommandHandler(app::Command::HelpProblems,
                             [help] { help->ShowPage(QString::fromLatin1(TfHelp::ProblemsPage)); });
    auto* errors = new TfError(*ws_, *settings_, ui_, ui_, main_.get());
    ui_.RegisterView(View::ErrorList, errors, [errors] { errors->Reload(); });
    main_->SetCommandHandler(app::Command::EditBuild, [this] { builder_->Build(); });
    main_->SetCommandHandler(app::Command::ViewErrors, [this] { ui_.Show(View::ErrorList); });
    InstallTraceWindow(*ws_, *settings_, ui_, *debugger_, *main_);
    TfCode& code = InstallCodeWindow(*ws_, *settings_, ui_, *debugger_, *main_);
    InstallBreakpointWindow(*ws_, *settings_, ui_, *debugger_, *main_, code);
    InstallGotoLabelWindow(*ws_, *settings_, ui_, *main_);
    InstallProjectCommands(*ws_, ui_, *settings_, *project_, *debugger_, *main_);
    addWatch_ = &InstallTargetViews(*ws_, *settings_, ui_, *debugger_, *main_);
    layout_ = new WindowLayout(*ws_, *settings_, ui_, *main_, code);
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
    debug::DebuggerHooks hooks;
    hooks.Build = [this] { return builder_->Build(); };
    hooks.DeviceChanged = [this] { return project_->DeviceChanged(); };
    debugger_ = std::make_unique<debug::Debugger>(*ws_, ui_, *settings_, clock_, *link_, *emulator_,
                                                  std::move(hooks));
    project_ =
        std::make_unique<project::Project>(*ws_, ui_, ui_, *settings_, *debugger_, *emulator_);
    toolchain::BuildSteps steps;
    steps.SaveProject = [this] { return project_->SaveProject(false); };
    steps.LoadFileOnly = [this] { return debugger_->LoadFileOnly(); };
    steps.ClearTrace = [this] { debugger_->ClearTrace(); };
    builder_ = std::make_unique<toolchain::Builder>(*ws_, *settings_, ui_, ui_,
                                                    toolchain::MakePosixProcessRunner(),
                                                    std::move(steps), app::ToolSearchPath());
    MainContext mainContext{*ws_, *settings_, ui_, emulator_.get(), debugger_.get()};
    mainContext.SaveProject = [this] { return project_->SaveProject(false); };
    mainContext.HaltEmulator = [this] { emulator_->HaltEmulator(); };
    main_ = std::make_unique<TfMain>(mainContext);
    ui_.AttachMain(main_.get());
    // A first run makes ORB.INI; it is then offered the simulated emulator.
    std::error_code ec;
    emulator_->SetFirstRun(!std::filesystem::exists(settings_->Path(), ec));
    firstLayout_ = settings_->ReadText(editor::PlacementKey) == app::MissingText;
    settingsWrite_ = app::PrepareMainWindow(*ws_, *settings_, ui_);
    ui_.CommandsChanged();
    if (!first.Device.empty() && debug::OtherFileKindOf(first.File) != app::OtherFile::None)
        ws_->Config.DeviceName = first.Device;
    PrestartSimulator(first);
    return true;
}

void Program::PrestartSimulator(const FirstOpen& first) {
    app::Settings settings = ws_->Config;
    if (!first.File.empty() && debug::OtherFileKindOf(first.File) == app::OtherFile::None) {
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

TfCode& InstallCodeWindow(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                          debug::Debugger& debugger, TfMain& main) {
    auto* code = new TfCode(ws, settings, ui, debugger, &main);
    ui.RegisterView(View::Code, code, [code] { code->Repaint(); });
    ui.SetExecutionPointView([code] { code->ShowExecutionPoint(); });
    main.SetCommandHandler(app::Command::ViewCode, [&ui, &debugger] {
        if (debugger.ReadyEmulator())
            ui.Show(View::Code);
    });
    main.SetCommandHandler(app::Command::ViewSymbolsInCode,
                           [&ws, &ui, &settings] { views::ToggleSymbolsInCode(ws, ui, settings); });
    return *code;
}

void InstallBreakpointWindow(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                             debug::Debugger& debugger, TfMain& main, TfCode& code) {
    auto* list = new TfBreakpoints(
        ws, settings, ui, ui, debugger,
        [&code](std::int32_t address) { code.ShowAddress(address); }, &main);
    ui.RegisterView(View::Breakpoints, list, [list] { list->Repaint(); });
    main.SetCommandHandler(app::Command::ViewBreakpoints, [&ui] { ui.Show(View::Breakpoints); });
    main.FollowCommand(app::Command::RunMenu, app::Command::RunClearAllBreakPoints,
                       &list->ClearAllButton());
}

void InstallTraceWindow(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                        debug::Debugger& debugger, TfMain& main) {
    auto* trace = new TfTrace(ws, settings, ui, ui, debugger, &main);
    ui.RegisterView(View::Trace, trace, [trace] { trace->Repaint(); });
    main.SetCommandHandler(app::Command::ViewTrace, [&ws, &ui, &debugger] {
        if (ws.TraceAvailable && debugger.ReadyEmulator())
            ui.Show(View::Trace);
    });
}

void InstallGotoLabelWindow(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                            TfMain& main) {
    auto* labels = new TfGotoLabel(ws, settings, ui, ui, &main);
    ui.RegisterView(View::GotoLabel, labels, [labels] { labels->Repaint(); });
    ui.SetGotoLabelCounter([labels](std::size_t count) { labels->SetLabelCount(count); });
}

TfAddWatch& InstallTargetViews(app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                               debug::Debugger& debugger, TfMain& main) {
    auto* edit = new TfRegisterEdit(ui, &main);
    const ViewContext context{
        ws, settings, ui,
        ui, debugger, [edit](const debug::EditRequest& request) { return edit->Execute(request); }};
    auto* addWatch = new TfAddWatch(context, &main);
    auto* watch = new TfWatch(context, *addWatch, &main);
    auto* special = new TfSpecialReg(context, &main);
    auto* fileRegs = new TfFileReg(context, &main);
    auto* eeprom = new TfEEProm(context, &main);

    ui.RegisterView(View::AddWatch, addWatch);
    ui.RegisterView(View::Watch, watch, [watch] { watch->Repaint(); });
    ui.RegisterView(View::SpecialRegisters, special, [special] { special->Repaint(); });
    ui.RegisterView(View::FileRegisters, fileRegs, [fileRegs] { fileRegs->Repaint(); });
    ui.RegisterView(View::Eeprom, eeprom, [eeprom] { eeprom->Repaint(); });
    ui.RegisterView(View::RegisterEdit, edit);

    const auto showReady = [&debugger, &ui](View view) {
        if (debugger.ReadyEmulator())
            ui.Show(view);
    };
    main.SetCommandHandler(app::Command::ViewSpecialRegisters,
                           [showReady] { showReady(View::SpecialRegisters); });
    main.SetCommandHandler(app::Command::ViewFileRegisters,
                           [showReady] { showReady(View::FileRegisters); });
    main.SetCommandHandler(app::Command::ViewEeprom, [showReady, &ws] {
        if (ws.Config.ProductId != app::ProductHalvard)
            showReady(View::Eeprom);
    });
    main.SetCommandHandler(app::Command::ViewWatchList, [showReady] { showReady(View::Watch); });
    main.SetCommandHandler(app::Command::ButtonAddWatch, [addWatch] { addWatch->AddSelected(); });
    return *addWatch;
}

void InstallProjectCommands(app::Workspace& ws, QtUiPort& ui, app::SettingsStore& store,
                            project::Project& project, debug::Debugger& debugger, TfMain& main) {
    auto* dialog = new TfConfig(ws, ui, store, project, debugger, &main);
    ui.RegisterView(View::ProjectInfo, dialog);
    project.ShowProjectInfo = [dialog] { return dialog->exec() == QDialog::Accepted; };
    using app::Command;
    main.SetCommandHandler(Command::FileNewProject, [&project] { project.NewORBFile(); });
    main.SetCommandHandler(Command::FileOpenProject, [&project] { project.OpenORBFile(); });
    main.SetCommandHandler(Command::FileOpenOther, [&project] { project.OpenORBFileOther(); });
    main.SetCommandHandler(Command::FileSaveProject, [&project] { project.SaveProject(false); });
    main.SetCommandHandler(Command::FileSaveProjectAs, [&project] { project.SaveProjectAs(); });
    main.SetCommandHandler(Command::FileCloseProject, [&project] { project.CloseProject(); });
    main.SetCommandHandler(Command::FileProjectInfo, [&project] { project.ProjectInfo(); });
    for (std::size_t i = 0; i < project::RecentProjectCount; ++i)
        main.SetCommandHandler(
            static_cast<Command>(static_cast<std::size_t>(Command::FileRecent1) + i),
            [&project, i] { project.OpenRecentProject(i); });
    project.ShowRecentProjects();
}

} // namespace orb::ui
