// TfCommError: the communication error dialog. It opens collapsed (height 100: the recovery
// hint and the OK and Info buttons, with the reason a line is gone between them when it is);
// Info uncovers what failed in words and the seven fields of the failed transaction (height
// 423). OK or Esc closes it.
#pragma once

#include <QDialog>
#include <array>

#include "orb/core/ui_port.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orb::ui {

class TfCommError : public QDialog {
    Q_OBJECT

public:
    static constexpr int CollapsedHeight = 100;
    static constexpr int ExpandedHeight = 423;
    static constexpr int DialogWidth = 260;
    // The height of a line of words (the line's end, what failed), two text lines high.
    static constexpr int WordsHeight = 40;

    explicit TfCommError(QWidget* parent);

    // Fills the fields and shows the dialog modally; returns when it is closed.
    void Execute(const CommErrorFields& fields);
    // Fills the words and the seven fields and collapses the dialog (what showing it does
    // first).
    void Fill(const CommErrorFields& fields);
    QString FieldText(int index) const;

private slots:
    void InfoClick();

private:
    std::array<QLineEdit*, 7> fields_{};
    std::array<QLabel*, 7> labels_{};
    QLabel* lineEnd_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* info_ = nullptr;
    int extra_ = 0; // the room the line's end takes above the buttons
};

} // namespace orb::ui
