#include "orb/core/editor/print_format.h"

#include <cstdio>

namespace orb::editor {

std::string PrintLine(int number, std::string_view text) {
    char head[16];
    std::snprintf(head, sizeof head, "%5d ", number);
    return head + std::string(text.substr(0, MaxPrintedTextLength));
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
    if (ws.PrintSource == 3) {
        for (const std::string& row : fetch(sources.TraceRows))
            printer.WriteLine(row.substr(0, MaxPrintedTextLength));
    } else {
        const std::vector<std::string> lines =
            fetch(ws.PrintSource == 2 ? sources.ListingLines : sources.SourceLines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            printer.WriteLine(PrintLine(static_cast<int>(i + 1), lines[i]));
    }
    printer.Close();
    ui.SetStatus(PrintDoneText, StatusColour::Normal);
}

} // namespace orb::editor
