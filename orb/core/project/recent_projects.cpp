#include "orb/core/project/recent_projects.h"

#include <algorithm>

#include "orb/core/app/settings_store.h"

namespace orb::project {

namespace {

std::string Key(std::size_t index) {
    return "RECENT" + std::to_string(index + 1);
}

} // namespace

std::vector<std::string> ReadRecentProjects(const app::SettingsStore& store) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < RecentProjectCount; ++i) {
        std::string path = store.ReadLongText(Key(i));
        if (path != app::MissingText && !path.empty() &&
            std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(std::move(path));
    }
    return list;
}

std::vector<std::string> WithRecentProject(std::vector<std::string> list, const std::string& path) {
    list = WithoutRecentProject(std::move(list), path);
    list.insert(list.begin(), path);
    if (list.size() > RecentProjectCount)
        list.resize(RecentProjectCount);
    return list;
}

std::vector<std::string> WithoutRecentProject(std::vector<std::string> list,
                                              const std::string& path) {
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    return list;
}

app::Result WriteRecentProjects(app::SettingsStore& store, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < RecentProjectCount; ++i)
        if (app::Result written = store.WriteText(Key(i), i < list.size() ? list[i] : ""); !written)
            return written;
    return app::Result::Success();
}

std::string RecentProjectCaption(std::size_t index, std::string_view path) {
    std::string caption = "&" + std::to_string(index + 1) + " ";
    for (char c : path) {
        if (c == '&')
            caption += '&';
        caption += c;
    }
    return caption;
}

} // namespace orb::project
