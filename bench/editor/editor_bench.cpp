// Measures the editor window on a generated 100000-line source: loading it into the
// editor, one keystroke that inserts a line near the top (the breakpoint-flag shift and the
// panel update included) and the repaint of a screen showing breakpoint and halt lines.
// Each figure is the median of several runs; the goals are printed beside them.
//
//   editor_bench            (QT_QPA_PLATFORM=offscreen works; scripts/bench-editor.sh sets it)
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/ui/editor_window.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace {

using Ms = std::chrono::duration<double, std::milli>;
constexpr int Lines = 100000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Ms(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orb::testing::TempDir dir;
    std::string source;
    source.reserve(Lines * 40);
    for (int i = 1; i <= Lines; ++i)
        source += "LABEL" + std::to_string(i) + "  MOVLW   0x" + std::to_string(i % 100) +
                  "      ; line " + std::to_string(i) + "\n";
    const std::string path = dir.Write("BIG.ASM", source);

    auto ws = std::make_unique<orb::app::Workspace>();
    orb::app::SettingsStore settings(dir.File("ORB.INI"));
    orb::testing::RecordingUiPort ui;
    ws->SourceFileName = path;
    // Breakpoints on the first screen and on every 500th line of the breakpoint table.
    for (int line : {5, 12, 14, 20})
        ws->LineBreakpoints[line] = 1;
    for (int line = 500; line <= 32768; line += 500)
        ws->LineBreakpoints[line] = 1;

    std::vector<double> loads;
    std::unique_ptr<orb::ui::TfEditor> editor;
    for (int run = 0; run < 5; ++run) {
        editor =
            std::make_unique<orb::ui::TfEditor>(orb::ui::EditorContext{*ws, settings, ui}, nullptr);
        loads.push_back(TimeMs([&] {
            editor->show();
            QCoreApplication::processEvents();
        }));
        if (run < 4)
            editor->close();
    }
    editor->resize(900, 700);
    // Under a real X server the window paints only once it is exposed.
    (void)QTest::qWaitForWindowExposed(editor.get());
    QCoreApplication::processEvents();

    QsciScintilla& text = editor->EditText();
    // The keystroke alone, then the keystroke with the repaint of the screen it leaves.
    std::vector<double> keys;
    std::vector<double> keysPainted;
    for (int run = 0; run < 42; ++run) {
        const bool paint = run % 2 == 1;
        text.setCursorPosition(10, text.lineLength(10) - 1);
        (paint ? keysPainted : keys).push_back(TimeMs([&] {
            QTest::keyClick(&text, Qt::Key_Return);
            if (paint)
                text.viewport()->repaint();
        }));
    }

    ws->NeedsBringUp = false;
    std::vector<double> paints;
    for (int run = 0; run < 21; ++run) {
        ws->Target.ExecLine = 12 + run % 5;
        paints.push_back(TimeMs([&] {
            editor->Refresh();
            text.viewport()->repaint();
        }));
    }

    // The same at the end of the text, with the caret there.
    text.setCursorPosition(Lines - 5, 0);
    text.ensureLineVisible(Lines - 5);
    for (int line : {Lines - 20, Lines - 10})
        ws->LineBreakpoints[line > 32768 ? 32768 : line] = 1;
    std::vector<double> paintsAtEnd;
    for (int run = 0; run < 21; ++run) {
        ws->Target.ExecLine = Lines - 12 + run % 5;
        paintsAtEnd.push_back(TimeMs([&] {
            editor->Refresh();
            text.viewport()->repaint();
        }));
    }

    // A keystroke at the end of the text: the view's accessibility support counts the
    // characters before every insertion.
    std::vector<double> keysAtEnd;
    for (int run = 0; run < 11; ++run) {
        text.setCursorPosition(Lines - 3, 4);
        keysAtEnd.push_back(TimeMs([&] { QTest::keyClick(&text, Qt::Key_X); }));
    }

    std::printf("load of a %d-line source into the editor: %.1f ms (goal < 1000 ms)\n", Lines,
                Median(loads));
    std::printf("keystroke inserting a line near the top, flags and panels included: %.2f ms "
                "(goal < 5 ms); with the repaint that follows it: %.2f ms\n",
                Median(keys), Median(keysPainted));
    std::printf("repaint of a screen with breakpoint and halt colours: %.2f ms (goal < 16 ms)\n",
                Median(paints));
    std::printf("the same repaint at the end of the text: %.2f ms (goal < 16 ms)\n",
                Median(paintsAtEnd));
    std::printf("keystroke at the end of the text: %.2f ms\n", Median(keysAtEnd));
    return 0;
}
