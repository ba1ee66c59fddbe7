#pragma once
// Values the user may change without a rebuild, with their built-in defaults.

#include <QString>

namespace app::settings {

QString homePage();
QString contactText();

} // namespace app::settings
