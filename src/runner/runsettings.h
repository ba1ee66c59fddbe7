#pragma once
// How a script is run: its arguments, folder, perl, include folders and environment. Kept per
// script file, by canonical path, in the program's QSettings.

#include <QString>
#include <QStringList>

namespace runner {

struct RunSettings {
    static constexpr int kMaxRecentArguments = 10;
    static inline const QString kDefaultPerl = QStringLiteral("perl");

    QString arguments;           // one line, split by split_arguments
    QString workingFolder;       // empty: the default folder (see default_working_folder)
    QString perl = kDefaultPerl; // a path, or a name looked up in PATH
    QStringList includeFolders;  // each becomes -I; relative ones are in the working folder
    QStringList environment;     // NAME=VALUE lines added to the program's environment
    bool saveBeforeRun = true;
    QStringList recentArguments; // the last lines run, newest first, no repeats

    // The settings of documentFile, or the defaults when it has none stored; a document without
    // a file (empty path) always gets the defaults.
    static RunSettings load(const QString &documentFile);
    // Stores them for documentFile; false for a document without a file, which keeps its settings
    // only in memory. A working folder equal to the default is stored as the default, so the
    // setting follows the script's own folder.
    bool save(const QString &documentFile) const;

    // Puts the current argument line first in recentArguments (an empty line is not kept).
    void remember_arguments();
    // The folder the script runs in: workingFolder, or the default for documentFile.
    QString effective_working_folder(const QString &documentFile) const;

    bool operator==(const RunSettings &) const = default;
};

// The script's own folder; the home folder for a document without a file.
QString default_working_folder(const QString &documentFile);
// The key a file's settings are kept under: its canonical path (the cleaned absolute path while
// the file does not exist), so links and "./" spellings share one entry.
QString settings_key(const QString &documentFile);

} // namespace runner
