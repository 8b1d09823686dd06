// Modal dialogs in window tests that run the whole program: answering each one as it comes
// up (ModalAnswers, Press), and closing one that nothing in the test answers after a grace
// period, so that the test fails with its text instead of hanging (UnexpectedModals).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

namespace orb::testing {

// Answers each modal dialog as it comes up and remembers what it was.
class ModalAnswers {
public:
    // answer gets the dialog and says how to close it.
    explicit ModalAnswers(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(20);
    }
    QStringList Seen; // the class names, in order
    QStringList Texts;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        Seen.push_back(QString::fromLatin1(modal->metaObject()->className()));
        auto* box = qobject_cast<QMessageBox*>(modal);
        Texts.push_back(box ? box->text() : modal->windowTitle());
        answer_(modal);
    }
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
};

// A modal dialog that nothing in the test answers (an error box the test did not expect)
// would wait for a user for ever: after a grace period it is noted and closed with Esc, so the
// test fails with its text instead of hanging.
class UnexpectedModals {
public:
    static constexpr int GraceMs = 20000;
    UnexpectedModals() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(500);
    }
    QStringList Seen; // class name and text of each one closed

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != current_) {
            current_ = modal;
            since_.start();
            return;
        }
        if (!modal || modal->property("answered").toBool() || since_.elapsed() < GraceMs)
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        Seen << QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(": ") +
                    (box ? box->text() : modal->windowTitle());
        modal->setProperty("answered", true);
        QTest::keyClick(modal, Qt::Key_Escape);
    }
    QTimer timer_;
    QPointer<QWidget> current_;
    QElapsedTimer since_;
};

// A message box answered with the button of the given role; other dialogs with Esc.
std::function<void(QWidget*)> Press(QMessageBox::StandardButton button) {
    return [button](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // click(), not a synthesised mouse click: a box just shown on a busy server may
            // not be laid out yet, and a press at the centre of a button without a size
            // misses it, leaving the box open for ever.
            if (QAbstractButton* b = box->button(button)) {
                b->click();
                return;
            }
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    };
}

} // namespace orb::testing
