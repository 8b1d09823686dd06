#include "orb/ui/window_layout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <cmath>
#include <numeric>
#include <string_view>
#include <vector>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/editor/editor_rules.h"
#include "orb/core/toolchain/error_file.h"
#include "orb/core/views/register_grids.h"
#include "orb/core/views/screen_layout.h"
#include "orb/core/views/watch_list.h"
#include "orb/ui/code_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/special_reg_window.h"
#include "orb/ui/view_font.h"
#include "orb/ui/window_placement.h"

namespace orb::ui {

namespace {

// The windows the menu lists and arranges, in the order it lists them.
constexpr View ArrangedViews[] = {
    View::Editor, View::Code,  View::SpecialRegisters, View::FileRegisters, View::Eeprom,
    View::Watch,  View::Trace, View::ErrorList,        View::GotoLabel,     View::Breakpoints};

// How a window keeps its size under its key: the client area's, or (the code window and
// the trace list) the frame's.
struct LaidOut {
    View Window;
    std::string_view Key;
    bool FrameSize;
    app::Placement views::ScreenLayout::*Place;
};
const LaidOut LaidOutWindows[] = {
    {View::Editor, editor::PlacementKey, false, &views::ScreenLayout::Editor},
    {View::Code, "CODE", true, &views::ScreenLayout::Code},
    {View::SpecialRegisters, views::SpecialRegPlacementKey, false,
     &views::ScreenLayout::SpecialRegisters},
    {View::FileRegisters, views::FileRegPlacementKey, false, &views::ScreenLayout::FileRegisters},
    {View::Eeprom, views::EepromPlacementKey, false, &views::ScreenLayout::Eeprom},
    {View::Watch, views::WatchPlacementKey, false, &views::ScreenLayout::Watch},
    {View::Trace, "TRACE", true, &views::ScreenLayout::Trace},
    {View::ErrorList, toolchain::ErrorListPlacementKey, false, &views::ScreenLayout::ErrorList},
};
constexpr std::string_view MainKey = "MAIN";

QRect RectOf(const app::Placement& p) {
    return {p.Left, p.Top, p.Width, p.Height};
}

// The frame the window manager draws around a window (none before it framed it).
QMargins FrameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool Framed(const QWidget& window) {
    return window.isVisible() && window.frameGeometry() != window.geometry();
}

QRect AreaOf(const QWidget& main) {
    const QScreen* screen = main.screen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

// Places a shown window's frame at frame: by its own frame once the window manager framed
// it, else by the one it is expected to get.
void PlaceFrame(QWidget& window, const QRect& frame, const QMargins& expected) {
    window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window.setGeometry(frame.marginsRemoved(Framed(window) ? FrameOf(window) : expected));
}

} // namespace

WindowLayout::WindowLayout(const app::Workspace& ws, app::SettingsStore& settings, QtUiPort& ui,
                           TfMain& main, TfCode& code)
    : QObject(&main), ws_(ws), settings_(settings), ui_(ui), main_(main), code_(code),
      menu_(new QMenu(QStringLiteral("&Window"), &main)) {
    menu_->setObjectName(QStringLiteral("mWindow"));
    QMenuBar* bar = main.menuBar();
    QAction* help = bar->actions().isEmpty() ? nullptr : bar->actions().constLast();
    bar->insertMenu(help, menu_);
    connect(menu_, &QMenu::aboutToShow, this, &WindowLayout::FillMenu);
    FillMenu();
}

void WindowLayout::FillMenu() {
    menu_->clear();
    menu_->addAction(QStringLiteral("&Tile"), this, &WindowLayout::Tile);
    menu_->addAction(QStringLiteral("&Cascade"), this, &WindowLayout::Cascade);
    menu_->addAction(QStringLiteral("&Reset Layout"), this, &WindowLayout::ResetLayout);
    bool separated = false;
    int number = 1;
    for (View view : ArrangedViews) {
        QWidget* window = ui_.WindowOf(view);
        if (!window || !window->isVisible())
            continue;
        if (!separated)
            menu_->addSeparator();
        separated = true;
        const QString text = QStringLiteral("&%1 %2").arg(number++).arg(window->windowTitle());
        menu_->addAction(text, window, [window] {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
        });
    }
}

void WindowLayout::ResetLayout() {
    const int font = ws_.Config.Font;
    const QFontMetrics text(ViewFont(font));
    const QMargins margins = LargestFrame(main_);
    views::ScreenMetrics m;
    const QRect area = AreaOf(main_);
    m.Screen = {area.x(), area.y(), area.width(), area.height()};
    m.FrameExtra = {margins.left() + margins.right(), margins.top() + margins.bottom()};
    m.MainFrame = {main_.frameGeometry().width(), main_.frameGeometry().height()};
    m.LineHeight = text.lineSpacing();
    m.CharWidth = text.horizontalAdvance(QLatin1Char('0'));
    m.ScrollBarWidth = main_.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // The grids' own sizes, one pixel more each way as the register windows take them.
    const auto grown = [](views::GridSize g) { return views::GridSize{g.Width + 1, g.Height + 1}; };
    const auto fileRows = views::FileRegisterRows(ws_.Device, ws_.CoreFamily).size();
    m.FileGrid = grown(views::FileGridSize(font, static_cast<int>(fileRows) + 1));
    m.EepromGrid = grown(views::EepromGridSize(font, views::EepromDataRows(ws_.Device) + 1));
    const std::vector<int> specialColumns = SpecialColumnWidths(font);
    m.SpecialGrid = grown({std::accumulate(specialColumns.begin(), specialColumns.end(), 0),
                           views::SpecialRegisterCount(ws_.Device) *
                               (views::SpecialGridMetrics(font).RowHeight + 1)});
    m.CodeWidth = code_.LineWidth(font);
    m.CodeRowHeight = 2 * font;
    const views::ScreenLayout layout = views::LayOutScreen(m);

    // Losing a placement is not worth a message: the windows are placed all the same.
    const auto store = [&](std::string_view key, const app::Placement& p, bool frameSize) {
        const int w = frameSize ? p.Width : p.Width - m.FrameExtra.Width;
        const int h = frameSize ? p.Height : p.Height - m.FrameExtra.Height;
        (void)settings_.WriteText(key, app::FormatPlacement(p.Left, p.Top, w, h));
    };
    store(MainKey, layout.Main, true);
    main_.move(layout.Main.Left, layout.Main.Top);
    for (const LaidOut& w : LaidOutWindows) {
        const app::Placement& p = layout.*(w.Place);
        store(w.Key, p, w.FrameSize);
        if (QWidget* window = ui_.WindowOf(w.Window); window && window->isVisible())
            PlaceFrame(*window, RectOf(p), margins);
    }
}

void WindowLayout::LayOutFirstRun() {
    ResetLayout();
    devicePending_ = true;
    for (const LaidOut& w : LaidOutWindows) {
        if (QWidget* window = ui_.WindowOf(w.Window); window && w.Window != View::Editor)
            window->installEventFilter(this);
    }
}

bool WindowLayout::eventFilter(QObject* watched, QEvent* event) {
    // Before the view's own show reads its placement.
    if (devicePending_ && event->type() == QEvent::Show && !event->spontaneous() &&
        views::SpecialRegisterCount(ws_.Device) > 0) {
        devicePending_ = false;
        ResetLayout();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

std::vector<QWidget*> ShownWindows(const QtUiPort& ui) {
    std::vector<QWidget*> shown;
    for (View view : ArrangedViews) {
        QWidget* window = ui.WindowOf(view);
        if (window && window->isVisible() && !window->isMinimized())
            shown.push_back(window);
    }
    return shown;
}

// The room below the main window.
QRect RoomBelow(const QWidget& main) {
    QRect area = AreaOf(main);
    area.setTop(std::max(area.top(), main.frameGeometry().bottom() + 1));
    return area;
}

} // namespace

void WindowLayout::Tile() {
    const std::vector<QWidget*> shown = ShownWindows(ui_);
    if (shown.empty())
        return;
    const QRect room = RoomBelow(main_);
    const int count = static_cast<int>(shown.size());
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    const int rows = (count + columns - 1) / columns;
    const QMargins margins = FrameOf(main_);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        // The last row's windows share its whole width.
        const int inRow = row + 1 == rows ? count - row * columns : columns;
        const int column = i % columns;
        const int w = room.width() / inRow;
        const int h = room.height() / rows;
        PlaceFrame(*shown[static_cast<std::size_t>(i)],
                   {room.left() + column * w, room.top() + row * h, w, h}, margins);
    }
}

void WindowLayout::Cascade() {
    const std::vector<QWidget*> shown = ShownWindows(ui_);
    if (shown.empty())
        return;
    const QRect room = RoomBelow(main_);
    const QMargins margins = FrameOf(main_);
    const int step = std::max(margins.top(), 20);
    const int count = static_cast<int>(shown.size());
    const QSize size(std::max(room.width() - (count - 1) * step, room.width() / 2),
                     std::max(room.height() - (count - 1) * step, room.height() / 2));
    for (int i = 0; i < count; ++i) {
        QWidget* window = shown[static_cast<std::size_t>(i)];
        PlaceFrame(*window, {room.topLeft() + QPoint(i * step, i * step), size}, margins);
        window->raise();
    }
}

} // namespace orb::ui
