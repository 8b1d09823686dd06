#include "orb/core/debug/register_edits.h"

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

// Reads the register, asks for a new value, and writes and reads back a changed one.
// True when the register was written.
bool ModifyRegister(Debugger& debugger, std::uint16_t address, std::uint8_t displayCode,
                    std::string suffix, const EditDialog& dialog) {
    const auto current = debugger.ReadRegister(address);
    if (!current)
        return false;
    const auto entered = dialog({displayCode, std::move(suffix), *current});
    if (!entered || *entered == *current)
        return false;
    debugger.WriteRegister(address, *entered);
    if (const auto readBack = debugger.ReadRegister(address);
        readBack && address < app::FileRegisterCount)
        debugger.Ws().Target.FileRegisters[address] = *readBack;
    return true;
}

} // namespace

void EditFileRegister(Debugger& debugger, std::uint16_t address, const EditDialog& dialog) {
    app::Workspace& ws = debugger.Ws();
    UiPort& ui = debugger.Ui();
    if (ws.Busy)
        return;
    if (!ModifyRegister(debugger, address, views::DefaultDisplayCode,
                        "F" + views::HexText(address, 2), dialog))
        return;
    MarkStale(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

void EditSpecialRegister(Debugger& debugger, const app::SpecialRegister& reg,
                         const EditDialog& dialog) {
    app::Workspace& ws = debugger.Ws();
    UiPort& ui = debugger.Ui();
    if (ws.Busy)
        return;
    if (!ModifyRegister(debugger, reg.Address, reg.DisplayCode, reg.Name, dialog))
        return;
    // A register such as STATUS or PCL changes what the rest of the target shows.
    ws.SkipTraceTransfer = true;
    debugger.RefreshTargetState();
    ws.SkipTraceTransfer = false;
    debugger.ReadFileRegisters();
    MarkStale(ui, ws.ValuesStale.SpecialRegisters, View::SpecialRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

void EditEepromByte(Debugger& debugger, std::uint16_t address, const EditDialog& dialog) {
    app::Workspace& ws = debugger.Ws();
    if (ws.Busy)
        return;
    const auto current = debugger.ReadEepromByte(address);
    if (!current)
        return;
    const auto entered = dialog(
        {views::DefaultDisplayCode, "File Register " + views::HexText(address, 2), *current});
    if (!entered || *entered == *current)
        return;
    debugger.WriteEepromByte(address, *entered);
    if (const auto readBack = debugger.ReadEepromByte(address);
        readBack && address < app::EepromCapacity)
        ws.Target.EepromData[address] = *readBack;
    MarkStale(debugger.Ui(), ws.ValuesStale.Eeprom, View::Eeprom);
}

void EditWatch(Debugger& debugger, std::size_t index, const EditDialog& dialog) {
    app::Workspace& ws = debugger.Ws();
    UiPort& ui = debugger.Ui();
    if (ws.Busy || index >= views::WatchCount(ws))
        return;
    const auto address = views::WatchEditAddress(ws, index);
    if (!address) {
        Refuse(ui, views::NotARegisterText);
        return;
    }
    if (!ModifyRegister(debugger, *address, views::DefaultDisplayCode, ws.WatchTable[index].Name,
                        dialog))
        return;
    ws.ValuesStale.Watch = true;
    MarkStaleIfShowing(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.SpecialRegisters, View::SpecialRegisters);
    ui.Repaint(View::Watch);
}

void FillAllFileRegisters(Debugger& debugger, const EditDialog& dialog) {
    app::Workspace& ws = debugger.Ws();
    UiPort& ui = debugger.Ui();
    const auto entered = dialog({views::DefaultDisplayCode, "ALL", FillAllStartValue});
    if (!entered)
        return;
    const app::DeviceInfo& device = ws.Device;
    const auto fill = [&](unsigned first, unsigned last) {
        for (unsigned a = first; a <= last; ++a)
            if (!debugger.WriteRegister(static_cast<std::uint16_t>(a), *entered))
                return false;
        return true;
    };
    if (fill(device.RamStart, device.RamEnd) && device.Ram1Start != 0)
        fill(device.Ram1Start, device.Ram1End);
    debugger.ReadFileRegisters();
    MarkStale(ui, ws.ValuesStale.FileRegisters, View::FileRegisters);
    MarkStaleIfShowing(ui, ws.ValuesStale.Watch, View::Watch);
}

} // namespace orb::debug
