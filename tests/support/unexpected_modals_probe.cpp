// Run by the unexpected_modals_test entry, which reads its output: the first test function
// meets a box that nothing in it answers while it waits for something that never comes. The
// guard must fail it at once with the box's text, not after the wait's ten minutes, and
// answer the box (Cancel, its escape button) so that the program goes on to the next test
// function, which passes.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/support/modal_dialogs.h"

class UnexpectedModalsProbe : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<orb::testing::UnexpectedModals> unexpected_;
    int answer_ = -1;

private slots:
    void initTestCase() { unexpected_ = std::make_unique<orb::testing::UnexpectedModals>(); }

    void aBoxNobodyAnswers() {
        QTimer::singleShot(0, [this] {
            answer_ = QMessageBox::question(
                nullptr, QStringLiteral("ORB"), QStringLiteral("Save changes to x.asm"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        });
        QTRY_VERIFY_WITH_TIMEOUT(answer_ == QMessageBox::Yes, 600000);
    }

    void theBoxWasAnswered() {
        QTRY_COMPARE(answer_, int(QMessageBox::Cancel));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(unexpected_->Seen.isEmpty()); // the failure went to the test that met it
    }
};

QTEST_MAIN(UnexpectedModalsProbe)
#include "unexpected_modals_probe.moc"
