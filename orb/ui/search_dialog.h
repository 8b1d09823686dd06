// The modeless find-and-replace dialog of the editor: find text, replacement text, Match
// whole word only, Match case; Find Next, Replace, Replace All and Cancel. The search
// always runs downwards, so the dialog offers no direction.
#pragma once

#include <QDialog>

#include "orb/core/editor/search.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orb::ui {

class SearchDialog : public QDialog {
    Q_OBJECT

public:
    explicit SearchDialog(QWidget* parent);

    // The dialog's texts (UTF-8) and options.
    editor::DialogValues Values() const;
    // Puts text into the find field.
    void SetFindText(const QString& text);
    // Shown in front with the keyboard in the find field, or in the replacement field
    // (Replace...) once there is a text to find.
    void Open(bool replace);

signals:
    void FindNextClicked();
    void ReplaceClicked(bool all);

private:
    QLineEdit* findText_ = nullptr;
    QLineEdit* replaceText_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
};

} // namespace orb::ui
