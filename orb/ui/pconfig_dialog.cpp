#include "orb/ui/pconfig_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "orb/ui/qt_text.h"
#include "orb/ui/radio_group.h"

namespace orb::ui {

TfPConfig::TfPConfig(link::Link& link, emulator::Emulator& emu, app::Workspace& ws, UiPort& ui,
                     app::SettingsStore& store, QWidget* parent)
    : QDialog(parent), setup_(link, emu, ws, ui, store) {
    setObjectName(QStringLiteral("fPConfig"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setModal(true);

    auto* emulator = new QGroupBox(QStringLiteral("&Tarnwick"), this);
    emulator->setObjectName(QStringLiteral("EmulatorG"));
    models_ = new QButtonGroup(this);
    auto* modelRow = new QHBoxLayout(emulator);
    modelRow->addWidget(AddRadio(models_, emulator, "b5x", QStringLiteral("&5X"), app::Product5X));
    modelRow->addWidget(AddRadio(models_, emulator, "bxx", QStringLiteral("&XX"), app::ProductXX));
    modelRow->addWidget(
        AddRadio(models_, emulator, "btnt", QStringLiteral("&Halvard"), app::ProductHalvard));
    connect(models_, &QButtonGroup::idClicked, this, &TfPConfig::ModelClicked);

    auto* port = new QGroupBox(QStringLiteral("&Port"), this);
    port->setObjectName(QStringLiteral("Port"));
    port->setToolTip(QStringLiteral("Choose COM port for Tarnwick"));
    ports_ = new QButtonGroup(this);
    auto* portGrid = new QGridLayout(port);
    // Two columns of ports, each with its device path and state beside it.
    for (int i = 0; i < link::LastComPort; ++i) {
        const QString caption = QStringLiteral("COM&%1").arg(i + 1);
        const std::string name = "Com" + std::to_string(i + 1);
        auto* button = AddRadio(ports_, port, name.c_str(), caption, i);
        portStates_[i] = new QLabel(port);
        portStates_[i]->setObjectName(QStringLiteral("ComState%1").arg(i + 1));
        portStates_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        simulated_[i] = new QCheckBox(QStringLiteral("Simulated"), port);
        simulated_[i]->setObjectName(QStringLiteral("ComSim%1").arg(i + 1));
        simulated_[i]->setToolTip(QStringLiteral("Serve this port with the simulated emulator"));
        connect(simulated_[i], &QCheckBox::clicked, this, [this, i](bool checked) {
            setup_.ChooseSimulated(i, checked);
            ShowPorts();
        });
        const int row = i % 2;
        const int column = (i / 2) * 3;
        portGrid->addWidget(button, row, column);
        portGrid->addWidget(portStates_[i], row, column + 1);
        portGrid->addWidget(simulated_[i], row, column + 2);
    }
    portGrid->setColumnStretch(1, 1);
    portGrid->setColumnStretch(4, 1);

    baud_ = new QGroupBox(QStringLiteral("&BAUD"), this);
    baud_->setObjectName(QStringLiteral("Baud"));
    bauds_ = new QButtonGroup(this);
    auto* baudRow = new QHBoxLayout(baud_);
    baudRow->addWidget(AddRadio(bauds_, baud_, "Baud19200", QStringLiteral("1&9.2K"), 0));
    baudRow->addWidget(AddRadio(bauds_, baud_, "Baud38400", QStringLiteral("3&8.4K"), 1));

    lastFailure_ = new QLabel(this);
    lastFailure_->setObjectName(QStringLiteral("LastFailure"));
    lastFailure_->setWordWrap(true);

    auto* pathHint = new QLabel(ToQString(emulator::TextComDevHint), this);
    pathHint->setObjectName(QStringLiteral("ComDevHint"));
    pathHint->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfPConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(emulator);
    layout->addWidget(port);
    layout->addWidget(baud_);
    layout->addWidget(lastFailure_);
    layout->addWidget(pathHint);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfPConfig::showEvent(QShowEvent* event) {
    setup_.Open();
    Select(bauds_, setup_.BaudIndex());
    Select(ports_, setup_.PortIndex());
    Select(models_, setup_.ProductId());
    baud_->setVisible(setup_.BaudVisible());
    ShowPorts();
    Centre();
    QDialog::showEvent(event);
}

namespace {
QMargins FrameMargins(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}
} // namespace

void TfPConfig::Centre() {
    // The size is known only once the layout has taken in what this opening shows (the
    // speed group, the last search's reason).
    layout()->activate();
    adjustSize();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame; its margins are known from the second opening on.
    // A re-shown dialog may not know its frame yet: the last one known stands in.
    QMargins margins = FrameMargins(*this);
    if (margins.isNull())
        margins = knownMargins_;
    else
        knownMargins_ = margins;
    centredMargins_ = margins;
    QRect frame(QPoint(), size().grownBy(margins));
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TfPConfig::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    const QMargins now = FrameMargins(*this);
    if (centredMargins_ && !now.isNull() && now != *centredMargins_)
        Centre();
}

void TfPConfig::ShowPorts() {
    const auto choices = setup_.Ports();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const emulator::PortChoice& c = choices[i];
        QLabel* label = portStates_[i];
        label->setText(ToQString(c.Path) + QStringLiteral(" - ") + ToQString(c.State));
        label->setStyleSheet(c.Usable ? QString() : QStringLiteral("color: #a00000"));
        simulated_[i]->setChecked(c.Simulated);
    }
    const std::string failure = setup_.LastFailure();
    lastFailure_->setText(ToQString(failure));
    lastFailure_->setVisible(!failure.empty());
}

void TfPConfig::ModelClicked(int productId) {
    setup_.ChooseModel(static_cast<std::uint8_t>(productId));
    baud_->setVisible(setup_.BaudVisible());
}

void TfPConfig::accept() {
    setup_.ChooseBaud(std::max(0, bauds_->checkedId()));
    setup_.ChoosePort(std::max(0, ports_->checkedId()));
    // The search reports in the status line and caption; the dialog closes after it.
    setup_.Accept();
    QDialog::accept();
}

void TfPConfig::reject() {
    setup_.Cancel();
    QDialog::reject();
}

} // namespace orb::ui
