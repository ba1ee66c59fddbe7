#include "platform/resourceicons.h"

#include <mutex>

// NOTE: resources compiled into a static library are registered only when asked for by name, and
// Q_INIT_RESOURCE may not stand inside a namespace.
static void registerIconResources() {
    Q_INIT_RESOURCE(tarvolen);
}

namespace platform {

QIcon themed_icon(const char *themeName, const char *file) {
    static std::once_flag registered;
    std::call_once(registered, registerIconResources);
    const QIcon own(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)));
    return themeName ? QIcon::fromTheme(QLatin1String(themeName), own) : own;
}

} // namespace platform
