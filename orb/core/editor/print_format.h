// File > Print: what is printed for each PrintSource (the source or the listing with line
// numbers "%5d " and the text cut at 255 characters, or the trace list's rows), laid out on
// pages with the file's name and the page number at the top of each and long lines wrapped
// onto continuation lines, and the steps of the command around the printer, which sits
// behind LinePrinter.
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
inline constexpr std::string_view TraceTitleTail = " trace";

// The first count characters of a UTF-8 text (a character is never split).
std::string CutToCharacters(std::string_view text, std::size_t count);

// n right-aligned in five places, a blank, then the text cut at 255 characters.
std::string PrintLine(int number, std::string_view text);

// A page in characters of the printer's fixed-pitch font, inside the page's margins.
struct PageSize {
    int Columns = 80;
    int Lines = 60;
};

// What the print dialog is told about the job.
struct PrintJob {
    std::string Title;       // the printed file's name, at the top of every page
    std::string DefaultFile; // printing to a file goes there unless the user says otherwise
};

// A text printer: each written line is one printed line within the page's margins.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    // The print dialog; false when it was cancelled.
    virtual bool Choose(const PrintJob& job) = 0;
    // Starts the job; false (with the reason given to the user) when it cannot start.
    virtual bool Open() = 0;
    // The page of the started job.
    virtual PageSize Size() const = 0;
    // One line of at most Size().Columns characters.
    virtual void WriteLine(const std::string& line) = 0;
    virtual void NewPage() = 0;
    // Ends the job.
    virtual void Close() = 0;
};

// The width of the line numbers ("%5d ") and of a continuation line's indent.
inline constexpr std::size_t PrintNumberWidth = 6;
inline constexpr std::string_view PageText = "Page ";

// The pages of a printout of lines: each page opens with a header (title on the left,
// "Page n" on the right) and a blank line. Each line is cut at 255 characters, its tabs
// expanded to tabWidth; numbered lines start with their number "%5d "; what does not fit
// the page's width goes on continuation lines that start with six blanks and no number.
std::vector<std::vector<std::string>> PrintPages(std::string_view title,
                                                 const std::vector<std::string>& lines,
                                                 bool numbered, PageSize size, int tabWidth);

// The texts the print command can print, fetched only when needed.
struct PrintSources {
    std::function<std::vector<std::string>()> SourceLines;
    std::function<std::vector<std::string>()> ListingLines;
    std::function<std::vector<std::string>()> TraceRows; // may be empty: nothing to print
};

// File > Print by ws.PrintSource: the source, the listing (both numbered) or the trace
// list's rows as they stand, on pages headed by the file's name. The print dialog offers
// the source's name with ".pdf", in its folder, for printing to a file.
void PrintCommand(const app::Workspace& ws, UiPort& ui, LinePrinter& printer,
                  const PrintSources& sources);

} // namespace orb::editor
