#include "orb/core/views/operand_names.h"

#include "orb/core/app/workspace.h"
#include "orb/core/views/register_grids.h"
#include "orb/core/views/watch_list.h"

namespace orb::views {

std::string SymbolOperandNames::RegisterName(std::uint16_t file) const {
    const app::DeviceInfo& device = ws_.Device;
    if (const app::SpecialRegister* reg = SpecialRegisterAt(device, file))
        return reg->Name;
    // A program symbol names a general purpose register only: constants and bit numbers
    // share the table and would otherwise name the special registers below them.
    const unsigned bankMask = ws_.CoreFamily == app::CoreFamilyKind::Baseline12 ? 0x1F : 0x7F;
    for (std::size_t i = 0; i + 1 < ws_.SymbolTable.size(); ++i) {
        const app::SymbolRecord& symbol = ws_.SymbolTable[i];
        if (symbol.Name.empty())
            break;
        const unsigned value = symbol.Value;
        if (symbol.Kind == KindBitSymbol || (value & bankMask) != file)
            continue;
        if (IsGeneralPurposeRegister(device, value))
            return symbol.Name;
    }
    return {};
}

std::string SymbolOperandNames::CodeName(std::uint16_t address) const {
    for (std::size_t i = 0; i + 1 < ws_.LabelTable.size(); ++i) {
        const app::LabelRecord& label = ws_.LabelTable[i];
        if (label.Name.empty())
            break;
        if (label.Address == address)
            return label.Name;
    }
    return {};
}

} // namespace orb::views
