// Measures the two big virtual lists: the code window over an 8192-word program and the
// trace list over a full 16384-record trace with source lines. For each: the time to show
// the window, to paint one screen of rows, and to scroll from the first row to the last one
// screen at a time (each screen painted); and the memory the rows cost against a list of
// 16 rows.
//
//   views_bench   (run with QT_QPA_PLATFORM=offscreen, or on a display)
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/link/link.h"
#include "orb/core/source_editor_port.h"
#include "orb/ui/code_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/trace_window.h"

namespace {

using namespace orb;
using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Resident memory in KiB, from /proc/self/status.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// A source of one line per address, as the editor would give it.
class LinesEditor : public SourceEditor {
public:
    app::Result WriteSource(const std::string&) override { return {}; }
    int LineCount() const override { return 8192; }
    std::string LineText(int line) const override {
        return "label" + std::to_string(line) +
               "\tmovf    COUNT, W      ; a comment of some length";
    }
    void GoToLine(int, bool, bool) override {}
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override {}
};

struct Result {
    double ShowMs;
    double ScreenMs;
    double ScrollMs;
    int Screens;
    int Rows; // rows in one screen
};

// Handles events until the window system shows the window at size (a window not yet
// exposed paints nothing), for at most 5 s; then waits for the server to have drawn it all.
void WaitShown(QWidget& window, QSize size) {
    const auto start = Steady::now();
    while (MsSince(start) < 5000 &&
           !(window.windowHandle() && window.windowHandle()->isExposed() && window.size() == size))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QGuiApplication::sync();
}

// Shows the window, paints its first screen 20 times and scrolls it to the end; each paint
// reaches the window system (the server has drawn it when the time is taken).
Result Measure(QWidget& window, ui::VirtualList& list, const std::function<void()>& show) {
    Result r{};
    auto start = Steady::now();
    show();
    WaitShown(window, window.size());
    list.viewport()->repaint();
    QGuiApplication::sync();
    r.ShowMs = MsSince(start);
    // A tall window: a screen of about 45 rows.
    window.resize(640, 900);
    WaitShown(window, QSize(640, 900));

    constexpr int Paints = 20;
    start = Steady::now();
    for (int i = 0; i < Paints; ++i)
        list.viewport()->repaint();
    QGuiApplication::sync();
    r.ScreenMs = MsSince(start) / Paints;

    QScrollBar& bar = *list.verticalScrollBar();
    r.Rows = bar.pageStep();
    bar.setValue(0);
    list.viewport()->repaint();
    start = Steady::now();
    while (bar.value() < bar.maximum()) {
        bar.setValue(bar.value() + bar.pageStep());
        list.viewport()->repaint();
        ++r.Screens;
    }
    QGuiApplication::sync();
    r.ScrollMs = MsSince(start);
    window.hide();
    return r;
}

void Print(const char* what, const Result& r) {
    std::printf("%s: show %.1f ms, one screen of %d rows %.2f ms (goal < 16 ms), scroll to the "
                "end (%d screens) %.0f ms (goal < 500 ms)\n",
                what, r.ShowMs, r.Rows, r.ScreenMs, r.Screens, r.ScrollMs);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    app::SettingsStore store(dir.filePath(QStringLiteral("ORB.INI")).toStdString());
    (void)store.EnsureDefaults();
    auto ws = std::make_unique<app::Workspace>();
    ws->CoreFamily = app::CoreFamilyKind::MidRange14;
    ws->Device.ProgramTop = 0x1FFF;
    ws->Config.Font = 10;
    ws->Config.TraceEn = true;
    for (std::size_t a = 0; a < 8192; ++a) {
        ws->ProgramImage[a].Instruction = static_cast<std::uint16_t>((a * 2654435761u) & 0x3FFF);
        ws->ProgramImage[a].SourceLine = static_cast<std::int32_t>(a + 1);
        ws->ProgramImage[a].Breakpoint = a % 97 == 0 ? 1 : 0;
    }
    ws->Target.ProgramCounter = 0x100;

    ui::QtUiPort ui;
    LinesEditor editor;
    ui.SetEditor(&editor);
    link::SteadyClock clock;
    link::Link link(*ws, clock, store, link::MakePosixSerialPort());
    emulator::Emulator emu(link, *ws, ui, store);
    debug::Debugger debugger(*ws, ui, store, clock, link, emu);
    ui::TfMain main({*ws, store, ui, &emu});
    ui::InstallCodeWindow(*ws, store, ui, debugger, main);
    ui::InstallTraceWindow(*ws, store, ui, debugger, main);
    auto* code = main.findChild<ui::TfCode*>();
    auto* trace = main.findChild<ui::TfTrace*>();

    Print("code window, 8192 words",
          Measure(*code, code->CodeList(), [&] { ui.Show(View::Code); }));

    // Memory of the rows: 16 records against the full ring, the window shown both times.
    auto fillTrace = [&](std::uint32_t count) {
        ws->Trace.TraceHead = 1234;
        ws->Trace.TraceCount = count;
        for (std::size_t i = 0; i < app::TraceCapacity; ++i)
            ws->Trace.Records[i] = {static_cast<std::uint16_t>((i * 7) & 0x1FFF),
                                    static_cast<std::uint8_t>(i)};
    };
    fillTrace(16);
    ui.Show(View::Trace);
    ui.Repaint(View::Trace);
    QApplication::processEvents();
    const long small = ResidentKiB();
    trace->hide();

    fillTrace(app::TraceCapacity);
    const Result full = Measure(*trace, trace->TraceList(), [&] {
        ui.Show(View::Trace);
        ui.Repaint(View::Trace);
    });
    Print("trace list, 16384 records with source lines", full);
    ui.Show(View::Trace);
    ui.Repaint(View::Trace);
    QApplication::processEvents();
    const long large = ResidentKiB();
    std::printf("resident memory with 16 trace rows %ld KiB, with 16384 rows %ld KiB "
                "(difference %ld KiB; the rows are not stored)\n",
                small, large, large - small);
    return 0;
}
