// The fixed-pitch font every ORB window shows its text in: "Courier New" where the family
// exists, else the system's fixed-pitch font, at the FONT size.
#pragma once

#include <QFont>

namespace orb::ui {

QFont ViewFont(int pointSize);

} // namespace orb::ui
