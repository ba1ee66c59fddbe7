#pragma once
// The "最近打开" list: the last files opened, newest first, kept in the settings.

#include <QSettings>
#include <QString>
#include <QStringList>

namespace app {

class RecentFiles {
public:
    static constexpr int kMaxFiles = 10;

    QStringList files() const;
    // Puts path (made absolute) first, drops an older entry for it and any beyond the tenth.
    void add(const QString &path);
    void remove(const QString &path);

private:
    void store(const QStringList &files);

    // Kept open: a QSettings writes its file when it goes, and opening ten files of a session
    // should write it once, not ten times. Other QSettings of the program see its values at once.
    QSettings m_settings;
};

} // namespace app
