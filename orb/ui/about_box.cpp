#include "orb/ui/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "orb/core/app/startup.h"
#include "orb/core/app/workspace.h"
#include "orb/ui/icons.h"
#include "orb/ui/qt_text.h"

namespace orb::ui {

namespace {

constexpr const char* NoticeText =
    "ORB develops and debugs programs for PIC16C5x and PIC16Cxx microcontrollers. It "
    "builds your source with the assembler or compiler chosen for the project, downloads "
    "the program into a Tarnwick in-circuit emulator on a serial port and lets you run, "
    "step and watch the target.\n\n"
    "This is a pre-release. Keep copies of your source and project files, and report "
    "anything that does not work as described to your supplier.";

// A version the emulator reported: a digit, a point and a digit. Reply bytes above 9 give
// other characters, which say nothing to the user.
bool IsKnownVersion(const std::string& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() == 3 && digit(text[0]) && text[1] == '.' && digit(text[2]);
}

} // namespace

TfAbout::TfAbout(const app::Workspace& ws, QWidget* parent) : QDialog(parent), ws_(ws) {
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("About ORB"));
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(ToQString(app::ApplicationTitle), this);
    title->setObjectName(QStringLiteral("ProductName"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("Pre-release:"), this));
    auto* version = new QLabel(ToQString(app::SoftwareVersion), this);
    version->setObjectName(QStringLiteral("Version"));
    versionRow->addWidget(version);
    versionRow->addStretch();

    auto* heading = new QVBoxLayout;
    heading->addWidget(title);
    heading->addLayout(versionRow);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(heading, 1);

    auto* notice = new QPlainTextEdit(QString::fromUtf8(NoticeText), this);
    notice->setObjectName(QStringLiteral("Notice"));
    notice->setReadOnly(true);
    notice->setMinimumSize(340, 110);

    firmwareLine_ = new QWidget(this);
    firmwareLine_->setObjectName(QStringLiteral("FirmwareLine"));
    auto* firmware = new QHBoxLayout(firmwareLine_);
    firmware->setContentsMargins(0, 0, 0, 0);
    firmware->addWidget(new QLabel(QStringLiteral("Tarnwick Emulator "), firmwareLine_));
    firmware->addWidget(new QLabel(QStringLiteral("Version:"), firmwareLine_));
    firmwareVersion_ = new QLabel(firmwareLine_);
    firmwareVersion_->setObjectName(QStringLiteral("FirmwareVersion"));
    firmware->addWidget(firmwareVersion_);
    firmware->addStretch();
    firmwareLine_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(notice, 1);
    layout->addWidget(firmwareLine_);
    layout->addWidget(buttons);
}

void TfAbout::showEvent(QShowEvent* event) {
    // The firmware version is known only after the emulator has identified itself.
    firmwareVersion_->setText(QString::fromStdString(ws_.FirmwareVersion));
    firmwareLine_->setVisible(IsKnownVersion(ws_.FirmwareVersion));
    QDialog::showEvent(event);
}

} // namespace orb::ui
