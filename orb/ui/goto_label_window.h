// TfGotoLabel: the Goto Label list, the labels of the loaded debug information; a click on
// one takes the editor's caret to the label's source line.
#pragma once

#include <cstddef>

#include "orb/ui/virtual_list.h"

namespace orb {
class UiPort;
class SourceEditorPort;
} // namespace orb

namespace orb::app {
struct Workspace;
}

namespace orb::ui {

class QtUiPort;
class TfMain;

class TfGotoLabel : public ListWindow {
    Q_OBJECT

public:
    TfGotoLabel(const app::Workspace& ws, app::SettingsStore& settings, UiPort& ui,
                SourceEditorPort& editors, QWidget* parent);

    VirtualList& LabelList() { return *list_; }
    // UiPort::SetGotoLabelCount: the labels after a debug information load.
    void SetLabelCount(std::size_t count);
    // Counts the labels again and repaints.
    void Repaint();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const app::Workspace& ws_;
    UiPort& ui_;
    SourceEditorPort& editors_;
    VirtualList* list_;

    void LabelListClick(int row);
};

} // namespace orb::ui
