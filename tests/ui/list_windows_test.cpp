// The code window, the trace list and the Goto Label list as windows: what they paint, what
// their clicks do, their placement; and, against the simulated emulator, a run to a
// breakpoint shown in the code window and the trace list.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <map>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/debug/open_program.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/link.h"
#include "orb/core/project/project.h"
#include "orb/core/source_editor_port.h"
#include "orb/ui/breakpoint_window.h"
#include "orb/ui/code_window.h"
#include "orb/ui/goto_label_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/simulator_run.h"
#include "orb/ui/status_line.h"
#include "orb/ui/trace_window.h"

namespace {

using orb::View;
using orb::app::Command;
using orb::ui::TfBreakpoints;
using orb::ui::TfCode;
using orb::ui::TfGotoLabel;
using orb::ui::TfTrace;
using orb::ui::VirtualList;

// The editor as the lists see it: numbered lines and a record of each caret move.
class FakeEditor : public orb::SourceEditor {
public:
    struct Move {
        int Line;
        bool Select;
        bool TakeFocus;
        bool operator==(const Move&) const = default;
    };
    std::map<int, std::string> Lines;
    std::vector<Move> Moves;

    orb::app::Result WriteSource(const std::string&) override { return {}; }
    int LineCount() const override { return static_cast<int>(Lines.size()); }
    std::string LineText(int line) const override {
        auto it = Lines.find(line);
        return it == Lines.end() ? std::string() : it->second;
    }
    void GoToLine(int line, bool select, bool takeFocus) override {
        Moves.push_back({line, select, takeFocus});
    }
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override {}
};

// The windows over a workspace, a link without a port and a debug engine.
struct Windows {
    QTemporaryDir dir;
    orb::app::SettingsStore store{dir.filePath(QStringLiteral("ORB.INI")).toStdString()};
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::ui::QtUiPort ui;
    orb::link::SteadyClock clock;
    orb::link::Link link{*ws, clock, store, orb::link::MakePosixSerialPort()};
    orb::emulator::Emulator emu{link, *ws, ui, store};
    orb::debug::Debugger debugger{*ws, ui, store, clock, link, emu};
    orb::ui::TfMain main{{*ws, store, ui, &emu}};
    FakeEditor editor;
    QWidget editorWindow;

    Windows() {
        ws->Device.ProgramTop = 0x1FF;
        ws->CoreFamily = orb::app::CoreFamilyKind::MidRange14;
        ui.SetEditor(&editor);
        ui.RegisterView(View::Editor, &editorWindow);
        // The placements of a first run.
        (void)store.EnsureDefaults();
        orb::ui::InstallBreakpointWindow(
            *ws, store, ui, debugger, main,
            orb::ui::InstallCodeWindow(*ws, store, ui, debugger, main));
        orb::ui::InstallTraceWindow(*ws, store, ui, debugger, main);
        orb::ui::InstallGotoLabelWindow(*ws, store, ui, main);
    }
    template <typename T> T& Window(View view) {
        for (QObject* child : main.children())
            if (auto* w = qobject_cast<T*>(child))
                return *w;
        qFatal("window %d missing", static_cast<int>(view));
    }
    TfCode& Code() { return Window<TfCode>(View::Code); }
    TfTrace& Trace() { return Window<TfTrace>(View::Trace); }
    TfGotoLabel& Labels() { return Window<TfGotoLabel>(View::GotoLabel); }
    TfBreakpoints& Breakpoints() { return Window<TfBreakpoints>(View::Breakpoints); }
};

QColor PixelOfRow(VirtualList& list, int row) {
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    return list.viewport()->grab().toImage().pixelColor(rect.left() + 1, rect.center().y());
}

QPoint CentreOfRow(VirtualList& list, int row) {
    return list.visualRect(list.model()->index(row, 0)).center();
}

// What the window system delivers for a double click: press, release, double click, release.
void DoubleClick(VirtualList& list, int row) {
    const QPoint at = CentreOfRow(list, row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
}

const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Maroon(128, 0, 0);

#ifdef TARNWICK_SIM_PATH
// The simulated emulator, the shipped DEVICE.TBL (which knows the F84) and a fresh ORB.INI,
// set before ORB is created.
struct SimulatorEnvironment {
    SimulatorEnvironment() {
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        qputenv("ORB_HOME", EXAMPLES_SOURCE_DIR "/..");
        QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI")));
    }
};

// ORB as started with --simulator.
struct OrbOnSimulator {
    SimulatorEnvironment environment;
    orb::ui::Program program;

    bool Start(const orb::ui::SimulatorOptions& options) {
        return program.Start() == 0 && orb::ui::StartSimulatorRun(program, options) == 0;
    }
};
#endif

class ListWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Show Execution Point hands the keyboard to the view DebugFocus names; a view that is
    // not showing is left alone.
    void showExecutionPointMovesTheFocus() {
        Windows w;
        w.ui.AttachMain(&w.main);
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        w.editorWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.editorWindow));
        w.ws->DebugFocus = orb::app::DebugFocusView::CodeWindow;
        w.debugger.mRunShowExecutionPointClick();
        QTRY_COMPARE(QApplication::activeWindow(), &w.Code());
        QVERIFY(w.Code().isAncestorOf(QApplication::focusWidget()));
        w.ws->DebugFocus = orb::app::DebugFocusView::Editor;
        w.debugger.mRunShowExecutionPointClick();
        QTRY_COMPARE(QApplication::activeWindow(), &w.editorWindow);
        w.ui.Focus(View::Main);
        QTRY_COMPARE(QApplication::activeWindow(), &w.main);
        w.ui.Focus(View::Trace); // not showing
        QTest::qWait(50);
        QCOMPARE(QApplication::activeWindow(), &w.main);
    }

    void codeWindowShowsTheDeviceAndTheExecutionPoint() {
        Windows w;
        w.ws->Config.Font = 10;
        w.ws->Target.ProgramCounter = 0x40;
        w.ws->ProgramImage[0x40].Breakpoint = 1;
        w.ws->ProgramImage[0x02].Breakpoint = 1;
        QCOMPARE(w.Code().CodeList().RowCount(), 4096);
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        VirtualList& list = w.Code().CodeList();
        QCOMPARE(w.Code().windowTitle(), QStringLiteral("Code"));
        QCOMPARE(list.RowCount(), 512);
        QCOMPARE(list.RowText(0x1FF), QStringLiteral("01FF ADDLW    FF"));
        QCOMPARE(list.CurrentRow(), 0x40);
        QCOMPARE(list.visualRect(list.model()->index(0, 0)).height(), 20);
        QCOMPARE(PixelOfRow(list, 0x40), Blue);

        // A stop elsewhere: the new PC is current and in view, in green.
        w.ws->Target.ProgramCounter = 0x1F0;
        w.ui.ShowExecutionPoint();
        QCOMPARE(list.CurrentRow(), 0x1F0);
        QVERIFY(list.viewport()->rect().contains(CentreOfRow(list, 0x1F0)));
        QCOMPARE(PixelOfRow(list, 0x1F0), Green);
        list.scrollToTop();
        QCOMPARE(PixelOfRow(list, 0x02), Maroon);
        list.scrollTo(list.model()->index(0x40, 0));
        QCOMPARE(PixelOfRow(list, 0x40), Maroon);
    }

    void codeWindowDoubleClickTogglesAndClickSelectsForSetPC() {
        Windows w;
        w.ws->ProgramImage[0x03].SourceLine = 9;
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        VirtualList& list = w.Code().CodeList();
        DoubleClick(list, 3);
        QCOMPARE(w.ws->SelectedCodeAddress, 3);
        QCOMPARE(w.ws->LineBreakpoints[9], 1); // the toggle came from the code window
        QCOMPARE(PixelOfRow(list, 3), list.palette().color(QPalette::Highlight));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CentreOfRow(list, 5));
        QCOMPARE(w.ws->SelectedCodeAddress, 5);
        QCOMPARE(w.ws->LineBreakpoints[9], 1);
        w.Code().FormActivate();
        QCOMPARE(w.ws->DebugFocus, orb::app::DebugFocusView::CodeWindow);
    }

    void codeWindowPlacementSurvivesHideAndShow() {
        Windows w;
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        w.Code().move(60, 70);
        w.Code().resize(150, 200);
        // Under a window manager the move and the frame arrive later, each in its own time.
        QTRY_COMPARE_WITH_TIMEOUT(w.Code().frameGeometry().topLeft(), QPoint(60, 70), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w.Code().size(), QSize(150, 200), 20000);
        const QRect before = w.Code().frameGeometry();
        w.ws->WindowReopenFlags.Code = true;
        w.ui.Hide(View::Code);
        QVERIFY(!w.ui.IsShowing(View::Code));
        QCOMPARE(w.ws->DebugFocus, orb::app::DebugFocusView::Editor);
        QVERIFY(!w.ws->WindowReopenFlags.Code);
        const orb::app::Placement stored = orb::app::ParsePlacement(w.store.ReadText("CODE"));
        QCOMPARE(QRect(stored.Left, stored.Top, stored.Width, stored.Height), before);
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        QTRY_COMPARE_WITH_TIMEOUT(w.Code().frameGeometry(), before, 20000);
    }

    void codeWindowComesBackOntoTheScreen() {
        Windows w;
        QVERIFY(w.store.WriteText("CODE", "-5000,90000,116,164").Ok);
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        const QRect screen = w.Code().screen()->availableGeometry();
        QVERIFY(screen.intersects(w.Code().frameGeometry()));
    }

    void traceListRowsHeaderAndDoubleClick() {
        Windows w;
        w.ws->Config.TraceEn = true;
        w.ws->ProgramImage[0x10].SourceLine = 4;
        w.ws->ProgramImage[0x10].Instruction = 0x3007;
        w.ws->ProgramImage[0x11].Instruction = 0x3008;
        w.editor.Lines[4] = "        movlw 7";
        w.ws->Trace.Records[0] = {0x0010, 0x03};
        w.ws->Trace.Records[1] = {0x0011, 0x00};
        w.ws->Trace.Records[2] = {0x8011, 0x00};
        w.ws->Trace.TraceCount = 3;
        w.ui.Show(View::Trace);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Trace()));
        w.ui.Repaint(View::Trace);
        TfTrace& t = w.Trace();
        QCOMPARE(t.windowTitle(), QStringLiteral("Trace List"));
        QHeaderView& header = t.Header();
        const QStringList captions{"Buffer", "PC", "External", "Source Line"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(header.model()->headerData(i, Qt::Horizontal).toString(), captions[i]);
        QCOMPARE(header.sectionSize(0), 67);
        QCOMPARE(header.sectionSize(1), 68);
        QCOMPARE(header.sectionSize(2), 111);
        QVERIFY(header.height() <= header.sizeHint().height()); // the rows get the room
        VirtualList& list = t.TraceList();
        QCOMPARE(list.RowCount(), 3);
        QCOMPARE(list.CurrentRow(), 2); // the newest row is current
        QCOMPARE(list.RowText(0), QStringLiteral(" 0000 | 0010 | 00000011 |         movlw 7"));
        QCOMPARE(list.RowText(1), QStringLiteral(" 0001 | 0011 | 00000000 | [MOVLW    08]"));
        QCOMPARE(list.RowText(2), QStringLiteral(" 0002 | ---- |"));

        DoubleClick(list, 1);
        QVERIFY(w.editor.Moves.empty()); // no source line there
        DoubleClick(list, 0);
        QCOMPARE(w.editor.Moves, (std::vector<FakeEditor::Move>{{4, true, false}}));

        t.FormActivate();
        QCOMPARE(w.ws->PrintSource, orb::app::PrintChoice::Trace);
        t.ClearBuffer().trigger();
        QCOMPARE(list.RowCount(), 0);
        QCOMPARE(w.ws->Target.TotalCycles, 0);
    }

    void traceSwitchFlipsCaptionFontAndSetting() {
        Windows w;
        w.ui.Show(View::Trace);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Trace()));
        TfTrace& t = w.Trace();
        QCOMPARE(t.TraceSwitch().text(), QStringLiteral("Enable Trace"));
        QVERIFY(t.TraceList().font().italic());
        QVERIFY(t.Header().font().italic());
        t.TraceSwitch().trigger();
        QCOMPARE(t.TraceSwitch().text(), QStringLiteral("Disable Trace"));
        QVERIFY(!t.TraceList().font().italic());
        QCOMPARE(w.store.ReadInt("TRACEEN"), 1);
        t.TraceSwitch().trigger();
        QCOMPARE(t.TraceSwitch().text(), QStringLiteral("Enable Trace"));
        QVERIFY(t.TraceList().font().italic());
        QCOMPARE(w.store.ReadInt("TRACEEN"), 0);
        QCOMPARE(t.PopupMenu().actions().first()->text(), QStringLiteral("&Clear Buffer"));
    }

    void traceListStaysHiddenWhileSuppressed() {
        Windows w;
        QVERIFY(w.store.WriteText("TRACE", "33,44,300,120").Ok);
        // The main window is up, as in ORB: the first showing knows the frame from it.
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        QTRY_VERIFY_WITH_TIMEOUT(w.main.frameGeometry() != w.main.geometry(), 20000);
        // The frame's offset from the client area, the same for every window of this window
        // manager; Qt may report none for the trace list itself while its frame comes late.
        const QPoint frameOffset = w.main.geometry().topLeft() - w.main.frameGeometry().topLeft();
        w.ws->TraceSuppressed = true;
        w.ui.Show(View::Trace);
        QVERIFY(!w.ui.IsShowing(View::Trace));
        w.ws->TraceSuppressed = false;
        w.ws->WindowReopenFlags.Trace = true;
        w.ui.Show(View::Trace);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Trace()));
        QTRY_COMPARE_WITH_TIMEOUT(w.Trace().geometry().topLeft(), QPoint(33, 44) + frameOffset,
                                  20000);
        w.ui.Hide(View::Trace);
        QVERIFY(!w.ws->WindowReopenFlags.Trace);
    }

    void gotoLabelListsLabelsAndMovesTheCaret() {
        Windows w;
        w.ws->LabelTable[0] = {"start", 0x05};
        w.ws->LabelTable[1] = {"main", 0x0B};
        w.ws->ProgramImage[0x05].SourceLine = 17;
        w.ws->ProgramImage[0x0B].SourceLine = 24;
        w.ui.SetGotoLabelCount(2);
        VirtualList& list = w.Labels().LabelList();
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.RowText(1), QStringLiteral("main"));
        w.ui.Show(View::GotoLabel);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Labels()));
        QCOMPARE(w.Labels().windowTitle(), QStringLiteral("Goto Label"));

        // The editor window is not showing: the click changes nothing.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CentreOfRow(list, 1));
        QVERIFY(w.editor.Moves.empty());
        w.editorWindow.show();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CentreOfRow(list, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 500)); // below the items
        QCOMPARE(w.editor.Moves, (std::vector<FakeEditor::Move>{{24, false, true}}));

        // A new load with fewer labels: the list follows.
        w.ws->LabelTable[1] = {};
        w.ui.SetGotoLabelCount(1);
        QCOMPARE(list.RowCount(), 1);
    }

    // The breakpoint list follows toggles from the editor and the code window, shows a row's
    // line or address on a double click, and removes one with Delete or all with Clear All.
    void breakpointListFollowsTogglesAndRemoves() {
        Windows w;
        w.ws->ProgramImage[0x10].SourceLine = 4;
        w.ws->ProgramImage[0x20].SourceLine = 9;
        w.ws->LabelTable[0] = {"main", 0x10};
        w.editor.Lines[4] = "        movlw 7";
        w.editor.Lines[9] = "        call  sub";
        w.ui.AttachMain(&w.main);
        w.main.MenuAction(Command::ViewBreakpoints)->trigger();
        TfBreakpoints& b = w.Breakpoints();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.windowTitle(), QStringLiteral("Breakpoints"));
        VirtualList& list = b.BreakpointList();
        QCOMPARE(list.RowCount(), 0);

        w.ws->EditorLine = 9;
        w.debugger.ToggleBreakpoint(orb::debug::ToggleSender::Editor);
        w.ws->SelectedCodeAddress = 0x10;
        w.debugger.ToggleBreakpoint(orb::debug::ToggleSender::CodeWindow);
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.RowText(0), QStringLiteral("0010  main  4:         movlw 7"));
        QCOMPARE(list.RowText(1), QStringLiteral("0020  main+16  9:         call  sub"));

        // The line in the editor while it shows, else the address in the code window.
        w.editorWindow.show();
        DoubleClick(list, 1);
        QCOMPARE(w.editor.Moves, (std::vector<FakeEditor::Move>{{9, false, true}}));
        w.editorWindow.hide();
        w.ui.Show(View::Code);
        QVERIFY(QTest::qWaitForWindowExposed(&w.Code()));
        DoubleClick(list, 0);
        QCOMPARE(w.Code().CodeList().CurrentRow(), 0x10);
        QCOMPARE(w.ws->SelectedCodeAddress, 0x10);

        // Delete takes the current row's breakpoint out of the editor's lines too.
        b.activateWindow();
        list.SetCurrentRow(1);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(int(w.ws->LineBreakpoints[9]), 0);
        QCOMPARE(list.RowCount(), 1);
        QCOMPARE(list.CurrentRow(), 0);

        // Clear All is offered as the Run menu's item is.
        QPushButton& clearAll = b.ClearAllButton();
        QVERIFY(!clearAll.isEnabled());
        for (Command c : {Command::RunMenu, Command::RunClearAllBreakPoints})
            w.ws->Commands[c].Enabled = true;
        w.ui.CommandsChanged();
        QVERIFY(clearAll.isEnabled());
        QTest::mouseClick(&clearAll, Qt::LeftButton);
        QCOMPARE(list.RowCount(), 0);
        QCOMPARE(int(w.ws->LineBreakpoints[4]), 0);

        // Its placement is kept under its own key.
        b.move(70, 80);
        b.resize(320, 150);
        QCoreApplication::processEvents();
        const QRect before = b.frameGeometry();
        w.ui.Hide(View::Breakpoints);
        const orb::app::Placement stored = orb::app::ParsePlacement(w.store.ReadText("BREAKS"));
        QCOMPARE(QRect(stored.Left, stored.Top, stored.Width, stored.Height), before);
        w.ui.Show(View::Breakpoints);
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.frameGeometry(), before);
    }

    // On the simulated Halvard with its 14-bit POD: the demo program run to a breakpoint.
    void runToABreakpointShowsInCodeAndTrace() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        OrbOnSimulator running;
        QVERIFY(running.Start({"HALVARD", {"--family-pod", "2", "--member-pod", "1"}}));
        orb::ui::Program& program = running.program;
        orb::app::Workspace& ws = program.Workspace();
        QVERIFY(ws.TraceAvailable);
        ws.Config.TraceEn = true;
        ws.Config.DeviceName = "F84";

        FakeEditor editor;
        QFile source(QStringLiteral(EXAMPLES_SOURCE_DIR "/counter84.asm"));
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&source);
        for (int line = 1; !in.atEnd(); ++line)
            editor.Lines[line] = in.readLine().toStdString();
        program.Ui().SetEditor(&editor);

        orb::debug::Debugger& debugger = program.Debug();
        QVERIFY(orb::debug::OpenProgramFile(program.Workspace(), program.Ui(), debugger,
                                            EXAMPLES_DIR "/counter84.cod"));
        QVERIFY(program.Ui().IsShowing(View::Code));
        constexpr int Accumulate = 0x22; // addwf SUM, F
        QCOMPARE(ws.ProgramImage[Accumulate].Instruction, 0x078D);
        ws.SelectedCodeAddress = Accumulate;
        debugger.ToggleBreakpoint(orb::debug::ToggleSender::CodeWindow);
        program.Ui().Show(View::Trace);
        debugger.mRunGoClick();
        QCOMPARE(program.Main().Status().text(),
                 QStringLiteral("Status: User breakpoint at 0022."));
        QCOMPARE(ws.Target.ProgramCounter, Accumulate);

        auto* code = program.Main().findChild<TfCode*>();
        auto* trace = program.Main().findChild<TfTrace*>();
        QVERIFY(code && trace);
        QVERIFY(QTest::qWaitForWindowExposed(code));
        VirtualList& codeList = code->CodeList();
        QCOMPARE(codeList.CurrentRow(), Accumulate);
        QCOMPARE(codeList.RowText(Accumulate), QStringLiteral("0022 ADDWF    0D,1"));
        QCOMPARE(PixelOfRow(codeList, Accumulate), Blue);

        // View > Symbols in Code: the operands by the names of the debug information, kept
        // in ORB.INI; the window makes room for them.
        QAction* symbols = program.Main().MenuAction(Command::ViewSymbolsInCode);
        QVERIFY(symbols->isCheckable() && !symbols->isChecked());
        const int numericWidth = codeList.minimumWidth();
        symbols->trigger();
        QVERIFY(symbols->isChecked());
        QCOMPARE(program.Settings().ReadInt("CODESYMBOLS"), 1);
        constexpr int ShowSum = 0x1F; // movwf PORTB
        QCOMPARE(codeList.RowText(ShowSum), QStringLiteral("001F MOVWF    PORTB"));
        QCOMPARE(codeList.RowText(Accumulate), QStringLiteral("0022 ADDWF    SUM,1"));
        QCOMPARE(codeList.RowText(0x1A), QStringLiteral("001A CALL     accumulate"));
        QVERIFY(codeList.minimumWidth() > numericWidth);
        QTRY_VERIFY(code->width() >= codeList.minimumWidth());
        symbols->trigger();
        QCOMPARE(codeList.RowText(ShowSum), QStringLiteral("001F MOVWF    06"));
        QCOMPARE(program.Settings().ReadInt("CODESYMBOLS"), 0);

        VirtualList& traceList = trace->TraceList();
        const int rows = traceList.RowCount();
        QVERIFY(rows > 2);
        QCOMPARE(traceList.CurrentRow(), rows - 1);
        QStringList all;
        for (int row = 0; row < rows; ++row)
            all << traceList.RowText(row);
        // From the reset to the call of accumulate, whose second cycle executes nothing;
        // the instruction under the breakpoint is not executed.
        QCOMPARE(all.first(), QStringLiteral(" 0000 | 0000 | 00000000 |         goto    start"));
        QCOMPARE(all.at(2),
                 QStringLiteral(" 0002 | 0005 | 00000000 |         bsf     STATUS, RP0"));
        QCOMPARE(
            all.at(rows - 2),
            QString::asprintf(" %04X | 001A | 00000000 |         call    accumulate", rows - 2));
        QCOMPARE(all.last(), QString::asprintf(" %04X | ---- |", rows - 1));

        // Set PC takes the clicked row once the code window steers.
        codeList.scrollToTop();
        QTest::mouseClick(codeList.viewport(), Qt::LeftButton, {}, CentreOfRow(codeList, 0x0B));
        code->FormActivate();
        debugger.mRunSetPCClick();
        QCOMPARE(ws.Target.ProgramCounter, 0x0B);
        QCOMPARE(codeList.CurrentRow(), 0x0B);
        QCOMPARE(PixelOfRow(codeList, 0x0B), Green);
        QVERIFY(program.Main().close());
#endif
    }

    // A program opened without its source, as from the command line: its views are reached
    // through the View menu, and the edit items that need a source stay off.
    void programWithoutSourceOpensTheViewMenu() {
#ifndef TARNWICK_SIM_PATH
        QSKIP("the simulated emulator is not built");
#else
        OrbOnSimulator running;
        QVERIFY(running.Start({"XX", {}}));
        orb::ui::Program& program = running.program;
        program.Workspace().Config.DeviceName = "F84";

        QVERIFY(program.Project().OpenFromCommandLine(EXAMPLES_DIR "/counter84.cod"));

        orb::ui::TfMain& main = program.Main();
        for (Command c : {Command::ViewMenu, Command::ViewCode, Command::EditMenu})
            QVERIFY2(main.MenuAction(c)->isEnabled(), main.MenuAction(c)->text().toUtf8());
        for (Command c : {Command::ViewList, Command::EditUndo, Command::EditRedo, Command::EditCut,
                          Command::EditCopy, Command::EditPaste, Command::EditSearch,
                          Command::EditSearchAgain, Command::FilePrint, Command::FileSaveProjectAs})
            QVERIFY2(!main.MenuAction(c)->isEnabled(), main.MenuAction(c)->text().toUtf8());
        QVERIFY(main.SpeedButton(Command::ButtonBuild)->isEnabled());
        QCOMPARE(main.Status().text(), QStringLiteral("Status: Ready."));
        QVERIFY(main.close());
#endif
    }
};

} // namespace

QTEST_MAIN(ListWindowsTest)
#include "list_windows_test.moc"
