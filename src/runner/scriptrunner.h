#pragma once
// A run of perl with its output shown live in the run panel: the input line feeds the script,
// "停止" ends it. What runs, and where its messages lead, is the run commands' business.

#include "runner/outputdecoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

namespace editor {
class EditorControl;
}
namespace linemarks {
class LineMarkers;
}
namespace platform {
class StatusBar;
class TabControl;
} // namespace platform
namespace search {
class FindController;
}

namespace runner {

class OutputView;
struct RunCommand;
class RunPanel;
class ScriptProcess;
struct RunEnd;

// The name of the copy of the editor text a run hands to perl, in the program's private folder.
inline const QString kScriptFile = QStringLiteral("_tmp.pl");
inline constexpr int kOutputPage = 1; // "调试输出"
inline const QString kBusyMessage =
    QStringLiteral("脚本正在运行，请等它结束，或用“停止”（Shift+F5）结束它后再执行。");
inline const QString kStoppedStatus = QStringLiteral("状态：运行被停止");
// The marker the lines named by a run's error messages carry in the code editor.
inline constexpr int kRunErrorMarker = 20;

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    ScriptRunner(editor::EditorControl *editor, RunPanel *panel, platform::TabControl *tabs,
                 platform::StatusBar *status, QObject *parent = nullptr);
    // Ends a running script's process group first.
    ~ScriptRunner() override;

    bool isRunning() const { return m_running; }

    // The lines of the code editor that error messages of the last run named, or that a click
    // on a link led to.
    linemarks::LineMarkers *errorMarkers() const { return m_markers; }
    // The process of the current run; nullptr when none runs.
    ScriptProcess *process() const { return m_process; }
    // The script as perl was given it by the last run (as its messages name it): a name in the
    // working folder or a full path; empty before the first run.
    QString scriptPath() const { return m_scriptPath; }

    // Starts the command (perl, argv, folder, environment: no shell) and returns at once; the
    // panel's header line says what runs. The output, decoded from `encoding`, appears as it
    // comes; the end is reported in the status bar and by `finished`. Refused with a message (and
    // false) while a script runs.
    bool start(const RunCommand &command, text::Encoding encoding);

public slots:
    // Ends the running script and everything it started (SIGTERM, SIGKILL after 2 s).
    void stop_script();
    // As stop_script, but waits until the processes have gone; for closing the program.
    void stop_and_wait();

signals:
    void runningChanged(bool running);
    // The run has ended; `failed` unless perl exited with code 0. The output view holds all
    // of the run's output by now.
    void finished(bool failed);

private:
    void onOutputReady();
    void flushOutput();
    void onFinished(const RunEnd &end);
    // Reports the end once the last of the output is shown.
    void completeRun();
    void sendLine(const QString &line);
    void endInput(const QString &pending);
    void openFindWindow();
    void showStatus(const QString &text);

    QPointer<editor::EditorControl> m_editor;
    QPointer<RunPanel> m_panel;
    QPointer<OutputView> m_output;
    QPointer<platform::TabControl> m_tabs;
    QPointer<platform::StatusBar> m_status;
    linemarks::LineMarkers *m_markers;
    search::FindController *m_outputFinder = nullptr;

    ScriptProcess *m_process = nullptr;
    QString m_scriptPath;
    QString m_program;
    OutputDecoder m_decoder{text::Encoding::Utf8};
    text::Encoding m_encoding = text::Encoding::Utf8;
    bool m_running = false;
    bool m_outputLost = false; // the view ran out of memory; later output is read and dropped
    qint64 m_shownBytes = 0;
    std::unique_ptr<RunEnd> m_end; // set once the process has ended
    qint64 m_elapsedMs = 0;
    QElapsedTimer m_runClock;
    QElapsedTimer m_sinceFlush;
    QTimer m_flushTimer;
};

} // namespace runner
