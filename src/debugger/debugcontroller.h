#pragma once
// The debugger's commands: "调试" starts the current document as 执行 would, under perl's -d with
// our module; while it is stopped 继续, the three steps, 运行到光标处 and 停止 (the run's own)
// drive it, the current line carries an arrow, and the page "调试" shows the stack, variables,
// watches and evaluations. Breakpoints are toggled in the symbol margin or with F9.

#include "debugger/debugsession.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>

class QAction;
class QSettings;
class QTreeWidgetItem;
class QWidget;

namespace documents {
class Document;
class DocumentCommands;
class DocumentSet;
} // namespace documents
namespace editor {
class EditorControl;
}
namespace platform {
class StatusBar;
class TabControl;
} // namespace platform
namespace running {
class RunCommands;
}
namespace runner {
struct RunCommand;
}

namespace debugger {

class BreakpointMarks;
class DebugPage;
class ValueTips;

inline constexpr int kDebugPage = 2; // the bottom page "调试", after 函数说明 and 调试输出

class DebugController : public QObject {
    Q_OBJECT
public:
    DebugController(documents::DocumentCommands *documents, running::RunCommands *run,
                    platform::TabControl *tabs, platform::StatusBar *status, QWidget *window);
    ~DebugController() override;

    struct Actions {
        QAction *debug, *continueRun, *stepOver, *stepInto, *stepOut, *runToCursor;
        QAction *toggleBreakpoint, *conditionalBreakpoint, *enableBreakpoint;
        QAction *stopOnEntry, *pauseOnError;
    };
    const Actions &actions() const { return m_actions; }
    DebugPage *page() const { return m_page; }
    BreakpointMarks *breakpoints() const { return m_marks; }
    // The values shown while the mouse rests on a variable.
    ValueTips *valueTips() const { return m_tips; }
    // The session of the debugged run; nullptr when none.
    DebugSession *session() const { return m_session.get(); }

    // Breakpoints are kept with the session: per file, its lines, conditions and switches. Those
    // of files not open yet are put in when the file is opened.
    void save_breakpoints(QSettings &settings) const;
    void restore_breakpoints(QSettings &settings);

public slots:
    void start_debugging();
    void continue_run();
    void step_over();
    void step_into();
    void step_out();
    void run_to_cursor();
    // F9: on the caret's line.
    void toggle_breakpoint();
    // "条件断点…": asks for the condition of the breakpoint on the caret's line.
    void edit_condition();
    void toggle_enabled();
    // A click in the editor's margins; the symbol margin (1) toggles a breakpoint.
    void on_margin_click(int modifiers, int position, int margin);

signals:
    // The debugged script has stopped, and the page shows where.
    void paused();
    // The page is too low to show its parts: the window is asked once a run to make it this high.
    void roomWanted(int pageHeight);

private:
    void createActions(QWidget *window);
    bool prepare(documents::Document *document, runner::RunCommand &command,
                 text::Encoding encoding);
    QString fileOf(documents::Document *document) const;
    // The open document of a file perl names (the new text's own for its private copy), or null.
    documents::Document *documentOf(const QString &file) const;
    // A file perl names as the user knows it: its name, or the new text's "未命名1".
    QString nameOf(const QString &file) const;
    // Sets a breakpoint on line of the shown document, or takes the one there away.
    void toggleAt(long line);
    void sendBreakpoint(documents::Document *document, int handle);
    void forgetBreakpoint(documents::Document *document, int handle);
    void onStopped(const StopEvent &stop);
    void onResumed();
    void onBreakpointChanged(const BreakpointStatus &status);
    void onRunEnded();
    void showFrame(int frame);
    void refreshWatches();
    void expand(QTreeWidgetItem *item);
    void evaluate(const QString &expression);
    void showArrow(const QString &file, int line);
    void clearArrow();
    void note(const QString &text);
    void updateActions();

    documents::DocumentCommands *m_documents;
    documents::DocumentSet *m_set;
    editor::EditorControl *m_editor;
    running::RunCommands *m_run;
    QPointer<platform::TabControl> m_tabs;
    QPointer<platform::StatusBar> m_status;
    QWidget *m_window;
    DebugPage *m_page;
    BreakpointMarks *m_marks;
    ValueTips *m_tips = nullptr;
    Actions m_actions{};
    std::unique_ptr<DebugSession> m_session;
    // Breakpoint ids of the session <-> (document, marker handle).
    QHash<int, QPair<QPointer<documents::Document>, int>> m_ids;
    int m_nextId = 1;
    bool m_connected = false; // the module of this session has answered
    bool m_started = false;   // and perl has compiled the script
    bool m_roomAsked = false; // roomWanted has been sent for this run
    QString m_privateScript;  // the copy of new text the session runs, for its breakpoints
    QPointer<documents::Document> m_privateDocument;
    QPointer<documents::Document> m_arrowDocument;
    int m_arrowHandle = -1;
    int m_backgroundHandle = -1;
    struct Saved {
        long line;
        QString condition;
        bool enabled;
    };
    QHash<QString, QList<Saved>> m_saved; // restored, for files not open yet
    void applySaved(documents::Document *document);
};

} // namespace debugger
