/*
 * Runs one script at a time and shows its output while it runs. A new run resets the state of the
 * last one and launches a process, whose output passes through onOutputReady, which limits the
 * rate, to flushOutput, which decodes a piece and appends it to the view. The end of the process
 * is kept in m_end until nothing is pending; then completeRun reports it, so the end comes after
 * the output. Typed input goes the other way, encoded as the script is.
 */
#include "runner/scriptrunner.h"

#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/runcommand.h"
#include "runner/runpanel.h"
#include "runner/scriptprocess.h"
#include "search/findcontroller.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <cstring>

namespace runner {

using SB = QsciScintillaBase;

namespace {
// Output is shown at most this often, so a trickle costs few appends and paints.
constexpr int kFlushIntervalMs = 30;
// A flood is shown in pieces of this size, one per turn of the event loop, so the window
// repaints and answers between them.
constexpr qsizetype kFlushBytes = 1024 * 1024;

QString seconds(qint64 ms) {
    return QString::number(ms / 1000.0, 'f', 1);
}

// sigabbrev_np leaves out the prefix, so 15 becomes "SIGTERM"; for a number it does not know it
// gives null, and the bare number is shown.
QString signalName(int number) {
    if (const char *abbreviation = ::sigabbrev_np(number))
        return QStringLiteral("SIG") + QString::fromLatin1(abbreviation);
    return QString::number(number);
}
} // namespace

ScriptRunner::ScriptRunner(editor::EditorControl *editor, RunPanel *panel,
                           platform::TabControl *tabs, platform::StatusBar *status, QObject *parent)
    : QObject(parent), m_editor(editor), m_panel(panel), m_output(panel->outputView()),
      m_tabs(tabs), m_status(status),
      m_markers(new linemarks::LineMarkers(editor, kRunErrorMarker, SB::SC_MARK_SHORTARROW,
                                           0x000000, 0x3030FF, this)) {
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ScriptRunner::flushOutput);
    connect(panel, &RunPanel::lineEntered, this, &ScriptRunner::sendLine);
    connect(panel, &RunPanel::endOfInput, this, &ScriptRunner::endInput);
    connect(panel, &RunPanel::stopRequested, this, &ScriptRunner::stop_script);
    m_output->addKeyDownHandler([this](int key, int modifiers) {
        if (key != 'F' || modifiers != 1) // Ctrl+F
            return true;
        openFindWindow();
        return false;
    });
}

ScriptRunner::~ScriptRunner() {
    // The panel may be gone already: end the processes without reporting on them.
    for (ScriptProcess *process : findChildren<ScriptProcess *>(Qt::FindDirectChildrenOnly))
        process->disconnect(this);
    stop_and_wait();
}

bool ScriptRunner::start(const RunCommand &command, text::Encoding encoding) {
    // m_running stays true until completeRun, so a new run is also refused while the output of an
    // ended script is still being shown.
    if (m_running) {
        platform::message_box(kBusyMessage);
        return false;
    }
    if (!m_output)
        return false;
    // The output is decoded, and input encoded, as the script was written, even if the
    // document changes meanwhile.
    m_encoding = encoding;
    m_scriptPath = command.script;
    m_program = command.program;

    m_markers->clear();
    m_output->clear();
    m_panel->setHeader(command.describe());
    m_decoder = OutputDecoder(m_encoding);
    m_outputLost = false;
    m_shownBytes = 0;
    m_end.reset();
    if (m_tabs)
        platform::set_property(m_tabs, platform::Property::CurrentPage, kOutputPage);

    m_process = new ScriptProcess(this);
    connect(m_process, &ScriptProcess::outputReady, this, &ScriptRunner::onOutputReady);
    connect(m_process, &ScriptProcess::finished, this, &ScriptRunner::onFinished);
    m_running = true;
    m_panel->setRunning(true);
    platform::set_focus(m_panel->inputLine());
    emit runningChanged(true);
    m_runClock.start();
    // The first output is shown the moment it comes; only later output waits for its turn.
    m_sinceFlush.invalidate();
    // Comes last because a failure to start may emit finished inside this call: onFinished,
    // flushOutput and completeRun then run before it returns and need the connections, clock and
    // m_running set above. They report the failure, so true is returned even then.
    m_process->start(command.program, command.argv, command.workingFolder, command.environment);
    return true;
}

void ScriptRunner::onOutputReady() {
    if (m_flushTimer.isActive())
        return;
    // A flush 12 ms ago gives a timer of 18 ms; an invalid clock counts as a full interval, so the
    // first output is flushed at once.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kFlushIntervalMs;
    if (since >= kFlushIntervalMs)
        flushOutput();
    else
        m_flushTimer.start(int(kFlushIntervalMs - since));
}

void ScriptRunner::flushOutput() {
    m_flushTimer.stop();
    m_sinceFlush.start();
    if (!m_process)
        return;
    // Taken even after the view has run out of memory: bytes left in the process would make it
    // pause its reading and keep pendingOutput above zero, and completeRun would not be reached.
    const QByteArray bytes = m_process->takeOutput(kFlushBytes);
    if (!bytes.isEmpty() && !m_outputLost && m_output) {
        if (m_output->append_output(m_decoder.decode(bytes)))
            m_shownBytes += bytes.size();
        else
            m_outputLost = true;
    }
    // With 2.5 MiB waiting, three calls take 1, 1 and 0.5 MiB. While the zero timer is active,
    // onOutputReady adds no flush of its own.
    if (m_process->pendingOutput() > 0)
        m_flushTimer.start(0);
    else if (m_end)
        completeRun();
}

void ScriptRunner::onFinished(const RunEnd &end) {
    // The time is the script's; what it left unshown follows piece by piece.
    m_elapsedMs = m_runClock.elapsed();
    m_end = std::make_unique<RunEnd>(end);
    flushOutput();
}

void ScriptRunner::completeRun() {
    const RunEnd end = *m_end;
    m_end.reset();
    if (m_output && !m_outputLost) {
        m_output->append_output(m_decoder.finish());
        m_output->end_of_output();
    }
    const qint64 elapsed = m_elapsedMs;

    ScriptProcess *process = m_process;
    // Cleared before the message boxes and signals below, which can lead back into this object: by
    // then isRunning() is false and process() is null.
    m_process = nullptr;
    m_running = false;
    process->disconnect(this);
    // A process that was stopped may still owe its group a SIGKILL.
    if (process->isDone())
        process->deleteLater();
    else
        connect(process, &ScriptProcess::done, process, &QObject::deleteLater);

    if (m_panel) {
        // Asked before setRunning, which may itself move the focus. A user typing elsewhere, say
        // in the editor, keeps the focus there.
        const bool focusInPanel = m_panel->isAncestorOf(QApplication::focusWidget());
        m_panel->setRunning(false);
        if (focusInPanel || !QApplication::focusWidget())
            platform::set_focus(m_output);
    }
    switch (end.kind) {
    case RunEnd::Kind::FailedToStart:
        showStatus(QStringLiteral("状态：运行失败"));
        platform::message_box(
            QStringLiteral("无法启动 Perl 程序“%1”：%2").arg(m_program, end.error),
            platform::Buttons::Ok, platform::Icon::Error);
        break;
    case RunEnd::Kind::Exited:
    case RunEnd::Kind::Signalled:
        // A requested stop is reported as such, whatever the exit code or signal. The process can
        // still be read here, since deleteLater waits for the event loop.
        if (process->stopRequested())
            showStatus(kStoppedStatus);
        else if (end.kind == RunEnd::Kind::Exited)
            showStatus(QStringLiteral("状态：运行结束（退出码 %1，用时 %2 秒）")
                           .arg(end.code)
                           .arg(seconds(elapsed)));
        else
            showStatus(QStringLiteral("状态：运行结束（被信号 %1 终止，用时 %2 秒）")
                           .arg(signalName(end.code), seconds(elapsed)));
        break;
    }
    if (m_outputLost)
        platform::message_box(
            QStringLiteral("脚本的输出太多，内存不足：只显示了前 %1 字节。").arg(m_shownBytes),
            platform::Buttons::Ok, platform::Icon::Error);
    emit runningChanged(false);
    emit finished(end.kind != RunEnd::Kind::Exited || end.code != 0);
}

void ScriptRunner::stop_script() {
    if (m_process)
        m_process->stop();
}

void ScriptRunner::stop_and_wait() {
    // Goes through the children, not just m_process: a stopped process that still owes its group a
    // SIGKILL remains a child after completeRun has cleared m_process.
    for (ScriptProcess *process : findChildren<ScriptProcess *>(Qt::FindDirectChildrenOnly))
        process->stop_and_wait();
}

void ScriptRunner::sendLine(const QString &line) {
    if (m_process)
        m_process->write_input(text::fromDocument(line.toUtf8() + '\n', m_encoding));
}

void ScriptRunner::endInput(const QString &pending) {
    if (!m_process)
        return;
    // The unfinished line goes out without a line end, and before the close, which takes effect
    // once the queue is empty.
    m_process->write_input(text::fromDocument(pending.toUtf8(), m_encoding));
    m_process->close_input();
    if (m_panel) {
        m_panel->setRunning(true, false);
        platform::set_focus(m_output);
    }
}

void ScriptRunner::openFindWindow() {
    if (!m_outputFinder)
        m_outputFinder = new search::FindController(m_output, m_status, m_output->window());
    m_outputFinder->open_find_window();
}

void ScriptRunner::showStatus(const QString &text) {
    if (m_status)
        m_status->set_status(0, text);
}

} // namespace runner
