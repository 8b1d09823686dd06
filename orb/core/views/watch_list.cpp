#include "orb/core/views/watch_list.h"

#include <algorithm>

#include "orb/core/app/device_table.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/binary_text.h"

namespace orb::views {

namespace {

constexpr std::uint16_t BitShift = 9; // kind 69: the bit number in bits 9 to 11

struct Split {
    std::string_view Head;
    std::optional<std::string_view> Bit; // after the first ".", when there is one
};

Split SplitAtDot(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return {text, std::nullopt};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

// The highest register an address watch may name: the end of the last general purpose range.
std::uint16_t HighestWatchAddress(const app::DeviceInfo& device) {
    return device.Ram1Start != 0 ? device.Ram1End : device.RamEnd;
}

std::uint8_t RadixKind(WatchRadix radix, std::uint8_t kind) {
    switch (radix) {
    case WatchRadix::Default:
        return kind;
    case WatchRadix::HexReg:
        return KindHex;
    case WatchRadix::BinReg:
        return KindBinary;
    case WatchRadix::DecReg:
        return KindDecimal;
    case WatchRadix::Value:
        return KindValue;
    }
    return kind;
}

using RegisterFile = std::array<std::uint16_t, app::FileRegisterCount>;

std::optional<WatchCell> CellOf(app::CoreFamilyKind coreFamily, const app::WatchEntry& entry) {
    const unsigned v = entry.Value;
    switch (entry.Kind) {
    case KindValue:
        return std::nullopt;
    case KindBitOfRegister:
        return WatchCell{static_cast<std::uint16_t>(v % 512),
                         static_cast<int>((v >> BitShift) % 8)};
    case KindBitSymbol:
        if (coreFamily == app::CoreFamilyKind::MidRange14)
            return WatchCell{static_cast<std::uint16_t>(v % 128), static_cast<int>((v / 128) % 8)};
        return WatchCell{static_cast<std::uint16_t>(v % 32), static_cast<int>((v / 32) % 8)};
    case 0xF4:
    case 0x03:
        return WatchCell{entry.Value, -1, true};
    default:
        return WatchCell{entry.Value};
    }
}

// The number an entry shows, read from regs.
std::optional<unsigned> ValueOf(const RegisterFile& regs, app::CoreFamilyKind coreFamily,
                                const app::WatchEntry& entry) {
    const std::optional<WatchCell> cell = CellOf(coreFamily, entry);
    if (!cell)
        return entry.Value;
    const auto reg = [&](unsigned a) -> std::optional<unsigned> {
        if (a >= regs.size())
            return std::nullopt;
        return regs[a];
    };
    const auto low = reg(cell->Address);
    if (!low)
        return std::nullopt;
    if (cell->Word) {
        const auto high = reg(cell->Address + 1u);
        if (!high || *high > 0xFF)
            return std::nullopt;
        return *high * 256 + *low;
    }
    if (cell->Bit >= 0)
        return (*low >> cell->Bit) & 1;
    return *low;
}

// The text of an entry's value in a register file, or nothing when it cannot be built.
std::optional<std::string> ValueText(const RegisterFile& regs, app::CoreFamilyKind coreFamily,
                                     const app::WatchEntry& entry) {
    const std::optional<unsigned> value = ValueOf(regs, coreFamily, entry);
    if (!value)
        return std::nullopt;
    const unsigned v = *value;
    switch (entry.Kind) {
    case KindDecimal:
        return std::to_string(v);
    case 0xF1:
        return HexText(v, 3) + "h";
    case 0xF4:
    case 0x03:
    case KindValue:
        return HexText(v, 4) + "h";
    case KindBinary:
        return WordToBin(static_cast<std::uint16_t>(v), 8) + "b";
    case KindBitOfRegister:
    case KindBitSymbol:
        return std::string(1, v ? '1' : '0') + "b";
    default: // F0, 02, 01, F6 and every other kind
        return HexText(v, 2) + "h";
    }
}

} // namespace

std::size_t WatchCount(const app::Workspace& ws) {
    std::size_t n = 0;
    while (n < MaxWatchEntries && !ws.WatchTable[n].Name.empty())
        ++n;
    return n;
}

std::optional<WatchCell> WatchCellOf(const app::Workspace& ws, const app::WatchEntry& entry) {
    return CellOf(ws.CoreFamily, entry);
}

std::optional<unsigned> WatchValue(const app::Workspace& ws, const app::WatchEntry& entry) {
    return ValueOf(ws.Target.FileRegisters, ws.CoreFamily, entry);
}

void MakeBitWatch(app::WatchEntry& entry, unsigned bit) {
    entry.Kind = KindBitOfRegister;
    entry.Value = static_cast<std::uint16_t>(entry.Value | bit << BitShift);
}

bool AddWatch(app::Workspace& ws, UiPort& ui, std::string_view text, WatchRadix& radix) {
    text = text.substr(0, MaxWatchText);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first);
    text = text.substr(0, text.find_first_of(" \t"));

    app::WatchEntry entry;
    const bool addressForm = text.front() == '!';
    const app::SymbolRecord* symbol = nullptr;
    Split split;
    if (addressForm) {
        split = SplitAtDot(text.substr(1));
        const app::HexValue address = app::ParseHex(split.Head);
        if (address.Error || address.Value > HighestWatchAddress(ws.Device)) {
            Refuse(ui, InvalidAddressText);
            return false;
        }
        entry.Name = std::string(text.substr(1));
        entry.Kind = KindHex;
        entry.Value = address.Value;
        entry.Flag = FlagAddress;
    } else {
        split = SplitAtDot(text);
        // ".3" names nothing, and a name the project file could not keep would be lost or
        // would corrupt it.
        if (!app::IsWatchName(split.Head.substr(0, MaxWatchName))) {
            Refuse(ui, InvalidSymbolText);
            return false;
        }
        symbol = loaders::FindSymbol(ws, split.Head);
        if (symbol) {
            entry = *symbol;
            entry.Flag = FlagSymbol;
        } else {
            entry.Name = std::string(split.Head);
            entry.Kind = KindHex;
            entry.Flag = FlagNotKnown;
        }
    }

    const std::size_t slot = WatchCount(ws);
    if (slot >= MaxWatchEntries) {
        ui.Beep(BeepKind::Warning);
        ui.SetStatus(WatchListFullText, StatusColour::Normal);
        return false;
    }

    if ((addressForm || symbol) && split.Bit) {
        const app::HexValue bit = app::ParseHex(*split.Bit);
        if (bit.Error) {
            Refuse(ui, InvalidBitText);
            return false;
        }
        if (bit.Value > 7) {
            Refuse(ui, BitTooHighText);
            return false;
        }
        if (symbol)
            entry.Name += "." + std::string(*split.Bit);
        MakeBitWatch(entry, bit.Value);
    }
    entry.Name = entry.Name.substr(0, MaxWatchName);
    entry.Kind = RadixKind(radix, entry.Kind);

    ws.WatchTable[slot] = entry;
    ws.WatchTable[slot + 1] = {};
    if (!ui.IsShowing(View::Watch))
        ui.Show(View::Watch);
    ui.SetStatus(ReadyText, StatusColour::Normal);
    ws.ValuesStale.Watch = true;
    ui.Repaint(View::Watch);
    radix = WatchRadix::Default;
    return true;
}

bool AddWatchAllowed(const app::Workspace& ws) {
    return ws.EmulatorFound && !ws.Busy && !ws.Animating;
}

bool AddWatchFromEditor(app::Workspace& ws, UiPort& ui, SourceEditor* editor, WatchRadix& radix) {
    if (!editor)
        return false;
    const std::string selected = editor->SelectedText();
    if (selected.empty() || selected.size() > MaxSelectionText ||
        selected.find_first_of("\r\n") != std::string::npos)
        return false;
    AddWatch(ws, ui, selected, radix);
    editor->GoToLine(ws.EditorLine, false, true);
    return true;
}

std::string WatchLine(app::Workspace& ws, std::size_t i) {
    app::WatchEntry& entry = ws.WatchTable[i];
    std::optional<std::string> value;
    if (entry.Flag != FlagNotKnown)
        value = ValueText(ws.Target.FileRegisters, ws.CoreFamily, entry);
    std::string line;
    if (value) {
        line = entry.Name + ": " + *value;
    } else {
        entry.Flag = FlagNotKnown;
        line = entry.Name + std::string(NotKnownText);
    }
    return line.substr(0, MaxWatchLine);
}

std::vector<std::string> WatchLines(app::Workspace& ws) {
    std::vector<std::string> lines;
    const std::size_t count = WatchCount(ws);
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(WatchLine(ws, i));
    return lines;
}

void SetWatchRadix(app::Workspace& ws, const std::vector<std::size_t>& selected, WatchRadix radix) {
    const std::size_t count = WatchCount(ws);
    for (std::size_t i : selected)
        if (i < count)
            ws.WatchTable[i].Kind = RadixKind(radix, ws.WatchTable[i].Kind);
}

std::optional<std::size_t> DeleteWatches(app::Workspace& ws, std::vector<std::size_t> selected) {
    const std::size_t count = WatchCount(ws);
    std::erase_if(selected, [count](std::size_t i) { return i >= count; });
    if (selected.empty())
        return std::nullopt;
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::size_t kept = 0;
    for (std::size_t i = 0, next = 0; i < count; ++i) {
        if (next < selected.size() && selected[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            ws.WatchTable[kept] = std::move(ws.WatchTable[i]);
        ++kept;
    }
    for (std::size_t i = kept; i < count; ++i)
        ws.WatchTable[i] = {};
    if (kept == 0)
        return std::nullopt;
    return std::min(selected.front(), kept - 1);
}

std::optional<std::uint16_t> WatchEditAddress(const app::Workspace& ws, std::size_t i) {
    if (i >= WatchCount(ws))
        return std::nullopt;
    const app::WatchEntry& entry = ws.WatchTable[i];
    if (entry.Flag == FlagNotKnown)
        return std::nullopt;
    const std::optional<WatchCell> cell = WatchCellOf(ws, entry);
    if (!cell || cell->Address >= app::FileRegisterCount)
        return std::nullopt;
    return cell->Address;
}

bool WatchEntryChanged(const app::Workspace& ws, std::size_t i) {
    const auto address = WatchEditAddress(ws, i);
    if (!address || !ws.Changed.RegisterReadBefore[*address])
        return false;
    const app::WatchEntry& entry = ws.WatchTable[i];
    return ValueText(ws.Target.FileRegisters, ws.CoreFamily, entry) !=
           ValueText(ws.Changed.Before.FileRegisters, ws.CoreFamily, entry);
}

} // namespace orb::views
