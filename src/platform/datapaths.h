#pragma once
// Where the function library's files are found, and where the user's edits of them go.

#include <QString>
#include <QStringList>

namespace platform {

// Folders searched, in order: data/ below the current directory, data/ beside the program, the
// user's data folder (~/.local/share/Tarvolen), then tarvolen/ in each system data location
// (XDG_DATA_DIRS, e.g. /usr/share/tarvolen).
QStringList data_directories();
// ~/.local/share/Tarvolen: edited copies of installed files.
QString user_data_directory();
// The first existing data file called name, or an empty string.
QString find_data_file(const QString &name);
// The file that edits of name are written to: the one found, when it is writable and not in a
// system data location; otherwise the user's copy, made from the one found on first use. Empty,
// with error set, when no such copy can be made.
// Whether path lies in one of the system's data folders (an installed file, never written).
bool is_installed_file(const QString &path);
QString writable_data_file(const QString &name, QString *error = nullptr);

} // namespace platform
