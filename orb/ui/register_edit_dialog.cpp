#include "orb/ui/register_edit_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "orb/core/ui_port.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/window_placement.h"

namespace orb::ui {

namespace {

using views::EditEntry;

// Admits what the entry's key filter lets through, up to the entry's length.
class EntryValidator : public QValidator {
public:
    EntryValidator(EditEntry entry, const views::RegisterEdit& model, QObject* parent)
        : QValidator(parent), entry_(entry), model_(model) {}

    State validate(QString& input, int&) const override {
        if (input.size() > model_.MaxLength(entry_))
            return Invalid;
        for (QChar c : input)
            if (c.unicode() > 0x7F || !views::RegisterEdit::Accepts(entry_, c.toLatin1()))
                return Invalid;
        return Acceptable;
    }

private:
    EditEntry entry_;
    const views::RegisterEdit& model_;
};

struct EntryField {
    EditEntry Entry;
    const char* Name;
    const char* Label;
    const char* Hint;
};
constexpr EntryField Entries[] = {
    {EditEntry::Hex, "HexEdit", "Hex", "Enter new value in HEX"},
    {EditEntry::Binary, "BinEdit", "Binary", "Enter new value in BINARY"},
    {EditEntry::Decimal, "DecEdit", "Decimal", "Enter new value in DECIMAL"},
};

} // namespace

TfRegisterEdit::TfRegisterEdit(UiPort& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("fRegisterEdit"));
    setWindowTitle(ToQString(views::RegisterEditFormCaption));
    setModal(true);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const EntryField& field : Entries) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(field.Name));
        edit->setToolTip(QString::fromLatin1(field.Hint));
        edit->setValidator(new EntryValidator(field.Entry, model_, edit));
        edit->installEventFilter(this);
        auto* label = new QLabel(QString::fromLatin1(field.Label), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        edits_[Index(field.Entry)] = edit;
        ++row;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TfRegisterEdit::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedWidth(260);
}

std::optional<std::uint16_t> TfRegisterEdit::Execute(const debug::EditRequest& request) {
    model_.Prepare(request.DisplayCode, request.Suffix, request.Value);
    // Over the window whose value is edited: the one the user double clicked in.
    PlaceOver(*this, QApplication::activeWindow());
    exec();
    if (!model_.Confirmed())
        return std::nullopt;
    return model_.Value();
}

void TfRegisterEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(ToQString(model_.Caption()));
    WriteEntries();
    QLineEdit* hex = Entry(EditEntry::Hex);
    hex->setFocus(Qt::OtherFocusReason);
    hex->setSelection(0, 4);
}

bool TfRegisterEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const EntryField& field : Entries) {
            if (watched != Entry(field.Entry))
                continue;
            ReadEntries();
            if (event->type() == QEvent::FocusIn && model_.Active() != field.Entry) {
                model_.Focus(field.Entry);
                WriteEntries();
            } else if (event->type() == QEvent::FocusOut && field.Entry == EditEntry::Decimal) {
                model_.LeaveDecimal();
                WriteEntries();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfRegisterEdit::ReadEntries() {
    for (const EntryField& field : Entries)
        model_.SetText(field.Entry, Entry(field.Entry)->text().toStdString());
}

void TfRegisterEdit::WriteEntries() {
    for (const EntryField& field : Entries) {
        QLineEdit* edit = Entry(field.Entry);
        const QString text = ToQString(model_.Text(field.Entry));
        if (edit->text() != text)
            edit->setText(text);
    }
}

void TfRegisterEdit::OKBtnClick() {
    ReadEntries();
    if (model_.Accept(ui_))
        accept();
}

} // namespace orb::ui
