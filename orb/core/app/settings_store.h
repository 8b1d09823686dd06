// ORB.INI access: single keys of section "ORB", the first-run defaults and the loading of
// the in-memory settings. Every write goes to the file at once (temporary file + rename,
// so a crash never leaves it truncated); other sections and keys are kept as they were.
#pragma once

#include <string>
#include <string_view>

#include "orb/core/app/settings.h"

namespace orb::app {

inline constexpr int MissingInt = 6969;
inline constexpr std::string_view MissingText = "HUH";

class SettingsStore {
public:
    // iniPath: the ORB.INI file to use (see DefaultIniPath).
    explicit SettingsStore(std::string iniPath);

    // $ORB_INI, else $XDG_CONFIG_HOME/orb/ORB.INI, else ~/.config/orb/ORB.INI.
    static std::string DefaultIniPath();

    const std::string& Path() const { return path_; }

    int ReadInt(std::string_view key) const;          // MissingInt when absent or unreadable
    std::string ReadText(std::string_view key) const; // at most 80 characters; MissingText
    void WriteText(std::string_view key, std::string_view value); // up to 255 characters

    void EnsureDefaults();
    void LoadSettings(Settings& settings) const;

private:
    std::string path_;
};

struct Placement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

Placement ParsePlacement(std::string_view text);
std::string FormatPlacement(int left, int top, int width, int height);

} // namespace orb::app
