#include "orb/ui/target_view_window.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "orb/ui/qt_text.h"

namespace orb::ui {

TargetViewWindow::TargetViewWindow(const ViewContext& context, std::string_view caption,
                                   std::string_view placementKey, bool& reopenFlag, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ctx_(context), placement_(context.Settings, placementKey, WindowPlacement::Size::Client),
      reopenFlag_(reopenFlag) {
    setWindowTitle(ToQString(caption));
}

void TargetViewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from minimised: nothing to lay out again
    Prepare();
    placement_.Restore(*this);
    Repaint();
}

void TargetViewWindow::closeEvent(QCloseEvent* event) {
    Hiding();
    placement_.Store(*this);
    reopenFlag_ = false;
    event->accept();
}

} // namespace orb::ui

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/ui/add_watch_dialog.h"
#include "orb/ui/eeprom_window.h"
#include "orb/ui/file_reg_window.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_ui_port.h"
#include "orb/ui/register_edit_dialog.h"
#include "orb/ui/special_reg_window.h"
#include "orb/ui/watch_window.h"

namespace orb::ui {} // namespace orb::ui
