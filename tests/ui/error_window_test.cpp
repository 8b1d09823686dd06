// The error list window: caption, font and lines from the last build's error file, the
// click that moves the editor to the line named, and its placement under "ERROR".

#include <QFontDatabase>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/toolchain/assemble.h"
#include "orb/core/toolchain/process_runner.h"
#include "orb/ui/error_window.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/fake_source_editor.h"

namespace {

class ErrorWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    orb::app::Workspace ws;
    std::unique_ptr<orb::app::SettingsStore> settings;
    orb::testing::RecordingUiPort ui;
    orb::testing::FakeSourceEditor editor;

    std::string File(const char* name) {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }

    // The MPASM tool in ProgramDir is this script, and a build can start.
    void InstallTool(const char* script) {
        const std::string tool = File("mpasm");
        std::ofstream(tool) << script;
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        ws.ProgramDir = dir.path().toStdString() + "/";
        ws.Device.ProgramTop = 0x3FF;
        ui.Showing.insert(orb::View::Main);
    }

private slots:
    void init() {
        settings = std::make_unique<orb::app::SettingsStore>(File("ORB.INI"));
        QVERIFY(settings->EnsureDefaults().Ok);
        ws.SourceFileName = File("A.ASM");
        ws.Config.SourceType = 1;
        ws.Config.Font = 12;
        ui.SourceEditorWindow = &editor;
        std::ofstream(File("A.ERR"))
            << "Warning[224] " << ws.SourceFileName << " 7 : Use of this instruction is not\n"
            << "Error[113] " << ws.SourceFileName << " 12 : Bad: 3 : operand (X)\n"
            << "Error: Unknown option /z\n"
            << "Error[127] macros.inc 7 : Macro argument missing\n";
    }

    void showsTheErrorFileAndMovesTheEditor() {
        orb::ui::TfError window(ws, *settings, ui, ui, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Error(s) in A.ASM"));
        QListWidget* list = window.List();
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->font().pointSize(), 12);
        const QString courier = QStringLiteral("Courier New");
        QCOMPARE(list->font().family(),
                 QFontDatabase::hasFamily(courier)
                     ? courier
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(list->toolTip(), QStringLiteral("Click line to show error in source"));

        auto click = [&](int row) {
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        };
        list->scrollToItem(list->item(1));
        click(1);
        QCOMPARE(editor.Lines, std::vector<int>{12});
        QVERIFY(editor.Selected && editor.Focused);
        list->scrollToItem(list->item(2));
        click(2); // a line without a number does nothing
        QCOMPARE(editor.Lines.size(), std::size_t(1));
        // A message about an included file selects nothing in the source and says where
        // it is.
        list->scrollToItem(list->item(3));
        click(3);
        QCOMPARE(editor.Lines.size(), std::size_t(1));
        QCOMPARE(ui.LastStatus(), std::string("In macros.inc, line 7 (not the source)."));

        // No editor yet: a click does nothing.
        ui.SourceEditorWindow = nullptr;
        click(1);
        QCOMPARE(editor.Lines.size(), std::size_t(1));
    }

    void keepsItsPlacementAndStaysOnScreen() {
        (void)settings->WriteText("ERROR", "120,140,400,150");
        orb::ui::TfError window(ws, *settings, ui, ui, nullptr);
        auto showAndClose = [&] {
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return QString();
            window.close();
            return QString::fromStdString(settings->ReadText("ERROR"));
        };
        const QString first = showAndClose();
        QVERIFY(first.endsWith(QStringLiteral(",400,150")));
        // Showing and hiding again never moves or grows the window.
        QCOMPARE(showAndClose(), first);
        QCOMPARE(showAndClose(), first);

        (void)settings->WriteText("ERROR", "-5000,90000,400,150");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
    }

    // A tool that never ends: Esc in the list ends it and what it started.
    void escCancelsAHungBuild() {
        InstallTool("#!/bin/sh\nsleep 60 &\necho $! > child\nwait\n");
        orb::ui::TfError window(ws, *settings, ui, ui, nullptr);
        orb::toolchain::BuildSteps steps;
        steps.SaveProject = [] { return true; };
        orb::toolchain::Builder builder(ws, *settings, ui, ui,
                                        orb::toolchain::MakePosixProcessRunner(), steps, "");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool pressed = false;
        ui.OnPendingEvents = [&] {
            if (!pressed && orb::testing::ReadFile(File("child")).ends_with("\n")) {
                pressed = true;
                QTest::keyClick(window.List(), Qt::Key_Escape);
            }
        };
        QVERIFY(!builder.Build());
        ui.OnPendingEvents = nullptr;
        QVERIFY(pressed);
        QCOMPARE(QString::fromStdString(ui.LastStatus()), QStringLiteral("Build cancelled."));
        const pid_t child = std::stoi(orb::testing::ReadFile(File("child")));
        QVERIFY(orb::testing::WaitFor([&] { return orb::testing::ProcessEnded(child); }));
        QVERIFY(!ws.Building);
    }

    void aMissingFileGivesAnEmptyList() {
        std::remove(File("A.ERR").c_str());
        orb::ui::TfError window(ws, *settings, ui, ui, nullptr);
        window.Reload();
        QCOMPARE(window.List()->count(), 0);
    }
};

} // namespace

QTEST_MAIN(ErrorWindowTest)
#include "error_window_test.moc"
