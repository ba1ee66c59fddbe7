#pragma once
// Whether an outside tool can be started.

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace review {

// A bare name is looked up on PATH; a path must name an executable file.
inline bool tool_exists(const QString &program) {
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace review
