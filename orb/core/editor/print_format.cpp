#include "orb/core/editor/print_format.h"

#include <cstdio>

namespace orb::editor {

std::string CutToCharacters(std::string_view text, std::size_t count) {
    // Counts UTF-8 characters: a continuation byte belongs to the character before it.
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && chars++ == count)
            break;
    }
    return std::string(text.substr(0, end));
}

std::string PrintLine(int number, std::string_view text) {
    char head[16];
    std::snprintf(head, sizeof head, "%5d ", number);
    return head + CutToCharacters(text, MaxPrintedTextLength);
}

void PrintCommand(const app::Workspace& ws, UiPort& ui, LinePrinter& printer,
                  const PrintSources& sources) {
    if (!printer.Choose())
        return;
    ui.SetStatus(PrintingText, StatusColour::Normal);
    if (!printer.Open())
        return;
    auto fetch = [](const std::function<std::vector<std::string>()>& lines) {
        return lines ? lines() : std::vector<std::string>{};
    };
    if (ws.PrintSource == app::PrintChoice::Trace) {
        for (const std::string& row : fetch(sources.TraceRows))
            printer.WriteLine(CutToCharacters(row, MaxPrintedTextLength));
    } else {
        const std::vector<std::string> lines =
            fetch(ws.PrintSource == app::PrintChoice::Listing ? sources.ListingLines
                                                              : sources.SourceLines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            printer.WriteLine(PrintLine(static_cast<int>(i + 1), lines[i]));
    }
    printer.Close();
    ui.SetStatus(PrintDoneText, StatusColour::Normal);
}

} // namespace orb::editor
