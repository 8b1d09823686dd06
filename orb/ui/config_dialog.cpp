#include "orb/ui/config_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "orb/core/project/project.h"
#include "orb/ui/main_window.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/radio_group.h"

namespace orb::ui {

namespace {

constexpr int MaxOptionsLength = 75;

QGroupBox* Group(const QString& title, const char* name, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QCheckBox* Check(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// "3".."9" or "8".."14".
void FillNumbers(QComboBox* box, int first, int last) {
    for (int i = first; i <= last; ++i)
        box->addItem(QString::number(i));
}

} // namespace

TfConfig::TfConfig(app::Workspace& ws, UiPort& ui, app::SettingsStore& store,
                   project::Project& project, debug::Debugger& debugger, QWidget* parent)
    : QDialog(parent), form_(ws, ui, store, project, debugger) {
    setObjectName(QStringLiteral("fConfig"));
    setWindowTitle(QStringLiteral("Project Information"));
    setModal(true);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("Notebook"));
    pages_->addTab(CreateDevicePage(), QStringLiteral("&Device"));
    pages_->addTab(CreateEnvironmentPage(), QStringLiteral("&Environment"));
    pages_->addTab(CreateTracePage(), QStringLiteral("&Trace"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TfConfig::CreateDevicePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("DevicePage"));

    deviceGroup_ = Group(QStringLiteral("T&ype"), "DeviceGroup", page);
    deviceGroup_->setToolTip(QStringLiteral("Select Device used"));
    deviceBox_ = new QComboBox(deviceGroup_);
    deviceBox_->setObjectName(QStringLiteral("DeviceBox"));
    deviceBox_->setToolTip(QStringLiteral("Click on device used"));
    deviceBox_->setMinimumContentsLength(12);
    warn_ = new QLabel(ToQString(project::TextTarnwickNotKnown), deviceGroup_);
    warn_->setObjectName(QStringLiteral("Warn"));
    warn_->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* deviceRow = new QHBoxLayout(deviceGroup_);
    deviceRow->addWidget(deviceBox_);
    deviceRow->addWidget(warn_);

    osc_ = Group(QStringLiteral("Oscillator"), "Osc", page);
    osc_->setToolTip(QStringLiteral("Oscillator type of device"));
    oscButtons_ = new QButtonGroup(this);
    auto* oscRow = new QHBoxLayout(osc_);
    const char* const oscNames[] = {"LP", "XT", "HS", "RC"};
    for (int i = 0; i < 4; ++i)
        oscRow->addWidget(
            AddRadio(oscButtons_, osc_, oscNames[i], QString::fromLatin1(oscNames[i]), i));

    freqGroup_ = Group(QStringLiteral("&Freq"), "FreqGroup", page);
    freqInput_ = new QComboBox(freqGroup_);
    freqInput_->setObjectName(QStringLiteral("FreqInput"));
    freqInput_->setEditable(true);
    freqInput_->setInsertPolicy(QComboBox::NoInsert);
    // Typed text is digits only; the list's entries are still chosen as they stand.
    freqInput_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), freqInput_));
    (new QHBoxLayout(freqGroup_))->addWidget(freqInput_);

    auto* reset = Group(QStringLiteral("File &Registers"), "RanReset", page);
    reset->setToolTip(QStringLiteral("Keep or ramdomize file registers on Reset"));
    ranReset_ = new QButtonGroup(this);
    auto* resetRow = new QHBoxLayout(reset);
    resetRow->addWidget(AddRadio(ranReset_, reset, "Randomize", QStringLiteral("R&andomize "), 0));
    resetRow->addWidget(AddRadio(ranReset_, reset, "Keep", QStringLiteral("&Keep"), 1));

    wdog_ = Check(QStringLiteral("&WatchDog"), "WDOG", page);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(deviceGroup_);
    layout->addWidget(osc_);
    layout->addWidget(freqGroup_);
    layout->addWidget(reset);
    layout->addWidget(wdog_);
    layout->addStretch();
    return page;
}

QWidget* TfConfig::CreateEnvironmentPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("EnvironmentPage"));

    auto* tab = Group(QStringLiteral("T&ab"), "TabGroup", page);
    tWidth_ = new QComboBox(tab);
    tWidth_->setObjectName(QStringLiteral("TWidth"));
    tWidth_->setToolTip(QStringLiteral("Set tab stops from 3 to 9"));
    FillNumbers(tWidth_, project::FirstTab, project::LastTab);
    (new QHBoxLayout(tab))->addWidget(tWidth_);

    auto* font = Group(QStringLiteral("&Font"), "FontGroup", page);
    fontSizer_ = new QComboBox(font);
    fontSizer_->setObjectName(QStringLiteral("FontSizer"));
    fontSizer_->setToolTip(QStringLiteral("Set font size from 8 to 14"));
    FillNumbers(fontSizer_, project::FirstFont, project::LastFont);
    (new QHBoxLayout(font))->addWidget(fontSizer_);

    auto* source = Group(QStringLiteral("Source File T&ype"), "SourceGroup", page);
    sourceTypes_ = new QButtonGroup(this);
    auto* sourceRow = new QHBoxLayout(source);
    sourceRow->addWidget(AddRadio(sourceTypes_, source, "SKOTA", QStringLiteral("&KOTA"), 0));
    sourceRow->addWidget(AddRadio(sourceTypes_, source, "SMPASM", QStringLiteral("&MPASM"), 1));
    sourceRow->addWidget(AddRadio(sourceTypes_, source, "SMPC", QStringLiteral("MP&C"), 2));
    sourceRow->addWidget(AddRadio(sourceTypes_, source, "SCCS", QStringLiteral("CC&S"), 3));
    connect(sourceTypes_, &QButtonGroup::idClicked, this, &TfConfig::SourceTypeClicked);

    compBox_ = Group(QStringLiteral("Compiler &Options"), "CompBox", page);
    compOption_ = new QLineEdit(compBox_);
    compOption_->setObjectName(QStringLiteral("CompOption"));
    compOption_->setToolTip(QStringLiteral("Additional program options"));
    compOption_->setMaxLength(MaxOptionsLength);
    (new QHBoxLayout(compBox_))->addWidget(compOption_);

    hints_ = Check(QStringLiteral("Show &Hints"), "Hints", page);
    auto* stack = Check(QStringLiteral("Stack &Break"), "Stack", page);
    stack->setVisible(false);

    auto* sizes = new QHBoxLayout;
    sizes->addWidget(tab);
    sizes->addWidget(font);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(sizes);
    layout->addWidget(source);
    layout->addWidget(compBox_);
    layout->addWidget(hints_);
    layout->addWidget(stack);
    layout->addStretch();
    return page;
}

QWidget* TfConfig::CreateTracePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TracePage"));
    trace_ = Check(QStringLiteral("Enable Execution &History"), "Trace", page);
    extBreak_ = Check(QStringLiteral("Enable External &Break"), "ExtBreak", page);
    notAvail_ = new QLabel(ToQString(project::TextTraceNotAvailable), page);
    notAvail_->setObjectName(QStringLiteral("NotAvail"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(trace_);
    layout->addWidget(extBreak_);
    layout->addWidget(notAvail_);
    layout->addStretch();
    return page;
}

void TfConfig::showEvent(QShowEvent* event) {
    Fill();
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfConfig::Fill() {
    filling_ = true;
    const project::ProjectInfoView v = form_.Open();
    wdog_->setVisible(v.WatchdogShown);
    freqGroup_->setVisible(v.HalvardFrequency);
    osc_->setVisible(!v.HalvardFrequency);
    trace_->setVisible(v.TraceShown);
    extBreak_->setVisible(v.TraceShown);
    notAvail_->setVisible(!v.TraceShown);
    trace_->setChecked(v.Trace);
    extBreak_->setChecked(v.ExtBreak);
    fontSizer_->setCurrentIndex(v.FontItem);
    tWidth_->setCurrentIndex(v.TabItem);
    hints_->setChecked(v.Hints);
    Select(ranReset_, v.ResetItem);
    Select(oscButtons_, v.OscItem);
    wdog_->setChecked(v.Watchdog);
    for (int type = 0; type < project::SourceTypeCount; ++type)
        sourceTypes_->button(type)->setEnabled(v.SourceEnabled[type]);
    Select(sourceTypes_, v.SourceType);
    compOption_->setEnabled(v.OptionsEnabled);
    compBox_->setEnabled(v.OptionsEnabled);
    compOption_->setText(ToQString(v.Options));
    deviceShown_ = v.DeviceShown;
    deviceBox_->setVisible(v.DeviceShown);
    warn_->setVisible(!v.DeviceShown);
    if (!v.TableMessage.empty())
        warn_->setText(ToQString(v.TableMessage));
    else
        warn_->setText(ToQString(project::TextTarnwickNotKnown));
    deviceBox_->clear();
    for (const std::string& device : v.Devices)
        deviceBox_->addItem(ToQString(device));
    deviceBox_->setCurrentIndex(v.DeviceSelection);
    freqInput_->clear();
    for (const std::string& freq : v.Frequencies)
        freqInput_->addItem(ToQString(freq));
    if (v.FrequencySelection >= 0)
        freqInput_->setCurrentIndex(v.FrequencySelection);
    else
        freqInput_->setEditText(ToQString(v.Frequency));
    pages_->setCurrentIndex(0);
    filling_ = false;
}

void TfConfig::SourceTypeClicked(int type) {
    if (filling_)
        return;
    const project::OptionsState options =
        form_.ChooseSourceType(type, compOption_->text().toStdString());
    compOption_->setEnabled(options.Enabled);
    compBox_->setEnabled(options.Enabled);
    compOption_->setText(ToQString(options.Text));
}

void TfConfig::accept() {
    project::ProjectInfoChoice c;
    c.Frequency = freqInput_->currentText().toStdString();
    c.Font = fontSizer_->currentText().toStdString();
    c.Tab = tWidth_->currentText().toStdString();
    c.OscItem = std::max(0, oscButtons_->checkedId());
    c.Watchdog = wdog_->isChecked();
    c.Hints = hints_->isChecked();
    c.Trace = trace_->isChecked();
    c.ExtBreak = extBreak_->isChecked();
    c.SourceType = sourceTypes_->checkedId();
    c.ResetItem = std::max(0, ranReset_->checkedId());
    c.Options = compOption_->text().toStdString();
    if (deviceShown_ && deviceBox_->currentIndex() >= 0)
        c.Device = deviceBox_->currentText().toStdString();
    form_.Accept(c);
    QDialog::accept();
}

} // namespace orb::ui
