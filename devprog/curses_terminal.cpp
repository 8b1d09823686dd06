#include "devprog/curses_terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <ncursesw/curses.h>

#include "devprog/cp437.h"

namespace devprog {

namespace {

// PC colour numbers 0 to 7 (black, blue, green, cyan, red, magenta, brown, light grey) as
// curses colours.
constexpr short PcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

} // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::Start(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "the screen mode needs a terminal; use /P to program without it";
        return nullptr;
    }
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        error = "cannot use this terminal (check TERM)";
        return nullptr;
    }
    std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
    terminal->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    if (has_colors())
        start_color();
    return terminal;
}

CursesTerminal::~CursesTerminal() {
    erase();
    refresh();
    curs_set(1);
    endwin();
}

int CursesTerminal::CursesAttributes(uint8_t attribute) {
    auto known = attributes_.find(attribute);
    if (known != attributes_.end())
        return known->second;
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    int result = A_NORMAL;
    if (has_colors() && nextPair_ < COLOR_PAIRS) {
        short fore = PcToCurses[fg & 7];
        if (fg & 8) {
            if (COLORS >= 16)
                fore = static_cast<short>(fore + 8);
            else if ((fg & 7) == bg)
                fore = COLOR_BLACK; // bright on its own dark form would vanish on 8 colours
            result |= COLORS >= 16 ? 0 : A_BOLD;
        }
        init_pair(nextPair_, fore, PcToCurses[bg]);
        result |= COLOR_PAIR(nextPair_);
        ++nextPair_;
    } else {
        if (bg != 0)
            result |= A_REVERSE;
        if (fg & 8)
            result |= A_BOLD;
        if ((fg & 7) == bg && !(fg & 8))
            result |= A_INVIS;
    }
    attributes_[attribute] = result;
    return result;
}

void CursesTerminal::Draw() {
    erase();
    if (LINES < Screen::Rows || COLS < Screen::Cols) {
        std::string message = "devprog needs a terminal of at least 60 x 25 characters";
        std::string size =
            "(this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
        mvaddnstr(0, 0, message.c_str(), COLS);
        if (LINES > 1)
            mvaddnstr(1, 0, size.c_str(), COLS);
        refresh();
        return;
    }
    const int top = (LINES - 1) / 2 - 12;
    const int left = COLS / 2 - 30;
    for (int row = 0; row < Screen::Rows; ++row) {
        for (int col = 0; col < Screen::Cols; ++col) {
            const Cell& cell = shown_->At(row, col);
            int attrs = CursesAttributes(cell.Attr);
            short pair = static_cast<short>(PAIR_NUMBER(attrs));
            wchar_t text[2] = {utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.Char))
                                     : static_cast<wchar_t>(Cp437ToAscii(cell.Char)),
                               L'\0'};
            cchar_t out;
            setcchar(&out, text, static_cast<attr_t>(attrs & ~A_COLOR), pair, nullptr);
            mvadd_wch(top + row, left + col, &out);
        }
    }
    refresh();
}

void CursesTerminal::Present(const Screen& screen) {
    shown_ = &screen;
    Draw();
}

int CursesTerminal::ReadKey() {
    for (;;) {
        wint_t ch = 0;
        int kind = get_wch(&ch);
        if (kind == ERR)
            return Key::InputEnded;
        if (kind == KEY_CODE_YES) {
            switch (ch) {
            case KEY_RESIZE:
                if (shown_ != nullptr)
                    Draw();
                continue;
            case KEY_UP:
                return Key::Up;
            case KEY_DOWN:
                return Key::Down;
            case KEY_LEFT:
                return Key::Left;
            case KEY_RIGHT:
                return Key::Right;
            case KEY_PPAGE:
                return Key::PgUp;
            case KEY_NPAGE:
                return Key::PgDn;
            case KEY_HOME:
                return Key::Home;
            case KEY_END:
                return Key::End;
            case KEY_DC:
                return Key::Del;
            case KEY_BACKSPACE:
                return Key::Backspace;
            case KEY_ENTER:
                return Key::Enter;
            default:
                continue;
            }
        }
        if (ch == '\n' || ch == '\r')
            return Key::Enter;
        if (ch == 0x7F)
            return Key::Backspace;
        if (ch < 0x80)
            return static_cast<int>(ch);
        // Other characters have no key code of their own in the screen's key set.
    }
}

void CursesTerminal::DropPendingKeys() {
    flushinp();
}

} // namespace devprog
