// Measures the two big virtual lists: the code window over an 8192-word program and the
// trace list over a full 16384-record trace with source lines. For each: the time to show
// the window, to paint one screen of rows, and to scroll from the first row to the last one
// screen at a time (each screen painted), by Page Down and by the mouse wheel as a user
// does; and the memory the rows cost against a list of 16 rows. A window the window system
// does not show or paint stops the benchmark with an error: no figure measures nothing.
//
//   views_bench   (run with QT_QPA_PLATFORM=offscreen, or on a display of 1024 pixels
//                  in height or more: scripts/bench-views.sh --x gives it one)
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    double ScrollMs; // the scroll bar moved a page at a time
    double KeysMs;   // Page Down pressed from the first row to the last
    double WheelMs;  // the mouse wheel turned from the top to the bottom
    int Screens;
    int Keys;
    int Notches;
    int Rows; // rows in one screen
};

// Counts the paint events of the list's rows: a figure is only taken of paints that happened.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

[[noreturn]] void Fail(const QWidget& window, const char* what) {
    std::fprintf(stderr, "views_bench: %s: %s\n", qPrintable(window.windowTitle()), what);
    std::exit(1);
}

// Handles events until done() holds, for at most 5 s; false when it never did.
bool WaitFor(const std::function<bool()>& done) {
    const auto start = Steady::now();
    while (!done()) {
        if (MsSince(start) > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits for the window system to show the window (a window not yet exposed paints nothing),
// at the given size when there is one, and for the server to have drawn it all.
void WaitShown(QWidget& window, QSize size = {}) {
    const bool shown = WaitFor([&] {
        return window.windowHandle() && window.windowHandle()->isExposed() &&
               (size.isEmpty() || window.size() == size);
    });
    if (!shown)
        Fail(window, size.isEmpty() ? "the window system did not show the window"
                                    : "the window system did not give the window 640 x 900 pixels "
                                      "(a screen of at least 1024 pixels in height is needed)");
    QApplication::processEvents();
    QGuiApplication::sync();
}

// Handles the events of one user action until the list has painted its result.
void WaitPainted(const QWidget& window, const PaintCounter& counter, int before) {
    if (!WaitFor([&] { return counter.Paints > before; }))
        Fail(window, "a scroll was not painted");
    QApplication::processEvents();
}

// Shows the window, paints its first screen 20 times and scrolls it to the end three ways:
// by the scroll bar a page at a time, by Page Down and by the mouse wheel. Each paint reaches
// the window system (the server has drawn it when the time is taken).
Result Measure(QWidget& window, ui::VirtualList& list, const std::function<void()>& show) {
    Result r{};
    PaintCounter counter(*list.viewport());
    auto start = Steady::now();
    show();
    WaitShown(window);
    list.viewport()->repaint();
    QGuiApplication::sync();
    r.ShowMs = MsSince(start);
    // A tall window: a screen of about 45 rows.
    window.resize(640, 900);
    WaitShown(window, QSize(640, 900));

    constexpr int Paints = 20;
    int painted = counter.Paints;
    start = Steady::now();
    for (int i = 0; i < Paints; ++i)
        list.viewport()->repaint();
    QGuiApplication::sync();
    r.ScreenMs = MsSince(start) / Paints;
    if (counter.Paints - painted != Paints)
        Fail(window, "the list was not painted");

    QScrollBar& bar = *list.verticalScrollBar();
    r.Rows = bar.pageStep();
    bar.setValue(0);
    list.viewport()->repaint();
    painted = counter.Paints;
    start = Steady::now();
    while (bar.value() < bar.maximum()) {
        bar.setValue(bar.value() + bar.pageStep());
        list.viewport()->repaint();
        ++r.Screens;
    }
    QGuiApplication::sync();
    r.ScrollMs = MsSince(start);
    if (counter.Paints - painted < r.Screens)
        Fail(window, "the list was not painted");

    painted = counter.Paints;
    list.SetCurrentRow(0);
    WaitPainted(window, counter, painted);
    start = Steady::now();
    while (list.CurrentRow() < list.RowCount() - 1) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        const int before = counter.Paints;
        QApplication::sendEvent(&list, &press);
        QApplication::sendEvent(&list, &release);
        WaitPainted(window, counter, before);
        ++r.Keys;
    }
    QGuiApplication::sync();
    r.KeysMs = MsSince(start);

    painted = counter.Paints;
    bar.setValue(0);
    WaitPainted(window, counter, painted);
    const QPointF at(list.viewport()->rect().center());
    start = Steady::now();
    while (bar.value() < bar.maximum()) {
        QWheelEvent wheel(at, list.viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        const int before = counter.Paints;
        QApplication::sendEvent(list.viewport(), &wheel);
        WaitPainted(window, counter, before);
        ++r.Notches;
    }
    QGuiApplication::sync();
    r.WheelMs = MsSince(start);
    window.hide();
    return r;
}

void Print(const char* what, const Result& r) {
    std::printf("%s: show %.1f ms, one screen of %d rows %.2f ms (goal < 16 ms), scroll to the "
                "end (%d screens) %.0f ms (goal < 500 ms); by Page Down (%d keys) %.0f ms, by "
                "the wheel (%d notches) %.0f ms\n",
                what, r.ShowMs, r.Rows, r.ScreenMs, r.Screens, r.ScrollMs, r.Keys, r.KeysMs,
                r.Notches, r.WheelMs);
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
