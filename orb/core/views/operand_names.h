// The code window's operand names for its symbolic listing (View > Symbols in Code), taken
// from the debug information of the last build and the device's register list: a register by
// the device's special register at the address the word encodes, else by the first program
// symbol whose value is that general purpose register; a GOTO or CALL target by its label.
#pragma once

#include "orb/core/views/disassembler.h"

namespace orb::app {
struct Workspace;
}

namespace orb::views {

class SymbolOperandNames : public OperandNames {
public:
    explicit SymbolOperandNames(const app::Workspace& ws) : ws_(ws) {}
    // Bank bits are not in the word, so a bank-1 register shows by its bank-0 twin's name
    // where the device has one (TRISB's CLRF reads CLRF PORTB, as its bank is not known).
    std::string RegisterName(std::uint16_t file) const override;
    std::string CodeName(std::uint16_t address) const override;

private:
    const app::Workspace& ws_;
};

} // namespace orb::views
