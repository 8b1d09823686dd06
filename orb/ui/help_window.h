// TfHelp: ORB's user guide in a help window. The guide is a set of Markdown pages in
// ProgramDir's guide/ folder; Help > Contents opens its table of contents and Help > Problems
// its troubleshooting page. Links between pages, Back, Forward and Contents work as in a
// browser; links to other sites open in the desktop's browser.
#pragma once

#include <QWidget>
#include <string>

class QTextBrowser;
class QLabel;

namespace orb::ui {

class TfHelp : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* ContentsPage = "index.md";
    static constexpr const char* ProblemsPage = "problems.md";

    TfHelp(std::string guideDir, QWidget* parent);

    // Shows the window on one page of the guide (a file name in the guide folder).
    void ShowPage(const QString& page);
    QTextBrowser& Browser() { return *browser_; }

private:
    std::string guideDir_;
    QTextBrowser* browser_ = nullptr;
    QLabel* missing_ = nullptr;
};

} // namespace orb::ui
