// TfCommError: the communication error dialog. It opens collapsed (height 100: the recovery
// hint and the OK and Info buttons); Info uncovers the seven fields of the failed
// transaction (height 383). OK or Esc closes it.
#pragma once

#include <QDialog>
#include <array>

#include "orb/core/ui_port.h"

class QLineEdit;

namespace orb::ui {

class TfCommError : public QDialog {
    Q_OBJECT

public:
    static constexpr int CollapsedHeight = 100;
    static constexpr int ExpandedHeight = 383;
    static constexpr int DialogWidth = 260;

    explicit TfCommError(QWidget* parent);

    // Fills the fields and shows the dialog modally; returns when it is closed.
    void Execute(const CommErrorFields& fields);
    // Fills the seven fields and collapses the dialog (what showing it does first).
    void Fill(const CommErrorFields& fields);
    QString FieldText(int index) const;

private slots:
    void InfoClick();

private:
    std::array<QLineEdit*, 7> fields_{};
};

} // namespace orb::ui
