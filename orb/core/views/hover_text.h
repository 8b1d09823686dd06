// The tooltip over a symbol in the editor while the target is halted: a register's address
// and value in hex, decimal and binary, a bit symbol's bit, a label's code address, a
// constant's value. It reads the target state of the last stop and never the emulator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orb::app {
struct Workspace;
}

namespace orb::views {

// Nothing while the target runs or holds no program, and for a word that is no symbol.
std::optional<std::string> HoverText(const app::Workspace& ws, std::string_view word);

} // namespace orb::views
