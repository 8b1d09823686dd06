// The watch list's rules: AddWatch and its messages, the line of each entry, radix
// changes, deleting several entries, which register a double click edits and the Add Watch
// button's use of the editor selection. The list is resolved against the symbols by
// loaders::ResolveWatchList (debug information loads and project files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/workspace.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/ui_port.h"

namespace orb::views {

inline constexpr std::string_view WatchCaption = "Watch List";
inline constexpr std::string_view WatchHint = "INS to insert, DEL to delete, double-click to edit";
inline constexpr std::string_view WatchPlacementKey = "WATCH";
inline constexpr std::string_view InvalidAddressText = "Invalid address!";
inline constexpr std::string_view InvalidBitText = "Invalid bit!";
inline constexpr std::string_view InvalidSymbolText = "Invalid symbol!";
inline constexpr std::string_view BitTooHighText = "Bit > 7 !";
inline constexpr std::string_view WatchListFullText = "Watch list full.";
inline constexpr std::string_view ReadyText = "Ready.";
inline constexpr std::string_view NotKnownText = ": not known";
inline constexpr std::string_view NotARegisterText = "Not a register watch!";
// After the name: a watch on an assembler's destination designator W or F (W EQU 0).
inline constexpr std::string_view DestinationDesignatorText =
    " is a destination designator, not a register!";
// After the name: a bit of a register that a bit watch cannot keep (W on the 14-bit core).
inline constexpr std::string_view NoBitWatchText = " has no bit watch: watch it in binary!";

inline constexpr std::size_t MaxWatchEntries = app::SymbolCapacity - 1; // 1023
inline constexpr std::size_t MaxWatchText = 80;
inline constexpr std::size_t MaxWatchName = 32;
inline constexpr std::size_t MaxWatchLine = 80;
inline constexpr std::size_t MaxSelectionText = 50;

// Watch entry kinds beside the symbol kinds and display codes.
inline constexpr std::uint8_t KindHex = 0xF0;
inline constexpr std::uint8_t KindBinary = 0xF2;
inline constexpr std::uint8_t KindDecimal = 0x04;
inline constexpr std::uint8_t KindValue = 0xF7;
inline constexpr std::uint8_t KindBitOfRegister = 0x69;
inline constexpr std::uint8_t KindBitSymbol = 0xF3;

inline constexpr std::uint8_t FlagNotKnown = 0;
inline constexpr std::uint8_t FlagSymbol = 1;
inline constexpr std::uint8_t FlagAddress = 2;

// The Add Watch dialog's radio group; Default keeps the entry's own kind.
enum class WatchRadix { Default, HexReg, BinReg, DecReg, Value };

// Entries in use (up to the first empty name).
std::size_t WatchCount(const app::Workspace& ws);

// Where an entry's value lives in the register file: one register, two registers read as
// one word (kinds F4 and 03, low byte first), or one bit of a register (kinds 69 and F3).
struct WatchCell {
    std::uint16_t Address = 0;
    int Bit = -1;      // 0..7 for a bit watch, -1 for the whole register
    bool Word = false; // Address and Address + 1
};
// The cell of an entry; nothing for a value watch (kind F7), which shows its Value itself.
std::optional<WatchCell> WatchCellOf(const app::Workspace& ws, const app::WatchEntry& entry);
// The number an entry shows, read from FileRegisters as its kind says (the Value itself
// for kind F7); nothing when the cell lies outside the array or a word's high byte is
// above FF. The line of the entry is this number in the kind's notation.
std::optional<unsigned> WatchValue(const app::Workspace& ws, const app::WatchEntry& entry);
// Makes entry watch bit `bit` (0..7) of its register, as a ".BIT" after a name or address
// does: kind 69 with the bit number in bits 9 to 11 of Value. The name is left as it is.
void MakeBitWatch(app::WatchEntry& entry, unsigned bit);

// Parses a watch text ("!0C", "!06.3", "PORTB", "FLAGS.2") and appends one entry, with its
// message on the status line (a name that app::IsWatchName refuses is "Invalid symbol!"); on
// success the watch window is shown and repainted and radix goes back to Default. False when
// nothing was added. A name stands for the symbol loaders::FindWatchSymbol chooses (W is the
// working register); one whose only symbols are destination designators (F) is refused.
bool AddWatch(app::Workspace& ws, UiPort& ui, std::string_view text, WatchRadix& radix);

// Whether the Add Watch button may act now: an emulator is found and nothing runs. Adding a
// watch never saves, builds or brings the emulator up, so the halted state the user wants to
// watch stays as it is; the new entry resolves against the symbols of the last build.
bool AddWatchAllowed(const app::Workspace& ws);

// The Add Watch button with the editor's selection: a selection on one line of at most 50
// characters is added and the editor's caret goes to column 1 of that line with the focus.
// False when there is no such selection or no editor (the caller then shows the Add Watch
// dialog).
bool AddWatchFromEditor(app::Workspace& ws, UiPort& ui, SourceEditor* editor, WatchRadix& radix);

// Whether the program changed the value entry i shows at the last stop (a bit entry: its bit).
bool WatchEntryChanged(const app::Workspace& ws, std::size_t i);

// The line of entry i; a line that cannot be built marks the entry not known.
std::string WatchLine(app::Workspace& ws, std::size_t i);
// Every line, in table order.
std::vector<std::string> WatchLines(app::Workspace& ws);

// The pop-up Radix items; Default is not one of them.
void SetWatchRadix(app::Workspace& ws, const std::vector<std::size_t>& selected, WatchRadix radix);

// Removes the selected entries (all of them empties the table). The line to select
// afterwards: the position of the first removed entry, or the last line; nothing when
// nothing was selected or the list is now empty.
std::optional<std::size_t> DeleteWatches(app::Workspace& ws, std::vector<std::size_t> selected);

// The register a double click on entry i edits: the address of a register watch, the
// register part of a bit watch; nothing for values, unknown entries and addresses outside
// the register file.
std::optional<std::uint16_t> WatchEditAddress(const app::Workspace& ws, std::size_t i);

} // namespace orb::views
