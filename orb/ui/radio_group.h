// Radio buttons in a QButtonGroup, as the dialogs lay them out: a named button added under
// its id, and the one button of an id checked (or none).
#pragma once

#include <QButtonGroup>
#include <QRadioButton>

namespace orb::ui {

QRadioButton* AddRadio(QButtonGroup* group, QWidget* parent, const char* name,
                       const QString& caption, int id);

// Checks the button with id, or none when there is no such button.
void Select(QButtonGroup* group, int id);

} // namespace orb::ui
