#include "app/recentfiles.h"

#include <QFileInfo>

namespace app {

namespace {
const QString kKey = QStringLiteral("recentFiles");
}

QStringList RecentFiles::files() const {
    return m_settings.value(kKey).toStringList();
}

void RecentFiles::add(const QString &path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = files();
    list.removeAll(absolute);
    list.prepend(absolute);
    store(list.mid(0, kMaxFiles));
}

void RecentFiles::remove(const QString &path) {
    QStringList list = files();
    list.removeAll(path);
    store(list);
}

void RecentFiles::store(const QStringList &list) {
    // The settings file is written (and its lock file synced to disk) after every change; the
    // same file opened again, as at most starts, changes nothing and writes nothing.
    if (list != files())
        m_settings.setValue(kKey, list);
}

} // namespace app
