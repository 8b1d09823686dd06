#include "orb/core/debug/register_edits.h"

#include <array>

#include "orb/core/views/binary_text.h"
#include "orb/core/views/register_grids.h"
#include "orb/core/views/watch_list.h"

namespace orb::debug {

namespace {

constexpr std::uint8_t FillAllStartValue = 0xFF;

void MarkStale(UiPort& ui, bool& flag, View view) {
    flag = true;
    ui.Repaint(view);
}

void MarkStaleIfShowing(UiPort& ui, bool& flag, View view) {
    if (ui.IsShowing(view))
        MarkStale(ui, flag, view);
}

// One kind of cell the edits change: the register file or the data EEPROM, with the
// emulator's read and write of one cell and the workspace copy its read-back goes into.
template <typename T, std::size_t N> struct CellKind {
    std::optional<std::uint8_t> (Debugger::*Read)(std::uint16_t);
    bool (Debugger::*Write)(std::uint16_t, std::uint16_t);
    std::array<T, N> app::TargetState::*Copy;
};

constexpr CellKind<std::uint16_t, app::FileRegisterCount> FileRegisterCells{
    &Debugger::ReadRegister, &Debugger::WriteRegister, &app::TargetState::FileRegisters};
constexpr CellKind<std::uint8_t, app::EepromCapacity> EepromCells{
    &Debugger::ReadEepromByte, &Debugger::WriteEepromByte, &app::TargetState::EepromData};

// Reads the cell, asks for a new value, and writes and reads back a changed one.
// True when the cell was written.
template <typename T, std::size_t N>
bool ModifyCell(app::Workspace& ws, Debugger& debugger, const CellKind<T, N>& kind,
                std::uint16_t address, std::uint8_t displayCode, std::string suffix,
                const EditDialog& dialog) {
    const auto current = (debugger.*kind.Read)(address);
    if (!current)
        return false;
    const auto entered = dialog({displayCode, std::move(suffix), *current});
    if (!entered || *entered == *current)
        return false;
    (debugger.*kind.Write)(address, *entered);
    if (const auto readBack = (debugger.*kind.Read)(address); readBack && address < N) {
        (ws.Target.*kind.Copy)[address] = static_cast<T>(*readBack);
        (ws.Changed.Before.*kind.Copy)[address] = static_cast<T>(*readBack); // not the program's
    }
    return true;
}

} // namespace

void EditFileRegister(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::uint16_t address,
                      const EditDialog& dialog) {
    if (ws.Busy)
        return;
    if (!ModifyCell(ws, debugger, FileRegisterCells, address, views::DefaultDisplayCode,
                    "F" + views::HexText(address, 2), dialog))
        return;
    MarkStale(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

void EditSpecialRegister(app::Workspace& ws, UiPort& ui, Debugger& debugger,
                         const app::SpecialRegister& reg, const EditDialog& dialog) {
    if (ws.Busy)
        return;
    if (!ModifyCell(ws, debugger, FileRegisterCells, reg.Address, reg.DisplayCode, reg.Name,
                    dialog))
        return;
    // A register such as STATUS or PCL changes what the rest of the target shows.
    ws.SkipTraceTransfer = true;
    debugger.RefreshTargetState();
    ws.SkipTraceTransfer = false;
    debugger.ReadFileRegisters();
    MarkStale(ui, ws.ValuesStale.SpecialRegisters, View::SpecialRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

void EditEepromByte(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::uint16_t address,
                    const EditDialog& dialog) {
    if (ws.Busy)
        return;
    if (ModifyCell(ws, debugger, EepromCells, address, views::DefaultDisplayCode,
                   "File Register " + views::HexText(address, 2), dialog))
        MarkStale(ui, ws.ValuesStale.Eeprom, View::Eeprom);
}

void EditWatch(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::size_t index,
               const EditDialog& dialog) {
    if (ws.Busy || index >= views::WatchCount(ws))
        return;
    const auto address = views::WatchEditAddress(ws, index);
    if (!address) {
        Refuse(ui, views::NotARegisterText);
        return;
    }
    if (!ModifyCell(ws, debugger, FileRegisterCells, *address, views::DefaultDisplayCode,
                    ws.WatchTable[index].Name, dialog))
        return;
    ws.ValuesStale.Watch = true;
    MarkStaleIfShowing(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.SpecialRegisters, View::SpecialRegisters);
    ui.Repaint(View::Watch);
}

void FillAllFileRegisters(app::Workspace& ws, UiPort& ui, Debugger& debugger,
                          const EditDialog& dialog) {
    const auto entered = dialog({views::DefaultDisplayCode, "ALL", FillAllStartValue});
    if (!entered)
        return;
    const app::DeviceInfo& device = ws.Device;
    const auto fill = [&](unsigned first, unsigned last) {
        for (unsigned a = first; a <= last; ++a)
            if (!views::IsBankMirror(static_cast<std::uint16_t>(a), ws.CoreFamily) &&
                !debugger.WriteRegister(static_cast<std::uint16_t>(a), *entered))
                return false;
        return true;
    };
    if (fill(device.RamStart, device.RamEnd) && device.Ram1Start != 0)
        fill(device.Ram1Start, device.Ram1End);
    debugger.ReadFileRegisters();
    ws.Changed.Before.FileRegisters = ws.Target.FileRegisters; // the user's values
    MarkStale(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

} // namespace orb::debug
