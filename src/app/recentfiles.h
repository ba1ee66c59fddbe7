#pragma once
// The "最近打开" list: the last files opened, newest first, kept in the settings.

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
};

} // namespace app
