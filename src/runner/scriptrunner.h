#pragma once
// Runs the editor's script under perl and shows its output. Placeholder until the runner lands.

#include <QObject>

class QPlainTextEdit;
namespace editor {
class EditorControl;
}
namespace platform {
class TabControl;
}

namespace runner {

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    ScriptRunner(editor::EditorControl *editor, QPlainTextEdit *outputBox,
                 platform::TabControl *tabs, QObject *parent = nullptr);

public slots:
    void run_script();
};

} // namespace runner
