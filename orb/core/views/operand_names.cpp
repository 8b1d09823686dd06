#include "orb/core/views/operand_names.h"

#include "orb/core/app/workspace.h"

namespace orb::views {

namespace {

// Symbols of the 12-bit listing format that name a bit, not a register.
constexpr std::uint8_t KotaBitSymbol = 0xF3;

bool InRange(unsigned value, unsigned first, unsigned last) {
    return first != 0 && value >= first && value <= last;
}

} // namespace

std::string SymbolOperandNames::RegisterName(std::uint16_t file) const {
    const app::DeviceInfo& device = ws_.Device;
    for (const app::SpecialRegister& reg : device.Registers) {
        if (reg.Name.empty())
            break;
        if (reg.Address == file && reg.Name.front() != '+')
            return reg.Name;
    }
    // A program symbol names a general purpose register only: constants and bit numbers
    // share the table and would otherwise name the special registers below them.
    const unsigned bankMask = ws_.CoreFamily == 0 ? 0x1F : 0x7F;
    for (std::size_t i = 0; i + 1 < ws_.SymbolTable.size(); ++i) {
        const app::SymbolRecord& symbol = ws_.SymbolTable[i];
        if (symbol.Name.empty())
            break;
        const unsigned value = symbol.Value;
        if (symbol.Kind == KotaBitSymbol || (value & bankMask) != file)
            continue;
        if (InRange(value, device.RamStart, device.RamEnd) ||
            InRange(value, device.Ram1Start, device.Ram1End))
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
