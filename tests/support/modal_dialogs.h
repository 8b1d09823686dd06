// Modal dialogs in window tests that run the whole program: answering each one as it comes
// up (ModalAnswers, Press), and failing the test at once with the text of one that nothing in
// the test answers within a short grace, instead of hanging or waiting out a timeout
// (UnexpectedModals).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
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
// would wait for a user for ever, and answering it after a long wait could cancel what the
// test waits for (a close) and leave it to wait out its own timeout. After a short grace,
// in which ModalAnswers take the boxes the test expects, such a dialog fails the running test
// at once with its text (a QTRY wait in progress ends then) and is answered, so that the
// application is not left blocked: a message box with its escape button (else its default
// or first one), another dialog with reject(). One that comes up while no test function runs
// is kept in Seen for the next check.
class UnexpectedModals {
public:
    static constexpr int GraceMs = 3000;
    UnexpectedModals() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(100);
    }
    QStringList Seen; // class name and text of each one that failed no test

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
        modal->setProperty("answered", true);
        auto* box = qobject_cast<QMessageBox*>(modal);
        const QString what = QString::fromLatin1(modal->metaObject()->className()) +
                             QStringLiteral(": ") + (box ? box->text() : modal->windowTitle());
        if (QTest::runningTest())
            QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + what), __FILE__,
                         __LINE__);
        else
            Seen << what;
        Answer(modal, box);
    }
    // click() and reject() rather than key presses: a box just shown on a busy server may not
    // have the focus or a layout yet.
    static void Answer(QWidget* modal, QMessageBox* box) {
        if (box) {
            QAbstractButton* button = box->escapeButton();
            if (!button)
                button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button) {
                button->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    QTimer timer_;
    QPointer<QWidget> current_;
    QElapsedTimer since_;
};

// A message box answered with the button of the given role; other dialogs with Esc.
inline std::function<void(QWidget*)> Press(QMessageBox::StandardButton button) {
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
