#include "orb/core/project/project_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>

#include "orb/core/app/regular_file.h"
#include "orb/core/app/safe_write.h"
#include "orb/core/app/settings_store.h"
#include "orb/core/app/text.h"
#include "orb/core/loaders/debug_info.h"
#include "orb/core/loaders/text_file.h"

namespace orb::project {

namespace {

constexpr std::string_view LayoutMarker = "00XX";
constexpr std::string_view StartWindows = "STARTOFWINDOWSTATES";
constexpr std::string_view EndWindows = "ENDOFWINDOWSTATES";
constexpr std::string_view StartWatches = "STARTOFWATCHSYMBOLS";
constexpr std::string_view EndWatches = app::WatchSectionEnd;
constexpr std::string_view StartBreakpoints = "STARTBREAKPOINTS";
constexpr std::string_view EndBreakpoints = "ENDBREAKPOINTS";
constexpr std::string_view StartMisc = "STARTMISC";
constexpr std::string_view EndMisc = "ENDMISC";
constexpr std::string_view OlderOptionalGroup = "TNT";
constexpr std::string_view LineEnd = "\r\n";

constexpr std::size_t NameLength = 32;
constexpr std::size_t TextLength = 255;
constexpr std::size_t WatchLimit = app::SymbolCapacity - 1;
constexpr int ReservedWindowLines = 6;

class Writer {
public:
    void Line(std::string_view text) {
        text_ += text;
        text_ += LineEnd;
    }
    void Number(unsigned value) { Line(std::to_string(value)); }
    void Flag(bool value) { Line(value ? "1" : "0"); }
    std::string Text() && { return std::move(text_); }

private:
    std::string text_;
};

class Reader {
public:
    explicit Reader(std::istream& in) : in_(in) {}

    // The next line (at most `limit` characters); nothing at the end of the file.
    std::optional<std::string> Line(std::size_t limit = TextLength) {
        std::string line;
        if (!loaders::ReadLine(in_, line, limit))
            return std::nullopt;
        return line;
    }
    bool Skip(int count = 1) {
        for (int i = 0; i < count; ++i)
            if (!Line())
                return false;
        return true;
    }
    // The line as an unsigned number; nothing when it is not one (or at the end).
    std::optional<unsigned long> Number(bool& ended) {
        auto line = Line();
        ended = !line;
        if (!line)
            return std::nullopt;
        auto value = app::ParseDecimal(*line);
        if (!value || *value < 0 || line->find_first_of("+-") != std::string::npos)
            return std::nullopt;
        return static_cast<unsigned long>(*value);
    }
    // Replaces `target` with the line's value when it is a number of at most `max`.
    template <typename T> bool Read(T& target, unsigned long max = 255) {
        bool ended = false;
        auto value = Number(ended);
        if (value && *value <= max)
            target = static_cast<T>(*value);
        return !ended;
    }
    // "1" sets the flag, anything else clears it.
    bool Flag(bool& target) {
        auto line = Line();
        if (!line)
            return false;
        target = *line == "1";
        return true;
    }
    bool Text(std::string& target) {
        auto line = Line();
        if (!line)
            return false;
        target = *line;
        return true;
    }

private:
    std::istream& in_;
};

// Five-line watch groups up to the end line; false when the file ended first.
bool ReadWatches(Reader& r, app::Workspace& ws) {
    std::size_t count = 0;
    for (;;) {
        auto name = r.Line(NameLength);
        if (!name)
            break;
        if (*name == EndWatches) {
            ws.WatchTable[count] = {};
            return true;
        }
        app::WatchEntry entry;
        entry.Name = *name;
        bool ended = false;
        auto field = [&](auto& target, unsigned long max) {
            auto value = ended ? std::nullopt : r.Number(ended);
            target = static_cast<std::remove_reference_t<decltype(target)>>(
                value && *value <= max ? *value : 0);
        };
        field(entry.Kind, 255);
        field(entry.Value, 0xFFFF);
        field(entry.Word1, 0xFFFF);
        field(entry.Word2, 0xFFFF);
        entry.Flag = 0; // resolved against the symbols once the section is read
        // A hand-edited name that could not be written back as it is read is dropped.
        if (app::IsWatchName(entry.Name) && count < WatchLimit)
            ws.WatchTable[count++] = std::move(entry);
        if (ended)
            break;
    }
    ws.WatchTable[count] = {};
    return false;
}

// Breakpoint line numbers up to a non-number or 0; false when the file ended first.
bool ReadBreakpoints(Reader& r, app::Workspace& ws) {
    for (;;) {
        bool ended = false;
        auto line = r.Number(ended);
        if (ended)
            return false;
        if (!line || *line == 0)
            return true;
        if (*line <= app::MaxSourceLines)
            ws.LineBreakpoints[*line] = 1;
    }
}

void ApplyComBaud(app::Settings& s, unsigned value) {
    s.ComPort = static_cast<std::uint8_t>(value & 0x0F);
    s.BaudIndex = static_cast<std::uint8_t>((value >> 4) & 0x0F);
}

bool ReadComBaud(Reader& r, app::Settings& s) {
    bool ended = false;
    auto value = r.Number(ended);
    if (value && *value <= 255)
        ApplyComBaud(s, static_cast<unsigned>(*value));
    return !ended;
}

// TAB, OSC, WDT, FONT, RESET, DEVICE, HINTS and LASTFILE, common to both layouts.
bool ReadEditorAndDevice(Reader& r, app::Settings& s) {
    unsigned tab = s.Tab;
    if (!r.Read(tab, ~0ul))
        return false;
    s.Tab = tab >= 3 && tab <= 9 ? static_cast<std::uint8_t>(tab) : 9;
    if (!r.Read(s.Osc))
        return false;
    unsigned wdt = s.Wdt;
    if (!r.Read(wdt))
        return false;
    s.Wdt = wdt != 0;
    unsigned font = s.Font;
    if (!r.Read(font, ~0ul))
        return false;
    s.Font = font >= 8 && font <= 14 ? static_cast<std::uint8_t>(font) : 8;
    return r.Read(s.Reset) && r.Text(s.DeviceName) && r.Flag(s.Hints) && r.Read(s.SourceType);
}

void ReadCurrentLayout(Reader& r, app::Workspace& ws) {
    auto& f = ws.WindowReopenFlags;
    app::Settings& s = ws.Config;
    if (!r.Skip() || !r.Flag(f.Code) || !r.Flag(f.SpecialRegisters) || !r.Flag(f.FileRegisters) ||
        !r.Flag(f.Watch) || !r.Flag(f.Eeprom) || !r.Flag(f.Trace) ||
        !r.Skip(ReservedWindowLines + 2))
        return;
    if (!ReadWatches(r, ws) || !r.Skip() || !ReadBreakpoints(r, ws) || !r.Skip())
        return;
    if (!ReadEditorAndDevice(r, s) || !ReadComBaud(r, s) || !r.Read(s.ProductId) ||
        !r.Text(s.Freq) || !r.Flag(s.TraceEn) || !r.Skip())
        return;
    if (r.Flag(s.ExtBreak))
        r.Flag(s.ExtBreakEdge);
}

void ReadOlderLayout(Reader& r, app::Workspace& ws, const std::string& firstLine) {
    auto& f = ws.WindowReopenFlags;
    app::Settings& s = ws.Config;
    f.Code = firstLine == "1";
    f.Trace = false;
    if (!r.Flag(f.SpecialRegisters) || !r.Flag(f.FileRegisters) || !r.Flag(f.Watch) ||
        !r.Flag(f.Eeprom))
        return;
    if (!ReadWatches(r, ws) || !ReadBreakpoints(r, ws) || !r.Skip())
        return;
    if (!ReadEditorAndDevice(r, s))
        return;
    if (auto marker = r.Line(); marker && *marker == OlderOptionalGroup)
        if (ReadComBaud(r, s) && r.Read(s.ProductId))
            r.Text(s.Freq);
}

} // namespace

std::string ProjectFileName(const std::string& sourceFileName) {
    return loaders::SiblingFile(sourceFileName, ".PRJ");
}

std::string FormatProjectFile(const app::Workspace& ws, const app::Settings& s,
                              const app::Workspace::ReopenFlags& open, int lineCount) {
    Writer w;
    w.Line(LayoutMarker);
    w.Line(StartWindows);
    for (bool flag : {open.Code, open.SpecialRegisters, open.FileRegisters, open.Watch, open.Eeprom,
                      open.Trace})
        w.Flag(flag);
    for (int i = 0; i < ReservedWindowLines; ++i)
        w.Line("0");
    w.Line(EndWindows);

    w.Line(StartWatches);
    for (std::size_t i = 0; i < WatchLimit && !ws.WatchTable[i].Name.empty(); ++i) {
        const app::WatchEntry& e = ws.WatchTable[i];
        // A name that would read back as another line, or end the section, is not written.
        if (!app::IsWatchName(e.Name))
            continue;
        w.Line(std::string_view(e.Name).substr(0, NameLength));
        w.Number(e.Kind);
        w.Number(e.Value);
        w.Number(e.Word1);
        w.Number(e.Word2);
    }
    w.Line(EndWatches);

    w.Line(StartBreakpoints);
    const int last = std::min(lineCount, static_cast<int>(app::MaxSourceLines));
    for (int line = 1; line <= last; ++line)
        if (ws.LineBreakpoints[line] != 0)
            w.Number(static_cast<unsigned>(line));
    w.Line(EndBreakpoints);

    w.Line(StartMisc);
    w.Number(s.Tab);
    w.Number(s.Osc);
    w.Flag(s.Wdt);
    w.Number(s.Font);
    w.Number(s.Reset);
    w.Line(s.DeviceName.substr(0, s.DeviceName.find_first_of("\r\n")));
    w.Flag(s.Hints);
    w.Number(s.SourceType);
    w.Number(static_cast<unsigned>((s.BaudIndex & 0x0F) << 4 | (s.ComPort & 0x0F)));
    w.Number(s.ProductId);
    w.Line(s.Freq.substr(0, s.Freq.find_first_of("\r\n")));
    w.Flag(s.TraceEn);
    w.Line("0");
    w.Flag(s.ExtBreak);
    w.Flag(s.ExtBreakEdge);
    w.Line("0");
    w.Line("0");
    w.Line(EndMisc);
    return std::move(w).Text();
}

bool HasProjectFile(const app::Workspace& ws) {
    return ws.OtherFileKind == app::OtherFile::None && ws.SourceFileName != UntitledName;
}

app::Result WriteProjectFile(const app::Workspace& ws, const app::Settings& settings,
                             const app::Workspace::ReopenFlags& open, int lineCount) {
    if (!HasProjectFile(ws))
        return app::Result::Success();
    const std::string path = ProjectFileName(ws.SourceFileName);
    if (const auto& unreadable = ws.UnreadableProjectFile; unreadable.Path == path) {
        // Once the user has taken it away there is nothing left to keep.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return app::Result::Failure("Cannot write " + path + ": it could not be read (" +
                                        unreadable.Reason + "), so it is kept");
    }
    return app::WriteFileSafely(path, FormatProjectFile(ws, settings, open, lineCount));
}

void ParseProjectFile(std::istream& in, app::Workspace& ws) {
    Reader r(in);
    auto first = r.Line();
    if (!first)
        return;
    if (*first == LayoutMarker)
        ReadCurrentLayout(r, ws);
    else
        ReadOlderLayout(r, ws, *first);
    // The entries read are resolved against the symbols loaded now, as after a build.
    loaders::ResolveWatchList(ws);
}

ProjectRead ReadProjectFile(app::Workspace& ws, const app::SettingsStore& store) {
    if (ws.OtherFileKind != app::OtherFile::None)
        return ProjectRead::Skipped;
    // An unreadable COM, BAUD or PRODID was named when the settings were loaded for the
    // project (Project::LoadSettings) or at start-up; its default stays in force.
    (void)store.LoadSettings(ws.Config);
    ws.UnreadableProjectFile = {};
    if (!HasProjectFile(ws))
        return ProjectRead::NoFile;
    const std::string path = ProjectFileName(ws.SourceFileName);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec)
        return ProjectRead::NoFile;
    // The whole file is read first, so that a read failing part way (an I/O error) is told
    // from the end of the file and no part of it is taken for the project.
    const app::ResultOf<std::string> text =
        ec ? app::ResultOf<std::string>::Failure(ec.message()) : app::ReadRegularFile(path);
    if (!text) {
        ws.UnreadableProjectFile = {path, text.Message};
        return ProjectRead::Unreadable;
    }
    std::istringstream in(*text.Value);
    ParseProjectFile(in, ws);
    return ProjectRead::Read;
}

std::string UnreadableProjectText(const app::Workspace& ws) {
    return "Cannot read " + ws.UnreadableProjectFile.Path + ": " + ws.UnreadableProjectFile.Reason +
           ". The project opens with the ORB.INI settings, and the project file is kept as it is.";
}

} // namespace orb::project
