/*
 * Drives a debugging session on top of the ordinary script run and shows its state in the editor
 * and the debug page. start_debugging hands prepare to the run command; prepare creates the
 * session, gives it the breakpoints and puts its arguments before those of the run. From then on
 * the session's signals lead: a stop sets the arrow and fills the page, a resume takes the arrow
 * away, and the end of the run discards the session. A null m_session means that nothing is being
 * debugged. The editor counts lines from 0 and the session from 1, so lines are converted wherever
 * they cross, and m_ids ties the session's breakpoint ids to marker handles, which change.
 */
#include "debugger/debugcontroller.h"

#include "debugger/breakpointmarks.h"
#include "debugger/debugpage.h"
#include "debugger/valuetips.h"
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
#include "runner/runcommand.h"
#include "runner/scriptrunner.h"
#include "running/runcommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTreeWidget>

namespace debugger {

using SB = QsciScintillaBase;

namespace {

const QString kStopOnEntryKey = QStringLiteral("debugger/stopOnEntry");
const QString kPauseOnErrorKey = QStringLiteral("debugger/pauseOnError");
const QString kBreakpointsKey = QStringLiteral("debugger/breakpoints");
// Low enough for a 800×600 window to keep the editor, high enough for a tree's header, a few rows
// and the evaluate line.
constexpr int kUsablePageHeight = 200;

// Gives the opening words of the state line that onStopped builds; a value outside the enumeration
// gives an empty string.
QString reasonText(const StopEvent &stop) {
    switch (stop.reason) {
    case StopEvent::Reason::Entry:
        return QStringLiteral("停在第一句");
    case StopEvent::Reason::Breakpoint:
        return QStringLiteral("停在断点");
    case StopEvent::Reason::Step:
        return QStringLiteral("单步停下");
    case StopEvent::Reason::Die:
        return QStringLiteral("脚本出错（die），停在出错的行");
    }
    return {};
}

} // namespace

DebugController::DebugController(documents::DocumentCommands *documents, running::RunCommands *run,
                                 platform::TabControl *tabs, platform::StatusBar *status,
                                 QWidget *window)
    : QObject(window), m_documents(documents), m_set(documents->set()),
      m_editor(documents->editor()), m_run(run), m_tabs(tabs), m_status(status), m_window(window),
      m_page(new DebugPage(tabs)), m_marks(new BreakpointMarks(m_set, this)) {
    // The actions must exist before updateActions() at the end of the constructor, which
    // dereferences them.
    createActions(window);
    connect(m_page, &DebugPage::frameSelected, this, &DebugController::showFrame);
    connect(m_page, &DebugPage::expandRequested, this, &DebugController::expand);
    connect(m_page, &DebugPage::watchAdded, this, [this] { refreshWatches(); });
    connect(m_page, &DebugPage::evaluateRequested, this, &DebugController::evaluate);
    connect(m_run->runner(), &runner::ScriptRunner::finished, this, &DebugController::onRunEnded);
    // The tips get a function instead of a pointer because m_session is replaced for each
    // debugging run and is null in between.
    m_tips = new ValueTips(
        m_editor, m_page, [this] { return m_session.get(); }, this);
    // Saved breakpoints are put into a document when it becomes the current one, so a file opened
    // later still gets its own.
    connect(m_set, &documents::DocumentSet::currentChanged, this, &DebugController::applySaved);
    updateActions();
}

// Writes a map from canonical path to a list of lines, each made of the 0-based line, 1 or 0 for
// the switch, and the condition, separated by tabs. A disabled breakpoint on the fifth line with
// the condition $x > 3 becomes 4, 0 and $x > 3. Documents without a path are skipped, as there is
// no key to find them by later.
void DebugController::save_breakpoints(QSettings &settings) const {
    QVariantMap files;
    for (documents::Document *document : m_set->documents()) {
        if (document->path().isEmpty())
            continue;
        QStringList lines;
        // The condition goes in with the last arg() call, so a sequence such as %1 inside the Perl
        // text is not taken for a place to fill.
        for (const BreakpointMarks::Entry &e : m_marks->in(document))
            lines
                << QStringLiteral("%1\t%2\t%3").arg(e.line).arg(e.enabled ? 1 : 0).arg(e.condition);
        if (!lines.isEmpty())
            files.insert(documents::canonical_path(document->path()), lines);
    }
    // Files remembered from the settings but not open now are written back unchanged; otherwise
    // saving would lose their breakpoints. For an open file the markers decide, so breakpoints the
    // user removed there do not return.
    for (auto it = m_saved.constBegin(); it != m_saved.constEnd(); ++it) {
        if (files.contains(it.key()) || m_set->findByPath(it.key()))
            continue;
        QStringList lines;
        for (const Saved &b : *it)
            lines
                << QStringLiteral("%1\t%2\t%3").arg(b.line).arg(b.enabled ? 1 : 0).arg(b.condition);
        files.insert(it.key(), lines);
    }
    settings.setValue(kBreakpointsKey, files);
}

// Reads the whole map into m_saved first and then serves the documents already open; the rest
// waits for applySaved to be called when a document becomes current.
void DebugController::restore_breakpoints(QSettings &settings) {
    m_saved.clear();
    const QVariantMap files = settings.value(kBreakpointsKey).toMap();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QList<Saved> list;
        for (const QString &line : it.value().toStringList()) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            bool ok = false;
            const long number = parts.value(0).toLong(&ok);
            // A line without a valid number or with fewer than three fields is skipped. The size
            // test also guards parts[1]. An empty condition still yields three fields, because
            // split() keeps empty pieces, and joining from the third field on restores tabs inside
            // a condition.
            if (ok && parts.size() >= 3)
                list.append(
                    {number, parts.mid(2).join(QLatin1Char('\t')), parts[1] == QLatin1String("1")});
        }
        if (!list.isEmpty())
            m_saved.insert(it.key(), list);
    }
    for (documents::Document *document : m_set->documents())
        applySaved(document);
}

// Moves the remembered breakpoints of one file from m_saved into its document. It runs at each
// change of the current document, so it returns early when there is nothing to apply.
void DebugController::applySaved(documents::Document *document) {
    if (!document || document->path().isEmpty() || m_saved.isEmpty())
        return;
    const auto found = m_saved.find(documents::canonical_path(document->path()));
    if (found == m_saved.end())
        return;
    QList<BreakpointMarks::Entry> entries;
    for (const Saved &b : *found)
        entries.append({document, -1, b.line, b.condition, b.enabled, false});
    // Erased as soon as the entries are copied: restore() does not check for duplicates, so a list
    // left here would be added again the next time the document becomes current.
    m_saved.erase(found);
    m_marks->restore(document, entries);
}

DebugController::~DebugController() = default;

void DebugController::createActions(QWidget *window) {
    auto make = [this, window](const QString &text, auto slot, const QKeySequence &key = {}) {
        return platform::window_command(window, text, this, slot, key);
    };
    Actions &a = m_actions;
    a.debug = make(QStringLiteral("调试"), &DebugController::start_debugging,
                   QKeySequence(Qt::CTRL | Qt::Key_F5));
    // F5 is 执行 while no script is stopped; 执行 is disabled while one is debugged.
    a.continueRun =
        make(QStringLiteral("继续"), &DebugController::continue_run, QKeySequence(Qt::Key_F5));
    a.stepOver =
        make(QStringLiteral("单步跳过"), &DebugController::step_over, QKeySequence(Qt::Key_F10));
    a.stepInto =
        make(QStringLiteral("单步进入"), &DebugController::step_into, QKeySequence(Qt::Key_F11));
    a.stepOut = make(QStringLiteral("单步跳出"), &DebugController::step_out,
                     QKeySequence(Qt::SHIFT | Qt::Key_F11));
    a.runToCursor = make(QStringLiteral("运行到光标处"), &DebugController::run_to_cursor,
                         QKeySequence(Qt::CTRL | Qt::Key_F10));
    a.toggleBreakpoint = make(QStringLiteral("切换断点"), &DebugController::toggle_breakpoint,
                              QKeySequence(Qt::Key_F9));
    a.conditionalBreakpoint = make(QStringLiteral("条件断点…"), &DebugController::edit_condition);
    a.enableBreakpoint = make(QStringLiteral("启用/停用断点"), &DebugController::toggle_enabled);
    QSettings settings;
    a.stopOnEntry = new QAction(QStringLiteral("启动后停在第一句"), window);
    a.stopOnEntry->setCheckable(true);
    // The stored value is set before toggled is connected, so reading the setting does not write
    // it straight back. Without a stored value the option is on, and the same holds for the next
    // one.
    a.stopOnEntry->setChecked(settings.value(kStopOnEntryKey, true).toBool());
    connect(a.stopOnEntry, &QAction::toggled, this,
            [](bool on) { QSettings().setValue(kStopOnEntryKey, on); });
    a.pauseOnError = new QAction(QStringLiteral("出错时暂停"), window);
    a.pauseOnError->setCheckable(true);
    a.pauseOnError->setChecked(settings.value(kPauseOnErrorKey, true).toBool());
    connect(a.pauseOnError, &QAction::toggled, this,
            [](bool on) { QSettings().setValue(kPauseOnErrorKey, on); });
}

// Must be called whenever m_session is created or dropped and whenever the script stops or
// resumes, since the enabled state is worked out here and not kept up to date otherwise.
void DebugController::updateActions() {
    const bool stopped = m_session && m_session->isStopped();
    for (QAction *a : {m_actions.continueRun, m_actions.stepOver, m_actions.stepInto,
                       m_actions.stepOut, m_actions.runToCursor})
        a->setEnabled(stopped);
    m_actions.debug->setEnabled(!m_session);
    // Two enabled commands on F5 would make it ambiguous: 执行 waits while a script is debugged.
    m_run->actions().run->setEnabled(!m_session);
}

// Gives the path under which the session knows a document. A document without a path has one only
// if it is the document being debugged, namely the script file it was run from; for other unsaved
// documents the result is empty, and callers then do nothing.
QString DebugController::fileOf(documents::Document *document) const {
    if (!document)
        return {};
    if (document->path().isEmpty())
        return document == m_privateDocument ? m_privateScript : QString();
    return documents::canonical_path(document->path());
}

// The reverse of fileOf: the private script's path leads back to the unsaved document, which
// findByPath could not find by that path. Null when the file is not open.
documents::Document *DebugController::documentOf(const QString &file) const {
    if (!m_privateScript.isEmpty() && file == m_privateScript)
        return m_privateDocument; // new text runs as a copy of its own
    return m_set->findByPath(file);
}

QString DebugController::nameOf(const QString &file) const {
    if (!m_privateScript.isEmpty() && file == m_privateScript && m_privateDocument)
        return m_privateDocument->displayName();
    return QFileInfo(file).fileName();
}

// --- starting ---

void DebugController::start_debugging() {
    if (m_session)
        return;
    m_run->run_script_with(
        [this](documents::Document *document, runner::RunCommand &command,
               text::Encoding encoding) { return prepare(document, command, encoding); });
    // Refused, or the perl chosen could not be asked: no session is left waiting.
    if (m_session && !m_run->runner()->isRunning() && !m_run->waitsForPerl()) {
        m_session.reset();
        updateActions();
    }
}

// Called by the run command before perl starts, with the command still open to change. Returning
// false refuses the run; both refusals come before m_session is set, so they leave no session
// behind.
bool DebugController::prepare(documents::Document *document, runner::RunCommand &command,
                              text::Encoding encoding) {
    const QString folder = module_folder();
    if (folder.isEmpty()) {
        platform::message_box(
            QStringLiteral("找不到调试模块 Devel/TarvolenDB.pm（应在程序数据文件夹的 perl/ 中），"
                           "无法调试。请重新安装 Tarvolen。"),
            platform::Buttons::Ok, platform::Icon::Error, QStringLiteral("调试："));
        return false;
    }
    auto session = std::make_unique<DebugSession>();
    QString error;
    if (!session->listen(&error)) {
        platform::message_box(error, platform::Buttons::Ok, platform::Icon::Error,
                              QStringLiteral("调试："));
        return false;
    }
    session->setOptions(m_actions.stopOnEntry->isChecked(), m_actions.pauseOnError->isChecked(),
                        encoding);
    // These two must be set before the breakpoints are sent, because fileOf() uses them to name a
    // document that has no path. The script's path is resolved against the working folder and made
    // canonical so that it can be compared with the file names in stack frames.
    m_privateDocument = document->path().isEmpty() ? document : nullptr;
    m_privateScript = m_privateDocument
                          ? documents::canonical_path(
                                QDir(command.workingFolder).absoluteFilePath(command.script))
                          : QString();
    // The session is stored before the loop below, since sendBreakpoint does nothing while
    // m_session is null. The ids of an earlier session are dropped first, so each breakpoint is
    // registered anew.
    m_session = std::move(session);
    m_ids.clear();
    for (const BreakpointMarks::Entry &entry : m_marks->all())
        sendBreakpoint(entry.document, entry.handle);
    DebugSession *s = m_session.get();
    // onRunEnded reads the first two flags to tell how far the run got; the third lets a run ask
    // for more room once. They are reset here because they outlive a session.
    m_connected = false;
    m_started = false;
    m_roomAsked = false;
    connect(s, &DebugSession::connected, this, [this] { m_connected = true; });
    connect(s, &DebugSession::started, this, [this] { m_started = true; });
    connect(s, &DebugSession::stopped, this, &DebugController::onStopped);
    connect(s, &DebugSession::resumed, this, &DebugController::onResumed);
    connect(s, &DebugSession::breakpointChanged, this, &DebugController::onBreakpointChanged);
    connect(s, &DebugSession::childForked, this, [this](qint64 pid) {
        note(QStringLiteral("（调试：脚本分出了子进程 %1，子进程不受调试，照常运行。）").arg(pid));
    });
    connect(s, &DebugSession::protocolError, this,
            [this](const QString &message) { note(message); });
    // The channel can close while the script goes on, so the session object is kept until
    // onRunEnded. The note appears only if the script is still running and was not already ending;
    // an ordinary end stays silent.
    connect(s, &DebugSession::disconnected, this, [this] {
        if (m_run->runner()->isRunning() && m_session && !m_session->scriptEnding())
            note(QStringLiteral("（调试：调试通道已关闭，脚本其余部分不受调试。）"));
        clearArrow();
        m_page->clear();
        updateActions();
    });
    // The session's arguments go first, because perl hands whatever follows the script name to the
    // script itself.
    command.argv = s->perlArguments(folder) + command.argv;
    m_page->clear();
    m_page->showState(QStringLiteral("正在调试 %1").arg(document->displayName()));
    updateActions();
    return true;
}

// Also called for runs without debugging, which the first test lets pass. If the module never
// connected, the first note applies; if it connected but the script never started, the second; a
// run that got going ends without a note.
void DebugController::onRunEnded() {
    if (!m_session)
        return;
    if (!m_connected)
        note(QStringLiteral("（调试：调试模块没有载入，调试没有开始；原因见上面 perl 的消息。）"));
    else if (!m_started)
        note(QStringLiteral("（调试：脚本没有通过编译，调试没有开始。）"));
    m_session->close();
    m_session.reset();
    m_ids.clear();
    clearArrow();
    m_tips->hide();
    m_page->clear();
    m_page->showState(QStringLiteral("调试已结束。"));
    updateActions();
}

// --- breakpoints ---

void DebugController::sendBreakpoint(documents::Document *document, int handle) {
    // Without a session there is nothing to tell: the marker alone holds the breakpoint, and
    // prepare() sends them all when debugging starts.
    if (!m_session)
        return;
    const QString file = fileOf(document);
    if (file.isEmpty())
        return;
    // The entry is looked up again by handle so that the line sent is where the marker stands now,
    // after any editing.
    for (const BreakpointMarks::Entry &entry : m_marks->in(document)) {
        if (entry.handle != handle)
            continue;
        // m_ids is keyed by id, so finding the id of a handle takes a search. A breakpoint already
        // registered keeps its id, and a new one takes the next number.
        int id = -1;
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
            if (it->first == document && it->second == handle)
                id = it.key();
        if (id < 0) {
            id = m_nextId++;
            m_ids.insert(id, {document, handle});
        }
        m_session->setBreakpoint(
            {id, file, static_cast<int>(entry.line) + 1, entry.condition, entry.enabled});
    }
}

// Drops the id of a breakpoint and clears it in the session if there is one. An unknown handle,
// such as the -1 callers start from, finds nothing and changes nothing.
void DebugController::forgetBreakpoint(documents::Document *document, int handle) {
    for (auto it = m_ids.begin(); it != m_ids.end(); ++it) {
        if (it->first == document && it->second == handle) {
            if (m_session)
                m_session->clearBreakpoint(it.key());
            m_ids.erase(it);
            // erase() invalidates the iterator, so the loop must end here; a handle has one id, so
            // there is nothing more to find.
            return;
        }
    }
}

void DebugController::toggle_breakpoint() {
    toggleAt(m_editor->lineFromPosition(m_editor->currentPos()));
}

void DebugController::on_margin_click(int, int position, int margin) {
    // Margin 1 is the symbol margin that BreakpointMarks makes sensitive to clicks; other margins
    // are ignored.
    if (margin == 1)
        toggleAt(m_editor->lineFromPosition(position));
}

// toggle() returns nullopt both for a removal and for a line out of range. The handle left at -1
// marks the second case, in which the session is told nothing.
void DebugController::toggleAt(long line) {
    int removed = -1;
    const auto added = m_marks->toggle(line, &removed);
    if (added)
        sendBreakpoint(added->document, added->handle);
    else if (removed >= 0)
        forgetBreakpoint(m_set->current(), removed);
}

void DebugController::edit_condition() {
    const long line = m_editor->lineFromPosition(m_editor->currentPos());
    auto entry = m_marks->at(line);
    const QString prompt =
        entry && !entry->condition.isEmpty()
            ? QStringLiteral("断点条件（Perl 表达式，为真时停下；留空则总是停下）：\n当前：%1")
                  .arg(entry->condition)
            : QStringLiteral("断点条件（Perl 表达式，为真时停下；留空则总是停下）：");
    // Asked before anything is changed, so cancelling on a line without a breakpoint does not
    // leave a new one there.
    const std::optional<QString> answer = platform::input_box(prompt, QStringLiteral("条件断点"));
    if (!answer)
        return;
    // With no breakpoint on the line one is added first, but it is not sent yet: it goes to the
    // session below, once it carries its condition.
    if (!entry) {
        entry = m_marks->toggle(line);
        if (!entry)
            return;
    }
    int old = -1;
    // An answer of blanks is trimmed to an empty condition, which means stopping every time. The
    // invalid flag is cleared because the new condition has not been judged yet.
    const auto updated = m_marks->update(entry->document, entry->handle, answer->trimmed(),
                                         entry->enabled, false, &old);
    forgetBreakpoint(entry->document, old);
    if (updated)
        sendBreakpoint(updated->document, updated->handle);
}

void DebugController::toggle_enabled() {
    const long line = m_editor->lineFromPosition(m_editor->currentPos());
    const auto entry = m_marks->at(line);
    if (!entry)
        return;
    // update() replaces the marker, so the old handle is forgotten and the breakpoint is
    // registered again under a new id with the switched state. Without a session both calls have
    // no effect there, and the marker alone changes.
    int old = -1;
    const auto updated = m_marks->update(entry->document, entry->handle, entry->condition,
                                         !entry->enabled, entry->invalid, &old);
    forgetBreakpoint(entry->document, old);
    if (updated)
        sendBreakpoint(updated->document, updated->handle);
}

// Brings the session's verdict on a breakpoint back to its marker. An id no longer in m_ids, for
// instance of a breakpoint removed in the meantime, gives a null document and is ignored.
void DebugController::onBreakpointChanged(const BreakpointStatus &status) {
    const auto where = m_ids.value(status.id);
    documents::Document *document = where.first;
    if (!document)
        return;
    int old = -1;
    std::optional<BreakpointMarks::Entry> updated;
    if (status.state == BreakpointState::Invalid) {
        // The loop fetches the present condition and switch, which update() needs because it
        // overwrites all three values; just the invalid flag changes. It walks a list made
        // beforehand, so replacing the marker inside it does not disturb it.
        for (const BreakpointMarks::Entry &e : m_marks->in(document))
            if (e.handle == where.second)
                updated = m_marks->update(document, e.handle, e.condition, e.enabled, true, &old);
        if (m_status)
            m_status->set_status(0, QStringLiteral("状态：") + status.message);
        note(QStringLiteral("（调试：%1 第 %2 行：%3）")
                 .arg(document->displayName())
                 .arg(status.line > 0 ? status.line : 0)
                 .arg(status.message));
    } else if (status.state == BreakpointState::Set) {
        updated = m_marks->move(document, where.second, status.line - 1, &old);
    }
    // The marker now has another handle, so the same id is pointed at it. Otherwise later reports
    // and removals would miss this breakpoint.
    if (updated)
        m_ids.insert(status.id, {document, updated->handle});
}

// --- stopping and going on ---

void DebugController::onStopped(const StopEvent &stop) {
    // value(0) gives a default frame for an empty stack, where an index would be out of bounds.
    const Frame top = stop.stack.value(0);
    showArrow(top.file, top.line);
    QStringList names;
    // One name per frame in the same order, so that a name and its frame share an index. nameOf
    // shows the display name of an unsaved document instead of the file it runs from.
    for (const Frame &frame : stop.stack)
        names << nameOf(frame.file);
    m_page->showStack(stop.stack, names);
    QString state =
        QStringLiteral("%1：%2 第 %3 行").arg(reasonText(stop), nameOf(top.file)).arg(top.line);
    if (stop.reason == StopEvent::Reason::Die)
        state += QStringLiteral("　$@ = %1").arg(stop.error.trimmed());
    m_page->showState(state);
    if (m_status)
        m_status->set_status(0, QStringLiteral("状态：") + state);
    if (stop.reason == StopEvent::Reason::Die)
        m_page->showResult(QStringLiteral("$@ = %1").arg(stop.error.trimmed()));
    // Frame 0 is where the arrow already stands, so this call just requests its variables.
    showFrame(0);
    refreshWatches();
    if (m_tabs)
        m_tabs->setCurrentPage(kDebugPage);
    // Once a run, so that a panel the user lowers again stays as they leave it.
    if (!m_roomAsked) {
        m_roomAsked = true;
        if (m_page->height() < kUsablePageHeight)
            emit roomWanted(kUsablePageHeight);
    }
    updateActions();
    emit paused();
}

void DebugController::onResumed() {
    m_tips->variablesShown(-1); // the values shown are those of the last stop
    m_tips->hide();
    clearArrow();
    m_page->showState(QStringLiteral("脚本正在运行…"));
    updateActions();
}

void DebugController::continue_run() {
    if (m_session)
        m_session->continue_run();
}
void DebugController::step_over() {
    if (m_session)
        m_session->step_over();
}
void DebugController::step_into() {
    if (m_session)
        m_session->step_into();
}
void DebugController::step_out() {
    if (m_session)
        m_session->step_out();
}

// Uses the current document and the cursor's line, passed on counted from 1. An unsaved document
// other than the one being debugged has no file name here, and nothing happens.
void DebugController::run_to_cursor() {
    if (!m_session)
        return;
    const QString file = fileOf(m_set->current());
    if (file.isEmpty())
        return;
    m_session->run_to(file,
                      static_cast<int>(m_editor->lineFromPosition(m_editor->currentPos())) + 1);
}

// Shows one frame of the last stop, with 0 as the innermost. An index outside the stack gives a
// frame with an empty file, so the editor does not move. The answer arrives through the callback,
// which tells the tips which frame the variables belong to.
void DebugController::showFrame(int frame) {
    if (!m_session || !m_session->isStopped())
        return;
    const Frame f = m_session->lastStop().stack.value(frame);
    if (frame > 0 && !f.file.isEmpty()) {
        // Shows the frame's line without moving the arrow off the current statement.
        if (documents::Document *d = documentOf(f.file))
            m_set->setCurrent(d);
        else if (QFileInfo(f.file).isFile())
            m_documents->open_file(f.file);
        linemarks::go_to_line(*m_editor, f.line - 1);
    }
    m_session->variables(frame, [this, frame](const Variables &v) {
        m_page->showVariables(v);
        m_tips->variablesShown(frame);
    });
}

// Sends one request per watch in the selected frame. Each callback keeps its own row number, so
// the answers need not arrive in order.
void DebugController::refreshWatches() {
    if (!m_session || !m_session->isStopped())
        return;
    const QStringList watches = m_page->watches();
    for (int row = 0; row < watches.size(); ++row)
        m_session->evaluate(
            m_page->selectedFrame(), watches[row],
            [this, row](const EvalResult &r) { m_page->showWatchValue(row, r.value, r.error); });
}

void DebugController::expand(QTreeWidgetItem *item) {
    if (!m_session || !m_session->isStopped())
        return;
    const int handle = item->data(0, DebugPage::kHandleRole).toInt();
    const qint64 offset = item->data(0, DebugPage::kOffsetRole).toLongLong();
    QTreeWidget *tree = item->treeWidget();
    // The item may be gone by the answer (a new stop refilled the tree).
    QPointer<QTreeWidget> guard = tree;
    m_session->expand(handle, offset, [item, guard, tree](const Children &c) {
        if (!guard)
            return;
        // Still in the tree?
        QTreeWidgetItem *walk = item;
        while (walk && walk->parent())
            walk = walk->parent();
        if (!walk || tree->indexOfTopLevelItem(walk) < 0)
            return;
        DebugPage::showChildren(item, c);
    });
}

void DebugController::evaluate(const QString &expression) {
    if (!m_session || !m_session->isStopped()) {
        m_page->showResult(QStringLiteral("脚本没有停下，无法求值。"));
        return;
    }
    // Remembered so that the refresh after the answer shows the frame the expression was evaluated
    // in, even if another has been selected since.
    const int frame = m_page->selectedFrame();
    m_page->showResult(QStringLiteral("> %1").arg(expression));
    m_session->evaluate(frame, expression, [this, frame](const EvalResult &r) {
        m_page->showResult(r.value ? r.value->value : r.error);
        // An assignment may have changed what the page shows.
        showFrame(frame);
        refreshWatches();
    });
    m_page->evaluateLine()->clear();
}

// --- the arrow ---

void DebugController::showArrow(const QString &file, int line) {
    // Taken away first, so at most one arrow exists, and none remains at the old place if the new
    // file cannot be shown.
    clearArrow();
    documents::Document *document = documentOf(file);
    if (!document) {
        // Perl also reports places that are not files, such as (eval 5); those are not opened, and
        // the stop is then shown without an arrow.
        if (!QFileInfo(file).isFile() || !m_documents->open_file(file))
            return;
        document = m_set->current();
    }
    // Must come before the markers are added, because the editor's messages act on the document it
    // is showing.
    m_set->setCurrent(document);
    const long l = line - 1;
    // The document and both handles are kept so that clearArrow() can delete these markers even
    // after edits have moved them to other lines.
    m_arrowDocument = document;
    m_arrowHandle = static_cast<int>(m_editor->send(
        SB::SCI_MARKERADD, static_cast<unsigned long>(l), BreakpointMarks::kCurrentLineMarker));
    m_backgroundHandle =
        static_cast<int>(m_editor->send(SB::SCI_MARKERADD, static_cast<unsigned long>(l),
                                        BreakpointMarks::kCurrentBackgroundMarker));
    linemarks::go_to_line(*m_editor, l);
}

void DebugController::clearArrow() {
    // The document may have been closed since the stop, and its markers with it. The deletion runs
    // inside withDocument because handles belong to one document and the user may be looking at
    // another.
    if (m_arrowDocument && m_set->contains(m_arrowDocument)) {
        m_set->withDocument(m_arrowDocument, [this] {
            m_editor->send(SB::SCI_MARKERDELETEHANDLE, static_cast<unsigned long>(m_arrowHandle));
            m_editor->send(SB::SCI_MARKERDELETEHANDLE,
                           static_cast<unsigned long>(m_backgroundHandle));
        });
    }
    m_arrowDocument = nullptr;
    // Resetting the handles along with the document makes a second call harmless, and several
    // paths do call this twice, such as a lost connection followed by the end of the run.
    m_arrowHandle = m_backgroundHandle = -1;
}

void DebugController::note(const QString &text) {
    // There may be no output view, in which case the note is dropped.
    if (runner::OutputView *output = m_run->output())
        output->append_explanation(text.toUtf8() + '\n');
}

} // namespace debugger
