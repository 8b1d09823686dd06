#include "orb/ui/search_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orb::ui {

SearchDialog::SearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    setModal(false);

    findText_ = new QLineEdit(this);
    findText_->setObjectName(QStringLiteral("FindText"));
    findText_->setMaxLength(static_cast<int>(editor::MaxSearchTextLength));
    replaceText_ = new QLineEdit(this);
    replaceText_->setObjectName(QStringLiteral("ReplaceText"));
    replaceText_->setMaxLength(static_cast<int>(editor::MaxSearchTextLength));
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    wholeWord_->setObjectName(QStringLiteral("WholeWord"));
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCase_->setObjectName(QStringLiteral("MatchCase"));

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(findText_);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(replaceText_);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findText_, 0, 1);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(replaceText_, 1, 1);
    fields->addWidget(wholeWord_, 2, 0, 1, 2);
    fields->addWidget(matchCase_, 3, 0, 1, 2);

    auto* buttons = new QVBoxLayout;
    auto addButton = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* findNext = addButton("FindNext", "&Find Next");
    findNext->setDefault(true);
    QPushButton* replace = addButton("Replace", "&Replace");
    QPushButton* replaceAll = addButton("ReplaceAll", "Replace &All");
    QPushButton* cancel = addButton("Cancel", "Cancel");
    buttons->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->addLayout(fields, 1);
    row->addLayout(buttons);

    connect(findNext, &QPushButton::clicked, this, &SearchDialog::FindNextClicked);
    connect(replace, &QPushButton::clicked, this, [this] { emit ReplaceClicked(false); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { emit ReplaceClicked(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

editor::DialogValues SearchDialog::Values() const {
    editor::DialogValues v;
    v.FindText = findText_->text().toStdString();
    v.ReplaceText = replaceText_->text().toStdString();
    v.WholeWord = wholeWord_->isChecked();
    v.MatchCase = matchCase_->isChecked();
    return v;
}

void SearchDialog::SetFindText(const QString& text) {
    findText_->setText(text);
}

void SearchDialog::Open(bool replace) {
    show();
    raise();
    activateWindow();
    QLineEdit* field = replace && !findText_->text().isEmpty() ? replaceText_ : findText_;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

} // namespace orb::ui
