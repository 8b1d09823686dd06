#include "orb/core/app/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "orb/core/app/device_table.h"
#include "orb/core/app/ini_file.h"
#include "orb/core/app/text.h"

namespace orb::app {

namespace {

constexpr std::string_view Section = "ORB";
constexpr std::size_t ReadTextLimit = 80;
constexpr std::size_t StoredTextLimit = 255;

using KeyValue = std::pair<std::string_view, std::string_view>;

constexpr std::string_view DefaultFreq = "10000000";
constexpr std::string_view UnreadableKeysText = "Unreadable ";
constexpr std::string_view DefaultsUsedText = ": default used";

// Step 3 of the first-run defaults, in the order they are written.
constexpr KeyValue FirstRunKeys[] = {
    {"PRODID", "0"},
    {"COM", "1"},
    {"BAUD", "0"},
    {"TAB", "9"},
    {"DEVICE", "0"},
    {"OSC", "0"},
    {"WDT", "0"},
    {"FONT", "8"},
    {"LASTFILE", "0"},
    {"BUILD", "0"},
    {"TRACEEN", "0"},
    {"STACK", "0"},
    {"COMPOP1", ""},
    {"COMPOP2", ""},
    {"COMPOP3", ""},
    {"RESET", "0"},
    {"FINDEX", "1"},
    {"HINTS", "1"},
    {"MAIN", "1,1,640,80"},
    {"EDIT", "1,82,467,269"},
    {"ERROR", "289,355,347,74"},
    {"WATCH", "17,353,448,119"},
    {"RAM", "17,353,448,119"},
    {"EEPROM", "17,353,448,119"},
    {"CODE", "471,82,116,164"},
    {"REG", "469,254,130,222"},
    {"TRACE", "17,353,448,119"},
    {"EXTBREAKEDGE", "0"},
    {"EXTBREAK", "0"},
};

// Keys added by later releases: completed in any ORB.INI that lacks them.
constexpr KeyValue LaterKeys[] = {
    {"TRACE", "17,353,448,119"}, {"TRACEEN", "0"},      {"STACK", "0"},
    {"EXTBREAK", "0"},           {"EXTBREAKEDGE", "0"},
};

constexpr int ComPortCount = 4;

std::string ComDeviceKey(int comPort) {
    return "COMDEV" + std::to_string(comPort);
}

int IntOf(const IniFile& ini, std::string_view key) {
    auto value = ini.Value(Section, key);
    if (!value)
        return MissingInt;
    auto number = ParseDecimal(*value);
    if (!number || *number < -32768 || *number > 32767)
        return MissingInt;
    return static_cast<int>(*number);
}

std::string TextOf(const IniFile& ini, std::string_view key, std::size_t limit) {
    auto value = ini.Value(Section, key);
    if (!value)
        return std::string(MissingText);
    value->resize(std::min(value->size(), limit));
    return *value;
}

std::string HomeDir() {
    std::string home = EnvText("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

} // namespace

SettingsStore::SettingsStore(std::string iniPath) : path_(std::move(iniPath)) {}

std::string SettingsStore::DefaultIniPath() {
    std::string overridePath = EnvText("ORB_INI");
    // A relative ORB_INI names a file from the directory ORB was started in, which start-up
    // leaves for the program directory: it is made absolute while it still can be.
    if (!overridePath.empty()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(overridePath, ec);
        return ec ? overridePath : absolute.string();
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    std::string config = EnvText("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = HomeDir() + "/.config";
    return config + "/orb/ORB.INI";
}

IniFile SettingsStore::Current() const {
    IniFile ini = IniFile::Load(path_);
    for (const auto& [key, value] : memoryWrites_)
        ini.Set(Section, key, value);
    return ini;
}

int SettingsStore::ReadInt(std::string_view key) const {
    return IntOf(Current(), key);
}

std::string SettingsStore::ReadText(std::string_view key) const {
    return TextOf(Current(), key, ReadTextLimit);
}

std::string SettingsStore::ReadLongText(std::string_view key) const {
    return TextOf(Current(), key, StoredTextLimit);
}

Result SettingsStore::WriteText(std::string_view key, std::string_view value) {
    if (inMemory_) {
        std::erase_if(memoryWrites_,
                      [&](const auto& kept) { return EqualsNoCase(kept.first, key); });
        memoryWrites_.emplace_back(key, value.substr(0, StoredTextLimit));
        return Result::Success();
    }
    return IniFile::Update(path_, [&](IniFile& ini) {
        ini.Set(Section, key, value.substr(0, StoredTextLimit));
        return true;
    });
}

Result SettingsStore::EnsureDefaults() {
    if (inMemory_)
        return Result::Success();
    // All steps work on one copy of the file, written once at the end.
    return IniFile::Update(path_, [](IniFile& ini) {
        bool changed = false;
        auto write = [&](std::string_view key, std::string_view value) {
            ini.Set(Section, key, value);
            changed = true;
        };
        // A key that is there but does not read as a number is not absent: taking it for a
        // first run would replace every setting the user has.
        auto absent = [&](std::string_view key) { return !ini.Value(Section, key); };

        if (absent("PRODID"))
            write("PRODID", "0");
        if (absent("BAUD")) {
            write("BAUD", "0");
            write("FREQ", DefaultFreq);
        }
        if (absent("COM")) {
            for (const auto& [key, value] : FirstRunKeys)
                write(key, value);
        }
        for (const auto& [key, value] : LaterKeys) {
            if (TextOf(ini, key, ReadTextLimit) == MissingText)
                write(key, value);
        }
        // The COMDEVn keys are not written: an absent one reads as its default device path.
        return changed;
    });
}

Result SettingsStore::LoadSettings(Settings& settings) const {
    IniFile ini = Current();
    const Settings defaults;
    auto byteKey = [&](std::string_view key, int low, int high, std::uint8_t fallback) {
        int value = IntOf(ini, key);
        return value >= low && value <= high ? static_cast<std::uint8_t>(value) : fallback;
    };
    auto boolKey = [&](std::string_view key, bool fallback) {
        int value = IntOf(ini, key);
        return value == MissingInt ? fallback : value != 0;
    };
    auto textKey = [&](std::string_view key, const std::string& fallback) {
        std::string value = TextOf(ini, key, ReadTextLimit);
        return value == MissingText ? fallback : value;
    };

    // COM, BAUD and PRODID choose how the emulator is reached: a value that is there but
    // does not read is named to the user, so that the default in use is no surprise.
    std::string unreadable;
    auto linkKey = [&](std::string_view key, int low, int high, std::uint8_t fallback) {
        const std::uint8_t value = byteKey(key, low, high, fallback);
        const int stored = IntOf(ini, key);
        if (ini.Value(Section, key) && (stored < low || stored > high))
            unreadable += (unreadable.empty() ? "" : ", ") + std::string(key);
        return value;
    };

    settings.ComPort = linkKey("COM", 1, ComPortCount, defaults.ComPort);
    settings.BaudIndex = linkKey("BAUD", 0, 1, defaults.BaudIndex);
    settings.Tab = byteKey("TAB", 3, 9, defaults.Tab);
    settings.DeviceName = textKey("DEVICE", defaults.DeviceName);
    settings.Osc = byteKey("OSC", 0, 3, defaults.Osc);
    settings.Wdt = boolKey("WDT", defaults.Wdt);
    settings.Font = byteKey("FONT", 8, 14, defaults.Font);
    settings.Reset = byteKey("RESET", 0, 1, defaults.Reset);
    settings.SourceType = byteKey("LASTFILE", 0, 3, defaults.SourceType);
    settings.ProductId = linkKey("PRODID", 0, 255, defaults.ProductId);
    settings.Freq = textKey("FREQ", defaults.Freq);
    settings.TraceEn = boolKey("TRACEEN", defaults.TraceEn);
    settings.Hints = boolKey("HINTS", defaults.Hints);
    settings.ExtBreak = boolKey("EXTBREAK", defaults.ExtBreak);
    settings.ExtBreakEdge = boolKey("EXTBREAKEDGE", defaults.ExtBreakEdge);
    settings.SymbolsInCode = boolKey(KeySymbolsInCode, defaults.SymbolsInCode);
    settings.LineNumbers = boolKey(KeyLineNumbers, defaults.LineNumbers);
    if (unreadable.empty())
        return Result::Success();
    // Short, to fit the status line: the file's name without its directory.
    return Result::Failure(std::string(UnreadableKeysText) + unreadable + " in " +
                           std::filesystem::path(path_).filename().string() +
                           std::string(DefaultsUsedText));
}

std::string DefaultComDevicePath(int comPort) {
    return "/dev/ttyS" + std::to_string(comPort - 1);
}

std::string ComDevicePath(const SettingsStore& store, int comPort) {
    if (comPort < 1 || comPort > ComPortCount)
        return {};
    std::string path = store.ReadLongText(ComDeviceKey(comPort));
    return path == MissingText || path.empty() ? DefaultComDevicePath(comPort) : path;
}

Placement ParsePlacement(std::string_view text) {
    Placement p;
    if (text.size() < 7)
        return p;
    std::string rest(text);
    auto number = [](const std::string& field) {
        auto value = ParseDecimal(field);
        return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<int>(*value) : 0;
    };
    p.Left = number(SplitField(rest, ','));
    p.Top = number(SplitField(rest, ','));
    p.Width = number(SplitField(rest, ','));
    p.Height = number(rest);
    return p;
}

namespace {

// The screen the window overlaps most, else the first (the primary); screens is not empty.
const Placement& ScreenOf(const Placement& window, const std::vector<Placement>& screens) {
    auto overlap = [&](const Placement& s) {
        const long long w = std::min<long long>(window.Left + window.Width, s.Left + s.Width) -
                            std::max(window.Left, s.Left);
        const long long h = std::min<long long>(window.Top + window.Height, s.Top + s.Height) -
                            std::max(window.Top, s.Top);
        return w > 0 && h > 0 ? w * h : 0;
    };
    const Placement* best = &screens.front();
    for (const Placement& s : screens) {
        if (overlap(s) > overlap(*best))
            best = &s;
    }
    return *best;
}

} // namespace

Placement KeepOnScreen(const Placement& window, const std::vector<Placement>& screens) {
    if (screens.empty())
        return window;
    const Placement* best = &ScreenOf(window, screens);
    // Right and bottom edges first, so that left and top win for a window too large.
    auto fit = [](int pos, int size, int start, int length) {
        const long long last = static_cast<long long>(start) + length - size;
        return static_cast<int>(std::max<long long>(std::min<long long>(pos, last), start));
    };
    Placement placed = window;
    placed.Left = fit(window.Left, window.Width, best->Left, best->Width);
    placed.Top = fit(window.Top, window.Height, best->Top, best->Height);
    return placed;
}

Placement FitOnScreen(const Placement& window, const std::vector<Placement>& screens) {
    if (screens.empty())
        return window;
    const Placement& screen = ScreenOf(window, screens);
    Placement fitted = window;
    fitted.Width = std::min(window.Width, screen.Width);
    fitted.Height = std::min(window.Height, screen.Height);
    return KeepOnScreen(fitted, {screen});
}

Placement CentredOver(const Placement& dialog, const Placement& owner,
                      const std::vector<Placement>& screens) {
    const Placement centred{owner.Left + (owner.Width - dialog.Width) / 2,
                            owner.Top + (owner.Height - dialog.Height) / 2, dialog.Width,
                            dialog.Height};
    return KeepOnScreen(centred, screens);
}

Placement FitOnScreenClearOf(const Placement& window, const std::vector<Placement>& screens,
                             const Placement& keepClear) {
    const Placement fitted = FitOnScreen(window, screens);
    const bool moved = fitted.Left != window.Left || fitted.Top != window.Top ||
                       fitted.Width != window.Width || fitted.Height != window.Height;
    const bool covers = fitted.Left < keepClear.Left + keepClear.Width &&
                        keepClear.Left < fitted.Left + fitted.Width &&
                        fitted.Top < keepClear.Top + keepClear.Height &&
                        keepClear.Top < fitted.Top + fitted.Height;
    if (!moved || !covers)
        return fitted;
    const Placement& screen = ScreenOf(fitted, screens);
    const int keepBottom = keepClear.Top + keepClear.Height;
    const Placement below{screen.Left, keepBottom, screen.Width,
                          screen.Top + screen.Height - keepBottom};
    const Placement above{screen.Left, screen.Top, screen.Width, keepClear.Top - screen.Top};
    const Placement& room = below.Height >= above.Height ? below : above;
    return room.Height > 0 ? FitOnScreen(fitted, {room}) : fitted;
}

std::string FormatPlacement(int left, int top, int width, int height) {
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
           std::to_string(height);
}

} // namespace orb::app
