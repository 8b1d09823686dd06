// TfAbout: the modal About box with the program title, the software version and a notice;
// the emulator's firmware version line appears only once identification has found it.
// OK or Esc closes it.
#pragma once

#include <QDialog>

class QLabel;

namespace orb::app {
struct Workspace;
}

namespace orb::ui {

class TfAbout : public QDialog {
    Q_OBJECT

public:
    TfAbout(const app::Workspace& ws, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const app::Workspace& ws_;
    QWidget* firmwareLine_ = nullptr;
    QLabel* firmwareVersion_ = nullptr;
};

} // namespace orb::ui
