// What the screen mode needs from a terminal: show the window, read one key as a PC
// key code (extended keys are their scan code plus 0x80), drop keys typed ahead. The
// ncurses terminal implements it for the program, a scripted one for tests.
#pragma once

namespace devprog {

class Screen;

namespace Key {
constexpr int InputEnded = -1; // no more keys will come: the screen mode ends
constexpr int CtrlD = 0x04;
constexpr int Backspace = 0x08;
constexpr int Enter = 0x0D;
constexpr int Esc = 0x1B;
constexpr int Home = 0xC7;
constexpr int Up = 0xC8;
constexpr int PgUp = 0xC9;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int End = 0xCF;
constexpr int Down = 0xD0;
constexpr int PgDn = 0xD1;
constexpr int Del = 0xD3;
} // namespace Key

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void Present(const Screen& screen) = 0;
    virtual int ReadKey() = 0;
    virtual void DropPendingKeys() = 0;
};

} // namespace devprog
