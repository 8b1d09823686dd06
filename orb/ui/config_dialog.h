// TfConfig: the modal "Project Information" dialog with its three pages (device, editor and
// tools, trace). Each opening refills it from the current settings; OK applies the choices
// through project::ProjectInfoForm, which holds the rules. InstallProjectCommands also
// connects the File menu's project commands to the Project.
#pragma once

#include <QDialog>
#include <array>

#include "orb/core/project/project_info.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace orb::project {
class Project;
}

namespace orb::ui {

class TfMain;

class TfConfig : public QDialog {
    Q_OBJECT

public:
    TfConfig(app::Workspace& ws, UiPort& ui, app::SettingsStore& store, project::Project& project,
             debug::Debugger& debugger, QWidget* parent);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    project::ProjectInfoForm form_;
    bool filling_ = false;     // source-type clicks are ignored while the dialog fills itself
    bool deviceShown_ = false; // the device list is offered (the emulator is identified)

    QTabWidget* pages_ = nullptr;
    QGroupBox* deviceGroup_ = nullptr;
    QComboBox* deviceBox_ = nullptr;
    QLabel* warn_ = nullptr;
    QGroupBox* osc_ = nullptr;
    QButtonGroup* oscButtons_ = nullptr;
    QGroupBox* freqGroup_ = nullptr;
    QComboBox* freqInput_ = nullptr;
    QButtonGroup* ranReset_ = nullptr;
    QCheckBox* wdog_ = nullptr;
    QComboBox* tWidth_ = nullptr;
    QComboBox* fontSizer_ = nullptr;
    QButtonGroup* sourceTypes_ = nullptr;
    QGroupBox* compBox_ = nullptr;
    QLineEdit* compOption_ = nullptr;
    QCheckBox* hints_ = nullptr;
    QCheckBox* trace_ = nullptr;
    QCheckBox* extBreak_ = nullptr;
    QLabel* notAvail_ = nullptr;

    QWidget* CreateDevicePage();
    QWidget* CreateEnvironmentPage();
    QWidget* CreateTracePage();
    void Fill();
    void SourceTypeClicked(int type);
};

} // namespace orb::ui
