#include "orb/core/app/source_names.h"

#include <filesystem>

namespace orb::app {

std::string FileNamePart(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

std::string EditingCaptionFor(std::string_view sourceFileName) {
    if (sourceFileName == UntitledName)
        return std::string(EditingCaption);
    return std::string(EditingCaption) + " " + FileNamePart(sourceFileName);
}

} // namespace orb::app
