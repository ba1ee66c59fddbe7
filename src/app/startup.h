#pragma once
// What the program does before its window: the command line and Qt's own Chinese texts.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace app {

struct CommandLine {
    bool exitNow = false; // --help, --version or an error: print and end without a window
    int exitCode = 0;
    QString output;    // for standard output
    QString error;     // for standard error
    QStringList files; // the scripts to open, each in its own tab
};

// arguments as QCoreApplication::arguments() gives them, program name first.
CommandLine parse_command_line(const QStringList &arguments);
// Loads qtbase_zh_CN, so context menus and file dialogs speak Chinese; false when the translation
// is not installed (Qt's English texts stay).
bool install_qt_translations(QCoreApplication &application);

} // namespace app
