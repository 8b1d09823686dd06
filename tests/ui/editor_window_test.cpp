// The editor window over QScintilla: loading and saving without losing a byte, the close
// query, the status event on real edits, line colours, search in the view shown and
// printing to a PDF file.

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/editor/source_styles.h"
#include "orb/ui/editor_window.h"
#include "orb/ui/search_dialog.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

using orb::MessageAnswer;
using orb::ui::TfEditor;

namespace {

using orb::editor::LineColour;
using orb::editor::StyleOf;
constexpr int Maroon = StyleOf(LineColour::Breakpoint);
constexpr int Blue = StyleOf(LineColour::HaltOnBreakpoint);
constexpr int Green = StyleOf(LineColour::Halt);

constexpr char DemoSource[] = "; demo\n"
                              "        LIST    P=16F84\n"
                              "LOOP    INCF    COUNT,F\n"
                              "        GOTO    LOOP\n"
                              "        END\n";

struct Harness {
    orb::testing::TempDir dir;
    std::unique_ptr<orb::app::Workspace> ws = std::make_unique<orb::app::Workspace>();
    orb::app::SettingsStore settings{dir.File("ORB.INI")};
    orb::testing::RecordingUiPort ui;
    std::unique_ptr<TfEditor> editor;
    int projectFileWrites = 0; // each WriteProjectFile the editor asked for

    explicit Harness(const std::string& source = DemoSource, const char* name = "DEMO.ASM") {
        QVERIFY(settings.EnsureDefaults().Ok);
        QVERIFY(settings.LoadSettings(ws->Config).Ok);
        ws->SourceFileName = dir.Write(name, source);
        orb::ui::EditorContext context{*ws, settings, ui};
        context.WriteProjectFile = [this] { ++projectFileWrites; };
        editor = std::make_unique<TfEditor>(context, nullptr);
        editor->show();
    }
    QsciScintilla& Text() { return editor->EditText(); }
    int StyleAt(int line, int column) { // 1-based line, 0-based column, as drawn
        QsciScintilla& t = Text();
        t.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L); // as a paint would
        const long pos = t.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
        return static_cast<int>(t.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos + column));
    }
    int StyleAtLine(int line) { // 1-based line, style of its first character as drawn
        QsciScintilla& t = Text();
        t.viewport()->repaint();
        const long pos = t.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
        return static_cast<int>(t.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    }
};

class EditorWindowTest : public QObject {
    Q_OBJECT

private slots:
    void closeIsRefusedWhileBusyAndKeptOpenOnCancel() {
        Harness h;
        h.ws->Modified = true;
        h.ws->Busy = true;
        QVERIFY(!h.editor->close());
        QVERIFY(h.editor->isVisible());
        QVERIFY(h.ui.Messages.empty());

        h.ws->Busy = false;
        h.ui.Answers = {MessageAnswer::Cancel};
        QVERIFY(!h.editor->close());
        QVERIFY(h.editor->isVisible());
        QVERIFY(h.ws->Modified);

        h.ui.Answers = {MessageAnswer::No};
        QVERIFY(h.editor->close());
        QCOMPARE(h.projectFileWrites, 1);
        QVERIFY(!h.ws->Modified);
        QCOMPARE(h.ui.LastStatus(), std::string("Use File.New Project or File.Open Project..."));
    }

    void closingAHiddenEditorDoesNothing() {
        Harness h;
        QVERIFY(h.editor->close());
        const std::size_t statuses = h.ui.Statuses.size();
        const int writes = h.projectFileWrites;
        h.ws->Modified = true;
        QVERIFY(h.editor->close()); // as ORB's closing does
        QCOMPARE(h.projectFileWrites, writes);
        QVERIFY(h.ui.Messages.empty());
        QCOMPARE(h.ui.Statuses.size(), statuses);
    }

    void keysAreDiscardedWhileBusy() {
        Harness h;
        h.ws->Busy = true;
        QTest::keyClicks(&h.Text(), QStringLiteral("xyz"));
        QTest::keyClick(&h.Text(), Qt::Key_Return);
        QCOMPARE(h.Text().text(), QString::fromUtf8(DemoSource));
        QVERIFY(!h.ws->Modified);
        h.ws->Busy = false;
        QTest::keyClicks(&h.Text(), QStringLiteral("x"));
        QVERIFY(h.ws->Modified);
    }

    void saveKeepsTheBackupAndWritesTheSource() {
        Harness h;
        QVERIFY(!h.ws->Modified);
        h.Text().setCursorPosition(0, 0);
        h.Text().insert(QStringLiteral("; more\n"));
        QVERIFY(h.ws->Modified);
        QVERIFY(h.ws->NeedsBuild);
        QVERIFY(h.editor->SaveProject(false));
        QCOMPARE(orb::testing::ReadFile(h.ws->SourceFileName),
                 "; more\n" + std::string(DemoSource));
        QCOMPARE(orb::testing::ReadFile(h.dir.File("DEMO.BAK")), std::string(DemoSource));
    }

    void fileBeyondTheLimitsKeepsEveryByte() {
        // Long lines, CR LF endings, a byte that is not UTF-8 and no final line end.
        std::string source = std::string(300, 'x') + "\r\n\tMOVLW 0xE9 ; caf\xE9\r\n";
        for (int i = 0; i < 50; ++i)
            source += std::string(140, static_cast<char>('a' + i % 26)) + "\r\n";
        source += "END";
        Harness h(source);
        QCOMPARE(h.ui.Messages.size(), std::size_t{1});
        QVERIFY(h.ui.Messages[0].Text.find("DEMO.ASM") != std::string::npos);
        QCOMPARE(h.editor->LineText(1), std::string(300, 'x'));
        QVERIFY(h.editor->WriteSource(h.ws->SourceFileName));
        QCOMPARE(orb::testing::ReadFile(h.ws->SourceFileName), source);
    }

    void enterMovesTheBreakpointFlagsAndColours() {
        std::string source;
        for (int i = 1; i <= 30; ++i)
            source += "        NOP ; line " + std::to_string(i) + "\n";
        source.pop_back(); // 30 lines exactly
        Harness h(source);
        h.ws->LineBreakpoints[11] = 1;
        h.ws->LineBreakpoints[20] = 1;
        h.editor->Refresh();
        QCOMPARE(h.StyleAtLine(11), Maroon);
        QCOMPARE(h.StyleAtLine(10), 0);

        h.Text().setCursorPosition(9, h.Text().lineLength(9));
        QTest::keyClick(&h.Text(), Qt::Key_Return);
        QCOMPARE(h.Text().lines(), 31);
        QCOMPARE(int(h.ws->LineBreakpoints[11]), 0);
        QCOMPARE(int(h.ws->LineBreakpoints[12]), 1);
        QCOMPARE(int(h.ws->LineBreakpoints[21]), 1);
        QCOMPARE(h.StyleAtLine(12), Maroon);
        QCOMPARE(h.StyleAtLine(11), 0);
        QCOMPARE(h.editor->Panel(0).text(), QStringLiteral("11:1"));

        // The halt line on a breakpoint is blue, and plain halt green, once downloaded.
        h.ws->NeedsBringUp = false;
        h.ws->Target.ExecLine = 12;
        h.editor->Refresh();
        QCOMPARE(h.StyleAtLine(12), Blue);
        h.ws->Target.ExecLine = 5;
        h.editor->Refresh();
        QCOMPARE(h.StyleAtLine(5), Green);
        QCOMPARE(h.StyleAtLine(12), Maroon);

        // A flag cleared after the edit leaves no colour behind on its moved line.
        h.ws->LineBreakpoints[21] = 0;
        h.editor->Refresh();
        QCOMPARE(h.StyleAtLine(21), 0);
        QCOMPARE(h.StyleAtLine(12), Maroon);
        // Deleting the new line 11 again brings the flags back to 11 and 20.
        h.ws->LineBreakpoints[21] = 1;
        h.editor->Refresh();
        h.Text().setCursorPosition(10, 0);
        QTest::keyClick(&h.Text(), Qt::Key_Backspace);
        QCOMPARE(h.Text().lines(), 30);
        QCOMPARE(h.StyleAtLine(20), Maroon);
        QCOMPARE(h.StyleAtLine(21), 0);
    }

    void syntaxColoursGiveWayToTheLineColours() {
        Harness h("; demo\n"
                  "        LIST    P=16F84\n"
                  "LOOP    INCF    COUNT,F ; up\n"
                  "        ADDLW   0x10\n"
                  "        END\n");
        using orb::editor::SyntaxClass;
        QCOMPARE(h.StyleAt(1, 0), StyleOf(SyntaxClass::Comment));
        QCOMPARE(h.StyleAt(2, 8), StyleOf(SyntaxClass::Directive));
        QCOMPARE(h.StyleAt(3, 0), StyleOf(SyntaxClass::Label));
        QCOMPARE(h.StyleAt(3, 8), StyleOf(SyntaxClass::Mnemonic));
        QCOMPARE(h.StyleAt(3, 16), 0);
        QCOMPARE(h.StyleAt(3, 24), StyleOf(SyntaxClass::Comment));
        QCOMPARE(h.StyleAt(4, 8), 0); // ADDLW: no 12-bit instruction
        QCOMPARE(h.StyleAt(4, 16), StyleOf(SyntaxClass::Number));

        // A breakpoint line is maroon from its first to its last character; off again, its
        // syntax colours come back.
        h.ws->LineBreakpoints[3] = 1;
        h.editor->Refresh();
        for (int column : {0, 8, 16, 24})
            QCOMPARE(h.StyleAt(3, column), Maroon);
        h.ws->LineBreakpoints[3] = 0;
        h.editor->Refresh();
        QCOMPARE(h.StyleAt(3, 8), StyleOf(SyntaxClass::Mnemonic));

        // A 14-bit device: ADDLW is a mnemonic.
        h.ws->Device.Family = orb::app::CoreFamilyKind::MidRange14;
        h.editor->Refresh();
        QCOMPARE(h.StyleAt(4, 8), StyleOf(SyntaxClass::Mnemonic));

        // Typing keeps the styles of the lines after the edit and styles the edited one.
        h.Text().setCursorPosition(2, 8);
        QTest::keyClicks(&h.Text(), QStringLiteral("X"));
        QCOMPARE(h.StyleAt(3, 0), StyleOf(SyntaxClass::Label));
        QCOMPARE(h.StyleAt(3, 8), 0); // XINCF is no mnemonic
        QCOMPARE(h.StyleAt(4, 8), StyleOf(SyntaxClass::Mnemonic));
    }

    void lineNumbersAreShownUntilSwitchedOff() {
        Harness h;
        QVERIFY(h.Text().marginWidth(0) > 0);
        QVERIFY(h.ws->Commands[orb::app::Command::ViewLineNumbers].Checked);
        h.editor->mViewLineNumbersClick();
        QCOMPARE(h.Text().marginWidth(0), 0);
        QVERIFY(!h.ws->Commands[orb::app::Command::ViewLineNumbers].Checked);
        QCOMPARE(h.settings.ReadInt("LINENUMBERS"), 0);
        // The next start keeps the choice.
        orb::app::Settings read;
        QVERIFY(h.settings.LoadSettings(read));
        QVERIFY(!read.LineNumbers);
        h.editor->mViewLineNumbersClick();
        QVERIFY(h.Text().marginWidth(0) > 0);
        QCOMPARE(h.settings.ReadInt("LINENUMBERS"), 1);
    }

    void findSearchesTheListingWhileReplaceChangesTheSource() {
        Harness h;
        h.dir.Write("DEMO.LST", "0000 LOOP listing\n");
        h.editor->mViewListClick();
        QCOMPARE(h.editor->EditTabs().count(), 2);
        QCOMPARE(h.editor->EditTabs().tabText(1), QStringLiteral("DEMO.LST"));
        QVERIFY(h.ws->ActiveEditorView == orb::app::EditorView::Listing);

        auto* find = h.editor->Search().findChild<QLineEdit*>(QStringLiteral("FindText"));
        auto* replace = h.editor->Search().findChild<QLineEdit*>(QStringLiteral("ReplaceText"));
        find->setText(QStringLiteral("LOOP"));
        replace->setText(QStringLiteral("AGAIN"));
        h.editor->Search().findChild<QPushButton*>(QStringLiteral("FindNext"))->click();
        QCOMPARE(h.editor->ListText().selectedText(), QStringLiteral("LOOP"));
        h.editor->Search().findChild<QPushButton*>(QStringLiteral("ReplaceAll"))->click();
        QCOMPARE(h.editor->LineText(3), std::string("AGAIN    INCF    COUNT,F"));
        QCOMPARE(h.editor->LineText(4), std::string("        GOTO    AGAIN"));
        QVERIFY(h.ui.Messages.empty());

        find->setText(QStringLiteral("NOWHERE"));
        h.editor->mEditSearchAgainClick(); // a Replace again
        QCOMPARE(h.ui.LastStatus(), std::string());
        QCOMPARE(h.ui.Messages.back().Text, std::string("Replace string 'NOWHERE' not found"));

        // Unchecking View > List brings the source view back.
        h.editor->mViewListClick();
        QCOMPARE(h.editor->EditTabs().count(), 1);
        QVERIFY(h.ws->ActiveEditorView == orb::app::EditorView::Source);
    }

    void searchTakesAOneLineSelection() {
        Harness h;
        auto* find = h.editor->Search().findChild<QLineEdit*>(QStringLiteral("FindText"));
        h.Text().setSelection(2, 0, 2, 4);
        h.editor->mEditSearchClick();
        QCOMPARE(find->text(), QStringLiteral("LOOP"));
        h.Text().setSelection(2, 0, 3, 4); // two lines: the text stays
        h.editor->mEditSearchClick();
        QCOMPARE(find->text(), QStringLiteral("LOOP"));
    }

    // Numbered lines on pages headed by the file's name and the page number; a line wider
    // than the page goes on on the next printed line, nothing of it lost; the PDF file
    // offered is the source's name in its folder.
    void printsNumberedLinesToAPdfFile() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const std::string wide = "; " + std::string(69, 'a') + std::string(69, 'b');
        Harness h(std::string(DemoSource) + wide + "\n");
        QString offered;
        h.editor->ChoosePrinter = [&](QPrinter& printer) {
            offered = printer.outputFileName();
            return true; // printed to the file offered
        };
        h.editor->mFilePrintClick();
        QCOMPARE(h.ui.LastStatus(), std::string("Done."));
        const QString pdf = QString::fromStdString(h.dir.File("DEMO.pdf"));
        QCOMPARE(offered, pdf);
        QProcess run;
        run.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(run.waitForFinished(20000));
        const QString text = QString::fromUtf8(run.readAllStandardOutput());
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const char* expected[] = {"^DEMO\\.ASM\\s+Page 1$",
                                  "^\\s*1 ; demo$",
                                  "^\\s*2\\s+LIST\\s+P=16F84$",
                                  "^\\s*3 LOOP\\s+INCF\\s+COUNT,F$",
                                  "^\\s*4\\s+GOTO\\s+LOOP$",
                                  "^\\s*5\\s+END$",
                                  "^\\s*6 ; a+$"};
        for (int i = 0; i < 7; ++i)
            QVERIFY2(
                QRegularExpression(QString::fromUtf8(expected[i])).match(lines.value(i)).hasMatch(),
                qPrintable(text));
        // Line 6 in full, on its printed line and the continuation lines after it.
        QString joined = lines.value(6).trimmed().mid(2);
        for (int i = 7; i < lines.size(); ++i)
            joined += lines.value(i).trimmed();
        QCOMPARE(joined, QString::fromStdString(wide));
        QVERIFY(lines.size() > 7);
    }
};

} // namespace

QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
