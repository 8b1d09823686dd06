// TfPConfig: the Tarnwick setup dialog (caption "Tarnwick"): the emulator model, the COM
// port with the device path each port stands for on this machine and whether it can be
// opened, a Simulated box per port that makes it the simulated emulator's or a real one
// again, and the Halvard's speed. Showing it loads the current settings; OK applies them
// and searches for the emulator when needed. The rules live in emulator::EmulatorSetup.
#pragma once

#include <QDialog>
#include <QMargins>
#include <array>
#include <optional>

#include "orb/core/emulator/emulator_setup.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace orb::ui {

class TfPConfig : public QDialog {
    Q_OBJECT

public:
    TfPConfig(link::Link& link, emulator::Emulator& emulator, app::Workspace& ws, UiPort& ui,
              app::SettingsStore& store, QWidget* parent);

    // OK: the setup's OK rules, then the dialog closes.
    void accept() override;
    // Cancel, Esc or the close button: the model the dialog opened with comes back.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    emulator::EmulatorSetup setup_;
    QButtonGroup* models_ = nullptr;
    QButtonGroup* ports_ = nullptr;
    QButtonGroup* bauds_ = nullptr;
    QGroupBox* baud_ = nullptr;
    std::array<QLabel*, link::LastComPort> portStates_{};
    std::array<QCheckBox*, link::LastComPort> simulated_{};
    QLabel* lastFailure_ = nullptr;

    void ModelClicked(int productId);
    void ShowPorts();
    // Centres the laid-out dialog on the screen of the window it belongs to.
    void Centre();
    // The frame margins the last centring counted with; a window manager that frames the
    // dialog only after it is shown changes them, and the dialog is centred again.
    std::optional<QMargins> centredMargins_;
    QMargins knownMargins_; // the frame's margins as last known
};

} // namespace orb::ui
