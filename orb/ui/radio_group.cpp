#include "orb/ui/radio_group.h"

namespace orb::ui {

QRadioButton* AddRadio(QButtonGroup* group, QWidget* parent, const char* name,
                       const QString& caption, int id) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    group->addButton(button, id);
    return button;
}

void Select(QButtonGroup* group, int id) {
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(group->id(b) == id);
    group->setExclusive(true);
}

} // namespace orb::ui
