/*
 * Carries out the run, stop, syntax check and run settings commands for the current document. A
 * run or check passes the busy test, gets its settings, settles which file or text perl is to
 * read, has the command built and waits in whenPerlVerified until the perl program is known to be
 * one. Then startRun hands the command to the runner, or startCheck hands it to the syntax
 * checker, whose result onSyntaxChecked writes to the same output view. Since the wait can outlast
 * a document, both paths look it up again before they start.
 */
#include "running/runcommands.h"

#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/explainedoutput.h"
#include "diagnostics/syntaxcheck.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/commands.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/perlprobe.h"
#include "runner/runcommand.h"
#include "runner/runfolder.h"
#include "runner/runpanel.h"
#include "runner/runsettingsdialog.h"
#include "runner/scriptfile.h"
#include "runner/scriptrunner.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <utility>

namespace running {

namespace {

constexpr int kOutputPage = 1; // "调试输出"

// The name perl gives a script started as build_run_command starts it.
QString scriptNameIn(const QString &file, const QString &workingFolder) {
    const QFileInfo info(file);
    // Canonical paths are compared, so a working folder reached through a symbolic link still
    // matches. For /home/a/x.pl the name is x.pl when the working folder is /home/a, and the full
    // path otherwise.
    return QFileInfo(info.absolutePath()).canonicalFilePath() ==
                   QFileInfo(workingFolder).canonicalFilePath()
               ? info.fileName()
               : info.absoluteFilePath();
}

} // namespace

QByteArray named_check_input(const QByteArray &script, const QString &name) {
    // Such a name cannot stand inside the quotes of a one-line directive. The text then goes
    // unchanged, and perl names it "-".
    if (name.contains(u'"') || name.contains(u'\n') || name.contains(u'\r'))
        return script;
    const QByteArray quoted = '"' + name.toUtf8() + '"';
    if (!script.startsWith("#!"))
        return "#line 1 " + quoted + '\n' + script;
    // The #! line has to stay first, because perl reads switches such as -w from it. The directive
    // goes below it and says 2, the number the next line has in the editor.
    const qsizetype end = script.indexOf('\n');
    // The text is a lone #! line, with nothing after it to number.
    if (end < 0)
        return script;
    return script.left(end + 1) + "#line 2 " + quoted + '\n' + script.mid(end + 1);
}

runner::OutputView *RunCommands::output() const {
    return m_output;
}

RunCommands::RunCommands(documents::DocumentCommands *documents, runner::RunPanel *panel,
                         platform::TabControl *tabs, platform::StatusBar *status, QWidget *window)
    : QObject(window), m_documents(documents), m_set(documents->set()),
      m_editor(documents->editor()), m_panel(panel), m_output(panel->outputView()), m_tabs(tabs),
      m_status(status), m_window(window),
      m_runner(new runner::ScriptRunner(m_editor, panel, tabs, status, this)),
      m_syntaxCheck(new diagnostics::SyntaxCheck(this)),
      m_marks(new diagnostics::DiagnosticMarks(m_editor, this)),
      m_probe(new runner::PerlProbe(this)) {
    createActions(window);
    connect(m_probe, &runner::PerlProbe::finished, this, &RunCommands::onPerlProbed);
    // One picture per line: where perl's message has its picture, the run's arrow gives way.
    m_runner->errorMarkers()->yield_to(diagnostics::DiagnosticMarks::kMarkerMask);
    connect(m_syntaxCheck, &diagnostics::SyntaxCheck::finished, this,
            &RunCommands::onSyntaxChecked);
    connect(m_runner, &runner::ScriptRunner::finished, this, &RunCommands::onRunFinished);
    // This covers runs alone; for a check, startCheck and onSyntaxChecked set the action
    // themselves.
    connect(m_runner, &runner::ScriptRunner::runningChanged, m_actions.stop, &QAction::setEnabled);
    connect(m_output, &runner::OutputView::linkActivated, this, &RunCommands::follow_link);
    connect(panel, &runner::RunPanel::settingsRequested, this, &RunCommands::edit_run_settings);
    m_output->setLinkResolver([this](const QByteArray &file) { return resolve(file); });
    // The tips of perl's messages belong to their document.
    connect(m_set, &documents::DocumentSet::aboutToSwitch, this,
            [this](documents::Document *from) { m_switchingFrom = from; });
    // currentChanged brings just the new document, so the one being left is remembered from
    // aboutToSwitch, which has to come first.
    connect(m_set, &documents::DocumentSet::currentChanged, this,
            [this](documents::Document *to) { m_marks->switch_document(m_switchingFrom, to); });
    // New text saved as a file takes the settings it ran with along.
    connect(m_documents, &documents::DocumentCommands::fileSaved, this, [this] {
        documents::Document *document = m_set->current();
        // The document has a path by now, so set_settings writes to the settings kept for that
        // path and does not put the entry back into the map.
        if (m_unsavedSettings.contains(document) && !document->path().isEmpty())
            set_settings(document, m_unsavedSettings.take(document));
    });
    connect(m_set, &documents::DocumentSet::documentRemoved, this,
            [this](documents::Document *gone) {
                m_marks->forget_document(gone);
                // The map is keyed by pointer: an entry left behind could be picked up by a later
                // document created at the same address.
                m_unsavedSettings.remove(gone);
            });
}

RunCommands::~RunCommands() {
    // The output view may outlive this: it must not call back into it.
    if (m_output)
        m_output->setLinkResolver({});
}

void RunCommands::createActions(QWidget *window) {
    auto make = [this, window](const QString &text, auto slot, const QKeySequence &key = {}) {
        return platform::window_command(window, text, this, slot, key);
    };
    m_actions.run =
        make(QStringLiteral("执行"), &RunCommands::run_script, QKeySequence(Qt::Key_F5));
    m_actions.stop =
        make(QStringLiteral("停止"), &RunCommands::stop, QKeySequence(Qt::SHIFT | Qt::Key_F5));
    m_actions.stop->setEnabled(false);
    m_actions.syntaxCheck =
        make(QStringLiteral("语法检查"), &RunCommands::run_syntax_check, QKeySequence(Qt::Key_F7));
    m_actions.settings = make(QStringLiteral("运行设置…"), &RunCommands::edit_run_settings);
}

// Settings of a saved document are loaded by its path at each call; those of new text live in
// m_unsavedSettings, and defaults are returned when it has no entry there.
runner::RunSettings RunCommands::settings_for(documents::Document *document) const {
    if (!document)
        return {};
    if (!document->path().isEmpty())
        return runner::RunSettings::load(document->path());
    return m_unsavedSettings.value(document);
}

// Returns false without a document, or when saving fails, which the user has then been told. New
// text has no path to save under, so its settings wait in memory until fileSaved.
bool RunCommands::set_settings(documents::Document *document, const runner::RunSettings &settings) {
    if (!document)
        return false;
    if (document->path().isEmpty()) {
        m_unsavedSettings.insert(document, settings);
        return true;
    }
    if (settings.save(document->path()))
        return true;
    platform::message_box(QStringLiteral("无法保存“%1”的运行设置。").arg(document->path()),
                          platform::Buttons::Ok, platform::Icon::Error,
                          QStringLiteral("运行设置："));
    return false;
}

void RunCommands::edit_run_settings() {
    documents::Document *document = m_set->current();
    runner::RunSettingsDialog dialog(settings_for(document), document->path(), m_window);
    // The dialog runs its own event loop, so the document is looked up again before its pointer is
    // used.
    if (dialog.exec() != QDialog::Accepted || !m_set->contains(document))
        return;
    set_settings(document, dialog.settings());
}

// Returns the path of the written copy, or an empty string after telling the user why there is
// none, so callers simply give up on empty.
QString RunCommands::writePrivateCopy(const QByteArray &bytes) {
    // Never in a folder of the user's: a file of theirs called _tmp.pl must stay.
    const runner::RunFolder folder = runner::private_run_folder();
    if (folder.path.isEmpty()) {
        platform::message_box(QStringLiteral("无法建立运行脚本所需的临时文件夹，脚本没有运行。\n%1")
                                  .arg(folder.reason),
                              platform::Buttons::Ok, platform::Icon::Error);
        return {};
    }
    const QString path = folder.path + QLatin1Char('/') + runner::kScriptFile;
    // A value here is the reason for a failure; an empty optional means the file was written.
    if (const std::optional<QString> reason = runner::write_script_file(path, bytes)) {
        platform::message_box(QStringLiteral("无法写入临时脚本文件“%1”：%2").arg(path, *reason),
                              platform::Buttons::Ok, platform::Icon::Error);
        return {};
    }
    return path;
}

// A problem with the script itself is shown as it is; one in another field gets the hint to
// correct it in the run settings.
void RunCommands::refuse(const runner::RunProblem &problem) {
    const QString text =
        problem.field == runner::RunField::Script
            ? problem.message
            : QStringLiteral("%1。\n请在“运行”菜单的“运行设置…”中改正；脚本没有运行。")
                  .arg(problem.message);
    platform::message_box(text, platform::Buttons::Ok, platform::Icon::Error,
                          QStringLiteral("运行："));
}

bool RunCommands::busy() {
    if (m_runner->isRunning()) {
        platform::message_box(runner::kBusyMessage);
        return true;
    }
    // A waiting m_afterProbe counts as busy too: while perl is being probed, neither the runner
    // nor the checker is active yet, and a second command would overwrite the continuation.
    if (m_syntaxCheck->is_running() || m_afterProbe) {
        platform::message_box(kCheckBusyMessage);
        return true;
    }
    return false;
}

// Calls then at once for the default perl or one verified before; otherwise keeps it until
// onPerlProbed and returns. Callers must therefore capture by value what the continuation needs.
void RunCommands::whenPerlVerified(const runner::RunSettings &settings,
                                   const runner::RunCommand &command, std::function<void()> then) {
    if (settings.perl.trimmed() == runner::RunSettings::kDefaultPerl) {
        then();
        return;
    }
    const QFileInfo program(command.program);
    // Size and modification time are part of the key, so a perl replaced under the same path is
    // probed again.
    const QString key = QStringLiteral("%1\n%2\n%3")
                            .arg(command.program)
                            .arg(program.size())
                            .arg(program.lastModified().toMSecsSinceEpoch());
    if (m_verifiedPerls.contains(key)) {
        then();
        return;
    }
    m_probing = key;
    m_afterProbe = std::move(then);
    showStatus(QStringLiteral("状态：正在确认 Perl 程序"));
    m_probe->start(command.program, command.workingFolder);
}

void RunCommands::onPerlProbed(const runner::PerlVersion &result) {
    // Emptied before anything else happens, so busy() no longer sees a pending probe when the
    // message box or the continuation runs. A result that nobody waits for is dropped.
    std::function<void()> then = std::exchange(m_afterProbe, {});
    if (!then)
        return;
    if (!result.ok()) {
        showStatus(QStringLiteral("状态：脚本没有运行"));
        refuse({runner::RunField::Perl, result.error, -1});
        return;
    }
    // Just successes are remembered; after a failure the next attempt probes again.
    m_verifiedPerls.insert(m_probing);
    then();
}

void RunCommands::run_script() {
    run_script_with({});
}

void RunCommands::run_script_with(const PrepareRun &prepare) {
    if (busy())
        return;
    documents::Document *document = m_set->current();
    const runner::RunSettings settings = settings_for(document);
    // Mistakes in the settings are reported before anything is written.
    if (const auto problem = runner::check_settings(settings, document->path())) {
        refuse(*problem);
        return;
    }
    const text::Encoding encoding = m_editor->encoding();
    bool saved = false;
    QString scriptFile = document->path();
    if (!scriptFile.isEmpty()) {
        // Run what is on disk: the file itself, saved first unless the settings say not to.
        if (settings.saveBeforeRun && m_set->isModified(document)) {
            if (!m_documents->save(document))
                return; // the save said why
            saved = true;
            // Read again in case the save gave the document another path.
            scriptFile = document->path();
        }
    } else {
        scriptFile = writePrivateCopy(text::fromDocument(m_editor->text(), encoding));
        if (scriptFile.isEmpty())
            return;
    }
    const runner::BuiltCommand built =
        runner::build_run_command(settings, document->path(), scriptFile);
    if (!built.command) {
        refuse(*built.problem);
        return;
    }
    const QPointer<documents::Document> runDocument = document;
    runner::RunCommand command = *built.command;
    // The callback gets its own copy of the command to alter, and can call the run off by
    // returning false; nothing is reported here in that case.
    if (prepare && !prepare(document, command, encoding))
        return;
    whenPerlVerified(settings, command, [this, runDocument, command, encoding, saved] {
        if (m_set->contains(runDocument))
            startRun(runDocument, command, encoding, saved);
    });
}

void RunCommands::startRun(documents::Document *document, const runner::RunCommand &command,
                           text::Encoding encoding, bool saved) {
    clearToolMarks();
    // Set before the start, because a program that cannot be started may bring onRunFinished about
    // before start returns.
    beginOrigin(document, command);
    if (!m_runner->start(command, encoding))
        return;
    showStatus(saved ? QStringLiteral("状态：已保存并运行 %1").arg(document->displayName())
                     : QStringLiteral("状态：正在运行"));
}

void RunCommands::stop() {
    m_runner->stop_script();
    m_syntaxCheck->stop();
}

void RunCommands::run_syntax_check() {
    if (busy())
        return;
    documents::Document *document = m_set->current();
    const runner::RunSettings settings = settings_for(document);
    const text::Encoding encoding = m_editor->encoding();
    const QString path = document->path();
    // A saved, unchanged script is checked as the run would start it; changed text is fed on
    // standard input under the script's name (so $0 is "-" and FindBin takes the working
    // folder, the script's own by default); new text is checked as its private copy.
    const bool fromFile =
        !path.isEmpty() && !m_set->isModified(document) && QFileInfo(path).isFile();
    QString scriptFile = fromFile ? path : QString();
    if (!fromFile) {
        // Perl is not given this file when the document has a path: it merely lets the command be
        // built, and "-" replaces it below. If the file has vanished from disk, the private copy
        // stands in for it.
        scriptFile = path.isEmpty() || !QFileInfo(path).isFile()
                         ? writePrivateCopy(text::fromDocument(m_editor->text(), encoding))
                         : path;
        if (scriptFile.isEmpty())
            return;
    }
    const runner::BuiltCommand built = runner::build_check_command(settings, path, scriptFile);
    if (!built.command) {
        refuse(*built.problem);
        return;
    }
    runner::RunCommand command = *built.command;
    diagnostics::CheckCommand check;
    check.scriptName = command.script;
    QStringList extraNames;
    if (!fromFile && !path.isEmpty()) {
        check.scriptName = scriptNameIn(path, command.workingFolder);
        const QByteArray input =
            named_check_input(text::fromDocument(m_editor->text(), encoding), check.scriptName);
        check.input = input;
        // Relies on build_check_command putting the script last in argv; "-" makes perl read it
        // from standard input.
        command.argv.last() = QStringLiteral("-");
        command.script = check.scriptName;
        // Messages may still say "-" when named_check_input had to leave the directive out, so
        // that name is passed on as one more for this document.
        extraNames << QStringLiteral("-");
    }
    // Copied after the changes to argv above, so the checker gets "-" where the text is fed in.
    check.program = command.program;
    check.argv = command.argv;
    check.workingFolder = command.workingFolder;
    check.environment = command.environment;
    const QPointer<documents::Document> checked = document;
    whenPerlVerified(settings, command, [this, checked, command, check, extraNames, encoding] {
        if (m_set->contains(checked))
            startCheck(checked, command, check, extraNames, encoding);
    });
}

void RunCommands::startCheck(documents::Document *document, const runner::RunCommand &command,
                             const diagnostics::CheckCommand &check, const QStringList &extraNames,
                             text::Encoding encoding) {
    // A check replaces the marks and output of the last run or check.
    clearToolMarks();
    beginOrigin(document, command, extraNames);
    m_output->clear();
    m_panel->setHeader(command.describe());
    m_tabs->setCurrentPage(kOutputPage);
    showStatus(QStringLiteral("状态：正在检查语法"));
    // The runner takes no part in a check and emits no runningChanged, so the stop action is
    // enabled by hand until onSyntaxChecked sets it again.
    m_actions.stop->setEnabled(true);
    m_syntaxCheck->start(check, encoding);
}

void RunCommands::onSyntaxChecked(const diagnostics::CheckResult &result) {
    m_actions.stop->setEnabled(m_runner->isRunning());
    showMessages(result.messages);
    // The lines come in display order, and their role decides how each is appended: perl's own
    // text as output, an explanation through append_explanation. No decoder is needed, as the text
    // is already a QString.
    for (const diagnostics::OutputLine &line : diagnostics::explained_output(result.messages)) {
        const QByteArray text = line.text.toUtf8() + '\n';
        if (line.role == diagnostics::LineRole::Explanation)
            m_output->append_explanation(text);
        else
            m_output->append_output(text);
    }
    // Tells the view that the text is complete, as completeRun does after a run; it has to follow
    // the last append.
    m_output->end_of_output();
    showStatus(QStringLiteral("状态：") + result.status_text());
}

void RunCommands::showStatus(const QString &text) {
    if (m_status)
        m_status->set_status(0, text);
}

} // namespace running
