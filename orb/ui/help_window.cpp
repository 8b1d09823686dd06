#include "orb/ui/help_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "orb/ui/qt_text.h"

namespace orb::ui {

namespace {
constexpr int DefaultWidth = 760;
constexpr int DefaultHeight = 600;
} // namespace

TfHelp::TfHelp(std::string guideDir, QWidget* parent)
    : QWidget(parent, Qt::Window), guideDir_(std::move(guideDir)) {
    setObjectName(QStringLiteral("fHelp"));
    setWindowTitle(QStringLiteral("ORB Help"));

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    missing_ = new QLabel(this);
    missing_->setWordWrap(true);
    missing_->hide();
    layout->addWidget(missing_);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    // Pages of the guide open here; anything else (a web address) in the desktop's browser.
    browser_->setOpenLinks(false);
    browser_->setSearchPaths({ToQString(guideDir_)});
    layout->addWidget(browser_, 1);

    connect(contents, &QPushButton::clicked, this,
            [this] { ShowPage(QString::fromLatin1(ContentsPage)); });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme().isEmpty() || url.isLocalFile())
            browser_->setSource(url);
        else
            QDesktopServices::openUrl(url);
    });

    resize(DefaultWidth, DefaultHeight);
}

void TfHelp::ShowPage(const QString& page) {
    const QString path = ToQString(guideDir_) + QLatin1Char('/') + page;
    const bool found = QFileInfo(path).isFile();
    missing_->setVisible(!found);
    browser_->setVisible(found);
    if (found)
        browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
    else
        missing_->setText(QStringLiteral("The user guide was not found: ") + path);
    if (!isVisible()) {
        // Centred on the screen the first time, where the user left it afterwards.
        if (const QScreen* screen = this->screen(); screen && pos() == QPoint(0, 0)) {
            QRect area = screen->availableGeometry();
            move(area.center() - rect().center());
        }
        show();
    }
    raise();
    activateWindow();
}

} // namespace orb::ui
