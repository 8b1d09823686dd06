// The register grids' layout and texts, the display-code table and the binary texts.
#include <gtest/gtest.h>

#include "orb/core/views/binary_text.h"
#include "orb/core/views/register_grids.h"

namespace orb::views {
namespace {

using enum app::CoreFamilyKind;
app::DeviceInfo Device(std::uint16_t ramStart, std::uint16_t ramEnd, std::uint16_t ram1Start = 0,
                       std::uint16_t ram1End = 0) {
    app::DeviceInfo d;
    d.RamStart = ramStart;
    d.RamEnd = ramEnd;
    d.Ram1Start = ram1Start;
    d.Ram1End = ram1End;
    return d;
}

std::vector<std::uint16_t> Starts(const std::vector<FileRow>& rows) {
    std::vector<std::uint16_t> starts;
    for (const FileRow& r : rows)
        starts.push_back(r.Start);
    return starts;
}

TEST(FileRegisterGrid, RowStartsByCoreAndRanges) {
    struct Case {
        app::DeviceInfo Dev;
        app::CoreFamilyKind Core;
        std::vector<std::uint16_t> Rows;
    } cases[] = {
        {Device(0x07, 0x1F), Baseline12, {0x00, 0x10}},
        // Rows 20, 40 and 60 of a 12-bit core are replaced by 30, 50 and 70.
        {Device(0x08, 0x7F), Baseline12, {0x00, 0x10, 0x30, 0x50, 0x70}},
        // The 14-bit core shows them, and both ranges.
        {Device(0x20, 0x7F, 0xA0, 0xFF),
         MidRange14,
         {0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}},
        {Device(0x0C, 0x4F), MidRange14, {0x00, 0x10, 0x20, 0x30, 0x40}},
        // Range 1 stops at row 70 even when its end is above it.
        {Device(0x20, 0xFF), MidRange14, {0x20, 0x30, 0x40, 0x50, 0x60, 0x70}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Starts(FileRegisterRows(c.Dev, c.Core)), c.Rows);
}

TEST(FileRegisterGrid, CellsBelowTheRangeAreEmptyAndRowsFillToTheirEnd) {
    app::Workspace ws;
    ws.Device = Device(0x07, 0x1A);
    for (unsigned a = 0; a < 0x20; ++a)
        ws.Target.FileRegisters[a] = static_cast<std::uint16_t>(0xA0 + a);
    const auto rows = FileRegisterRows(ws.Device, Baseline12);
    for (int column = 1; column <= 7; ++column)
        EXPECT_EQ(FileRegisterCellText(ws, rows[0], column), "") << column;
    EXPECT_EQ(FileRegisterCellText(ws, rows[0], 8), "A7");
    EXPECT_EQ(FileRegisterCellText(ws, rows[1], 16), "BF"); // beyond RamEnd 1A, still shown
    // The empty cell before the first register still stands for its register.
    EXPECT_EQ(GridCellAddress("00", 3), 0x02);
    EXPECT_EQ(GridCellAddress("30", 16), 0x3F);
}

TEST(FileRegisterGrid, SizesFollowTheFont) {
    EXPECT_EQ(FileCellSize(8), 21);
    const GridSize grid = FileGridSize(8, 3);
    EXPECT_EQ(grid.Width, 17 * 21 + 16);
    EXPECT_EQ(grid.Height, 3 * 22 + 1);
    // Shrunk to the grid, never grown; left alone while laying out.
    EXPECT_EQ(ClampToGrid({800, 40}, grid, false).Width, grid.Width);
    EXPECT_EQ(ClampToGrid({800, 40}, grid, false).Height, 40);
    EXPECT_EQ(ClampToGrid({800, 900}, grid, true).Height, 900);
    EXPECT_EQ(ClampSpecialToGrid({100, 900}, grid, true).Width, grid.Width);
    EXPECT_EQ(ClampSpecialToGrid({100, 900}, grid, true).Height, 900);
}

TEST(SpecialRegisterGrid, DigitsAndBinaryColumnByDisplayCode) {
    app::Workspace ws;
    ws.Target.FileRegisters[0x03] = 0x18;
    ws.Target.FileRegisters[0x0E] = 0x3AB;
    struct Case {
        std::uint8_t Code;
        std::uint16_t Address;
        const char* Hex;
        const char* Binary;
    } cases[] = {
        {0xF0, 0x03, "18", "00011000"}, {0xF2, 0x03, "18", "00011000"}, {0xF6, 0x03, "0018", ""},
        {0x02, 0x03, "0018", ""},       {0xF1, 0x0E, "3AB", ""},        {0xF3, 0x03, "0018", ""},
        {0xF4, 0x0E, "03AB", ""},       {0x77, 0x03, "0018", ""},
    };
    for (const Case& c : cases) {
        app::SpecialRegister reg{"R", c.Address, 0, c.Code};
        EXPECT_EQ(SpecialHexText(ws, reg), c.Hex) << int(c.Code);
        EXPECT_EQ(SpecialBinaryText(ws, reg), c.Binary) << int(c.Code);
    }
}

TEST(SpecialRegisterGrid, ListEndsAtEmptyOrPlusName) {
    app::DeviceInfo d;
    d.Registers[0].Name = "W";
    d.Registers[1].Name = "STATUS";
    d.Registers[2].Name = "+HIDDEN";
    d.Registers[3].Name = "PORTB";
    EXPECT_EQ(SpecialRegisterCount(d), 2);
    d.Registers[2].Name = "FSR";
    EXPECT_EQ(SpecialRegisterCount(d), 4);
}

TEST(EepromGrid, RowsLabelsAndCells) {
    app::Workspace ws;
    ws.Device.EepromSize = 63;
    ws.Target.EepromData[0x25] = 0x5A;
    EXPECT_EQ(EepromDataRows(ws.Device), 4);
    EXPECT_EQ(EepromRowLabel(3), "03");
    EXPECT_EQ(EepromCellText(ws, 2, 6), "5A");
    EXPECT_EQ(EepromCellAddress("02", 6), 0x25);
    ws.Device.EepromSize = 0;
    EXPECT_EQ(EepromDataRows(ws.Device), 0);
    ws.Device.EepromSize = 0xFFFF; // a damaged table cannot reach past the 512 bytes
    EXPECT_EQ(EepromDataRows(ws.Device), 32);
    EXPECT_EQ(EepromGridSize(8, 5).Height, 5 * 23 + 1);
    EXPECT_EQ(ColumnHeader(16), "0F");
}

TEST(BinaryText, BothWays) {
    EXPECT_EQ(WordToBin(5, 8), "00000101");
    EXPECT_EQ(WordToBin(5, 16), "0000000000000101");
    EXPECT_EQ(WordToBin(0xFFFF, 1), "1");
    EXPECT_EQ(BinToWord("101"), 5);
    EXPECT_EQ(BinToWord(""), 0);
    EXPECT_EQ(BinToWord("1000000000000001"), 0x8001);
    EXPECT_EQ(HexText(0xC, 2), "0C");
    EXPECT_EQ(HexText(0x1234, 2), "1234");
}

} // namespace
} // namespace orb::views
