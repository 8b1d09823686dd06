// File > Print: what is printed for each PrintSource (the source or the listing with line
// numbers "%5d " and the text cut at 255 characters, or the trace list's rows) and the
// steps of the command around the printer, which sits behind LinePrinter.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::editor {

inline constexpr std::size_t MaxPrintedTextLength = 255;
inline constexpr std::string_view PrintingText = "Printing...";
inline constexpr std::string_view PrintDoneText = "Done.";

// The first count characters of a UTF-8 text (a character is never split).
std::string CutToCharacters(std::string_view text, std::size_t count);

// n right-aligned in five places, a blank, then the text cut at 255 characters.
std::string PrintLine(int number, std::string_view text);

// A text printer: each written line is one printed line; the device breaks the pages.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    // The print dialog; false when it was cancelled.
    virtual bool Choose() = 0;
    // Starts the job; false (with the reason given to the user) when it cannot start.
    virtual bool Open() = 0;
    virtual void WriteLine(const std::string& line) = 0;
    // Ends the job.
    virtual void Close() = 0;
};

// The texts the print command can print, fetched only when needed.
struct PrintSources {
    std::function<std::vector<std::string>()> SourceLines;
    std::function<std::vector<std::string>()> ListingLines;
    std::function<std::vector<std::string>()> TraceRows; // may be empty: nothing to print
};

// File > Print by ws.PrintSource: 1 the source, 2 the listing (both numbered), 3 the
// trace list's rows as they stand (cut at 255 characters).
void PrintCommand(const app::Workspace& ws, UiPort& ui, LinePrinter& printer,
                  const PrintSources& sources);

} // namespace orb::editor
