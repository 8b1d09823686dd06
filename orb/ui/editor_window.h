// TfEditor: the editor window of the open project. The source view (editable) and the
// listing view (read-only) share the text area; below them the four status panels and the
// tab set. It mirrors the editor rules of orb/core/editor onto QScintilla views and is the
// SourceEditor the rest of ORB talks to.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orb/core/editor/editor_rules.h"
#include "orb/core/editor/line_tracking.h"
#include "orb/core/editor/search.h"
#include "orb/core/source_editor_port.h"
#include "orb/ui/source_view_accessibility.h"
#include "orb/ui/window_placement.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QStackedWidget;
class QTabBar;
class QsciScintilla;

namespace orb::app {
struct Workspace;
class SettingsStore;
} // namespace orb::app

namespace orb::debug {
class Debugger;
}

namespace orb::ui {

class SearchDialog;
class SourceColours;
class TfGotoLine;
class TfMain;

struct EditorContext {
    app::Workspace& Ws;
    app::SettingsStore& Settings;
    UiPort& Ui;
    debug::Debugger* Debug = nullptr; // breakpoint toggles do nothing without one
    // The project commands' SaveProject; false when not saved. Without it the editor
    // writes the source where it is.
    std::function<bool(bool saveAs)> SaveProject{};
    // Writes the project file when the project closes.
    std::function<void()> WriteProjectFile{};
    // The main window's Add Watch for the selection.
    std::function<void()> AddWatchSelected{};
    // The trace list's rows, printed when PrintSource is 3.
    std::function<std::vector<std::string>()> TraceRows{};
};

class TfEditor : public QWidget, public SourceEditor, private editor::TextSearcher {
    Q_OBJECT

public:
    TfEditor(const EditorContext& context, QWidget* parent);
    ~TfEditor() override;

    // Installs the Edit, View > Edit, View > List and File > Print handlers on the main
    // window.
    void InstallCommands(TfMain& main);

    // Saves the project through EditorContext::SaveProject; false when not saved.
    bool SaveProject(bool saveAs);
    // The print dialog; the default shows Qt's. Tests point the printer at a PDF file.
    std::function<bool(QPrinter&)> ChoosePrinter;

    // SourceEditor
    app::Result WriteSource(const std::string& path) override;
    int LineCount() const override;
    std::string LineText(int line) const override;
    void GoToLine(int line, bool select, bool takeFocus) override;
    std::string SelectedText() const override;
    void ApplyFontAndTab() override;
    void RefreshTabs() override;
    void AfterBuild() override;

    // Redraws from the workspace: caption, panels, line colours and markers.
    void Refresh();

    // The commands, as the main window's items run them.
    void mEditUndoClick();
    void mEditRedoClick();
    void mEditCutClick();
    void mEditCopyClick();
    void mEditPasteClick();
    void mEditSearchClick();
    void mEditSearchAgainClick();
    void mEditReplaceClick();
    void mEditGotoLineClick();
    void mViewEditClick();
    void mViewListClick();
    void mViewLineNumbersClick();
    void mFilePrintClick();

    // The widgets, for the window tests.
    QsciScintilla& EditText() { return *editText_; }
    QsciScintilla& ListText() { return *listText_; }
    QTabBar& EditTabs() { return *editTabs_; }
    QLabel& Panel(int index); // 0 EdStat, 1 CursorAddr, 2 Cycles, 3 CycleTotal, 4 Stopwatch
    SearchDialog& Search() { return *searchDialog_; }
    QMenu& ContextMenu() { return *contextMenu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorContext ctx_;
    QsciScintilla* editText_ = nullptr;
    QsciScintilla* listText_ = nullptr;
    SourceColours* colours_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QTabBar* editTabs_ = nullptr;
    QLabel* edStat_ = nullptr;
    QLabel* cursorAddr_ = nullptr;
    QLabel* cycles_ = nullptr;
    QLabel* cycleTotal_ = nullptr;
    QLabel* stopwatch_ = nullptr; // shown where the emulator counts cycles
    QMenu* contextMenu_ = nullptr;
    QAction* runToCursor_ = nullptr;
    QMenu* gotoMarkerMenu_ = nullptr;
    std::vector<QAction*> gotoMarkerItems_;
    SearchDialog* searchDialog_ = nullptr;
    TfGotoLine* gotoLine_ = nullptr;
    editor::StatusTracker status_;
    editor::LineTracker lines_;
    editor::SearchState search_;
    std::int32_t shownExecLine_ = -1;
    std::map<int, editor::LineColour> colouredLines_; // 0-based lines as last coloured
    bool linesMoved_ = false;  // an edit moved lines since the colours were noted
    long endStyledBefore_ = 0; // the view's "styled up to" mark before the current edit
    bool loading_ = false;
    WindowPlacement placement_;
    std::unique_ptr<SourceViewAccessibility> accessibility_;

    void CreateViews();
    void CreatePanels(QWidget* strip);
    void CreateContextMenu();

    // Status event of the source view.
    void EditTextStatus();
    // Every change of the source view's text, as Scintilla reports it (SCN_MODIFIED).
    void EditTextModified(int position, int type, int length, int linesAdded, int token);
    void EditTextDblClick(int position);
    // The mouse rests at `at` over the text at position: a symbol's value while halted.
    void EditTextHover(int position, QPoint at);
    void EditTabsChange(int index);
    void CycleTotalClick();
    void ToggleMarker(int n);
    void GotoMarker(int n);
    void ShowPanels();
    // Search... and Replace...: the find text from the selection, the dialog shown.
    void OpenSearch(bool replace);
    // The line number margin, shown by the LINENUMBERS setting, wide enough for the text.
    void ApplyLineNumbers();
    // A clipboard operation on the source view, which then has the focus.
    void OnSourceView(void (QsciScintilla::*operation)());
    void SyncMarginMarkers();
    // The 0-based lines drawn in a colour of their own now.
    std::map<int, editor::LineColour> ColouredLines() const;
    void RestyleLines(const std::vector<int>& lines);
    // After an edit at position (inserted: bytes added, negative when removed) whose text
    // now ends on lastLine (0-based): its lines styled again, the rest left as styled.
    void RestyleEdit(long position, long inserted, int lastLine);

    // Loads SourceFileName into the source view; false (reported) when it cannot be read.
    bool LoadSource();
    // Loads the listing beside the source; false (reported) when it cannot be read.
    bool LoadListing();
    void PlaceMaximised();

    // TextSearcher over the two views.
    bool Find(editor::SearchView view, const std::string& text, std::uint8_t options) override;
    int Replace(const std::string& text, const std::string& replacement,
                std::uint8_t options) override;
};

} // namespace orb::ui
