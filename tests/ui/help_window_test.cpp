// The help window over the shipped user guide: the contents and problems pages open, every
// link between the guide's pages and to its pictures leads to a file that ships, and a missing
// guide says where it was looked for.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "orb/ui/help_window.h"

namespace {

const QString GuideDir = QStringLiteral(ORB_GUIDE_DIR);

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

private slots:
    void contentsAndProblemsPagesOpen() {
        orb::ui::TfHelp help(GuideDir.toStdString(), nullptr);
        help.ShowPage(QString::fromLatin1(orb::ui::TfHelp::ContentsPage));
        QVERIFY(help.isVisible());
        QVERIFY(help.Browser().toPlainText().contains(QStringLiteral("ORB user guide")));
        help.ShowPage(QString::fromLatin1(orb::ui::TfHelp::ProblemsPage));
        QVERIFY(help.Browser().toPlainText().contains(QStringLiteral("Tarnwick not found!")));
        help.Browser().backward();
        QVERIFY(help.Browser().toPlainText().contains(QStringLiteral("ORB user guide")));
    }

    void everyLinkOfTheGuideLeadsToAShippedFile() {
        const QDir dir(GuideDir);
        const QRegularExpression link(QStringLiteral(R"(\]\(([^)#:]+)(#[^)]*)?\))"));
        const QStringList pages = dir.entryList({QStringLiteral("*.md")}, QDir::Files);
        QVERIFY(pages.contains(QStringLiteral("index.md")));
        for (const QString& page : pages) {
            QFile file(dir.filePath(page));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const QString target = it.next().captured(1);
                QVERIFY2(QFileInfo::exists(dir.filePath(target)),
                         qPrintable(page + QStringLiteral(" links to a missing ") + target));
            }
        }
    }

    void aMissingGuideNamesWhereItWasLookedFor() {
        QTemporaryDir empty;
        orb::ui::TfHelp help(empty.path().toStdString(), nullptr);
        help.ShowPage(QString::fromLatin1(orb::ui::TfHelp::ContentsPage));
        auto labels = help.findChildren<QLabel*>();
        bool named = false;
        for (QLabel* label : labels)
            named = named || (label->isVisible() && label->text().contains(empty.path()));
        QVERIFY(named);
        QVERIFY(!help.Browser().isVisible());
    }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
