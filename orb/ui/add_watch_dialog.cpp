#include "orb/ui/add_watch_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/watch_window.h"
#include "orb/ui/window_placement.h"

namespace orb::ui {

namespace {
struct RadixButton {
    const char* Caption;
    views::WatchRadix Radix;
};
// Two columns: Default, Hex Reg, Bin Reg down the first; Dec Reg, Value down the second.
constexpr RadixButton RadixButtons[] = {
    {"De&fault", views::WatchRadix::Default}, {"H&ex Reg", views::WatchRadix::HexReg},
    {"&Bin Reg", views::WatchRadix::BinReg},  {"&Dec Reg", views::WatchRadix::DecReg},
    {"&Value", views::WatchRadix::Value},
};
} // namespace

TfAddWatch::TfAddWatch(const ViewContext& context, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ctx_(context), symbol_(new QComboBox(this)), radixGroup_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("fAddWatch"));
    setWindowTitle(QStringLiteral("Add Watch"));

    auto* symbolGroup = new QGroupBox(QStringLiteral("&Symbol to add:"), this);
    symbol_->setObjectName(QStringLiteral("SymbolCombo"));
    symbol_->setParent(symbolGroup);
    symbol_->setEditable(true);
    symbol_->setInsertPolicy(QComboBox::NoInsert);
    symbol_->setMaxVisibleItems(12);
    (new QVBoxLayout(symbolGroup))->addWidget(symbol_);
    connect(symbol_->lineEdit(), &QLineEdit::returnPressed, this, &TfAddWatch::AddBtnClick);

    auto* radixBox = new QGroupBox(this);
    radixBox->setObjectName(QStringLiteral("RadixGroup"));
    auto* radixGrid = new QGridLayout(radixBox);
    int index = 0;
    for (const RadixButton& b : RadixButtons) {
        auto* button = new QRadioButton(QString::fromLatin1(b.Caption), radixBox);
        radixGroup_->addButton(button, static_cast<int>(b.Radix));
        radixGrid->addWidget(button, index % 3, index / 3);
        ++index;
    }
    connect(radixGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { radix_ = static_cast<views::WatchRadix>(id); });

    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    add->setObjectName(QStringLiteral("AddBtn"));
    add->setToolTip(QStringLiteral("Add selection to Watch List"));
    add->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setToolTip(QStringLiteral("Close Add Watch"));
    connect(add, &QPushButton::clicked, this, &TfAddWatch::AddBtnClick);
    connect(close, &QPushButton::clicked, this, &TfAddWatch::CloseBtnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(symbolGroup);
    layout->addWidget(radixBox);
    layout->addLayout(buttons);
    SetRadix(views::WatchRadix::Default);
}

void TfAddWatch::SetRadix(views::WatchRadix radix) {
    radix_ = radix;
    if (QAbstractButton* button = radixGroup_->button(static_cast<int>(radix)))
        button->setChecked(true);
}

void TfAddWatch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    symbol_->clear();
    for (std::size_t i = 0; i < views::MaxWatchEntries && !ctx_.Ws.SymbolTable[i].Name.empty(); ++i)
        symbol_->addItem(ToQString(ctx_.Ws.SymbolTable[i].Name));
    symbol_->setCurrentText(QString());
    SetRadix(views::WatchRadix::Default);
    symbol_->setFocus(Qt::OtherFocusReason);
}

void TfAddWatch::AddBtnClick() {
    views::AddWatch(ctx_.Ws, ctx_.Ui, symbol_->currentText().toStdString(), radix_);
    SetRadix(radix_);
    symbol_->setCurrentText(QString());
    // Adding may have brought the watch list up; the dialog stays in front for the next one.
    raise();
    activateWindow();
    symbol_->setFocus(Qt::OtherFocusReason);
}

void TfAddWatch::CloseBtnClick() {
    close();
}

void TfAddWatch::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (ctx_.Ws.OtherFileKind == app::OtherFile::None && ctx_.Ui.IsShowing(View::Editor))
        ctx_.Ui.Show(View::Editor); // brings the editor forward with the focus
}

void TfAddWatch::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseBtnClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfAddWatch::AddSelected() {
    if (!views::AddWatchAllowed(ctx_.Ws))
        return;
    // Over the window it was asked from (the editor, the watch list), or the watch list
    // when that is the main window's button.
    QWidget* owner = QApplication::activeWindow();
    const bool added = views::AddWatchFromEditor(ctx_.Ws, ctx_.Ui, ctx_.Editors.Editor(), radix_);
    SetRadix(radix_);
    if (added)
        return;
    ctx_.Ui.Show(View::Watch);
    if (!owner || owner == parentWidget() || owner == this)
        if (QWidget* watch = parentWidget() ? parentWidget()->findChild<TfWatch*>() : nullptr;
            watch && watch->isVisible())
            owner = watch;
    if (!isVisible())
        PlaceOver(*this, owner);
    show();
    raise();
    activateWindow();
}

} // namespace orb::ui
