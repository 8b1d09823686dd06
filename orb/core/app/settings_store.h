// ORB.INI access: single keys of section "ORB", the first-run defaults and the loading of
// the in-memory settings. Every write goes to the file at once (temporary file + rename,
// so a crash never leaves it truncated), re-reading it under a lock first, so that only the
// key written changes even when another ORB shares the file. A store that keeps its writes
// (KeepWritesInMemory) reads the file as it is with its own writes over it, and never
// changes the file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orb/core/app/ini_file.h"
#include "orb/core/app/result.h"
#include "orb/core/app/settings.h"

namespace orb::app {

// ORB.INI: whether the editor's margin shows line numbers (View > Line Numbers).
inline constexpr std::string_view KeyLineNumbers = "LINENUMBERS";

inline constexpr int MissingInt = 6969;
inline constexpr std::string_view MissingText = "HUH";
// The code window shows operands by symbol (View > Symbols in Code); absent: off.
inline constexpr std::string_view KeySymbolsInCode = "CODESYMBOLS";

class SettingsStore {
public:
    // iniPath: the ORB.INI file to use (see DefaultIniPath).
    explicit SettingsStore(std::string iniPath);

    // $ORB_INI (made absolute against the current directory), else
    // $XDG_CONFIG_HOME/orb/ORB.INI, else ~/.config/orb/ORB.INI.
    static std::string DefaultIniPath();

    const std::string& Path() const { return path_; }

    // From now on WriteText changes only what this store reads back, and EnsureDefaults
    // writes nothing (absent keys read as their defaults all the same): orb-cli reads ORB.INI
    // like ORB but leaves it as it found it.
    void KeepWritesInMemory() { inMemory_ = true; }

    // Keys compare without regard to case. An unreadable file counts as empty.
    int ReadInt(std::string_view key) const; // MissingInt when absent or not a 16-bit number
    std::string ReadText(std::string_view key) const;     // at most 80 characters; MissingText
    std::string ReadLongText(std::string_view key) const; // at most 255 characters; MissingText
    // Stores value (cut to 255 characters, and at a line break) under key in section ORB.
    Result WriteText(std::string_view key, std::string_view value);

    // Writes the first-run defaults of absent keys; returns the first write failure. A key
    // that is present counts as present whatever its value.
    Result EnsureDefaults();
    // Absent or out-of-range values load as their first-run defaults. A COM, BAUD or PRODID
    // that is present but unreadable or out of range is named in the failure returned (the
    // settings are loaded all the same); the file is not changed.
    Result LoadSettings(Settings& settings) const;

private:
    // The file as read now, with the writes kept in memory over it.
    IniFile Current() const;

    std::string path_;
    bool inMemory_ = false;
    std::vector<std::pair<std::string, std::string>> memoryWrites_; // key, value
};

struct Placement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// COM port number 1..4 -> its device path (COMDEVn, default /dev/ttyS0../dev/ttyS3);
// empty for another number.
std::string ComDevicePath(const SettingsStore& store, int comPort);
// The device path COM n stands for when COMDEVn does not say: /dev/ttyS0 to /dev/ttyS3.
std::string DefaultComDevicePath(int comPort);

Placement ParsePlacement(std::string_view text);
std::string FormatPlacement(int left, int top, int width, int height);

// window moved, as little as it takes, to lie wholly on one of screens (their usable
// areas, the primary first): a placement saved on a larger or since removed monitor comes
// back on the screen it overlaps most, else on the primary one. A window larger than its
// screen keeps its left and top edges on it. Unchanged when screens is empty.
Placement KeepOnScreen(const Placement& window, const std::vector<Placement>& screens);
// As KeepOnScreen for a window that can be resized: one larger than its screen is first
// made as large as the screen, so that all of it is in reach.
Placement FitOnScreen(const Placement& window, const std::vector<Placement>& screens);
// A dialog of the given size centred over the window it serves (owner), moved onto a
// screen where that would leave part of it off.
Placement CentredOver(const Placement& dialog, const Placement& owner,
                      const std::vector<Placement>& screens);
// As FitOnScreen for a window that belongs to another at keepClear (the main window's
// frame): where the window had to be brought onto its screen and would then cover
// keepClear, it is fitted into the taller of the screen's bands below and above keepClear
// instead, so that a layout saved on a larger screen never hides the main window's toolbar
// or status line. A placement already wholly on a screen is kept as the user made it.
Placement FitOnScreenClearOf(const Placement& window, const std::vector<Placement>& screens,
                             const Placement& keepClear);

} // namespace orb::app
