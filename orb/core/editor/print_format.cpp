#include "orb/core/editor/print_format.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "orb/core/loaders/text_file.h"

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

namespace {

// The text with its tabs expanded to the next multiple of tabWidth.
std::string ExpandTabs(std::string_view text, int tabWidth) {
    const std::size_t width = static_cast<std::size_t>(std::max(tabWidth, 1));
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            const std::size_t blanks = width - column % width;
            out.append(blanks, ' ');
            column += blanks;
            continue;
        }
        out += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++column;
    }
    return out;
}

// The first `count` characters of text and the rest.
std::pair<std::string, std::string_view> SplitAt(std::string_view text, std::size_t count) {
    std::string head = CutToCharacters(text, count);
    return {head, text.substr(head.size())};
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Header(std::string_view title, int page, std::size_t columns) {
    const std::string number = std::string(PageText) + std::to_string(page);
    const std::size_t room = columns > number.size() + 1 ? columns - number.size() - 1 : 0;
    std::string header = CutToCharacters(title, room);
    header.append(columns - std::min(columns, CharacterCount(header) + number.size()), ' ');
    return header + number;
}

} // namespace

std::vector<std::vector<std::string>> PrintPages(std::string_view title,
                                                 const std::vector<std::string>& lines,
                                                 bool numbered, PageSize size, int tabWidth) {
    // A page too small for anything would never fill.
    const auto columns =
        static_cast<std::size_t>(std::max<int>(size.Columns, 2 * PrintNumberWidth));
    const auto perPage = static_cast<std::size_t>(std::max(size.Lines, 3));
    const std::string indent(PrintNumberWidth, ' ');
    std::vector<std::string> body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text =
            ExpandTabs(CutToCharacters(lines[i], MaxPrintedTextLength), tabWidth);
        std::string first = numbered ? PrintLine(static_cast<int>(i + 1), "") : std::string();
        auto [head, rest] = SplitAt(text, columns - std::min(columns - 1, CharacterCount(first)));
        body.push_back(first + head);
        while (!rest.empty()) {
            auto [more, after] = SplitAt(rest, columns - PrintNumberWidth);
            body.push_back(indent + more);
            rest = after;
        }
    }
    // Every printout has a first page, an empty text too.
    std::vector<std::vector<std::string>> pages;
    const std::size_t bodyPerPage = perPage - 2;
    std::size_t at = 0;
    do {
        std::vector<std::string> page{Header(title, static_cast<int>(pages.size() + 1), columns),
                                      std::string()};
        for (std::size_t k = at; k < body.size() && k < at + bodyPerPage; ++k)
            page.push_back(body[k]);
        pages.push_back(std::move(page));
        at += bodyPerPage;
    } while (at < body.size());
    return pages;
}

void PrintCommand(const app::Workspace& ws, UiPort& ui, LinePrinter& printer,
                  const PrintSources& sources) {
    const bool untitled = ws.SourceFileName == app::UntitledName;
    PrintJob job;
    switch (ws.PrintSource) {
    case app::PrintChoice::Listing:
        job.Title = app::FileNamePart(loaders::SiblingFile(ws.SourceFileName, ".LST"));
        break;
    case app::PrintChoice::Trace:
        job.Title = app::FileNamePart(ws.SourceFileName) + std::string(TraceTitleTail);
        break;
    case app::PrintChoice::Source:
        job.Title = app::FileNamePart(ws.SourceFileName);
        break;
    }
    if (!untitled)
        job.DefaultFile = loaders::SiblingFile(ws.SourceFileName, ".pdf");
    if (!printer.Choose(job))
        return;
    ui.SetStatus(PrintingText, StatusColour::Normal);
    if (!printer.Open())
        return;
    auto fetch = [](const std::function<std::vector<std::string>()>& lines) {
        return lines ? lines() : std::vector<std::string>{};
    };
    const bool trace = ws.PrintSource == app::PrintChoice::Trace;
    const std::vector<std::string> lines =
        fetch(trace                                         ? sources.TraceRows
              : ws.PrintSource == app::PrintChoice::Listing ? sources.ListingLines
                                                            : sources.SourceLines);
    const auto pages = PrintPages(job.Title, lines, !trace, printer.Size(), ws.Config.Tab);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            printer.NewPage();
        for (const std::string& line : pages[p])
            printer.WriteLine(line);
    }
    printer.Close();
    ui.SetStatus(PrintDoneText, StatusColour::Normal);
}

} // namespace orb::editor
