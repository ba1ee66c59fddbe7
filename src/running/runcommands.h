#pragma once
// The commands "执行", "停止", "语法检查" and "运行设置…": a saved script runs as itself in its
// folder with its own settings, new text as a private copy; the check uses the same perl, folder,
// include folders and environment and names the script as the run does. perl's messages are
// marked in the documents they name and the output's links lead to those files.

#include "diagnostics/perlmessages.h"
#include "runner/runsettings.h"
#include "text/encoding.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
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
namespace diagnostics {
class DiagnosticMarks;
class SyntaxCheck;
struct CheckCommand;
struct CheckResult;
} // namespace diagnostics
namespace runner {
class OutputView;
class RunPanel;
class PerlProbe;
class ScriptRunner;
struct PerlVersion;
struct RunCommand;
struct RunProblem;
} // namespace runner

namespace running {

inline const QString kCheckBusyMessage =
    QStringLiteral("脚本正在运行或检查，请等它结束，或用“停止”（Shift+F5）结束它。");

class RunCommands : public QObject {
    Q_OBJECT
public:
    RunCommands(documents::DocumentCommands *documents, runner::RunPanel *panel,
                platform::TabControl *tabs, platform::StatusBar *status, QWidget *window);
    ~RunCommands() override;

    struct Actions {
        QAction *run, *stop, *syntaxCheck, *settings;
    };
    const Actions &actions() const { return m_actions; }

    runner::ScriptRunner *runner() const { return m_runner; }
    // The run panel's output, where runs, checks and the debugger write.
    runner::OutputView *output() const;
    diagnostics::SyntaxCheck *syntaxCheck() const { return m_syntaxCheck; }
    diagnostics::DiagnosticMarks *diagnosticMarks() const { return m_marks; }
    // A run or check waits for the chosen perl to say it is perl.
    bool waitsForPerl() const { return bool(m_afterProbe); }

    // The settings a run of the document uses: stored per file, in memory for new text.
    runner::RunSettings settings_for(documents::Document *document) const;
    // Keeps them (a file's in QSettings); false, reported, when they could not be stored.
    bool set_settings(documents::Document *document, const runner::RunSettings &settings);

    // Adjusts a run's command before it starts (the debugger puts its switches first); false
    // cancels the run, having said why.
    using PrepareRun =
        std::function<bool(documents::Document *, runner::RunCommand &, text::Encoding)>;
    // As 执行, with the command passed through prepare.
    void run_script_with(const PrepareRun &prepare);

public slots:
    void run_script();
    void stop();
    void run_syntax_check();
    // "运行设置…" for the current document.
    void edit_run_settings();
    // An output link: opens (or shows) the file at the 1-based line and marks it.
    void follow_link(const QString &target, int line);

private:
    // What the shown output came from, so that its file names lead to the right places.
    struct Origin {
        QPointer<documents::Document> document;
        QString documentPath;    // the document's file then; empty for new text
        QString scriptTarget;    // what links to the script resolve to
        QStringList scriptNames; // the names perl may give the script
        QString workingFolder;
        QHash<QByteArray, std::optional<QString>> resolved;
    };

    void createActions(QWidget *window);
    // The private copy of the current text; empty (reported) when it cannot be written.
    QString writePrivateCopy(const QByteArray &bytes);
    void refuse(const runner::RunProblem &problem);
    // Runs `then` once a perl chosen in the settings has answered as perl (each is asked once,
    // until its file changes); the default perl from PATH is not asked. A program that does
    // not answer as perl is reported and `then` never runs.
    void whenPerlVerified(const runner::RunSettings &settings, const runner::RunCommand &command,
                          std::function<void()> then);
    void onPerlProbed(const runner::PerlVersion &result);
    void startRun(documents::Document *document, const runner::RunCommand &command,
                  text::Encoding encoding, bool saved);
    void startCheck(documents::Document *document, const runner::RunCommand &command,
                    const diagnostics::CheckCommand &check, const QStringList &extraNames,
                    text::Encoding encoding);
    bool busy();
    void beginOrigin(documents::Document *document, const runner::RunCommand &command,
                     const QStringList &extraNames = {});
    std::optional<QString> resolve(const QByteArray &file);
    // The open document a target is in; nullptr when none is.
    documents::Document *documentFor(const QString &target) const;
    void onSyntaxChecked(const diagnostics::CheckResult &result);
    void onRunFinished(bool failed);
    // perl's messages marked in each open document they name.
    void showMessages(const QList<diagnostics::PerlMessage> &messages);
    void showMessagesIn(documents::Document *document,
                        const QList<diagnostics::PerlMessage> &messages);
    // The marks of the last run or check go, from whichever documents they are in.
    void clearToolMarks();
    void showStatus(const QString &text);

    documents::DocumentCommands *m_documents;
    documents::DocumentSet *m_set;
    editor::EditorControl *m_editor;
    QPointer<runner::RunPanel> m_panel;
    QPointer<runner::OutputView> m_output;
    QPointer<platform::TabControl> m_tabs;
    QPointer<platform::StatusBar> m_status;
    QWidget *m_window;
    runner::ScriptRunner *m_runner;
    diagnostics::SyntaxCheck *m_syntaxCheck;
    diagnostics::DiagnosticMarks *m_marks;
    Actions m_actions{};
    runner::PerlProbe *m_probe;
    QSet<QString> m_verifiedPerls;      // program path and file stamp
    QString m_probing;                  // the key of the perl being asked
    std::function<void()> m_afterProbe; // the run or check that waits for its answer

    Origin m_origin;
    QList<diagnostics::PerlMessage> m_lastMessages; // of the shown run or check
    QList<QPointer<documents::Document>> m_markedDocuments;
    QHash<const documents::Document *, runner::RunSettings> m_unsavedSettings;
    documents::Document *m_switchingFrom = nullptr; // between aboutToSwitch and currentChanged
};

// What a check of text not read from its file is fed: the text with a `#line` directive first
// (after a "#!" line, whose switches perl reads only on the first line), so perl's messages name
// the script. Without the directive when the name cannot be written in one.
QByteArray named_check_input(const QByteArray &script, const QString &name);

} // namespace running
