#include "app/mainwindow.h"
#include "app/startup.h"
#include "recovery/recoverycontroller.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

namespace {
void nameProgram() {
    // Names the settings file (~/.config/Tarvolen/Tarvolen.conf) for every QSettings().
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVOLEN_VERSION));
}
} // namespace

int main(int argc, char *argv[]) {
    app::CommandLine commandLine;
    {
        // --help and --version need no display: the arguments are read before any window system.
        QCoreApplication probe(argc, argv);
        nameProgram();
        commandLine = app::parse_command_line(QCoreApplication::arguments());
    }
    if (commandLine.exitNow) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
        return commandLine.exitCode;
    }

    QApplication application(argc, argv);
    nameProgram();
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvolen"));
    QApplication::setWindowIcon(app::icons::programIcon());
    app::install_qt_translations(application);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app::MainWindow window;
    // Files named on the command line replace the last session.
    if (commandLine.files.isEmpty())
        window.restore_session();
    window.show();
    // A failure is reported; the other files still open.
    window.open_files(commandLine.files);
    // Once the window is up: what a crashed run left is offered, then this run keeps its copies.
    QTimer::singleShot(0, &window, [&window] {
        window.recovery()->offer_recovery();
        window.recovery()->start();
    });
    return application.exec();
}
