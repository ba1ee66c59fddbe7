#include "app/mainwindow.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    // Names the settings file (~/.config/Tarvolen/Tarvolen.conf) for every QSettings().
    QApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QApplication::setApplicationName(QStringLiteral("Tarvolen"));
    QApplication::setApplicationVersion(QStringLiteral(TARVOLEN_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app::MainWindow window;
    window.show();
    return application.exec();
}
