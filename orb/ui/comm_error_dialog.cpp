#include "orb/ui/comm_error_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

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

constexpr int HintTop = 10;
constexpr int ButtonTop = 50;
constexpr int FieldTop = 104;
constexpr int FieldStep = 38;

} // namespace

TfCommError::TfCommError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fCommError"));
    setWindowTitle(QStringLiteral("Commuication Error"));
    setModal(true);

    auto* hint = new QLabel(QStringLiteral("Use File.Reset Tarnwick to recover."), this);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setGeometry(12, HintTop, DialogWidth - 24, 20);

    lineEnd_ = new QLabel(this);
    lineEnd_->setObjectName(QStringLiteral("LineEnd"));
    lineEnd_->setWordWrap(true);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKBtn"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    info_ = new QPushButton(QStringLiteral("Info"), this);
    info_->setObjectName(QStringLiteral("InfoBtn"));
    info_->setAutoDefault(false);
    connect(info_, &QPushButton::clicked, this, &TfCommError::InfoClick);

    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("Failure"));
    failure_->setWordWrap(true);

    for (std::size_t i = 0; i < fields_.size(); ++i) {
        labels_[i] = new QLabel(QString::fromLatin1(FieldList[i].Label), this);
        labels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(FieldList[i].Name));
        edit->setReadOnly(true);
        labels_[i]->setBuddy(edit);
        fields_[i] = edit;
    }
    Fill({});
}

void TfCommError::Fill(const CommErrorFields& f) {
    const int values[] = {f.Command, f.Param1, f.Param2, f.Expected, f.Received, f.Ack, f.CommErr};
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::number(values[i]));
    // A line that is gone is said at once, under the hint; everything below moves down.
    lineEnd_->setText(QString::fromStdString(f.LineEnd));
    lineEnd_->setVisible(!f.LineEnd.empty());
    extra_ = f.LineEnd.empty() ? 0 : WordsHeight;
    lineEnd_->setGeometry(12, HintTop + 24, DialogWidth - 24, WordsHeight - 4);
    ok_->setGeometry(40, ButtonTop + extra_, 80, 28);
    info_->setGeometry(140, ButtonTop + extra_, 80, 28);
    failure_->setText(QString::fromStdString(f.Failure));
    failure_->setGeometry(12, FieldTop + extra_, DialogWidth - 24, WordsHeight - 4);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const int top = FieldTop + extra_ + WordsHeight + static_cast<int>(i) * FieldStep;
        labels_[i]->setGeometry(12, top, 80, 26);
        fields_[i]->setGeometry(100, top, 120, 26);
    }
    setFixedSize(DialogWidth, CollapsedHeight + extra_);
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
    setFixedSize(DialogWidth, ExpandedHeight + extra_);
    // It grows downwards: moved up as far as it takes to stay wholly on the screen.
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        const int overflow = frameGeometry().bottom() - area.bottom();
        if (overflow > 0)
            move(x(), std::max(area.top(), y() - overflow));
    }
}

} // namespace orb::ui
