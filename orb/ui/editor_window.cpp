#include "orb/ui/editor_window.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/debug/debugger.h"
#include "orb/core/editor/print_format.h"
#include "orb/core/editor/source_file.h"
#include "orb/core/editor/source_styles.h"
#include "orb/core/loaders/text_file.h"
#include "orb/core/views/hover_text.h"
#include "orb/ui/goto_line_dialog.h"
#include "orb/ui/main_window.h"
#include "orb/ui/print.h"
#include "orb/ui/qt_text.h"
#include "orb/ui/search_dialog.h"
#include "orb/ui/view_font.h"

namespace orb::ui {

using app::Command;
using editor::LineColour;
using editor::SyntaxClass;

namespace {

// Scintilla markers: the four user markers, then the breakpoints shown in the margin (the
// execution point is shown by its line colour alone).
constexpr int BreakpointMarker = 4;
// How long the mouse rests on a symbol before its value is shown.
constexpr int HoverDelayMs = 500;
constexpr int LineNumberMargin = 0;
constexpr int MarkerMargin = 1;

QColor ToColour(editor::Rgb c) {
    return QColor(c.R, c.G, c.B);
}

bool IsUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// Puts bytes into a view as they are: the view keeps every byte, and shows it as UTF-8
// when the file is valid UTF-8, else one character per byte.
void SetViewBytes(QsciScintilla& view, const std::string& bytes) {
    const bool readOnly = view.isReadOnly();
    view.setReadOnly(false); // a read-only document refuses even the loading
    view.setUtf8(IsUtf8(bytes));
    view.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    view.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                       bytes.data());
    view.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    const bool crlf = bytes.find("\r\n") != std::string::npos;
    view.setEolMode(crlf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
    view.setCursorPosition(0, 0);
    view.setModified(false);
    view.setReadOnly(readOnly);
}

std::string ViewBytes(const QsciScintilla& view) {
    auto& v = const_cast<QsciScintilla&>(view);
    const auto length = static_cast<std::size_t>(v.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The editor component hands its text buffer out as a number.
    const auto* data = reinterpret_cast<const char*>( // NOLINT(performance-no-int-to-ptr)
        v.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return std::string(data, length);
}

// Raw bytes of a text of the view, and back.
QString FromViewBytes(const QsciScintilla& view, const std::string& bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    return view.isUtf8() ? QString::fromUtf8(bytes.data(), size)
                         : QString::fromLatin1(bytes.data(), size);
}

long Sci(const QsciScintilla& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return const_cast<QsciScintilla&>(view).SendScintilla(message, w, l);
}

// The bytes of the view from position `from` to `to`.
std::string_view ViewRange(const QsciScintilla& view, long from, long to) {
    if (to <= from)
        return {};
    const auto* data = reinterpret_cast<const char*>(Sci(
        view, QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return data ? std::string_view(data, static_cast<std::size_t>(to - from)) : std::string_view();
}

// The text of a 0-based line, without its line end, as UTF-8.
std::string ViewLine(const QsciScintilla& view, int line) {
    if (line < 0 || line >= view.lines())
        return {};
    QString text = view.text(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text.toStdString();
}

std::vector<std::string> ViewLines(const QsciScintilla& view) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(view.lines()));
    for (int i = 0; i < view.lines(); ++i)
        lines.push_back(ViewLine(view, i));
    // The empty place after a final line end is not a line of the file.
    if (!lines.empty() && lines.back().empty() && view.lines() > 1)
        lines.pop_back();
    return lines;
}

} // namespace

// Styles the source view by the editor's rules (orb/core/editor/source_styles.h): the MPASM
// syntax classes, and the breakpoint and halt colours over whole lines. Scintilla asks for
// the styles of the text it is about to draw; every line's styles depend on that line
// alone, so any line can be styled again by itself (StyleLines).
class SourceColours : public QsciLexerCustom {
public:
    SourceColours(const app::Workspace& ws, QObject* parent) : QsciLexerCustom(parent), ws_(ws) {
        setDefaultColor(Qt::black);
        setDefaultPaper(Qt::white);
        for (int style = 0; style < editor::SourceStyleCount; ++style) {
            setPaper(Qt::white, style);
            setEolFill(false, style);
        }
        for (auto c :
             {SyntaxClass::Default, SyntaxClass::Mnemonic, SyntaxClass::Directive,
              SyntaxClass::Label, SyntaxClass::Number, SyntaxClass::String, SyntaxClass::Comment})
            setColor(ToColour(editor::LookOf(c).Text), editor::StyleOf(c));
        const std::pair<LineColour, editor::Rgb> backgrounds[] = {
            {LineColour::HaltOnBreakpoint, editor::HaltOnBreakpointBackground},
            {LineColour::Halt, editor::HaltBackground},
            {LineColour::Breakpoint, editor::BreakpointBackground},
        };
        for (const auto& [colour, rgb] : backgrounds) {
            setColor(ToColour(editor::LineText), editor::StyleOf(colour));
            setPaper(ToColour(rgb), editor::StyleOf(colour));
        }
    }

    const char* language() const override { return "MPASM"; }
    QString description(int style) const override {
        return style < editor::SourceStyleCount ? QStringLiteral("Style %1").arg(style) : QString();
    }

    // The view's font for every style, bold or italic where the syntax class says so.
    void ApplyFont(const QFont& font) {
        setFont(font, -1);
        for (auto c : {SyntaxClass::Mnemonic, SyntaxClass::Comment}) {
            QFont styled = font;
            styled.setBold(editor::LookOf(c).Bold);
            styled.setItalic(editor::LookOf(c).Italic);
            setFont(styled, editor::StyleOf(c));
        }
    }

    // The core family the text was last styled for: the mnemonics depend on it.
    std::optional<app::CoreFamilyKind> Family() const { return family_; }

    void styleText(int start, int end) override {
        QsciScintilla* view = editor();
        if (!view)
            return;
        family_ = ws_.Device.Family;
        const int first =
            static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
        const int last = static_cast<int>(
            view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, std::max(start, end - 1)));
        StyleLines(first, last);
    }

    // Styles lines first to last (0-based) again, line ends included, in one step.
    void StyleLines(int first, int last) {
        QsciScintilla* view = editor();
        const long from = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                              static_cast<unsigned long>(first));
        const long to = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                            static_cast<unsigned long>(last + 1));
        const long length =
            (to < 0 ? view->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : to) - from;
        if (length <= 0)
            return;
        const std::string_view text = ViewRange(*view, from, from + length);
        styles_.clear();
        for (int line = first; line <= last; ++line) {
            const long lineStart = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                       static_cast<unsigned long>(line));
            const long lineEnd = view->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                                     static_cast<unsigned long>(line));
            editor::AppendLineStyles(ws_, line + 1,
                                     text.substr(static_cast<std::size_t>(lineStart - from),
                                                 static_cast<std::size_t>(lineEnd - lineStart)),
                                     styles_);
            // The line end in the normal style: the colours stop at the last character.
            styles_.append(static_cast<std::size_t>(NextLineStart(*view, line) - lineEnd), '\0');
        }
        view->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(from),
                            0L);
        view->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(length),
                            styles_.data());
    }

private:
    const app::Workspace& ws_;
    std::optional<app::CoreFamilyKind> family_ = app::CoreFamilyKind::Baseline12;
    std::string styles_; // kept between calls: styling happens at every paint

    static long NextLineStart(QsciScintilla& view, int line) {
        const long next = view.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                             static_cast<unsigned long>(line + 1));
        return next < 0 ? view.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : next;
    }
};

bool TfEditor::SaveProject(bool saveAs) {
    if (ctx_.SaveProject)
        return ctx_.SaveProject(saveAs);
    // Without the project commands the source is written where it is.
    if (ctx_.Ws.SourceFileName == editor::UntitledName)
        return false;
    app::Result written = WriteSource(ctx_.Ws.SourceFileName);
    if (!written) {
        ctx_.Ui.Beep(BeepKind::Warning);
        ctx_.Ui.MessageBox(written.Message, {}, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    ctx_.Ws.Modified = false;
    return true;
}

TfEditor::TfEditor(const EditorContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(context),
      placement_(context.Settings, editor::PlacementKey, WindowPlacement::Size::Client,
                 {200, 120}) {
    setObjectName(QStringLiteral("fEditor"));
    setWindowTitle(ToQString(editor::EditingCaption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateViews();
    layout->addWidget(views_, 1);
    auto* strip = new QWidget(this);
    CreatePanels(strip);
    layout->addWidget(strip);
    editTabs_ = new QTabBar(this);
    editTabs_->setObjectName(QStringLiteral("EditTabs"));
    editTabs_->setShape(QTabBar::RoundedSouth);
    editTabs_->setExpanding(false);
    editTabs_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(editTabs_);
    connect(editTabs_, &QTabBar::currentChanged, this, &TfEditor::EditTabsChange);
    CreateContextMenu();

    searchDialog_ = new SearchDialog(this);
    gotoLine_ = new TfGotoLine(this);
    connect(searchDialog_, &SearchDialog::FindNextClicked, this,
            [this] { search_.FindNext(searchDialog_->Values(), ctx_.Ws, ctx_.Ui, *this); });
    connect(searchDialog_, &SearchDialog::ReplaceClicked, this, [this](bool all) {
        search_.Replace(searchDialog_->Values(), all, ctx_.Ws, ctx_.Ui, *this);
    });

    ApplyFontAndTab();
    RefreshTabs();
}

TfEditor::~TfEditor() = default;

void TfEditor::CreateViews() {
    views_ = new QStackedWidget(this);
    editText_ = new QsciScintilla(views_);
    editText_->setObjectName(QStringLiteral("EditText"));
    listText_ = new QsciScintilla(views_);
    listText_->setObjectName(QStringLiteral("ListText"));
    listText_->setReadOnly(true);
    listText_->setOverwriteMode(true);
    for (QsciScintilla* view : {editText_, listText_}) {
        view->setUtf8(true);
        view->setWrapMode(QsciScintilla::WrapNone);
        view->setMarginWidth(LineNumberMargin, 0);
        view->setCaretLineVisible(false);
        view->setIndentationsUseTabs(true);
        view->setAutoIndent(false);
        // The horizontal scroll range follows the longest line shown so far.
        view->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
        view->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
        view->installEventFilter(this);
        views_->addWidget(view);
    }
    colours_ = new SourceColours(ctx_.Ws, editText_);
    editText_->setLexer(colours_);
    accessibility_ = std::make_unique<SourceViewAccessibility>();

    editText_->setMarginType(LineNumberMargin, QsciScintilla::NumberMargin);
    // The margin shows the breakpoints, the execution point and the markers 0-3.
    editText_->setMarginType(MarkerMargin, QsciScintilla::SymbolMargin);
    editText_->setMarginWidth(MarkerMargin, 16);
    editText_->setMarginSensitivity(MarkerMargin, true);
    editText_->setMarginMarkerMask(MarkerMargin, 0x1F);
    for (int n = 0; n < editor::MarkerCount; ++n)
        editText_->markerDefine(static_cast<char>('0' + n), n);
    editText_->markerDefine(QsciScintilla::Circle, BreakpointMarker);
    editText_->setMarkerBackgroundColor(ToColour(editor::BreakpointBackground), BreakpointMarker);
    editText_->setMarkerForegroundColor(ToColour(editor::BreakpointBackground), BreakpointMarker);

    connect(editText_, &QsciScintilla::cursorPositionChanged, this, &TfEditor::EditTextStatus);
    // Each change first moves what is attached to the lines, then runs the status event.
    connect(editText_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int,
                   int token,
                   int) { EditTextModified(position, type, length, linesAdded, token); });
    connect(editText_, &QsciScintillaBase::SCN_DOUBLECLICK, this,
            [this](int position, int, int) { EditTextDblClick(position); });
    // Resting the mouse on a symbol while halted shows its value.
    editText_->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME,
                             static_cast<unsigned long>(HoverDelayMs));
    connect(editText_, &QsciScintillaBase::SCN_DWELLSTART, this,
            [this](int position, int x, int y) { EditTextHover(position, QPoint(x, y)); });
    connect(editText_, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    editText_->viewport()->installEventFilter(this);
    editText_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editText_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        for (int n = 0; n < editor::MarkerCount; ++n)
            gotoMarkerItems_[static_cast<std::size_t>(n)]->setVisible(
                editText_->markerFindNext(0, 1 << n) != -1);
        runToCursor_->setEnabled(ctx_.Ws.Commands.Offered(Command::RunMenu, Command::RunToCursor));
        contextMenu_->popup(editText_->mapToGlobal(at));
    });
}

void TfEditor::CreatePanels(QWidget* strip) {
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);
    const std::pair<QLabel**, std::pair<const char*, std::string_view>> panels[] = {
        {&edStat_, {"EdStat", editor::HintRowColumn}},
        {&cursorAddr_, {"CursorAddr", editor::HintExecutionAddress}},
        {&cycles_, {"Cycles", editor::HintCycles}},
        {&cycleTotal_, {"CycleTotal", editor::HintCycleTotal}},
        {&stopwatch_, {"Stopwatch", editor::HintStopwatch}},
    };
    for (const auto& [label, info] : panels) {
        *label = new QLabel(strip);
        (*label)->setObjectName(QString::fromUtf8(info.first));
        (*label)->setToolTip(ToQString(info.second));
        (*label)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        (*label)->setMinimumWidth(90);
        row->addWidget(*label, *label == cycles_ || *label == stopwatch_ ? 2 : 1);
    }
    cycleTotal_->installEventFilter(this);
    stopwatch_->installEventFilter(this);
}

void TfEditor::CreateContextMenu() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("EditPopup"));
    QMenu* edit = contextMenu_->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("Cu&t"), this, &TfEditor::mEditCutClick);
    edit->addAction(QStringLiteral("&Copy"), this, &TfEditor::mEditCopyClick);
    edit->addAction(QStringLiteral("&Paste"), this, &TfEditor::mEditPasteClick);
    gotoMarkerMenu_ = contextMenu_->addMenu(QStringLiteral("&Go to Marker"));
    QMenu* toggle = contextMenu_->addMenu(QStringLiteral("&Toggle Marker"));
    for (int n = 0; n < editor::MarkerCount; ++n) {
        const QString caption = QStringLiteral("&%1").arg(n);
        QAction* go = gotoMarkerMenu_->addAction(caption, this, [this, n] { GotoMarker(n); });
        go->setVisible(false);
        gotoMarkerItems_.push_back(go);
        toggle->addAction(caption, this, [this, n] { ToggleMarker(n); });
    }
    runToCursor_ = contextMenu_->addAction(QStringLiteral("Run to C&ursor"), this, [this] {
        EditTextStatus(); // the caret's line as it is now
        if (ctx_.Debug)
            ctx_.Debug->mRunToCursorClick(debug::ToggleSender::Editor);
    });
    contextMenu_->addAction(QStringLiteral("Go to &Label"), this,
                            [this] { ctx_.Ui.Show(View::GotoLabel); });
    contextMenu_->addAction(QStringLiteral("&Add Watch Selected"), this, [this] {
        if (ctx_.AddWatchSelected)
            ctx_.AddWatchSelected();
    });
}

QLabel& TfEditor::Panel(int index) {
    QLabel* panels[] = {edStat_, cursorAddr_, cycles_, cycleTotal_, stopwatch_};
    return *panels[index];
}

void TfEditor::InstallCommands(TfMain& main) {
    const std::pair<Command, void (TfEditor::*)()> handlers[] = {
        {Command::EditUndo, &TfEditor::mEditUndoClick},
        {Command::EditRedo, &TfEditor::mEditRedoClick},
        {Command::EditCut, &TfEditor::mEditCutClick},
        {Command::EditCopy, &TfEditor::mEditCopyClick},
        {Command::EditPaste, &TfEditor::mEditPasteClick},
        {Command::EditSearch, &TfEditor::mEditSearchClick},
        {Command::EditSearchAgain, &TfEditor::mEditSearchAgainClick},
        {Command::EditReplace, &TfEditor::mEditReplaceClick},
        {Command::EditGotoLine, &TfEditor::mEditGotoLineClick},
        {Command::ViewEdit, &TfEditor::mViewEditClick},
        {Command::ViewList, &TfEditor::mViewListClick},
        {Command::ViewLineNumbers, &TfEditor::mViewLineNumbersClick},
        {Command::FilePrint, &TfEditor::mFilePrintClick},
    };
    for (const auto& [command, handler] : handlers)
        main.SetCommandHandler(command, [this, h = handler] { (this->*h)(); });
}

// SourceEditor

app::Result TfEditor::WriteSource(const std::string& path) {
    app::Result written = editor::WriteSourceFile(path, ViewBytes(*editText_));
    if (written)
        lines_.TextSaved(ctx_.Ws);
    return written;
}

int TfEditor::LineCount() const {
    return editText_->lines();
}

std::string TfEditor::LineText(int line) const {
    return ViewLine(*editText_, line - 1);
}

void TfEditor::GoToLine(int line, bool select, bool takeFocus) {
    const int l = std::clamp(line - 1, 0, std::max(0, editText_->lines() - 1));
    const long start =
        Sci(*editText_, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(l));
    // A selected line is selected up to column 80, never with its line end (the caret stays
    // on the line); the caret is scrolled into view.
    const long to = select ? Sci(*editText_, QsciScintillaBase::SCI_FINDCOLUMN,
                                 static_cast<unsigned long>(l), editor::SelectedLineColumns)
                           : start;
    editText_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), to);
    ScrollToLine(l);
    editText_->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    if (takeFocus) {
        activateWindow();
        editText_->setFocus();
    }
}

std::string TfEditor::SelectedText() const {
    const QsciScintilla* view =
        ctx_.Ws.ActiveEditorView == app::EditorView::Source ? editText_ : listText_;
    return view->selectedText().toStdString();
}

void TfEditor::ApplyFontAndTab() {
    const QFont font = ViewFont(ctx_.Ws.Config.Font);
    colours_->ApplyFont(font);
    listText_->setFont(font);
    editText_->setTabWidth(ctx_.Ws.Config.Tab);
    listText_->setTabWidth(ctx_.Ws.Config.Tab);
    ctx_.Ws.Commands[Command::ViewLineNumbers].Checked = ctx_.Ws.Config.LineNumbers;
    ctx_.Ui.CommandsChanged();
    ApplyLineNumbers();
}

void TfEditor::RefreshTabs() {
    QSignalBlocker block(editTabs_);
    while (editTabs_->count() > 0)
        editTabs_->removeTab(0);
    std::vector<std::string> captions = ctx_.Ws.EditorTabCaptions;
    if (captions.empty())
        captions.push_back(editor::FileNamePart(ctx_.Ws.SourceFileName));
    for (const std::string& caption : captions)
        editTabs_->addTab(ToQString(caption));
    editTabs_->setCurrentIndex(0);
    EditTabsChange(0);
}

void TfEditor::AfterBuild() {
    ctx_.Ws.EditorCaption = editor::EditingCaptionFor(ctx_.Ws.SourceFileName);
    status_.ClearAddress();
    ctx_.Ws.CyclesText.clear();
    if (ctx_.Ws.Commands[Command::ViewList].Checked)
        LoadListing();
    Refresh();
}

void TfEditor::Refresh() {
    setWindowTitle(ToQString(ctx_.Ws.EditorCaption));
    ShowPanels();
    lines_.NoteHaltLine(ctx_.Ws, [this](int l) { return LineText(l); });
    // Only lines whose colour changed are styled again (a style change costs the view a
    // redraw); text that an edit moved is styled again by the view as it is drawn.
    // The mnemonics depend on the device's core: a new one restyles the text as it is drawn.
    if (colours_->Family() != ctx_.Ws.Device.Family)
        editText_->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
    std::map<int, LineColour> now = ColouredLines();
    std::vector<int> changed;
    for (const auto& [line, colour] : colouredLines_) {
        auto it = now.find(line);
        if (it == now.end() || it->second != colour)
            changed.push_back(line);
    }
    for (const auto& [line, colour] : now)
        if (!colouredLines_.count(line))
            changed.push_back(line);
    RestyleLines(changed);
    colouredLines_ = std::move(now);
    SyncMarginMarkers();
    const std::int32_t exec = ctx_.Ws.NeedsBringUp ? -1 : ctx_.Ws.Target.ExecLine;
    if (exec != shownExecLine_ && exec >= 1 && isVisible())
        ScrollToLine(exec - 1);
    shownExecLine_ = exec;
}

std::map<int, LineColour> TfEditor::ColouredLines() const {
    // By the view's 0-based lines.
    std::map<int, LineColour> lines;
    for (const auto& [line, colour] : editor::ColouredLines(ctx_.Ws, editText_->lines()))
        lines[line - 1] = colour;
    return lines;
}

void TfEditor::RestyleLines(const std::vector<int>& lines) {
    // Styling moves the view's "styled up to" mark; it is put back afterwards, so that the
    // text above it stays styled and the text below it is styled as it is drawn.
    const long endStyled = editText_->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    for (int line : lines)
        if (line >= 0 && line < editText_->lines())
            colours_->StyleLines(line, line);
    editText_->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING,
                             static_cast<unsigned long>(endStyled), 0L);
}

void TfEditor::ScrollToLine(int line) {
    // A line out of view comes into the middle of it, away from the edges that a change of
    // the window's layout would move.
    const long first = Sci(*editText_, QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long shown = std::max(1L, Sci(*editText_, QsciScintillaBase::SCI_LINESONSCREEN));
    if (line >= first && line < first + shown)
        return;
    editText_->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                             static_cast<unsigned long>(std::max(0L, line - shown / 2)));
}

void TfEditor::ShowPanels() {
    const editor::Panels& p = status_.PanelTexts();
    edStat_->setText(ToQString(p.EdStat));
    cursorAddr_->setText(ToQString(p.CursorAddr));
    cycles_->setText(ToQString(ctx_.Ws.CyclesText));
    cycleTotal_->setText(ToQString(ctx_.Ws.CycleTotalText));
    stopwatch_->setText(ToQString(ctx_.Ws.StopwatchText));
    stopwatch_->setVisible(app::CountsCycles(ctx_.Ws));
}

void TfEditor::SyncMarginMarkers() {
    std::vector<int> wanted;
    for (int line : editor::BreakpointLines(ctx_.Ws, editText_->lines()))
        wanted.push_back(line - 1);
    // The view moves its markers with the text by rules of its own; they are placed again
    // only where they differ from the breakpoint flags.
    std::vector<int> shown;
    for (int line = editText_->markerFindNext(0, 1 << BreakpointMarker); line >= 0;
         line = editText_->markerFindNext(line + 1, 1 << BreakpointMarker))
        shown.push_back(line);
    if (shown == wanted)
        return;
    editText_->markerDeleteAll(BreakpointMarker);
    for (int line : wanted)
        editText_->markerAdd(line, BreakpointMarker);
}

// Events

void TfEditor::EditTextStatus() {
    if (loading_)
        return;
    int line = 0;
    int index = 0;
    editText_->getCursorPosition(&line, &index);
    editor::StatusReport report;
    report.Line = line + 1;
    report.Column = index + 1;
    report.LineCount = editText_->lines();
    report.TextChanged = editText_->isModified();
    const bool lineCountChanged = status_.OnStatus(report, ctx_.Ws, ctx_.Ui);
    if (lineCountChanged)
        ApplyLineNumbers();
    if (std::exchange(linesMoved_, false)) // the view styles the moved text again itself
        colouredLines_ = ColouredLines();
    if (report.TextChanged)
        editText_->setModified(false);
    if (lineCountChanged || report.TextChanged)
        Refresh();
    else
        ShowPanels();
}

void TfEditor::EditTextModified(int position, int type, int length, int linesAdded, int token) {
    if (loading_)
        return;
    using editor::LineEdit;
    const LineEdit::Origin origin =
        (type & QsciScintillaBase::SC_PERFORMED_UNDO)   ? LineEdit::Origin::Undo
        : (type & QsciScintillaBase::SC_PERFORMED_REDO) ? LineEdit::Origin::Redo
                                                        : LineEdit::Origin::User;
    if (type & QsciScintillaBase::SC_MOD_CONTAINER) {
        lines_.UndoRecordReached(token, origin);
        return;
    }
    if (type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE)) {
        endStyledBefore_ = editText_->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
        return;
    }
    const bool inserted = (type & QsciScintillaBase::SC_MOD_INSERTTEXT) != 0;
    if (!inserted && !(type & QsciScintillaBase::SC_MOD_DELETETEXT))
        return;
    // The edit's line, and the text before and after it there, as they are now.
    const long line = Sci(*editText_, QsciScintillaBase::SCI_LINEFROMPOSITION,
                          static_cast<unsigned long>(position));
    const long lineStart =
        Sci(*editText_, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long tailFrom = inserted ? position + length : position;
    const long tailLine = inserted ? line + linesAdded : line;
    const long tailTo = Sci(*editText_, QsciScintillaBase::SCI_GETLINEENDPOSITION,
                            static_cast<unsigned long>(tailLine));
    LineEdit edit;
    edit.What = inserted ? LineEdit::Kind::Insert : LineEdit::Kind::Delete;
    edit.From = origin;
    edit.Line = static_cast<int>(line) + 1;
    edit.LineEnds = std::abs(linesAdded);
    edit.HeadBlank = editor::IsBlank(ViewRange(*editText_, lineStart, position));
    edit.TailBlank = editor::IsBlank(ViewRange(*editText_, tailFrom, tailTo));
    const std::int32_t exec = ctx_.Ws.Target.ExecLine;
    if (const auto undoToken = lines_.Apply(ctx_.Ws, edit, [this](int l) { return LineText(l); }))
        editText_->SendScintilla(QsciScintillaBase::SCI_ADDUNDOACTION,
                                 static_cast<unsigned long>(*undoToken),
                                 static_cast<long>(QsciScintillaBase::UNDO_MAY_COALESCE));
    if (linesAdded != 0 || exec != ctx_.Ws.Target.ExecLine)
        linesMoved_ = true;
    RestyleEdit(position, inserted ? length : -length, static_cast<int>(tailLine));
    EditTextStatus();
}

void TfEditor::RestyleEdit(long position, long inserted, int lastLine) {
    // The view takes its "styled up to" mark back to the edit; the text after the edit
    // keeps its styles (they moved with it, and each line's depend on that line alone), so
    // only the edit's lines are styled again and the mark goes back where it was.
    const long before = endStyledBefore_;
    if (before <= position)
        return;
    const long mark = inserted >= 0 ? before + inserted : std::max(position, before + inserted);
    const int firstLine = static_cast<int>(Sci(*editText_, QsciScintillaBase::SCI_LINEFROMPOSITION,
                                               static_cast<unsigned long>(position)));
    if (Sci(*editText_, QsciScintillaBase::SCI_POSITIONFROMLINE,
            static_cast<unsigned long>(lastLine + 1)) > mark)
        return; // the edit reaches past the styled text: the view styles it as it draws
    colours_->StyleLines(firstLine, lastLine);
    editText_->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(mark),
                             0L);
}

void TfEditor::EditTextDblClick(int position) {
    // The toggle's double click selects nothing: the word Scintilla selected is dropped.
    editText_->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                             static_cast<unsigned long>(position));
    EditTextStatus();
    if (ctx_.Debug)
        ctx_.Debug->ToggleBreakpoint(debug::ToggleSender::Editor);
}

void TfEditor::EditTextHover(int position, QPoint at) {
    if (position < 0)
        return;
    const long start = Sci(*editText_, QsciScintillaBase::SCI_WORDSTARTPOSITION,
                           static_cast<unsigned long>(position), 1);
    const long end = Sci(*editText_, QsciScintillaBase::SCI_WORDENDPOSITION,
                         static_cast<unsigned long>(position), 1);
    const std::string word(ViewRange(*editText_, start, end));
    if (const std::optional<std::string> text = views::HoverText(ctx_.Ws, word))
        QToolTip::showText(editText_->viewport()->mapToGlobal(at), ToQString(*text),
                           editText_->viewport());
}

void TfEditor::EditTabsChange(int index) {
    editor::EditorTabChanged(ctx_.Ws, index < 0 ? 0 : index);
    views_->setCurrentWidget(ctx_.Ws.ActiveEditorView == app::EditorView::Source ? editText_
                                                                                 : listText_);
    Refresh();
}

void TfEditor::CycleTotalClick() {
    editor::ResetCycleTotal(ctx_.Ws);
    ShowPanels();
}

void TfEditor::ToggleMarker(int n) {
    int line = 0;
    int index = 0;
    editText_->getCursorPosition(&line, &index);
    const int markerLine = editText_->markerFindNext(0, 1 << n);
    const bool place = editor::ToggleMarker(markerLine < 0 ? -1 : markerLine + 1, line + 1) ==
                       editor::MarkerToggle::Place;
    editText_->markerDeleteAll(n);
    if (place)
        editText_->markerAdd(line, n);
    gotoMarkerItems_[static_cast<std::size_t>(n)]->setVisible(place);
}

void TfEditor::GotoMarker(int n) {
    const int line = editText_->markerFindNext(0, 1 << n);
    if (line >= 0)
        GoToLine(line + 1, false, true);
}

void TfEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    const bool loaded = ctx_.Ws.SourceFileName != editor::UntitledName && LoadSource();
    if (!loaded && ctx_.Ws.SourceFileName == editor::UntitledName) {
        loading_ = true;
        SetViewBytes(*editText_, {});
        loading_ = false;
    }
    colouredLines_.clear(); // the loaded text carries no colours yet
    lines_.TextLoaded(ctx_.Ws);
    ApplyFontAndTab();
    editor::EditorShown(ctx_.Ws, ctx_.Ui, loaded);
    RefreshTabs();
    status_.Reset(editText_->lines(), ctx_.Ws);
    placement_.Restore(*this);
    EditTextStatus(); // the caret's line and panels from the start
    Refresh();
}

bool TfEditor::LoadSource() {
    const std::string& path = ctx_.Ws.SourceFileName;
    const app::ResultOf<std::string> bytes = editor::ReadSourceFile(path);
    loading_ = true;
    SetViewBytes(*editText_, bytes.Value.value_or(std::string()));
    loading_ = false;
    if (!bytes) {
        ctx_.Ui.Beep(BeepKind::Warning);
        ctx_.Ui.MessageBox(bytes.Message, {}, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (auto warning = editor::LimitWarning(editor::FileNamePart(path), *bytes.Value,
                                            editor::MaxEditorLines, editor::MaxSourceLineLength)) {
        ctx_.Ui.Beep(BeepKind::Warning);
        ctx_.Ui.MessageBox(*warning, {}, MessageIcon::Warning, MessageButtons::Ok);
    }
    return true;
}

bool TfEditor::LoadListing() {
    const std::string path = loaders::SiblingFile(ctx_.Ws.SourceFileName, editor::ListingExtension);
    const app::ResultOf<std::string> bytes = editor::ReadSourceFile(path);
    SetViewBytes(*listText_, bytes.Value.value_or(std::string()));
    if (!bytes) {
        Refuse(ctx_.Ui, bytes.Message);
        return false;
    }
    return true;
}

void TfEditor::closeEvent(QCloseEvent* event) {
    // Closing ORB closes the editor whether or not a project is open; without one shown
    // there is nothing to ask about or to write.
    if (!isVisible()) {
        event->accept();
        return;
    }
    if (!editor::EditorCloseQuery(ctx_.Ws, ctx_.Ui,
                                  [this](bool saveAs) { return SaveProject(saveAs); })) {
        event->ignore();
        return;
    }
    searchDialog_->hide();
    // Text left unsaved is thrown away: the project file gets the breakpoints that agree
    // with the source on disk.
    lines_.TextDiscarded(ctx_.Ws);
    editor::EditorHidden(ctx_.Ws, ctx_.Ui, ctx_.WriteProjectFile);
    placement_.Store(*this);
    event->accept();
}

void TfEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        editor::EditorActivated(ctx_.Ws, ctx_.Ui);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        QTimer::singleShot(0, this, &TfEditor::PlaceMaximised);
}

bool TfEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && ctx_.Ws.Busy &&
        (watched == editText_ || watched == listText_))
        return true;
    if (watched == editText_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int margin = editText_->marginWidth(MarkerMargin);
        if (at.x() < margin) {
            // A double click on the margin toggles the breakpoint of the line beside it.
            const long pos = editText_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                      static_cast<unsigned long>(margin) + 1,
                                                      static_cast<long>(at.y()));
            const int line = static_cast<int>(
                editText_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
            EditTextDblClick(static_cast<int>(editText_->SendScintilla(
                QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line))));
            return true;
        }
    }
    if (watched == cycleTotal_ && event->type() == QEvent::MouseButtonPress) {
        CycleTotalClick();
        return true;
    }
    if (watched == stopwatch_ && event->type() == QEvent::MouseButtonPress) {
        if (ctx_.Debug)
            ctx_.Debug->mRunResetStopwatchClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfEditor::PlaceMaximised() {
    QScreen* screen = this->screen();
    QWidget* main = parentWidget();
    if (!screen || !main)
        return;
    const QRect s = screen->availableGeometry();
    const QRect m = main->frameGeometry();
    const editor::Rect r = editor::MaximisedEditorRect({s.x(), s.y(), s.width(), s.height()},
                                                       {m.x(), m.y(), m.width(), m.height()});
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // The rectangle is the outer one; the window's own geometry excludes its frame.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int left = inner.x() - outer.x();
    const int top = inner.y() - outer.y();
    setGeometry(r.Left + left, r.Top + top, r.Width - (outer.width() - inner.width()),
                r.Height - (outer.height() - inner.height()));
}

// Commands

void TfEditor::mEditUndoClick() {
    editText_->undo();
}

void TfEditor::mEditRedoClick() {
    editText_->redo();
}

void TfEditor::OnSourceView(void (QsciScintilla::*operation)()) {
    (editText_->*operation)();
    activateWindow();
    editText_->setFocus();
}

void TfEditor::mEditCutClick() {
    OnSourceView(&QsciScintilla::cut);
}

void TfEditor::mEditCopyClick() {
    OnSourceView(&QsciScintilla::copy);
}

void TfEditor::mEditPasteClick() {
    OnSourceView(&QsciScintilla::paste);
}

void TfEditor::mEditSearchClick() {
    OpenSearch(false);
}

void TfEditor::mEditReplaceClick() {
    OpenSearch(true);
}

void TfEditor::mEditGotoLineClick() {
    int line = 0;
    int index = 0;
    editText_->getCursorPosition(&line, &index);
    if (const std::optional<int> target = gotoLine_->Ask(line + 1, LineCount()))
        GoToLine(*target, false, true);
}

void TfEditor::mViewLineNumbersClick() {
    bool& shown = ctx_.Ws.Config.LineNumbers;
    shown = !shown;
    if (app::Result written = ctx_.Settings.WriteText(app::KeyLineNumbers, shown ? "1" : "0");
        !written)
        Refuse(ctx_.Ui, written.Message);
    ctx_.Ws.Commands[Command::ViewLineNumbers].Checked = shown;
    ctx_.Ui.CommandsChanged();
    ApplyLineNumbers();
}

void TfEditor::ApplyLineNumbers() {
    const bool shown = ctx_.Ws.Config.LineNumbers;
    // Room for the digits of the last line and one more, so that the margin does not
    // widen at every tenfold.
    const QString widest =
        QString(QString::number(std::max(editText_->lines(), 1)).size() + 1, QLatin1Char('9'));
    editText_->setMarginWidth(LineNumberMargin, shown ? widest : QString());
    if (!shown)
        editText_->setMarginWidth(LineNumberMargin, 0);
}

void TfEditor::OpenSearch(bool replace) {
    editor::Selection sel;
    const long start = Sci(*editText_, QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = Sci(*editText_, QsciScintillaBase::SCI_GETSELECTIONEND);
    sel.Any = end > start;
    sel.StartLine = static_cast<int>(Sci(*editText_, QsciScintillaBase::SCI_LINEFROMPOSITION,
                                         static_cast<unsigned long>(start)));
    sel.EndLine = static_cast<int>(
        Sci(*editText_, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end)));
    const long lineStart = Sci(*editText_, QsciScintillaBase::SCI_POSITIONFROMLINE,
                               static_cast<unsigned long>(sel.StartLine));
    sel.StartColumn = static_cast<int>(start - lineStart);
    sel.EndColumn = static_cast<int>(end - Sci(*editText_, QsciScintillaBase::SCI_POSITIONFROMLINE,
                                               static_cast<unsigned long>(sel.EndLine)));
    const std::string bytes = ViewBytes(*editText_);
    const long lineEnd = Sci(*editText_, QsciScintillaBase::SCI_GETLINEENDPOSITION,
                             static_cast<unsigned long>(sel.StartLine));
    const std::string lineBytes = bytes.substr(static_cast<std::size_t>(lineStart),
                                               static_cast<std::size_t>(lineEnd - lineStart));
    if (auto text = editor::FindTextFromSelection(sel, lineBytes))
        searchDialog_->SetFindText(FromViewBytes(*editText_, *text));
    searchDialog_->Open(replace);
}

void TfEditor::mEditSearchAgainClick() {
    search_.SearchAgain(searchDialog_->Values(), ctx_.Ws, ctx_.Ui, *this);
}

void TfEditor::mViewEditClick() {
    if (isVisible()) {
        showNormal();
        raise();
        activateWindow();
        return;
    }
    ctx_.Ui.Show(View::Editor);
    showNormal();
}

void TfEditor::mViewListClick() {
    app::CommandState& list = ctx_.Ws.Commands[Command::ViewList];
    std::vector<std::string>& captions = ctx_.Ws.EditorTabCaptions;
    if (captions.empty())
        captions.push_back(editor::FileNamePart(ctx_.Ws.SourceFileName));
    if (!list.Checked) {
        if (!LoadListing())
            return;
        list.Checked = true;
        captions.resize(1);
        captions.push_back(editor::FileNamePart(
            loaders::SiblingFile(ctx_.Ws.SourceFileName, editor::ListingExtension)));
        RefreshTabs();
        editTabs_->setCurrentIndex(1);
    } else {
        list.Checked = false;
        captions.resize(1);
        RefreshTabs();
    }
    ctx_.Ui.CommandsChanged();
}

void TfEditor::mFilePrintClick() {
    QtLinePrinter printer(ctx_.Ui, this, ChoosePrinter);
    editor::PrintSources sources{[this] { return ViewLines(*editText_); },
                                 [this] { return ViewLines(*listText_); }, ctx_.TraceRows};
    editor::PrintCommand(ctx_.Ws, ctx_.Ui, printer, sources);
}

// TextSearcher

bool TfEditor::Find(editor::SearchView view, const std::string& text, std::uint8_t options) {
    QsciScintilla* v = view == editor::SearchView::Source ? editText_ : listText_;
    return v->findFirst(ToQString(text), false, (options & editor::SearchMatchCase) != 0,
                        (options & editor::SearchWholeWords) != 0, false,
                        (options & editor::SearchBackwards) == 0);
}

int TfEditor::Replace(const std::string& text, const std::string& replacement,
                      std::uint8_t options) {
    const QString expr = ToQString(text);
    const QString with = ToQString(replacement);
    const bool cs = (options & editor::SearchMatchCase) != 0;
    const bool wo = (options & editor::SearchWholeWords) != 0;
    const bool forward = (options & editor::SearchBackwards) == 0;
    if (options & editor::SearchReplaceAll) {
        // Every occurrence in the text, as one step of undo.
        int count = 0;
        editText_->beginUndoAction();
        bool found = editText_->findFirst(expr, false, cs, wo, false, true, 0, 0);
        while (found) {
            editText_->replace(with);
            ++count;
            found = editText_->findNext();
        }
        editText_->endUndoAction();
        return count == 0 ? -1 : count;
    }
    // The next occurrence from the start of the selection, so that a match that Find Next
    // selected is the one replaced; the one after it is selected for the next Replace.
    int line = 0;
    int index = 0;
    int lineTo = 0;
    int indexTo = 0;
    editText_->getSelection(&line, &index, &lineTo, &indexTo);
    if (line < 0)
        editText_->getCursorPosition(&line, &index);
    if (!editText_->findFirst(expr, false, cs, wo, false, forward, line, index))
        return -1;
    editText_->replace(with);
    editText_->findNext();
    return 1;
}

} // namespace orb::ui
