// The layout and cell texts of the three register grids (general purpose registers,
// special registers, EEPROM data), the display-code table that decides digits and limits,
// and the resize clamp. Everything is computed from the workspace; the windows only draw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/workspace.h"

namespace orb::views {

inline constexpr std::string_view FileRegCaption = "General Purpose Registers";
inline constexpr std::string_view SpecialRegCaption = "Special Registers";
inline constexpr std::string_view EepromCaption = "EEProm Data";
inline constexpr std::string_view RegisterGridHint = "Double-click or press Enter on cell to edit";
inline constexpr std::string_view FillAllItem = "&Fill All";
inline constexpr std::string_view FileRegPlacementKey = "RAM";
inline constexpr std::string_view SpecialRegPlacementKey = "REG";
inline constexpr std::string_view EepromPlacementKey = "EEPROM";

// The file register, EEPROM and watch list edits always use this display code.
inline constexpr std::uint8_t DefaultDisplayCode = 0xF0;

// How the Register Modify dialog edits a value of a display code.
struct EditFormat {
    int HexDigits = 2;
    int BinaryDigits = 8;
    int DecimalDigits = 3;
    std::uint16_t Maximum = 0xFF;
};
// The format of a listed display code; nothing for another code (the dialog then keeps
// the format of its previous use).
std::optional<EditFormat> EditFormatOf(std::uint8_t displayCode);
// Hexadecimal digits of the special registers window's value column.
int SpecialHexDigits(std::uint8_t displayCode);
// Whether the special registers window shows the 8 binary digits.
bool HasBinaryColumn(std::uint8_t displayCode);

struct GridSize {
    int Width = 0;
    int Height = 0;
};

// The device's special register at an address (not the "+" entries), or null; whether an
// address lies in one of the device's general purpose register ranges.
const app::SpecialRegister* SpecialRegisterAt(const app::DeviceInfo& device, unsigned address);
bool IsGeneralPurposeRegister(const app::DeviceInfo& device, unsigned address);

// Whether the program changed a register (an EEPROM byte) at the last stop: read before it
// and read again with another value. The views show such values in ColourRole::Changed text.
bool RegisterChanged(const app::Workspace& ws, unsigned address);
bool EepromChanged(const app::Workspace& ws, unsigned address);

// --- General purpose registers: a header row "00".."0F", then 16 registers a row.
struct FileRow {
    std::uint16_t Start = 0;      // the address of column 1, shown as the row label
    std::uint16_t RangeFirst = 0; // cells below the first register of the row's range are empty
};
// The 12-bit core banks its file in 32 registers: the lower halves of banks 1 to 3 (20, 40
// and 60) are registers 00 to 0F again (INDF, TMR0, PCL, STATUS, FSR, the ports), so the grid
// shows the banks' own upper halves 30, 50 and 70 in their place and Fill All leaves them.
bool IsBankMirror(std::uint16_t address, app::CoreFamilyKind coreFamily);
std::vector<FileRow> FileRegisterRows(const app::DeviceInfo& device,
                                      app::CoreFamilyKind coreFamily);
// Column c (1..16) of a row: 2 hexadecimal digits of FileRegisters, or empty.
std::string FileRegisterCellText(const app::Workspace& ws, const FileRow& row, int column);
bool FileRegisterCellChanged(const app::Workspace& ws, const FileRow& row, int column);
// The register a cell of a row labelled `label` stands for (cells that show nothing too).
std::uint16_t GridCellAddress(std::string_view label, int column);
int FileCellSize(int font);                    // width and height of a cell, in pixels
GridSize FileGridSize(int font, int rowCount); // rowCount includes the header row

// --- Special registers: name, hexadecimal value, binary value; one row per entry.
// Entries up to the first empty name or one that begins with "+".
int SpecialRegisterCount(const app::DeviceInfo& device);
std::string SpecialHexText(const app::Workspace& ws, const app::SpecialRegister& reg);
std::string SpecialBinaryText(const app::Workspace& ws, const app::SpecialRegister& reg);
struct SpecialMetrics {
    int NameWidth, HexWidth, BinaryWidth, RowHeight;
};
SpecialMetrics SpecialGridMetrics(int font);

// --- EEPROM data: a header row, then 16 bytes a row from address 0.
int EepromDataRows(const app::DeviceInfo& device); // none without EEPROM
std::string EepromRowLabel(int dataRow);           // dataRow from 0
std::string EepromCellText(const app::Workspace& ws, int dataRow, int column);
bool EepromCellChanged(const app::Workspace& ws, int dataRow, int column);
// The byte of a cell: the label (the address divided by 16) times 16, plus column - 1.
std::uint16_t EepromCellAddress(std::string_view label, int column);
inline constexpr int EepromRowHeight = 22;
int EepromColumnWidth(int font);
GridSize EepromGridSize(int font, int rowCount);

// The header texts "00".."0F" of columns 1..16.
std::string ColumnHeader(int column);

// A client area larger than the grid shrinks to it unless the window is still laying out.
GridSize ClampToGrid(GridSize client, GridSize grid, bool layoutBusy);
// The special registers window always takes the grid's width.
GridSize ClampSpecialToGrid(GridSize client, GridSize grid, bool layoutBusy);

} // namespace orb::views
