#pragma once
// The "执行" command: runs the editor's script under perl and shows what it wrote.

#include <QObject>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
namespace editor {
class EditorControl;
}
namespace platform {
class TabControl;
}

namespace runner {

inline const QString kScriptFile = QStringLiteral("_tmp.pl");
inline const QString kRunCommand = QStringLiteral("perl _tmp.pl");
inline constexpr int kOutputPage = 1; // "调试输出"
inline const QString kBusyMessage = QStringLiteral("脚本正在运行，请等它结束后再执行。");

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    ScriptRunner(editor::EditorControl *editor, QPlainTextEdit *outputBox,
                 platform::TabControl *tabs, QObject *parent = nullptr);

    // True while a script runs (run_script is then waiting in its nested event loop).
    bool isRunning() const { return m_running; }

public slots:
    // Writes the editor text to _tmp.pl in the current directory, runs it and shows its output.
    // Returns when the shell has ended; the window keeps working meanwhile.
    void run_script();

private:
    void show_output(const QString &output);

    // Guarded: the window may tear its controls down while a run waits.
    QPointer<editor::EditorControl> m_editor;
    QPointer<QPlainTextEdit> m_outputBox;
    QPointer<platform::TabControl> m_tabs;
    bool m_running = false;
};

} // namespace runner
