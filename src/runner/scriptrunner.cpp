#include "runner/scriptrunner.h"

namespace runner {

ScriptRunner::ScriptRunner(editor::EditorControl *, QPlainTextEdit *, platform::TabControl *,
                           QObject *parent)
    : QObject(parent) {}
void ScriptRunner::run_script() {}

} // namespace runner
