#include "orb/ui/target_view_window.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "orb/ui/qt_text.h"

namespace orb::ui {

TargetViewWindow::TargetViewWindow(const ViewContext& context, std::string_view caption,
                                   std::string_view placementKey, bool& reopenFlag, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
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
