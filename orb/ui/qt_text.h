// Conversion of the core's UTF-8 texts into Qt strings for the windows.
#pragma once

#include <QString>
#include <string_view>

namespace orb::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace orb::ui
