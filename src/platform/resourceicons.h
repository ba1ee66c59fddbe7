#pragma once
// Pictures from the program's own SVG files (resources/icons), behind the desktop theme's icon
// where a standard name fits.

#include <QIcon>

namespace platform {

// The theme's icon called themeName (nullptr: none fits), falling back to :/icons/<file>.svg.
QIcon themed_icon(const char *themeName, const char *file);

} // namespace platform
