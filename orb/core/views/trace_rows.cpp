#include "orb/core/views/trace_rows.h"

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/source_editor_port.h"
#include "orb/core/views/binary_text.h"
#include "orb/core/views/disassembler.h"

namespace orb::views {

namespace {

constexpr std::uint16_t NoInstructionBit = 0x8000;
constexpr std::uint16_t TraceAddressMask = 0x3FFF;

const app::TraceRecord& RecordOfRow(const app::Workspace& ws, int row) {
    const std::size_t index =
        (ws.Trace.TraceHead + static_cast<std::size_t>(row)) % app::TraceCapacity;
    return ws.Trace.Records[index];
}

// The image's word at a traced address. The trace carries 14 address bits, more than the
// image holds: an address past its end has no code and no source line.
const app::ProgramWord& WordAt(const app::Workspace& ws, unsigned address) {
    static const app::ProgramWord outsideTheImage{};
    return address < app::ProgramImageSize ? ws.ProgramImage[address] : outsideTheImage;
}

std::string Hex4(unsigned value) {
    return HexText(value & 0xFFFF, 4);
}

// At most `limit` bytes, not cutting a UTF-8 character in two.
std::string CutText(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace

int TraceRowCount(const app::Workspace& ws) {
    return static_cast<int>(ws.Trace.TraceCount < app::TraceCapacity ? ws.Trace.TraceCount
                                                                     : app::TraceCapacity);
}

std::string TraceRowText(const app::Workspace& ws, const SourceEditor* editor, int row) {
    const app::TraceRecord& record = RecordOfRow(ws, row);
    std::string text = " " + Hex4(static_cast<unsigned>(row)) + " | ";
    if (record.AddressWord & NoInstructionBit)
        return text + "---- |";
    const unsigned address = record.AddressWord & TraceAddressMask;
    text += Hex4(address) + " | " + WordToBin(record.Probes, 8) + " | ";
    const app::ProgramWord& word = WordAt(ws, address);
    // Without an editor there is no source text to show: the disassembly stands in.
    if (word.SourceLine != -1 && editor)
        return text + CutText(editor->LineText(word.SourceLine), MaxTraceSourceText);
    return text + "[" + DisassembleWord(ws.CoreFamily, word.Instruction) + "]";
}

std::optional<int> TraceRowSourceLine(const app::Workspace& ws, int row) {
    if (row < 0 || row >= TraceRowCount(ws))
        return std::nullopt;
    const unsigned address = RecordOfRow(ws, row).AddressWord & TraceAddressMask;
    const std::int32_t line = WordAt(ws, address).SourceLine;
    if (line == -1)
        return std::nullopt;
    return line;
}

std::vector<std::string> TraceListLines(const app::Workspace& ws, const SourceEditor* editor) {
    std::vector<std::string> lines;
    const int count = TraceRowCount(ws);
    lines.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        lines.push_back(TraceRowText(ws, editor, row));
    return lines;
}

std::string_view TraceSwitchCaption(const app::Workspace& ws) {
    return ws.Config.TraceEn ? DisableTraceCaption : EnableTraceCaption;
}

void ActivateTraceList(app::Workspace& ws) {
    ws.PrintSource = app::PrintChoice::Trace;
}

void HideTraceList(app::Workspace& ws) {
    ws.WindowReopenFlags.Trace = false;
}

app::Result ToggleTraceSwitch(app::Workspace& ws, app::SettingsStore& settings) {
    ws.Config.TraceEn = !ws.Config.TraceEn;
    return settings.WriteText("TRACEEN", ws.Config.TraceEn ? "1" : "0");
}

} // namespace orb::views
