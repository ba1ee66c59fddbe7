#pragma once
// What the program does before its window: the command line and Qt's own Chinese texts.

#include <QString>
#include <QStringList>

#include <functional>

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

class MainWindow;

// The whole program: the command line, the window (with the last session when no file is named),
// then the event loop. whenShown runs once the window has been painted for the first time (for
// measuring the start-up).
int run_program(int argc, char *argv[], const QString &version,
                const std::function<void(MainWindow &)> &whenShown = {});

} // namespace app
