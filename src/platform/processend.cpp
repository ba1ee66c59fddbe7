#include "platform/processend.h"

#include <QCoreApplication>
#include <QProcess>

namespace platform {

void let_go_of_process(QProcess *process) {
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // NOTE: deleting a running QProcess blocks until the child has gone.
    process->kill();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        process->setParent(app);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        delete process;
    }
}

} // namespace platform
