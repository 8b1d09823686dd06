#include "orb/core/views/register_grids.h"

#include <algorithm>
#include <optional>

#include "orb/core/app/device_table.h"
#include "orb/core/views/binary_text.h"

namespace orb::views {

namespace {
constexpr int ColumnsPerRow = 16;
constexpr std::uint16_t LastRange1Row = 0x70;
constexpr std::uint16_t LastRange2Row = 0xF0;

std::uint16_t RowBase(std::uint16_t address) {
    return static_cast<std::uint16_t>(address & ~0xFu);
}
} // namespace

bool IsBankMirror(std::uint16_t address, app::CoreFamilyKind coreFamily) {
    return coreFamily == app::CoreFamilyKind::Baseline12 && address > 0x1F &&
           (address & 0x1F) < 0x10;
}

std::optional<EditFormat> EditFormatOf(std::uint8_t displayCode) {
    switch (displayCode) {
    case 0xF0:
    case 0xF2:
    case 0xF6:
    case 0x02:
    case 0x04:
        return EditFormat{2, 8, 3, 0xFF};
    case 0xF1:
        return EditFormat{3, 12, 4, 0xFFF};
    case 0xF3:
        return EditFormat{1, 1, 1, 1};
    case 0xF4:
    case 0x03:
        return EditFormat{4, 16, 5, 0xFFFF};
    default:
        return std::nullopt;
    }
}

int SpecialHexDigits(std::uint8_t displayCode) {
    if (HasBinaryColumn(displayCode))
        return 2;
    return displayCode == 0xF1 ? 3 : 4;
}

bool HasBinaryColumn(std::uint8_t displayCode) {
    return displayCode == 0xF0 || displayCode == 0xF2;
}

std::vector<FileRow> FileRegisterRows(const app::DeviceInfo& device,
                                      app::CoreFamilyKind coreFamily) {
    std::vector<FileRow> rows;
    for (std::uint16_t start = RowBase(device.RamStart);
         start <= device.RamEnd && start <= LastRange1Row; start += ColumnsPerRow) {
        if (IsBankMirror(start, coreFamily))
            start += ColumnsPerRow;
        rows.push_back({start, device.RamStart});
    }
    if (device.Ram1Start != 0)
        for (std::uint16_t start = RowBase(device.Ram1Start);
             start <= device.Ram1End && start <= LastRange2Row; start += ColumnsPerRow)
            rows.push_back({start, device.Ram1Start});
    return rows;
}

namespace {

// The register of a cell, if the cell shows one.
std::optional<unsigned> FileCellAddress(const FileRow& row, int column) {
    const unsigned address = row.Start + static_cast<unsigned>(column) - 1;
    if (column < 1 || column > ColumnsPerRow || address < row.RangeFirst ||
        address >= app::FileRegisterCount)
        return std::nullopt;
    return address;
}

std::optional<unsigned> EepromAddressOf(int dataRow, int column) {
    const unsigned address = static_cast<unsigned>(dataRow * ColumnsPerRow + column - 1);
    if (column < 1 || column > ColumnsPerRow || address >= app::EepromCapacity)
        return std::nullopt;
    return address;
}

} // namespace

const app::SpecialRegister* SpecialRegisterAt(const app::DeviceInfo& device, unsigned address) {
    for (const app::SpecialRegister& reg : device.Registers) {
        if (reg.Name.empty())
            break;
        if (reg.Address == address && reg.Name.front() != '+')
            return &reg;
    }
    return nullptr;
}

bool IsGeneralPurposeRegister(const app::DeviceInfo& device, unsigned address) {
    const auto in = [address](unsigned first, unsigned last) {
        return first != 0 && address >= first && address <= last;
    };
    return in(device.RamStart, device.RamEnd) || in(device.Ram1Start, device.Ram1End);
}

bool RegisterChanged(const app::Workspace& ws, unsigned address) {
    const app::StopChanges& changes = ws.Changed;
    return address < app::FileRegisterCount && changes.RegisterReadBefore[address] &&
           ws.Target.FileRegisters[address] != changes.Before.FileRegisters[address];
}

bool EepromChanged(const app::Workspace& ws, unsigned address) {
    const app::StopChanges& changes = ws.Changed;
    return address < app::EepromCapacity && changes.EepromReadBefore[address] &&
           ws.Target.EepromData[address] != changes.Before.EepromData[address];
}

std::string FileRegisterCellText(const app::Workspace& ws, const FileRow& row, int column) {
    const auto address = FileCellAddress(row, column);
    return address ? HexText(ws.Target.FileRegisters[*address], 2) : std::string();
}

bool FileRegisterCellChanged(const app::Workspace& ws, const FileRow& row, int column) {
    const auto address = FileCellAddress(row, column);
    return address && RegisterChanged(ws, *address);
}

std::uint16_t GridCellAddress(std::string_view label, int column) {
    return static_cast<std::uint16_t>(app::ParseHex(label).Value + column - 1);
}

int FileCellSize(int font) {
    return 2 * font + 5;
}

GridSize FileGridSize(int font, int rowCount) {
    const int cell = FileCellSize(font);
    return {17 * cell + 16, rowCount * (cell + 1) + 1};
}

int SpecialRegisterCount(const app::DeviceInfo& device) {
    int count = 0;
    for (const app::SpecialRegister& reg : device.Registers) {
        if (reg.Name.empty() || reg.Name.front() == '+')
            break;
        ++count;
    }
    return count;
}

std::string SpecialHexText(const app::Workspace& ws, const app::SpecialRegister& reg) {
    if (reg.Address >= app::FileRegisterCount)
        return {};
    return HexText(ws.Target.FileRegisters[reg.Address], SpecialHexDigits(reg.DisplayCode));
}

std::string SpecialBinaryText(const app::Workspace& ws, const app::SpecialRegister& reg) {
    if (!HasBinaryColumn(reg.DisplayCode) || reg.Address >= app::FileRegisterCount)
        return {};
    return WordToBin(ws.Target.FileRegisters[reg.Address], 8);
}

SpecialMetrics SpecialGridMetrics(int font) {
    return {8 * font, 3 * font, 9 * font, 2 * font + 3};
}

int EepromDataRows(const app::DeviceInfo& device) {
    if (device.EepromSize == 0)
        return 0;
    const unsigned bytes = std::min<unsigned>(device.EepromSize + 1u, app::EepromCapacity);
    return static_cast<int>((bytes + ColumnsPerRow - 1) / ColumnsPerRow);
}

std::string EepromRowLabel(int dataRow) {
    return HexText(static_cast<unsigned>(dataRow), 2);
}

std::string EepromCellText(const app::Workspace& ws, int dataRow, int column) {
    const auto address = EepromAddressOf(dataRow, column);
    return address ? HexText(ws.Target.EepromData[*address], 2) : std::string();
}

bool EepromCellChanged(const app::Workspace& ws, int dataRow, int column) {
    const auto address = EepromAddressOf(dataRow, column);
    return address && EepromChanged(ws, *address);
}

std::uint16_t EepromCellAddress(std::string_view label, int column) {
    return static_cast<std::uint16_t>(app::ParseHex(label).Value * ColumnsPerRow + column - 1);
}

int EepromColumnWidth(int font) {
    return 3 * font;
}

GridSize EepromGridSize(int font, int rowCount) {
    return {17 * EepromColumnWidth(font) + 16, rowCount * (EepromRowHeight + 1) + 1};
}

std::string ColumnHeader(int column) {
    return HexText(static_cast<unsigned>(column - 1), 2);
}

GridSize ClampToGrid(GridSize client, GridSize grid, bool layoutBusy) {
    if (layoutBusy)
        return client;
    return {std::min(client.Width, grid.Width), std::min(client.Height, grid.Height)};
}

GridSize ClampSpecialToGrid(GridSize client, GridSize grid, bool layoutBusy) {
    return {grid.Width, layoutBusy ? client.Height : std::min(client.Height, grid.Height)};
}

} // namespace orb::views
