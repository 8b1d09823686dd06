// TfRegisterEdit: the modal Register Modify dialog. The register windows and the watch
// list open it through Execute with a display code, a title suffix and the value; it
// shows the value in hexadecimal, binary and decimal and gives back the value entered.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "orb/core/debug/register_edits.h"
#include "orb/core/views/register_edit.h"

class QLineEdit;

namespace orb {
class UiPort;
}

namespace orb::ui {

class TfRegisterEdit : public QDialog {
    Q_OBJECT

public:
    TfRegisterEdit(UiPort& ui, QWidget* parent);

    // Runs the dialog modally: the value when OK accepted it, nothing on Cancel or Esc.
    std::optional<std::uint16_t> Execute(const debug::EditRequest& request);
    QLineEdit* Entry(views::EditEntry entry) const { return edits_[Index(entry)]; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OKBtnClick();

private:
    static std::size_t Index(views::EditEntry e) { return static_cast<std::size_t>(e); }
    // The user's texts into the model, and the model's texts back into the entries.
    void ReadEntries();
    void WriteEntries();

    UiPort& ui_;
    views::RegisterEdit model_;
    std::array<QLineEdit*, 3> edits_{};
};

} // namespace orb::ui
