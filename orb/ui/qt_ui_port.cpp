#include "orb/ui/qt_ui_port.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <optional>

#include "orb/ui/comm_error_dialog.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/status_line.h"

namespace orb::ui {

namespace {

QMessageBox::Icon ToIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The window title of a box whose caller gave none.
QString DefaultCaption(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QStringLiteral("Error");
    case MessageIcon::Warning:
        return QStringLiteral("Warning");
    case MessageIcon::Information:
        return QStringLiteral("Information");
    case MessageIcon::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

struct ButtonSet {
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default;
    QMessageBox::StandardButton Escape; // Esc answers Cancel, or No where there is no Cancel
};

ButtonSet ToButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case MessageButtons::OkCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case MessageButtons::YesNo:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    case MessageButtons::YesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                QMessageBox::Cancel};
    }
    return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

MessageAnswer ToAnswer(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    default:
        return MessageAnswer::Cancel;
    }
}

QWidget* DialogParent(QWidget* main) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return main;
}

} // namespace

QtUiPort::~QtUiPort() {
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
}

void QtUiPort::AttachMain(TfMain* main) {
    main_ = main;
    RegisterView(View::Main, main);
}

void QtUiPort::RegisterView(View view, QWidget* window, std::function<void()> repaint) {
    windows_[view] = Window{window, std::move(repaint)};
}

QWidget* QtUiPort::Find(View view) const {
    auto it = windows_.find(view);
    return it == windows_.end() ? nullptr : it->second.Widget.data();
}

void QtUiPort::SetStatus(std::string_view text, StatusColour colour) {
    if (main_)
        main_->Status().SetStatus(text, colour);
}

void QtUiPort::Beep(BeepKind) {
    QApplication::beep();
}

MessageAnswer QtUiPort::MessageBox(std::string_view text, std::string_view caption,
                                   MessageIcon icon, MessageButtons buttons) {
    QWidget* parent = DialogParent(main_);
    const ButtonSet set = ToButtons(buttons);
    QMessageBox box(ToIcon(icon), caption.empty() ? DefaultCaption(icon) : ToQString(caption),
                    ToQString(text), set.Buttons, parent);
    box.setDefaultButton(set.Default);
    box.setEscapeButton(set.Escape);
    return ToAnswer(box.exec());
}

bool QtUiPort::IsShowing(View view) const {
    QWidget* w = Find(view);
    return w && w->isVisible();
}

void QtUiPort::Show(View view) {
    QWidget* w = Find(view);
    if (!w)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->exec();
        return;
    }
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

void QtUiPort::Focus(View view) {
    QWidget* w = Find(view);
    if (!w || !w->isVisible())
        return;
    // Activating the window gives the keyboard to the widget that had it there last (the
    // first one that takes it when none had); a window already active keeps its own.
    w->raise();
    w->activateWindow();
    if (!w->focusWidget())
        w->setFocus(Qt::OtherFocusReason);
}

void QtUiPort::Hide(View view) {
    // close() rather than hide(): the window runs its own close checks and stores its
    // placement on the way.
    if (QWidget* w = Find(view))
        w->close();
}

void QtUiPort::Repaint(View view) {
    auto it = windows_.find(view);
    if (it == windows_.end() || !it->second.Widget)
        return;
    if (it->second.Repaint)
        it->second.Repaint();
    else
        it->second.Widget->update();
}

void QtUiPort::SetCaption(std::string_view caption) {
    if (main_)
        main_->setWindowTitle(ToQString(caption));
}

void QtUiPort::SetBusyCursor(bool busy) {
    if (busy == busyCursor_)
        return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUiPort::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool QtUiPort::WaitForEvents(int descriptor, std::chrono::milliseconds timeout) {
    // The dispatcher sleeps until it has something: a window event, a posted event, the
    // timer, or input (or a hang-up) on the descriptor. It returns once that is handled.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeout);
    std::optional<QSocketNotifier> line;
    if (descriptor >= 0)
        line.emplace(static_cast<qintptr>(descriptor), QSocketNotifier::Read);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

void QtUiPort::CommandsChanged() {
    if (main_)
        main_->ApplyCommandStates();
}

FileDialogAnswer QtUiPort::AskFileName(const FileDialogRequest& request) {
    QFileDialog dialog(DialogParent(main_));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The shown texts are the filters' own; the patterns stay behind them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const FileDialogFilter& f : request.Filters)
        filters << ToQString(f.Text) + QStringLiteral(" (") + ToQString(f.Patterns) +
                       QStringLiteral(")");
    dialog.setNameFilters(filters);
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    if (!request.Directory.empty())
        dialog.setDirectory(ToQString(request.Directory));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    FileDialogAnswer answer;
    answer.Path = dialog.selectedFiles().constFirst().toStdString();
    answer.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (answer.FilterIndex < 1)
        answer.FilterIndex = request.FilterIndex;
    return answer;
}

void QtUiPort::ShowCommError(const CommErrorFields& fields) {
    if (auto* dialog = qobject_cast<TfCommError*>(Find(View::CommError)))
        dialog->Execute(fields);
}

void QtUiPort::ShowExecutionPoint() {
    if (showExecutionPoint_)
        showExecutionPoint_();
    else
        Repaint(View::Code);
}

void QtUiPort::SetGotoLabelCount(std::size_t count) {
    if (gotoLabelCount_)
        gotoLabelCount_(count);
}

} // namespace orb::ui
