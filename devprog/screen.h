// The programmer's 60 x 25 character window as cells of a code page 437 character and a PC
// text attribute (background in the high nibble). Texts name colour codes F7 to FF, which the
// active colour set (colour or monochrome) turns into attributes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace devprog {

enum class Colour : uint8_t {
    Frame = 0xF7,    // frame and rules
    Title = 0xF8,    // title line, the marks of the difference list heading
    Normal = 0xF9,   // normal text
    Strong = 0xFA,   // PROGRAM and ESC hot keys, result messages, difference lines, fill start
    HotKey = 0xFB,   // other hot-key letters
    Selected = 0xFC, // current device and choice, memory cursor, edit cursor
    Error = 0xFD,    // error messages, "needs adapter" when it applies
    Hidden = 0xFE,   // "needs adapter" when it does not apply
    Mark = 0xFF,     // edit marks, busy mark, programmed count
};

struct Cell {
    uint8_t Char = 0;
    uint8_t Attr = 0;
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    static constexpr int Rows = 25;
    static constexpr int Cols = 60;

    // `mono` takes the monochrome set; `programOnly` shows hot keys other than PROGRAM and ESC
    // as normal text.
    Screen(bool mono, bool programOnly) : mono_(mono), programOnly_(programOnly) {}

    uint8_t Attribute(Colour colour) const;
    // Writes code page 437 text from a cell on; output wraps to the next row after column 59
    // and to row 0 after row 24.
    void Put(int row, int col, std::string_view text, Colour colour);
    void PutChar(int row, int col, uint8_t ch, Colour colour);
    void Blank(int row, int col, int count, Colour colour = Colour::Normal);

    const Cell& At(int row, int col) const { return cells_[row * Cols + col]; }
    // The characters of a row (code page 437 codes).
    std::string Text(int row) const;

private:
    bool mono_;
    bool programOnly_;
    std::array<Cell, Rows * Cols> cells_{};
};

} // namespace devprog
