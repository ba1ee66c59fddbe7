#include "platform/programstyle.h"

#include "platform/resourceicons.h"

#include <QStyleFactory>

namespace platform {

ProgramStyle::ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon ProgramStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                 const QWidget *widget) const {
    // The tool bar's and the menu bar's "more" button, made with every tool bar.
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        return themed_icon(nullptr, "more-right");
    case SP_ToolBarVerticalExtensionButton:
        return themed_icon(nullptr, "more-down");
    default:
        return QProxyStyle::standardIcon(which, option, widget);
    }
}

} // namespace platform
