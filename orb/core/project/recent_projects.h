// The last four projects opened, the latest first, as File menu items (File > 1-4) and in
// ORB.INI (RECENT1 to RECENT4). A project is named by its source file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/result.h"

namespace orb::app {
class SettingsStore;
}

namespace orb::project {

inline constexpr std::size_t RecentProjectCount = 4;
inline constexpr std::string_view RecentProjectGoneText = " no longer exists: it is taken off the "
                                                          "list of recent projects.";

// The list as ORB.INI holds it (empty and unreadable entries left out).
std::vector<std::string> ReadRecentProjects(const app::SettingsStore& store);
// The list with path first (and only once), at most four entries.
std::vector<std::string> WithRecentProject(std::vector<std::string> list, const std::string& path);
std::vector<std::string> WithoutRecentProject(std::vector<std::string> list,
                                              const std::string& path);
[[nodiscard]] app::Result WriteRecentProjects(app::SettingsStore& store,
                                              const std::vector<std::string>& list);

// The menu item's caption: its number as the mnemonic, then the path (a '&' in it shown as
// itself).
std::string RecentProjectCaption(std::size_t index, std::string_view path);

} // namespace orb::project
