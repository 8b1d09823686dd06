#include "orb/ui/goto_line_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "orb/core/editor/editor_rules.h"
#include "orb/ui/qt_text.h"

namespace orb::ui {

TfGotoLine::TfGotoLine(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fGotoLine"));
    setWindowTitle(ToQString(editor::GotoLineCaption));
    prompt_ = new QLabel(this);
    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("LineNumber"));
    // Digits only: anything else could not name a line.
    entry_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    prompt_->setBuddy(entry_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(entry_, &QLineEdit::textChanged, this, [this](const QString& text) {
        ok_->setEnabled(editor::GotoLineTarget(text.toStdString(), lineCount_).has_value());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(entry_);
    layout->addWidget(buttons);
}

std::optional<int> TfGotoLine::Ask(int currentLine, int lineCount) {
    lineCount_ = lineCount;
    prompt_->setText(QStringLiteral("&Line number (1 - %1):").arg(lineCount));
    entry_->setText(QString::number(currentLine));
    entry_->selectAll();
    entry_->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return editor::GotoLineTarget(entry_->text().toStdString(), lineCount_);
}

} // namespace orb::ui
