// The debugging cycle as a user works it, for one emulator model (ORB_CYCLE_MODEL: 5X, XX or
// HALVARD) against the simulated emulator: ORB built in this process as its main() builds
// it, the example project opened as the command line's FILE opens it, and its windows
// driven with mouse and key events. Each step is checked for what the user sees (status
// texts and colours, line colours, window cells); the values at a breakpoint are worked out
// from the example's source. Screenshots of the main steps go to $ORB_CYCLE_SHOTS (default:
// the test's build folder/shots), named after the model.

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/emulator/emulator.h"
#include "orb/core/emulator/simulated_port.h"
#include "orb/core/link/link.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/project/project.h"
#include "orb/core/views/register_edit.h"
#include "orb/ui/breakpoint_window.h"
#include "orb/ui/code_window.h"
#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/eeprom_window.h"
#include "orb/ui/error_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/program.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/register_edit_dialog.h"
#include "orb/ui/register_grid.h"
#include "orb/ui/simulator_run.h"
#include "orb/ui/special_reg_window.h"
#include "orb/ui/status_line.h"
#include "orb/ui/trace_window.h"
#include "orb/ui/virtual_list.h"
#include "orb/ui/watch_window.h"
#include "tests/support/modal_dialogs.h"

using orb::StatusColour;
using orb::View;
using orb::testing::ModalAnswers;
using orb::testing::Press;
using orb::testing::UnexpectedModals;
using orb::ui::RegisterGrid;

namespace {

constexpr int Timeout = 15000; // a build, a download and a run together, on a busy machine

const QColor Maroon(128, 0, 0);
const QColor Blue(0, 0, 255);

// A register the program must hold at a breakpoint: a general purpose register by its
// address in the file register window, a special one by its name in the special register
// window.
struct Expect {
    std::uint16_t Address;
    std::uint8_t Value;
    std::uint8_t Mask = 0xFF; // the bits the program decides
    const char* Special = nullptr;
};

// A key pressed while halted and the source line the halt line must move to.
struct Step {
    Qt::Key Key;
    int Line;
    std::vector<Expect> After;
};

// One model with its example project and what its program computes.
struct ModelCase {
    std::string Model;
    std::vector<std::string> SimArgs;
    QString Project;   // base name in data/examples
    int BreakLine;     // the project file's breakpoint line
    QString BreakText; // the status after Go reaches it
    std::vector<Expect> AtBreak;
    QStringList WatchAtBreak;         // the watch list's lines there, in the project's radixes
    std::vector<Expect> AgainAtBreak; // there again after more steps
    std::vector<Step> Steps;
    // Register Modify: the register changed at the breakpoint, the value typed in hex, and
    // what the program holds at the breakpoint after the next Go.
    std::uint16_t ModifyAddress;
    QString ModifyText;
    std::vector<Expect> AfterModify;
    // The source edit (a text on a line replaced) and the values at the breakpoint after F5
    // rebuilt and downloaded the edited program.
    QString EditFrom, EditTo;
    std::vector<Expect> AfterEdit;
    QString WatchToDelete; // deleted from the watch list before Save
    // A symbol in an instruction line and its value at the breakpoint, as the mouse resting
    // on it shows it.
    QString HoverLine, HoverSymbol, HoverText;
};

// counter84 (PIC16F84): the table at 20h holds 11h*(i+1) for i = 0..7. The breakpoint is the
// "call save_sum" at 0020h (goto 0000h, start at 0005h: 9 instructions, filltab 5, main 6,
// sum 7, then movf/movwf/call), reached after the first pass: SUM = 11h*(1+..+8) = 11h*36 =
// 264h, so 64h in 8 bits with FLAGS.0 set by the carry; W and PORTB have SUM; COUNT ran down
// to 0 and FSR stopped at 28h. The last addition 0DCh + 88h carried (C) and so did its low
// digits (DC); movf SUM,W left Z clear: STATUS ends in 011b.
ModelCase Counter84(std::string model, std::vector<std::string> simArgs) {
    ModelCase m;
    m.Model = std::move(model);
    m.SimArgs = std::move(simArgs);
    m.Project = QStringLiteral("counter84");
    m.BreakLine = 54;
    m.BreakText = QStringLiteral("User breakpoint at 0020.");
    m.AtBreak = {{0x0D, 0x64},
                 {0x0C, 0x00},
                 {0x0E, 0x01, 0x01},
                 {0x06, 0x64, 0xFF, "PORTB"},
                 {0x04, 0x28, 0xFF, "FSR"},
                 {0x03, 0x03, 0x07, "STATUS"},
                 {0x20, 0x11},
                 {0x21, 0x22},
                 {0x24, 0x55},
                 {0x27, 0x88}};
    m.WatchAtBreak = {"COUNT: 0", "SUM: 64h", "FLAGS.0: 1b", "PORTB: 01100100b"};
    // F7 steps over "call save_sum" to "goto main", F8 follows it to main's "clrf SUM" and
    // F8 executes that.
    m.Steps = {{Qt::Key_F7, 55, {}}, {Qt::Key_F8, 40, {}}, {Qt::Key_F8, 41, {{0x0D, 0x00}}}};
    m.AgainAtBreak = m.AtBreak;
    // Table[0] 11h -> 01h: the next pass sums 264h - 10h = 254h, 54h with the carry again.
    m.ModifyAddress = 0x20;
    m.ModifyText = QStringLiteral("01");
    m.AfterModify = {{0x0D, 0x54}, {0x06, 0x54, 0xFF, "PORTB"}, {0x0E, 0x01, 0x01}, {0x20, 0x01}};
    // addlw 12h: table[i] = 11h + 12h*i, sum 8*11h + 12h*28 = 88h + 1F8h = 280h -> 80h.
    m.EditFrom = QStringLiteral("addlw   0x11");
    m.EditTo = QStringLiteral("addlw   0x12");
    m.AfterEdit = {
        {0x20, 0x11},      {0x21, 0x23}, {0x27, 0x8F}, {0x0D, 0x80}, {0x06, 0x80, 0xFF, "PORTB"},
        {0x0E, 0x01, 0x01}};
    m.WatchToDelete = QStringLiteral("PORTB");
    m.HoverLine = QStringLiteral("movf    SUM, W");
    m.HoverSymbol = QStringLiteral("SUM");
    m.HoverText = QStringLiteral("SUM (0D) = 64h  100  01100100b");
    return m;
}

// walker54 (PIC16C54): PATTERN at 08h starts at 01h and is rotated left once per call of
// advance. The breakpoint is "incf PASSES, F" at 000Ch (5 instructions of start, 4 of loop,
// bcf, rlf, btfsc), reached only when the rotation carries, i.e. after 80h was shown on
// PORTB and rotated: PATTERN = 00h with C set, PASSES still 0, W = 80h from movf PATTERN,W
// (Z clear).
ModelCase Walker54() {
    ModelCase m;
    m.Model = "5X";
    m.Project = QStringLiteral("walker54");
    m.BreakLine = 29;
    m.BreakText = QStringLiteral("User breakpoint at 000C.");
    m.AtBreak = {
        {0x08, 0x00}, {0x09, 0x00}, {0x06, 0x80, 0xFF, "PORTB"}, {0x03, 0x01, 0x05, "STATUS"}};
    m.WatchAtBreak = {"PATTERN: 00000000b", "PASSES: 0"};
    // Later walks halt there the same way, PASSES counting the walks before.
    m.AgainAtBreak = {{0x08, 0x00}, {0x06, 0x80, 0xFF, "PORTB"}, {0x03, 0x01, 0x05, "STATUS"}};
    // F8 executes the incf, skips nothing at btfsc (C is set), sets PATTERN.0 and returns
    // with retlw to "goto loop"; the loop's call of advance is then stepped over with F7,
    // which rotates 01h to 02h.
    m.Steps = {{Qt::Key_F8, 30, {{0x09, 0x01}}},
               {Qt::Key_F8, 31, {}},
               {Qt::Key_F8, 32, {{0x08, 0x01}}},
               {Qt::Key_F8, 23, {}},
               {Qt::Key_F8, 20, {}},
               {Qt::Key_F8, 21, {}},
               {Qt::Key_F8, 22, {{0x06, 0x01, 0xFF, "PORTB"}}},
               {Qt::Key_F7, 23, {{0x08, 0x02}}}};
    // PASSES 41h: Go executes the incf under the breakpoint and halts there on the next
    // carry with 42h.
    m.ModifyAddress = 0x09;
    m.ModifyText = QStringLiteral("41");
    m.AfterModify = {{0x09, 0x42}, {0x08, 0x00}, {0x06, 0x80, 0xFF, "PORTB"}};
    // PATTERN starts at 81h: the first rotation carries at once, 02h is left and PORTB
    // shows 81h.
    m.EditFrom = QStringLiteral("movlw   0x01");
    m.EditTo = QStringLiteral("movlw   0x81");
    m.AfterEdit = {{0x08, 0x02}, {0x09, 0x00}, {0x06, 0x81, 0xFF, "PORTB"}};
    m.WatchToDelete = QStringLiteral("PASSES");
    m.HoverLine = QStringLiteral("movf    PATTERN, W");
    m.HoverSymbol = QStringLiteral("PATTERN");
    m.HoverText = QStringLiteral("PATTERN (08) = 00h  0  00000000b");
    return m;
}

ModelCase CaseForModel(const QByteArray& model) {
    if (model == "5X")
        return Walker54();
    if (model == "HALVARD")
        return Counter84("HALVARD", {"--family-pod", "2", "--member-pod", "1"});
    return Counter84("XX", {});
}

QString ShotsDir() {
    const QByteArray dir = qgetenv("ORB_CYCLE_SHOTS");
    return dir.isEmpty() ? QStringLiteral(DEFAULT_SHOTS_DIR) : QString::fromLocal8Bit(dir);
}

// The screen, cropped to the frames of the given windows (all of it without any).
void Shot(const QString& name, const std::vector<QWidget*>& windows = {}) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area;
    for (QWidget* w : windows)
        if (w && w->isVisible()) {
            w->raise();
            (void)QTest::qWaitForWindowExposed(w);
            area |= w->frameGeometry();
        }
    // The X server draws what the windows have just painted a moment later.
    QTest::qWait(150);
    QPixmap shot = screen->grabWindow(0);
    if (!area.isEmpty())
        shot = shot.copy(area.intersected(screen->geometry()));
    QDir().mkpath(ShotsDir());
    shot.save(QDir(ShotsDir()).filePath(name + QStringLiteral(".png")));
}

// ORB as main() builds it: the program, its simulator and the status texts shown.
struct Orb {
    orb::ui::Program Program;
    std::vector<std::pair<QString, StatusColour>> Statuses;

    // The simulator that serves the run's simulated port.
    orb::emulator::SimulatorProcess& Simulator() { return Program.SimulatedPort().Simulator(); }

    orb::app::Workspace& Ws() { return Program.Workspace(); }
    orb::ui::TfMain& Main() { return Program.Main(); }
    template <typename T> T* Find() { return Program.Main().findChild<T*>(); }
    orb::ui::TfEditor& Editor() { return *dynamic_cast<orb::ui::TfEditor*>(Program.Ui().Editor()); }
    QsciScintilla& Text() { return Editor().EditText(); }
    bool Showing(View v) { return Program.Ui().IsShowing(v); }
    QAction* Action(const char* name) {
        return Program.Main().findChild<QAction*>(QString::fromLatin1(name));
    }
    // Whether the text was shown in the colour, since the from-th status.
    bool SawStatus(const QString& text, StatusColour colour, std::size_t from = 0) const {
        for (std::size_t i = from; i < Statuses.size(); ++i)
            if (Statuses[i].first == text && Statuses[i].second == colour)
                return true;
        return false;
    }
    QString StatusText() { return Program.Main().Status().text(); }
};

std::unique_ptr<Orb> StartOrb(const ModelCase& m, const QString& source,
                              const std::vector<std::string>& faultArgs = {}) {
    auto orb = std::make_unique<Orb>();
    if (orb->Program.Start() != 0)
        return nullptr;
    Orb* o = orb.get();
    QObject::connect(
        &orb->Main().Status(), &orb::ui::StatusLine::StatusShown,
        [o](const QString& text, StatusColour colour) { o->Statuses.emplace_back(text, colour); });
    if (!QTest::qWaitForWindowExposed(&orb->Main()))
        return nullptr;
    std::vector<std::string> args = m.SimArgs;
    args.insert(args.end(), faultArgs.begin(), faultArgs.end());
    if (orb::ui::StartSimulatorRun(orb->Program, {m.Model, args}) != 0)
        return nullptr;
    if (!orb->Program.Project().OpenFromCommandLine(source.toStdString()))
        return nullptr;
    return orb;
}

// The point on the text of a 1-based line, a few characters in.
QPoint PointOfLine(QsciScintilla& view, int line) {
    const long pos = view.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
    const long x = view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos);
    const long y = view.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
    const long height = view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line - 1);
    return {static_cast<int>(x) + 2, static_cast<int>(y + height / 2)};
}

// The colour drawn behind a line: the commonest colour along its middle from its first
// non-blank character to its end (the selection a double click on the line's start makes
// covers only the leading blanks; the glyphs are thin). Scrolled into view first.
QColor LineBackground(QsciScintilla& view, int line) {
    view.ensureLineVisible(line - 1);
    QCoreApplication::processEvents();
    auto xOf = [&view](long pos) {
        return static_cast<int>(
            view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    };
    const long begin = view.SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTPOSITION, line - 1);
    const long end = view.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line - 1);
    const int y = PointOfLine(view, line).y();
    const QImage image = view.viewport()->grab().toImage();
    std::map<QRgb, int> counts;
    for (int x = xOf(begin); x < xOf(end); ++x)
        ++counts[image.pixel(QPoint(x, y) * image.devicePixelRatio())];
    QRgb commonest = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most)
            std::tie(commonest, most) = std::tie(rgb, n);
    return QColor(commonest);
}

int LineOf(QsciScintilla& view, const QString& text) {
    for (int l = 0; l < view.lines(); ++l)
        if (view.text(l).contains(text))
            return l + 1;
    return 0;
}

// A double click on a line's text as the window system delivers it: a click, then the
// second press as a double click. A click on the line below first, so that the editor does
// not count the clicks as the third of an earlier double click.
void DoubleClickLine(QsciScintilla& view, int line) {
    view.ensureLineVisible(line);
    QCoreApplication::processEvents();
    const QPoint at = PointOfLine(view, line);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointOfLine(view, line + 1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

// Replaces the first `from` on its line by typing `to` over the selected text.
bool TypeOver(QsciScintilla& view, const QString& from, const QString& to) {
    const int line = LineOf(view, from);
    if (line == 0)
        return false;
    const int column = static_cast<int>(view.text(line - 1).indexOf(from));
    view.setFocus();
    view.setSelection(line - 1, column, line - 1, column + static_cast<int>(from.size()));
    QTest::keyClicks(&view, to);
    return view.text(line - 1).contains(to);
}

// The two hex digits the file register window shows for an address.
QString FileCell(orb::ui::TfFileReg& window, std::uint16_t address) {
    orb::ui::RegisterGrid& grid = window.Grid();
    const std::string label = QString::asprintf("%02X", address & 0xFF0).toStdString();
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.CellText(row, 0) == label)
            return QString::fromStdString(grid.CellText(row, (address & 0x0F) + 1));
    return {};
}

QString SpecialCell(orb::ui::TfSpecialReg& window, const char* name) {
    orb::ui::RegisterGrid& grid = window.Grid();
    for (int row = 0; row < grid.rowCount(); ++row)
        if (grid.CellText(row, 0) == name)
            return QString::fromStdString(grid.CellText(row, 1));
    return {};
}

QStringList WatchLines(orb::ui::TfWatch& watch) {
    QStringList lines;
    for (int row = 0; row < watch.List().count(); ++row)
        lines << watch.List().item(row)->text();
    return lines;
}

// Each expected register as its register window shows it.
void CheckRegisters(Orb& orb, const std::vector<Expect>& expects, const char* where) {
    auto* file = orb.Find<orb::ui::TfFileReg>();
    auto* special = orb.Find<orb::ui::TfSpecialReg>();
    QVERIFY(file && special);
    for (const Expect& e : expects) {
        const QString text =
            e.Special ? SpecialCell(*special, e.Special) : FileCell(*file, e.Address);
        bool ok = false;
        const int shown = QString(text).remove(QLatin1Char('h')).toInt(&ok, 16);
        QVERIFY2(
            ok && (shown & e.Mask) == (e.Value & e.Mask),
            qPrintable(QString::asprintf("%s: register %02X shows \"%s\", expected %02X/%02X",
                                         where, e.Address, qPrintable(text), e.Value, e.Mask)));
    }
}

// The views of a debugging session, opened from the View menu where not yet open.
void OpenViews(Orb& orb) {
    for (const char* view :
         {"mViewCode", "mViewSpecialRegisters", "mViewFileRegisters", "mViewWatch"})
        if (!orb.Action(view)->isChecked())
            orb.Action(view)->trigger();
}

// The views' windows in the order the window manager stacks them, bottom first.
std::vector<WId> StackingOrder() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    std::vector<WId> order;
    for (const QString& id : out.section(QLatin1Char('#'), 1).split(QLatin1Char(','))) {
        bool ok = false;
        const WId w = id.trimmed().toULongLong(&ok, 16);
        if (ok)
            order.push_back(w);
    }
    return order;
}

// What is wrong with the windows' frames: one off the screen or over another.
QString Overlaps(const std::vector<std::pair<QString, QWidget*>>& windows) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto text = [](const QRect& r) {
        return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height());
    };
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QRect a = windows[i].second->frameGeometry();
        if (!screen.contains(a))
            return windows[i].first + QStringLiteral(" off the screen at ") + text(a);
        for (std::size_t j = i + 1; j < windows.size(); ++j) {
            const QRect b = windows[j].second->frameGeometry();
            if (a.intersects(b))
                return windows[i].first + QStringLiteral(" at ") + text(a) +
                       QStringLiteral(" covers ") + windows[j].first + QStringLiteral(" at ") +
                       text(b);
        }
    }
    return {};
}

// Whether a register window shows its whole grid.
QString GridClipped(const QString& name, orb::ui::RegisterGrid& grid) {
    const QSize content = grid.ContentSize();
    const QSize shown = grid.viewport()->size();
    if (shown.width() >= content.width() && shown.height() >= content.height())
        return {};
    return QString::asprintf(" shows %dx%d of its %dx%d grid", shown.width(), shown.height(),
                             content.width(), content.height())
        .prepend(name);
}

// Whether a list shows each of its lines whole.
QString ListClipped(const QString& name, const QAbstractItemView& list, const QStringList& lines) {
    const QFontMetrics metrics(list.font());
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > list.viewport()->width())
            return name + QStringLiteral(" cuts off \"") + line + QLatin1Char('"');
    return {};
}

// Runs a checking helper and leaves the test function when it failed.
#define CHECK(call)                                                                                \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The editor made the active window, as the user's click on it makes it (a dialog that has
// just closed may have left no ORB window active, and then no menu key works).
void ActivateEditor(Orb& orb) {
    if (!orb.Editor().isActiveWindow()) {
        orb.Editor().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&orb.Editor()));
    }
}

// A key pressed in the editor, the window the user works in.
void Key(Orb& orb, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    CHECK(ActivateEditor(orb));
    QTest::keyClick(&orb.Text(), key, modifiers);
}

class CycleTest : public QObject {
    Q_OBJECT

private:
    ModelCase m_ = CaseForModel(qgetenv("ORB_CYCLE_MODEL"));
    std::unique_ptr<QTemporaryDir> dir_;
    QString source_;
    std::unique_ptr<UnexpectedModals> unexpected_;

    // A fresh copy of the example project and a fresh ORB.INI.
    void FreshProject() {
        QFile::remove(QString::fromLocal8Bit(qgetenv("ORB_INI")));
        dir_ = std::make_unique<QTemporaryDir>();
        for (const QString& ext : {QStringLiteral(".asm"), QStringLiteral(".PRJ")})
            QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/") + m_.Project + ext,
                                dir_->filePath(m_.Project + ext)));
        source_ = dir_->filePath(m_.Project + QStringLiteral(".asm"));
    }

    void CheckHaltedOn(Orb& orb, int line) {
        QCOMPARE(orb.Ws().Target.ExecLine, line);
        // Scrolled into view and drawn blue (a breakpoint line) or green.
        const long first = orb.Text().SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long shown = orb.Text().SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        QVERIFY(line - 1 >= first && line - 1 < first + shown);
        QCOMPARE(LineBackground(orb.Text(), line),
                 orb.Ws().LineBreakpoints[line] ? Blue : QColor(0, 128, 0));
    }

    void GoToBreakpoint(Orb& orb) {
        const std::size_t mark = orb.Statuses.size();
        CHECK(Key(orb, Qt::Key_F5));
        QTRY_COMPARE_WITH_TIMEOUT(orb.StatusText(), QStringLiteral("Status: ") + m_.BreakText,
                                  Timeout);
        QVERIFY(orb.SawStatus(QStringLiteral("Running..."), StatusColour::Running, mark));
        CHECK(CheckHaltedOn(orb, m_.BreakLine));
    }

private slots:
    void initTestCase() {
        qputenv("TARNWICK_SIM", TARNWICK_SIM_PATH);
        QVERIFY2(!qgetenv("ORB_CYCLE_MODEL").isEmpty(), "ORB_CYCLE_MODEL names the model");
        unexpected_ = std::make_unique<UnexpectedModals>();
    }

    // Each step's own answers cover every dialog it expects.
    void cleanup() {
        const QStringList seen = std::exchange(unexpected_->Seen, {});
        QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("unexpected dialogs: ") +
                                            seen.join(QStringLiteral("; "))));
    }

    void wholeCycle() {
        CHECK(FreshProject());
        auto orb = StartOrb(m_, source_);
        QVERIFY(orb);
        orb::app::Workspace& ws = orb->Ws();
        QVERIFY(ws.EmulatorFound);

        // 1. The project is open: its source in the editor, its watch list and breakpoint; the
        // title names the emulator found.
        QVERIFY(orb->Main().windowTitle().startsWith(
            QStringLiteral("Brenmark Design Environment - Tarnwick ")));
        QVERIFY(orb->Main().windowTitle().endsWith(QStringLiteral(" on COM1")));
        QVERIFY(orb->Showing(View::Editor));
        auto& editor = orb->Editor();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QsciScintilla& text = orb->Text();
        QVERIFY(text.text().contains(m_.EditFrom));
        QCOMPARE(int(ws.LineBreakpoints[m_.BreakLine]), 1);
        QCOMPARE(LineBackground(text, m_.BreakLine), Maroon);

        // 2. A double click on the line clears its breakpoint, a second sets it again.
        DoubleClickLine(text, m_.BreakLine);
        QCOMPARE(int(ws.LineBreakpoints[m_.BreakLine]), 0);
        QCOMPARE(LineBackground(text, m_.BreakLine), text.paper());
        DoubleClickLine(text, m_.BreakLine);
        QCOMPARE(int(ws.LineBreakpoints[m_.BreakLine]), 1);
        QCOMPARE(LineBackground(text, m_.BreakLine), Maroon);
        // A click elsewhere drops the word the double click selected.
        QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, PointOfLine(text, m_.BreakLine + 2));

        // The trace is recorded while its window shows (the Halvard has the hardware).
        const bool halvard = m_.Model == "HALVARD";
        QCOMPARE(orb->Action("mViewTrace")->isVisible(), halvard);
        if (halvard) {
            orb->Action("mViewTrace")->trigger();
            auto* trace = orb->Find<orb::ui::TfTrace>();
            QVERIFY(trace);
            if (!ws.Config.TraceEn)
                trace->TraceSwitch().trigger();
            QVERIFY(ws.Config.TraceEn);
        }

        // 3. F5: built with mpasm, downloaded, run, halted on the breakpoint.
        CHECK(GoToBreakpoint(*orb));
        QVERIFY(orb->SawStatus(QStringLiteral("Complete. No Errors."), StatusColour::Normal));
        QVERIFY(orb->SawStatus(QStringLiteral("Downloading code..."), StatusColour::Normal));
        // A second breakpoint, maroon beside the blue halt line, for the picture only.
        const int otherLine = m_.BreakLine - 3;
        DoubleClickLine(text, otherLine);
        QCOMPARE(LineBackground(text, otherLine), Maroon);
        QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, PointOfLine(text, otherLine + 2));
        Shot(QString::fromStdString(m_.Model) + "-editor", {&orb->Main(), &editor});
        DoubleClickLine(text, otherLine);
        QCOMPARE(int(ws.LineBreakpoints[otherLine]), 0);
        QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, PointOfLine(text, otherLine + 2));

        // The mouse resting on a symbol shows its value at the breakpoint.
        {
            const int line = LineOf(text, m_.HoverLine);
            QVERIFY(line > 0);
            text.ensureLineVisible(line - 1);
            const long pos = text.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1) +
                             text.text(line - 1).indexOf(m_.HoverSymbol) + 1;
            const QPoint at(static_cast<int>(text.SendScintilla(
                                QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
                            PointOfLine(text, line).y());
            QTest::mouseMove(text.viewport(), at - QPoint(12, 0));
            QTest::mouseMove(text.viewport(), at);
            QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), Timeout);
            QCOMPARE(QToolTip::text(), m_.HoverText);
            Shot(QString::fromStdString(m_.Model) + "-hover", {&editor});
            QToolTip::hideText();
        }
        // Ctrl+G asks for a line and puts the caret at its start.
        {
            ModalAnswers answers([this](QWidget* dialog) {
                auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("LineNumber"));
                QVERIFY(entry);
                entry->selectAll();
                QTest::keyClicks(entry, QString::number(m_.BreakLine));
                Shot(QString::fromStdString(m_.Model) + "-goto-line", {dialog});
                QTest::keyClick(entry, Qt::Key_Return);
            });
            text.setCursorPosition(0, 0);
            CHECK(Key(*orb, Qt::Key_G, Qt::ControlModifier));
            QCOMPARE(answers.Seen.size(), 1);
            int line = -1, index = -1;
            text.getCursorPosition(&line, &index);
            QCOMPARE(line + 1, m_.BreakLine);
            QCOMPARE(index, 0);
        }

        // 4. The views of the debugging session, opened from the View menu, and what they
        // show there.
        CHECK(OpenViews(*orb));
        for (View v : {View::Code, View::SpecialRegisters, View::FileRegisters, View::Watch})
            QVERIFY(orb->Showing(v));
        QCOMPARE(orb->Showing(View::Trace), halvard);
        CHECK(CheckRegisters(*orb, m_.AtBreak, "at the breakpoint"));
        auto* code = orb->Find<orb::ui::TfCode>();
        QVERIFY(code);
        const int pc = ws.Target.ProgramCounter;
        QCOMPARE(QString::asprintf("User breakpoint at %04X.", pc), m_.BreakText);
        QCOMPARE(code->CodeList().CurrentRow(), pc);
        QVERIFY(code->CodeList().RowText(pc).startsWith(QString::asprintf("%04X ", pc)));
        auto* watch = orb->Find<orb::ui::TfWatch>();
        QVERIFY(watch);
        QCOMPARE(WatchLines(*watch), m_.WatchAtBreak);
        if (halvard) {
            auto* trace = orb->Find<orb::ui::TfTrace>();
            QVERIFY(trace);
            orb::ui::VirtualList& list = trace->TraceList();
            const int rows = list.RowCount();
            QVERIFY(rows > 3);
            // The instruction under the breakpoint is not executed: the trace ends with
            // the two before it, one cycle each, and begins with the reset's goto.
            QVERIFY2(list.RowText(rows - 1).contains(QStringLiteral("| 001F |")),
                     qPrintable(list.RowText(rows - 1)));
            QVERIFY(list.RowText(rows - 1).contains(QStringLiteral("movwf   PORTB")));
            QVERIFY(list.RowText(rows - 2).contains(QStringLiteral("| 001E |")));
            QVERIFY(list.RowText(rows - 2).contains(QStringLiteral("movf    SUM, W")));
            QVERIFY(list.RowText(0).contains(QStringLiteral("| 0000 |")));
            QCOMPARE(list.CurrentRow(), rows - 1);
        }
        // Laid side by side as a user would arrange them to look at all of them: the code
        // window and the file registers in a row with the watch list below, the tall special
        // registers on the right.
        auto* fileRegs = orb->Find<orb::ui::TfFileReg>();
        auto* specialRegs = orb->Find<orb::ui::TfSpecialReg>();
        const int top = orb->Main().frameGeometry().bottom() + 1;
        auto place = [](QWidget* w, QPoint to) {
            w->move(to);
            QTRY_COMPARE(w->frameGeometry().topLeft(), to);
        };
        place(code, {0, top});
        place(fileRegs, {code->frameGeometry().right() + 1, top});
        place(
            watch,
            {0, std::max(code->frameGeometry().bottom(), fileRegs->frameGeometry().bottom()) + 1});
        place(specialRegs, {fileRegs->frameGeometry().right() + 1, top});
        Shot(QString::fromStdString(m_.Model) + "-views",
             {code, orb->Find<orb::ui::TfSpecialReg>(), orb->Find<orb::ui::TfFileReg>(), watch});

        // View > Breakpoints lists the project's breakpoint by its address, label and line.
        orb->Action("mViewBreakpoints")->trigger();
        auto* breakpoints = orb->Find<orb::ui::TfBreakpoints>();
        QVERIFY(breakpoints && QTest::qWaitForWindowExposed(breakpoints));
        orb::ui::VirtualList& breakRows = breakpoints->BreakpointList();
        QCOMPARE(breakRows.RowCount(), 1);
        QVERIFY2(breakRows.RowText(0).startsWith(QString::asprintf("%04X  ", pc)) &&
                     breakRows.RowText(0).contains(QString::asprintf("  %d: ", m_.BreakLine)),
                 qPrintable(breakRows.RowText(0)));
        place(breakpoints, {0, top});
        QVERIFY(QTest::qWaitForWindowExposed(breakpoints));
        Shot(QString::fromStdString(m_.Model) + "-breakpoints", {breakpoints});
        orb->Program.Ui().Hide(View::Breakpoints);
        // View > Symbols in Code: the operands by the names of the last build, and back.
        QAction* symbols = orb->Action("mViewSymbolsInCode");
        symbols->trigger();
        QVERIFY(symbols->isChecked());
        const int portLine = LineOf(text, QStringLiteral("movwf   PORTB"));
        const int portAddress = orb::loaders::AddressOfLine(ws, portLine);
        QCOMPARE(code->CodeList().RowText(portAddress),
                 QString::asprintf("%04X MOVWF    PORTB", portAddress));
        // The window widens for the names as its layout settles.
        QTRY_VERIFY(code->width() >= code->CodeList().minimumWidth());
        Shot(QString::fromStdString(m_.Model) + "-symbols", {code});
        symbols->trigger();
        QVERIFY(!symbols->isChecked());

        // The Project Information and Tarnwick Setup dialogs from the File menu, looked at
        // and cancelled with Esc: nothing changes.
        // Project Information shows the device the project file names.
        QString device;
        for (const char* item : {"mFileInfo", "mFilePConfig"}) {
            const QString shot = QString::fromStdString(m_.Model) + "-" + QString::fromLatin1(item);
            ModalAnswers answers([shot, &device](QWidget* dialog) {
                if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("DeviceBox")))
                    device = box->currentText();
                Shot(shot, {dialog});
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            QVERIFY(orb->Action(item)->isEnabled());
            orb->Action(item)->trigger();
            QCOMPARE(answers.Seen.size(), 1);
            QVERIFY(ws.EmulatorFound);
            QVERIFY(!ws.Modified);
            QCOMPARE(ws.Target.ProgramCounter, pc);
        }
        QCOMPARE(device, m_.Project == QStringLiteral("walker54") ? QStringLiteral("PIC16C54")
                                                                  : QStringLiteral("PIC16CF84"));

        // 5. F8 and F7 move the halt line; the registers follow.
        for (const Step& step : m_.Steps) {
            CHECK(Key(*orb, step.Key));
            QTRY_COMPARE_WITH_TIMEOUT(ws.Target.ExecLine, step.Line, Timeout);
            CHECK(CheckHaltedOn(*orb, step.Line));
            CHECK(CheckRegisters(*orb, step.After, "after a step"));
        }
        // Animate (F9) steps on, showing each halt, until Halt (F6) is pressed during it,
        // here once it has shown two steps.
        std::size_t mark = orb->Statuses.size();
        int animatedSteps = 0;
        bool haltPressedWhileAnimating = false;
        const QMetaObject::Connection counter = QObject::connect(
            &orb->Main().Status(), &orb::ui::StatusLine::StatusShown, &orb->Main(),
            [&](const QString& shown) {
                if (shown.startsWith(QStringLiteral("Halted at ")) && ++animatedSteps == 2)
                    QTimer::singleShot(0, [&] {
                        haltPressedWhileAnimating = ws.Animating;
                        CHECK(Key(*orb, Qt::Key_F6));
                    });
            });
        CHECK(Key(*orb, Qt::Key_F9));
        QTRY_VERIFY_WITH_TIMEOUT(!ws.Animating && !ws.Busy, Timeout);
        QObject::disconnect(counter);
        QVERIFY(haltPressedWhileAnimating);
        QVERIFY(animatedSteps >= 2);
        QCOMPARE(orb->StatusText(),
                 QString::asprintf("Status: Halted at %04X.", ws.Target.ProgramCounter));
        CHECK(CheckHaltedOn(*orb, ws.Target.ExecLine));
        // Run to Cursor (F12) from the line clicked: the run stops there and its stop point
        // goes. The Halvard counts the cycles: the stopwatch shows the run's since it was reset.
        QLabel& stopwatch = editor.Panel(4);
        QCOMPARE(stopwatch.isVisible(), halvard);
        QCOMPARE(orb->Action("mRunResetStopwatch")->isVisible(), halvard);
        if (halvard)
            orb->Action("mRunResetStopwatch")->trigger();
        // The user's click raises the editor, whose view reports the caret as it repaints.
        CHECK(ActivateEditor(*orb));
        text.ensureLineVisible(portLine - 1);
        QCoreApplication::processEvents();
        // A click into the instruction's text, the way a user points at it.
        QTest::mouseClick(text.viewport(), Qt::LeftButton, {},
                          PointOfLine(text, portLine) + QPoint(60, 0));
        QTRY_COMPARE(ws.EditorLine, portLine);
        CHECK(Key(*orb, Qt::Key_F12));
        QTRY_COMPARE_WITH_TIMEOUT(orb->StatusText(),
                                  QString::asprintf("Status: Cursor reached at %04X.", portAddress),
                                  Timeout);
        CHECK(CheckHaltedOn(*orb, portLine));
        QCOMPARE(int(ws.ProgramImage[portAddress].Breakpoint), 0);
        QCOMPARE(int(ws.LineBreakpoints[portLine]), 0);
        if (halvard)
            QCOMPARE(stopwatch.text(), editor.Panel(2).text());
        Shot(QString::fromStdString(m_.Model) + "-run-to-cursor", {&editor});
        // Go again: whatever pass the halt fell in, the breakpoint holds the same values.
        CHECK(GoToBreakpoint(*orb));
        CHECK(CheckRegisters(*orb, m_.AgainAtBreak, "at the breakpoint again"));

        // 6. Register Modify from the file register window, filled in by typing; the next
        // Go works with the new value.
        auto* file = orb->Find<orb::ui::TfFileReg>();
        RegisterGrid& grid = file->Grid();
        int row = -1;
        for (int r = 1; r < grid.rowCount(); ++r)
            if (grid.CellText(r, 0) ==
                QString::asprintf("%02X", m_.ModifyAddress & 0xFF0).toStdString())
                row = r;
        QVERIFY(row > 0);
        const int column = (m_.ModifyAddress & 0x0F) + 1;
        QString dialogTitle;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<orb::ui::TfRegisterEdit*>(QApplication::activeModalWidget()));
            auto* dialog =
                qobject_cast<orb::ui::TfRegisterEdit*>(QApplication::activeModalWidget());
            dialogTitle = dialog->windowTitle();
            QLineEdit* hex = dialog->Entry(orb::views::EditEntry::Hex);
            hex->setFocus();
            hex->selectAll();
            QTest::keyClicks(hex, m_.ModifyText);
            QTest::keyClick(hex, Qt::Key_Return);
        });
        grid.scrollToItem(grid.item(row, column));
        const QRect cell = grid.visualItemRect(grid.item(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY2(!dialogTitle.isEmpty(), "the Register Modify dialog did not open");
        QCOMPARE(FileCell(*file, m_.ModifyAddress), m_.ModifyText);
        CHECK(GoToBreakpoint(*orb));
        CHECK(CheckRegisters(*orb, m_.AfterModify, "after Register Modify"));

        // 7. An edit marks the project modified; F5 builds and downloads it again.
        QVERIFY(!ws.Modified);
        QVERIFY(TypeOver(text, m_.EditFrom, m_.EditTo));
        QVERIFY(ws.Modified);
        auto* save = orb->Main().findChild<QAbstractButton*>(QStringLiteral("bFileSave"));
        QVERIFY(save && save->isEnabled());
        mark = orb->Statuses.size();
        CHECK(GoToBreakpoint(*orb));
        QVERIFY(orb->SawStatus(QStringLiteral("Complete. No Errors."), StatusColour::Normal, mark));
        QVERIFY(orb->SawStatus(QStringLiteral("Downloading code..."), StatusColour::Normal, mark));
        CHECK(CheckRegisters(*orb, m_.AfterEdit, "after the edit"));

        // 8. A deliberate error: F4 builds, "Complete. Errors!", the error list names the
        // line and a click on its message takes the editor there.
        const int errorLine = LineOf(text, m_.EditTo);
        QVERIFY(TypeOver(text, m_.EditTo, QStringLiteral("bogus   1")));
        mark = orb->Statuses.size();
        CHECK(Key(*orb, Qt::Key_F4));
        QTRY_VERIFY_WITH_TIMEOUT(
            orb->SawStatus(QStringLiteral("Complete. Errors!"), StatusColour::Error, mark),
            Timeout);
        QVERIFY(orb->Showing(View::ErrorList));
        auto* errors = orb->Find<orb::ui::TfError>();
        QVERIFY(errors && QTest::qWaitForWindowExposed(errors));
        QListWidget* list = errors->List();
        int errorRow = -1;
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->text().contains(QString::number(errorLine)))
                errorRow = r;
        QVERIFY2(errorRow >= 0, qPrintable(list->item(0)->text()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(errorRow)).center());
        int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
        text.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        QCOMPARE(fromLine + 1, errorLine);
        QVERIFY(text.selectedText().contains(QStringLiteral("bogus")));
        Shot(QString::fromStdString(m_.Model) + "-errors", {&editor, errors});
        QVERIFY(TypeOver(text, QStringLiteral("bogus   1"), m_.EditTo));

        // 9. Save (the speed button), Close, and a fresh start on the same project: the
        // windows, the watch list (one entry deleted here) and the breakpoint come back.
        watch->List().setFocus();
        int watchRow = -1;
        for (int r = 0; r < watch->List().count(); ++r)
            if (watch->List().item(r)->text().startsWith(m_.WatchToDelete + ":"))
                watchRow = r;
        QVERIFY(watchRow >= 0);
        QTest::mouseClick(watch->List().viewport(), Qt::LeftButton, {},
                          watch->List().visualItemRect(watch->List().item(watchRow)).center());
        QTest::keyClick(&watch->List(), Qt::Key_Delete);
        QStringList watchNames;
        for (const QString& line : WatchLines(*watch))
            watchNames << line.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(watchNames.size(), m_.WatchAtBreak.size() - 1);
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!ws.Modified);
        const std::vector<View> open = {View::Editor, View::Code, View::SpecialRegisters,
                                        View::FileRegisters, View::Watch};
        orb->Action("mFileClose")->trigger();
        QVERIFY(!orb->Showing(View::Editor));
        orb.reset();

        orb = StartOrb(m_, source_);
        QVERIFY(orb);
        QVERIFY(orb->Showing(View::Editor));
        QCOMPARE(int(orb->Ws().LineBreakpoints[m_.BreakLine]), 1);
        // The project is the first of the recent projects under File.
        {
            QAction* recent = orb->Action("mFileRecent1");
            QVERIFY(recent && recent->isVisible());
            QCOMPARE(recent->text(), QStringLiteral("&1 ") + source_);
            auto* file = orb->Main().findChild<QMenu*>(QStringLiteral("mFile"));
            QVERIFY(file);
            orb->Main().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&orb->Main()));
            file->popup(orb->Main().mapToGlobal(QPoint(0, orb->Main().menuBar()->height())));
            QVERIFY(QTest::qWaitForWindowExposed(file));
            Shot(QString::fromStdString(m_.Model) + "-recent-projects", {&orb->Main(), file});
            file->hide();
        }
        QCOMPARE(LineBackground(orb->Text(), m_.BreakLine), Maroon);
        QVERIFY(orb->Text().text().contains(m_.EditTo));
        // The views come back with the emulator's bring-up, here F5's, which runs the saved
        // source.
        CHECK(GoToBreakpoint(*orb));
        for (View v : open)
            QVERIFY2(orb->Showing(v), qPrintable(QString::number(int(v))));
        QCOMPARE(orb->Showing(View::Trace), halvard);
        CHECK(CheckRegisters(*orb, m_.AfterEdit, "after the restart"));
        QStringList restored;
        for (const QString& line : WatchLines(*orb->Find<orb::ui::TfWatch>()))
            restored << line.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(restored, watchNames);

        // 10. File > Exit with an unsaved edit asks; Cancel keeps ORB and the edit.
        QVERIFY(TypeOver(orb->Text(), m_.EditTo, m_.EditFrom));
        {
            ModalAnswers answers(Press(QMessageBox::Cancel));
            orb->Action("mFileExit")->trigger();
            QCOMPARE(answers.Seen.size(), 1);
            QVERIFY(answers.Texts.front().startsWith(QStringLiteral("Save changes to ")));
        }
        QVERIFY(orb->Main().isVisible());
        QVERIFY(orb->Showing(View::Editor));
        QVERIFY(orb->Ws().Modified);
        QVERIFY(orb->Text().text().contains(m_.EditFrom));
        {
            ModalAnswers answers(Press(QMessageBox::No));
            orb->Action("mFileExit")->trigger();
        }
        QVERIFY(!orb->Main().isVisible());
    }

    // Faults a user meets: one communication error dialog, no hang, and File > Reset
    // Tarnwick finds the emulator again once a working one is back on the line.
    void communicationFaults_data() {
        QTest::addColumn<QStringList>("faultArgs");
        QTest::addColumn<bool>("vanish");
        // Each bring-up takes seconds of the emulator's own pauses: the faulty replies are
        // shared out between the models.
        if (m_.Model != "5X")
            QTest::newRow("no reply to Read File Registers")
                << QStringList{"--no-reply", "11"} << false;
        else
            QTest::newRow("short reply to Read PC")
                << QStringList{"--short-reply", "12:3"} << false;
        QTest::newRow("emulator ends during Go") << QStringList{} << true;
    }

    // A first run on the example project, laid out for the screen the test runs on: after
    // F5 every window the project opens (and the register tables and the error list) lies on
    // the screen clear of the others and of the main window's toolbar and status line, each
    // as large as its content; a click in the editor leaves the views above it.
    void firstRunLayout() {
        CHECK(FreshProject());
        auto orb = StartOrb(m_, source_);
        QVERIFY(orb);
        CHECK(GoToBreakpoint(*orb));
        // The register tables the example does not open, from the View menu.
        for (const char* item : {"mViewFileRegisters", "mViewEEProm"})
            if (!orb->Action(item)->isChecked())
                orb->Action(item)->trigger();
        const QSize size = QGuiApplication::primaryScreen()->size();
        const QString screen = QString::asprintf("%dx%d", size.width(), size.height());

        std::vector<std::pair<QString, QWidget*>> windows{{QStringLiteral("main"), &orb->Main()}};
        const std::pair<View, const char*> views[] = {{View::Editor, "editor"},
                                                      {View::Code, "code"},
                                                      {View::SpecialRegisters, "special registers"},
                                                      {View::FileRegisters, "file registers"},
                                                      {View::Eeprom, "EEPROM"},
                                                      {View::Watch, "watch"}};
        for (const auto& [view, name] : views) {
            QVERIFY2(orb->Showing(view), name);
            windows.emplace_back(QString::fromLatin1(name), orb->Program.Ui().WindowOf(view));
            QVERIFY(QTest::qWaitForWindowExposed(windows.back().second));
        }
        // The window manager maps and moves them a moment after they show.
        (void)QTest::qWaitFor([&] { return Overlaps(windows).isEmpty(); }, 3000);
        Shot(QStringLiteral("layout-") + screen);
        QVERIFY2(Overlaps(windows).isEmpty(), qPrintable(Overlaps(windows)));

        auto* code = orb->Find<orb::ui::TfCode>();
        QStringList codeLines;
        for (int row = 0; row < code->CodeList().RowCount(); ++row)
            codeLines << code->CodeList().RowText(row);
        for (const QString& clipped :
             {GridClipped(QStringLiteral("file registers"),
                          orb->Find<orb::ui::TfFileReg>()->Grid()),
              GridClipped(QStringLiteral("special registers"),
                          orb->Find<orb::ui::TfSpecialReg>()->Grid()),
              GridClipped(QStringLiteral("EEPROM"), orb->Find<orb::ui::TfEEProm>()->Grid()),
              ListClipped(QStringLiteral("code"), code->CodeList(), codeLines)})
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped));

        // A click in the editor's text raises the editor, not over the views.
        QTest::mouseClick(orb->Text().viewport(), Qt::LeftButton, {}, PointOfLine(orb->Text(), 3));
        QTest::qWait(300);
        const std::vector<WId> order = StackingOrder();
        const auto level = [&order](QWidget* w) {
            return std::find(order.begin(), order.end(), w->winId()) - order.begin();
        };
        QVERIFY(level(&orb->Editor()) < static_cast<long>(order.size()));
        for (std::size_t i = 2; i < windows.size(); ++i)
            QVERIFY2(level(windows[i].second) > level(&orb->Editor()),
                     qPrintable(windows[i].first + QStringLiteral(" below the editor")));

        // A failed build: the error list shows its messages whole, clear of the main window
        // and the editor.
        QVERIFY(TypeOver(orb->Text(), m_.EditFrom, QStringLiteral("bogus   1")));
        const std::size_t mark = orb->Statuses.size();
        CHECK(Key(*orb, Qt::Key_F4));
        QTRY_VERIFY_WITH_TIMEOUT(
            orb->SawStatus(QStringLiteral("Complete. Errors!"), StatusColour::Error, mark),
            Timeout);
        auto* errors = orb->Find<orb::ui::TfError>();
        QVERIFY(errors && QTest::qWaitForWindowExposed(errors));
        const std::vector<std::pair<QString, QWidget*>> errorWindows{
            windows[0], windows[1], {QStringLiteral("errors"), errors}};
        (void)QTest::qWaitFor([&] { return Overlaps(errorWindows).isEmpty(); }, 3000);
        Shot(QStringLiteral("layout-errors-") + screen);
        QVERIFY2(Overlaps(errorWindows).isEmpty(), qPrintable(Overlaps(errorWindows)));
        QStringList messages;
        for (int r = 0; r < errors->List()->count(); ++r)
            messages << errors->List()->item(r)->text();
        QVERIFY(!messages.isEmpty());
        const QString clipped = ListClipped(QStringLiteral("errors"), *errors->List(), messages);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        // The example left as it was, unsaved.
        QVERIFY(TypeOver(orb->Text(), QStringLiteral("bogus   1"), m_.EditFrom));
        orb->Text().setModified(false);
        orb->Ws().Modified = false;
        QVERIFY(orb->Main().close());
    }

    void communicationFaults() {
        QFETCH(QStringList, faultArgs);
        QFETCH(bool, vanish);
        CHECK(FreshProject());
        std::vector<std::string> args;
        for (const QString& a : faultArgs)
            args.push_back(a.toStdString());
        auto orb = StartOrb(m_, source_, args);
        QVERIFY(orb);
        orb::app::Workspace& ws = orb->Ws();
        QVERIFY(ws.EmulatorFound);
        QVERIFY(QTest::qWaitForWindowExposed(&orb->Editor()));

        if (vanish) {
            // The simulator ends once the program runs; without a breakpoint it would run on.
            DoubleClickLine(orb->Text(), m_.BreakLine);
            QCOMPARE(int(ws.LineBreakpoints[m_.BreakLine]), 0);
            // Once: the Go after Reset Tarnwick runs on the simulator that replaces it.
            auto ends = std::make_shared<QMetaObject::Connection>();
            *ends = QObject::connect(&orb->Main().Status(), &orb::ui::StatusLine::StatusShown,
                                     &orb->Main(), [&, ends](const QString& text) {
                                         if (text != QStringLiteral("Running..."))
                                             return;
                                         QObject::disconnect(*ends);
                                         QTimer::singleShot(200, [&] { orb->Simulator().Stop(); });
                                     });
        }
        {
            const QString shot = QString::fromStdString(m_.Model) + "-fault-" +
                                 QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QLatin1Char(' '), QLatin1Char('-'));
            ModalAnswers answers([shot](QWidget* dialog) {
                Shot(shot, {dialog});
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            CHECK(Key(*orb, Qt::Key_F5));
            // F5 has returned: nothing hangs. One dialog, the communication error.
            QTRY_VERIFY_WITH_TIMEOUT(!ws.Busy, Timeout);
            QCOMPARE(answers.Seen, QStringList{QString::fromLatin1(
                                       orb::ui::TfCommError::staticMetaObject.className())});
        }
        // The emulator counts as lost: Go is off, Reset Tarnwick is the way back.
        QVERIFY(!ws.EmulatorFound);
        QVERIFY(!orb->Action("mRunGo")->isEnabled());
        QVERIFY(orb->Action("mFileResetEmulator")->isEnabled());

        // A working emulator on the line again (the run's simulated port without the fault
        // switches), then File > Reset Tarnwick, which starts it.
        orb->Program.Link().OverridePortPath(ws.Config.ComPort,
                                             orb::emulator::SimulatedPortPathWith(m_.SimArgs));
        orb->Action("mFileResetEmulator")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(ws.EmulatorFound, Timeout);
        if (vanish)
            DoubleClickLine(orb->Text(), m_.BreakLine);
        CHECK(GoToBreakpoint(*orb));
        CHECK(OpenViews(*orb));
        CHECK(CheckRegisters(*orb, m_.AtBreak, "after Reset Tarnwick"));
        ws.Modified = false;
        QVERIFY(orb->Main().close());
    }
};

} // namespace

QTEST_MAIN(CycleTest)
#include "cycle_test.moc"
