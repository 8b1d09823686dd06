#include "orb/ui/comm_error_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace orb::ui {

namespace {

struct FieldInfo {
    const char* Name;
    const char* Label;
};

// In the order they are shown, top to bottom.
constexpr FieldInfo FieldList[] = {
    {"commanda", "Command"},   {"param1a", "Param1"},     {"param2a", "Param2"},
    {"expecteda", "Expected"}, {"receiveda", "Received"}, {"acka", "Ack"},
    {"comme", "CommErr"},
};

constexpr int FieldTop = 104;
constexpr int FieldStep = 38;

} // namespace

TfCommError::TfCommError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fCommError"));
    setWindowTitle(QStringLiteral("Commuication Error"));
    setModal(true);

    auto* hint = new QLabel(QStringLiteral("Use File.Reset Tarnwick to recover."), this);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setGeometry(12, 10, DialogWidth - 24, 20);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    ok->setGeometry(40, 50, 80, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* info = new QPushButton(QStringLiteral("Info"), this);
    info->setObjectName(QStringLiteral("InfoBtn"));
    info->setAutoDefault(false);
    info->setGeometry(140, 50, 80, 28);
    connect(info, &QPushButton::clicked, this, &TfCommError::InfoClick);

    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const int top = FieldTop + static_cast<int>(i) * FieldStep;
        auto* label = new QLabel(QString::fromLatin1(FieldList[i].Label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(12, top, 80, 26);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(FieldList[i].Name));
        edit->setReadOnly(true);
        edit->setGeometry(100, top, 120, 26);
        label->setBuddy(edit);
        fields_[i] = edit;
    }
    setFixedSize(DialogWidth, CollapsedHeight);
}

void TfCommError::Fill(const CommErrorFields& f) {
    const int values[] = {f.Command, f.Param1, f.Param2, f.Expected, f.Received, f.Ack, f.CommErr};
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::number(values[i]));
    setFixedSize(DialogWidth, CollapsedHeight);
}

void TfCommError::Execute(const CommErrorFields& fields) {
    Fill(fields);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

QString TfCommError::FieldText(int index) const {
    return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index]->text()
                                                                  : QString();
}

void TfCommError::InfoClick() {
    setFixedSize(DialogWidth, ExpandedHeight);
}

} // namespace orb::ui
