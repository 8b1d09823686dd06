/*
 * Keeps the window as a flat array of character and attribute pairs: Put resolves the colour code
 * once and writes the cells, and PutChar and Blank go through it.
 */
#include "devprog/screen.h"

namespace devprog {

uint8_t Screen::Attribute(Colour colour) const {
    if (colour == Colour::HotKey && programOnly_)
        colour = Colour::Normal;
    //                         F7    F8    F9    FA    FB    FC    FD    FE    FF
    static constexpr uint8_t colourSet[] = {0x70, 0x7B, 0x78, 0x7F, 0x7F, 0x3F, 0x7E, 0x77, 0x74};
    static constexpr uint8_t monoSet[] = {0x07, 0x07, 0x07, 0x0F, 0x0F, 0x70, 0x0F, 0x00, 0x0F};
    // Both tables follow the order of Colour from F7 on: Error (FD) gives index 6, hence 7E or, in
    // monochrome, 0F.
    int index = static_cast<int>(colour) - 0xF7;
    return mono_ ? monoSet[index] : colourSet[index];
}

void Screen::PutChar(int row, int col, uint8_t ch, Colour colour) {
    Put(row, col, std::string_view(reinterpret_cast<const char*>(&ch), 1), colour);
}

void Screen::Put(int row, int col, std::string_view text, Colour colour) {
    int pos = (row * Cols + col) % (Rows * Cols);
    uint8_t attr = Attribute(colour);
    for (char c : text) {
        cells_[pos] = Cell{static_cast<uint8_t>(c), attr};
        pos = (pos + 1) % (Rows * Cols);
    }
}

void Screen::Blank(int row, int col, int count, Colour colour) {
    // The count must not be negative, as the cast would turn it into a huge length.
    Put(row, col, std::string(static_cast<std::size_t>(count), ' '), colour);
}

std::string Screen::Text(int row) const {
    std::string text;
    for (int col = 0; col < Cols; ++col)
        text += static_cast<char>(At(row, col).Char);
    return text;
}

} // namespace devprog
