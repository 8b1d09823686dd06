#include "orb/ui/target_view_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "orb/core/app/settings_store.h"
#include "orb/ui/qt_text.h"

namespace orb::ui {

TargetViewWindow::TargetViewWindow(const ViewContext& context, std::string_view caption,
                                   std::string_view placementKey, bool& reopenFlag, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ctx_(context), key_(placementKey), reopenFlag_(reopenFlag) {
    setWindowTitle(ToQString(caption));
}

void TargetViewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from minimised: nothing to lay out again
    Prepare();
    RestorePlacement();
    Repaint();
}

void TargetViewWindow::closeEvent(QCloseEvent* event) {
    Hiding();
    if (isMinimized())
        showNormal();
    StorePlacement();
    reopenFlag_ = false;
    event->accept();
}

void TargetViewWindow::RestorePlacement() {
    const app::Placement p = app::ParsePlacement(ctx_.Settings.ReadText(key_));
    QRect wanted(p.Left, p.Top, p.Width > 0 ? p.Width : width(),
                 p.Height > 0 ? p.Height : height());
    // A placement from another screen layout must not leave the window out of reach.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        wanted.setSize(wanted.size().boundedTo(area.size()));
        wanted.moveLeft(std::clamp(wanted.left(), area.left(), area.right() - wanted.width() + 1));
        wanted.moveTop(std::clamp(wanted.top(), area.top(), area.bottom() - wanted.height() + 1));
    }
    move(wanted.topLeft());
    resize(wanted.size());
}

void TargetViewWindow::StorePlacement() {
    const QRect frame = frameGeometry();
    // A placement that cannot be written costs only the window's position next time.
    (void)ctx_.Settings.WriteText(key_,
                                  app::FormatPlacement(frame.x(), frame.y(), width(), height()));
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

namespace orb::ui {

TfAddWatch& SetUpTargetViews(const ViewContext& context, QtUiPort& ui, TfMain& main) {
    auto* addWatch = new TfAddWatch(context, &main);
    auto* watch = new TfWatch(context, &main);
    auto* special = new TfSpecialReg(context, &main);
    auto* fileRegs = new TfFileReg(context, &main);
    auto* eeprom = new TfEEProm(context, &main);
    auto* edit = new TfRegisterEdit(context.Ui, &main);

    ui.RegisterView(View::AddWatch, addWatch);
    ui.RegisterView(View::Watch, watch, [watch] { watch->Repaint(); });
    ui.RegisterView(View::SpecialRegisters, special, [special] { special->Repaint(); });
    ui.RegisterView(View::FileRegisters, fileRegs, [fileRegs] { fileRegs->Repaint(); });
    ui.RegisterView(View::Eeprom, eeprom, [eeprom] { eeprom->Repaint(); });
    ui.RegisterView(View::RegisterEdit, edit);

    const debug::EditDialog dialog = [edit](const debug::EditRequest& request) {
        return edit->Execute(request);
    };
    special->SetEditDialog(dialog);
    fileRegs->SetEditDialog(dialog);
    eeprom->SetEditDialog(dialog);
    watch->SetEditDialog(dialog);
    watch->AddWatchCommand = [addWatch] { addWatch->AddSelected(); };
    watch->HideAddWatch = [addWatch] { addWatch->hide(); };

    app::Workspace* ws = &context.Ws;
    const auto showReady = [debugger = &context.Debug, port = &context.Ui](View view) {
        if (debugger->ReadyEmulator())
            port->Show(view);
    };
    main.SetCommandHandler(app::Command::ViewSpecialRegisters,
                           [showReady] { showReady(View::SpecialRegisters); });
    main.SetCommandHandler(app::Command::ViewFileRegisters,
                           [showReady] { showReady(View::FileRegisters); });
    main.SetCommandHandler(app::Command::ViewEeprom, [showReady, ws] {
        if (ws->Config.ProductId != app::ProductHalvard)
            showReady(View::Eeprom);
    });
    main.SetCommandHandler(app::Command::ViewWatchList, [showReady] { showReady(View::Watch); });
    main.SetCommandHandler(app::Command::ButtonAddWatch, [addWatch] { addWatch->AddSelected(); });
    return *addWatch;
}

} // namespace orb::ui
