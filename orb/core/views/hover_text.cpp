#include "orb/core/views/hover_text.h"

#include "orb/core/app/workspace.h"
#include "orb/core/views/binary_text.h"
#include "orb/core/views/register_grids.h"
#include "orb/core/views/watch_list.h"

namespace orb::views {

namespace {

// A register's value as the last stop read it, or that it has not been read.
std::string RegisterValue(const app::Workspace& ws, unsigned address) {
    if (address >= app::FileRegisterCount || !ws.Changed.RegisterRead[address])
        return "not read";
    const unsigned v = ws.Target.FileRegisters[address] & 0xFF;
    return HexText(v, 2) + "h  " + std::to_string(v) + "  " +
           WordToBin(static_cast<std::uint16_t>(v), 8) + "b";
}

} // namespace

std::optional<std::string> HoverText(const app::Workspace& ws, std::string_view word) {
    if (word.empty() || ws.Busy || ws.NeedsBringUp || ws.Target.ProgramCounter < 0)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < ws.LabelTable.size() && !ws.LabelTable[i].Name.empty(); ++i)
        if (ws.LabelTable[i].Name == word)
            return std::string(word) + ": code address " + HexText(ws.LabelTable[i].Address, 4);
    for (std::size_t i = 0; i + 1 < ws.SymbolTable.size() && !ws.SymbolTable[i].Name.empty(); ++i) {
        const app::SymbolRecord& symbol = ws.SymbolTable[i];
        if (symbol.Name != word)
            continue;
        const unsigned value = symbol.Value;
        if (symbol.Kind == KindBitSymbol) {
            const unsigned perBit = ws.CoreFamily == app::CoreFamilyKind::MidRange14 ? 128 : 32;
            const unsigned address = value % perBit;
            const unsigned bit = (value / perBit) % 8;
            const std::string where = HexText(address, 2) + "." + std::to_string(bit);
            if (address >= app::FileRegisterCount || !ws.Changed.RegisterRead[address])
                return std::string(word) + " (" + where + ") not read";
            return std::string(word) + " (" + where +
                   ") = " + std::to_string((ws.Target.FileRegisters[address] >> bit) & 1);
        }
        const app::DeviceInfo& device = ws.Device;
        if (SpecialRegisterAt(device, value) || IsGeneralPurposeRegister(device, value))
            return std::string(word) + " (" + HexText(value, 2) + ") = " + RegisterValue(ws, value);
        return std::string(word) + " = " + HexText(value, 4) + "h (" + std::to_string(value) + ")";
    }
    return std::nullopt;
}

} // namespace orb::views
