#include "orb/core/loaders/debug_info.h"

#include <optional>

#include "orb/core/app/device_table.h"
#include "orb/core/loaders/text_file.h"

namespace orb::loaders {

namespace {

constexpr std::uint8_t SourceKota = 0;
constexpr std::uint8_t SourceCcs = 3;

void AppendDeviceRegisters(app::Workspace& ws, std::size_t& symbolCount) {
    for (const app::SpecialRegister& reg : ws.Device.Registers) {
        if (reg.Name.empty())
            break;
        if (reg.Name.front() != '+')
            AddSymbol(ws, symbolCount, reg.Name, reg.DisplayCode, reg.Address);
    }
}

// The Value of an address watch named name ("0C", or "06.3" with the bit number in bits 9
// to 11); nothing for a name of another form.
std::optional<std::uint16_t> AddressWatchValue(std::string_view name) {
    const std::size_t dot = name.find('.');
    const app::HexValue address = app::ParseHex(name.substr(0, dot));
    if (address.Error)
        return std::nullopt;
    if (dot == std::string_view::npos)
        return address.Value;
    const app::HexValue bit = app::ParseHex(name.substr(dot + 1));
    if (bit.Error || bit.Value > 7)
        return std::nullopt;
    return static_cast<std::uint16_t>(address.Value | bit.Value << 9);
}

// Whether record is one of the device's special registers that LoadDebugInfo appended.
bool IsDeviceRegister(const app::Workspace& ws, const app::SymbolRecord& record) {
    for (const app::SpecialRegister& reg : ws.Device.Registers) {
        if (reg.Name.empty())
            break;
        if (reg.Name == record.Name && reg.Address == record.Value &&
            reg.DisplayCode == record.Kind)
            return true;
    }
    return false;
}

bool ReadDebugFile(app::Workspace& ws, UiPort& ui, std::size_t& symbolCount,
                   std::size_t& labelCount) {
    const std::string path = DebugFileName(ws);
    if (path.empty())
        return true; // no source: nothing to read
    const bool listing = ws.Config.SourceType == SourceKota;
    std::ifstream in;
    if (!OpenRegularFile(path, in, !listing))
        return false;
    return listing ? ReadKotaListing(in, ws, symbolCount, labelCount)
                   : ReadCodFile(in, ws, ui, symbolCount, labelCount);
}

} // namespace

const app::SymbolRecord* FindSymbol(const app::Workspace& ws, std::string_view name) {
    for (std::size_t j = 0; j < MaxTableEntries && !ws.SymbolTable[j].Name.empty(); ++j)
        if (ws.SymbolTable[j].Name == name)
            return &ws.SymbolTable[j];
    return nullptr;
}

bool IsDestinationDesignator(const app::SymbolRecord& record) {
    return (record.Name == "W" && record.Value == 0) || (record.Name == "F" && record.Value == 1);
}

const app::SymbolRecord* FindWatchSymbol(const app::Workspace& ws, std::string_view name) {
    const app::SymbolRecord* found = nullptr;
    for (std::size_t j = 0; j < MaxTableEntries && !ws.SymbolTable[j].Name.empty(); ++j) {
        const app::SymbolRecord& record = ws.SymbolTable[j];
        if (record.Name != name)
            continue;
        if (IsDeviceRegister(ws, record))
            return &record;
        if (!found && !IsDestinationDesignator(record))
            found = &record;
    }
    return found;
}

void ResolveWatchList(app::Workspace& ws) {
    std::size_t count = 0;
    while (count < MaxTableEntries && !ws.WatchTable[count].Name.empty())
        ++count;
    for (std::size_t i = 0; i < count; ++i) {
        app::WatchEntry& watch = ws.WatchTable[i];
        if (watch.Flag == 1)
            watch.Flag = 0;
        else if (watch.Flag == 0 && AddressWatchValue(watch.Name) == watch.Value)
            watch.Flag = 2; // an address watch read back from a project file
    }
    for (std::size_t i = 0; i < count; ++i) {
        app::WatchEntry& watch = ws.WatchTable[i];
        const app::SymbolRecord* symbol = FindWatchSymbol(ws, watch.Name);
        std::uint16_t bit = 0;
        if (!symbol && watch.Flag != 2) {
            // A bit of a symbol ("FLAGS.2") follows its symbol as AddWatch made it.
            const std::size_t dot = watch.Name.find('.');
            const app::HexValue number =
                app::ParseHex(std::string_view(watch.Name)
                                  .substr(dot == std::string::npos ? watch.Name.size() : dot + 1));
            if (dot != std::string::npos && !number.Error && number.Value <= 7) {
                symbol = FindWatchSymbol(ws, std::string_view(watch.Name).substr(0, dot));
                if (symbol && symbol->Value > LastBitWatchRegister)
                    symbol = nullptr;
                bit = static_cast<std::uint16_t>(number.Value << 9);
            }
        }
        if (symbol) {
            watch.Value = static_cast<std::uint16_t>(symbol->Value | bit);
            watch.Word1 = symbol->Word1;
            watch.Word2 = symbol->Word2;
            watch.Flag = 1;
        }
    }
}

std::string DebugFileName(const app::Workspace& ws) {
    if (ws.Config.SourceType == SourceKota)
        return SiblingFile(ws.SourceFileName, ".LST");
    if (ws.Config.SourceType <= SourceCcs)
        return SiblingFile(ws.SourceFileName, ".COD");
    return {};
}

void AddSymbol(app::Workspace& ws, std::size_t& count, std::string_view name, std::uint8_t kind,
               std::uint16_t value) {
    if (name.empty())
        return; // an empty name would end the table for every reader
    app::SymbolRecord& record = ws.SymbolTable[count];
    record = {};
    record.Name = name.substr(0, MaxNameLength);
    record.Kind = kind;
    record.Value = value;
    if (count < MaxTableEntries)
        ++count;
}

void AddLabel(app::Workspace& ws, std::size_t& count, std::string_view name,
              std::uint16_t address) {
    if (name.empty())
        return;
    ws.LabelTable[count] = {std::string(name.substr(0, MaxNameLength)), address};
    if (count < MaxTableEntries)
        ++count;
}

bool LoadDebugInfo(app::Workspace& ws, UiPort& ui) {
    for (app::ProgramWord& entry : ws.ProgramImage) {
        entry.SourceLine = -1;
        entry.Breakpoint = 0;
    }
    ws.SymbolTable.fill({});
    ws.LabelTable.fill({});
    std::size_t symbolCount = 0;
    std::size_t labelCount = 0;

    const bool ok = ReadDebugFile(ws, ui, symbolCount, labelCount);
    if (ok)
        AppendDeviceRegisters(ws, symbolCount);
    ws.SymbolTable[symbolCount] = {};
    ws.LabelTable[labelCount] = {};
    if (ok)
        ResolveWatchList(ws);
    ui.SetGotoLabelCount(CountLabels(ws));
    // The lines' addresses and labels are those of this load now.
    ui.Repaint(View::Breakpoints);
    return ok;
}

bool LoadFileOnlyDebugInfo(app::Workspace& ws, UiPort& ui) {
    ws.DebugFocus = app::DebugFocusView::CodeWindow;
    ws.NeedsBuild = false;
    ws.NeedsBringUp = true;
    if (!LoadDebugInfo(ws, ui)) {
        Refuse(ui, ErrorParsingDebugFile);
        return false;
    }
    return true;
}

std::int32_t AddressOfLine(const app::Workspace& ws, std::int32_t line) {
    if (line < 0)
        return -1; // -1 marks addresses without a line, never a line to look for
    for (std::size_t a = 0; a < ws.ProgramImage.size(); ++a)
        if (ws.ProgramImage[a].SourceLine == line)
            return static_cast<std::int32_t>(a);
    return -1;
}

std::int32_t LineOfAddress(const app::Workspace& ws, std::int32_t address) {
    if (address < 0 || static_cast<std::size_t>(address) >= ws.ProgramImage.size())
        return -1;
    return ws.ProgramImage[static_cast<std::size_t>(address)].SourceLine;
}

std::size_t CountLabels(const app::Workspace& ws) {
    std::size_t n = 0;
    while (n < MaxTableEntries && !ws.LabelTable[n].Name.empty())
        ++n;
    return n;
}

} // namespace orb::loaders
