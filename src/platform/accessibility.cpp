/*
 * Copies object names into empty accessible names for a widget and its descendants at that moment;
 * controls added later need another call.
 */
#include "platform/accessibility.h"

#include <QWidget>

namespace platform {

namespace {
void nameOne(QWidget *w) {
    const QString name = w->objectName();
    if (w->accessibleName().isEmpty() && !name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
        w->setAccessibleName(name);
}
} // namespace

void name_controls_for_accessibility(QWidget *root) {
    nameOne(root);
    for (QWidget *w : root->findChildren<QWidget *>())
        nameOne(w);
}

} // namespace platform
