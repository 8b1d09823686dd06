// Go to Line (Edit menu, Ctrl+G): a small dialog over the editor that asks for a line number
// and moves the source view's caret to the start of that line.
#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orb::ui {

class TfGotoLine : public QDialog {
    Q_OBJECT

public:
    explicit TfGotoLine(QWidget* parent);

    // Asks for a line of a text of lineCount lines, starting from the caret's line;
    // nothing when cancelled.
    std::optional<int> Ask(int currentLine, int lineCount);

    QLineEdit& LineEntry() { return *entry_; }

private:
    QLabel* prompt_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QPushButton* ok_ = nullptr;
    int lineCount_ = 1;
};

} // namespace orb::ui
