/*
 * Holds the editor's end of the talk with the perl module of a debugged script: a local socket
 * that carries one JSON object per line in both directions. listen() comes first, as it makes the
 * path that perlArguments() hands to perl, and setOptions() has to be called before the script
 * connects. The module's hello is answered with the options, the breakpoints and go; later
 * messages pass through onReadyRead() and handle() and leave as signals or callbacks. Resuming and
 * asking for values work while m_stopped is true, and resuming drops the requests still waiting in
 * m_pending.
 */
#include "debugger/debugsession.h"

#include "platform/datapaths.h"
#include "runner/runfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <unistd.h>

namespace debugger {

namespace {
const QString kModuleFile = QStringLiteral("perl/Devel/TarvolenDB.pm");

// A message the module may send in answer to its own errors, in Chinese.
QString evalError(const QJsonObject &reply) {
    // "error" is a short code that picks the sentence; "detail" is free text and is used for a
    // failed evaluation alone. A code not listed here appears in the last sentence, so that it can
    // be looked up.
    const QString code = reply.value(QStringLiteral("error")).toString();
    const QString detail = reply.value(QStringLiteral("detail")).toString();
    if (code == QLatin1String("eval"))
        return QStringLiteral("求值出错：%1").arg(detail);
    if (code == QLatin1String("nopadwalker"))
        return QStringLiteral("没有安装 PadWalker，无法在其他调用层求值。");
    if (code == QLatin1String("noframe"))
        return QStringLiteral("该调用层已不存在。");
    if (code == QLatin1String("nohandle"))
        return QStringLiteral("该值已失效，请重新展开。");
    if (code == QLatin1String("notstopped"))
        return QStringLiteral("脚本没有停下，无法执行该请求。");
    return QStringLiteral("调试模块无法处理该请求（%1）。").arg(code);
}
} // namespace

// perl looks for Devel/TarvolenDB.pm below each -I folder, so the folder above Devel is wanted.
// section(0, -2) drops the last name of the path. An empty result means the module was not found.
QString module_folder() {
    const QString file = platform::find_data_file(kModuleFile);
    if (file.isEmpty())
        return {};
    // data/perl/Devel/TarvolenDB.pm -> data/perl
    return QFileInfo(file).absoluteDir().absolutePath().section(QLatin1Char('/'), 0, -2);
}

VarNode node_from_json(const QJsonObject &o) {
    VarNode n;
    n.name = o.value(QStringLiteral("name")).toString();
    n.value = o.value(QStringLiteral("value")).toString();
    n.type = o.value(QStringLiteral("type")).toString();
    n.className = o.value(QStringLiteral("class")).toString();
    // A node without a handle gets -1, which the page takes as not expandable; 0 has to stay a
    // real handle.
    n.handle = o.value(QStringLiteral("handle")).toInt(-1);
    n.count = o.value(QStringLiteral("count")).toInteger();
    return n;
}

QString frame_title(const Frame &frame) {
    return frame.sub.isEmpty() ? QStringLiteral("（主程序）") : frame.sub;
}

// The types are registered so that the signals carrying them can also go through queued
// connections. The server is a child of the session and is deleted with it.
DebugSession::DebugSession(QObject *parent) : QObject(parent), m_server(new QLocalServer(this)) {
    qRegisterMetaType<debugger::StopEvent>();
    qRegisterMetaType<debugger::BreakpointStatus>();
    connect(m_server, &QLocalServer::newConnection, this, &DebugSession::onNewConnection);
}

DebugSession::~DebugSession() {
    close();
}

// error must not be null: it is written on failure and left alone on success.
bool DebugSession::listen(QString *error) {
    const runner::RunFolder folder = runner::private_run_folder();
    if (folder.path.isEmpty()) {
        *error = QStringLiteral("无法建立调试通道：%1").arg(folder.reason);
        return false;
    }
    static std::atomic<int> counter{0};
    // The process id keeps two running editors apart and the counter two sessions of one editor:
    // process 4711 gets debug-4711-1.sock, then debug-4711-2.sock.
    m_path = QStringLiteral("%1/debug-%2-%3.sock").arg(folder.path).arg(::getpid()).arg(++counter);
    // A socket file left by a crashed process that had the same id would make listen() fail.
    QLocalServer::removeServer(m_path);
    // Has to be set before listen() to take effect; it limits the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        *error = QStringLiteral("无法建立调试通道“%1”：%2").arg(m_path, m_server->errorString());
        return false;
    }
    return true;
}

// perl reads -d:TarvolenDB=path as loading Devel::TarvolenDB with the path as its argument. m_path
// is empty until listen() has run, and as perl's own options both have to stand before the
// script's name.
QStringList DebugSession::perlArguments(const QString &moduleFolder) const {
    return {QStringLiteral("-I") + moduleFolder, QStringLiteral("-d:TarvolenDB=") + m_path};
}

// The values are merely stored here and sent once, in answer to hello; a call after that does not
// reach the running script.
void DebugSession::setOptions(bool stopOnEntry, bool stopOnDie, text::Encoding encoding) {
    m_stopOnEntry = stopOnEntry;
    m_stopOnDie = stopOnDie;
    m_encoding = encoding;
}

QJsonObject DebugSession::breakpointMessage(const Breakpoint &b) const {
    return {{QStringLiteral("cmd"), QStringLiteral("break")},
            {QStringLiteral("id"), b.id},
            {QStringLiteral("file"), b.file},
            {QStringLiteral("line"), b.line},
            {QStringLiteral("condition"), b.condition},
            {QStringLiteral("enabled"), b.enabled}};
}

// Before hello the breakpoint is just stored, and the answer to hello sends the stored ones
// together. Afterwards it goes out at once, even while the script runs. A breakpoint with a known
// id replaces the stored one, so a changed condition or switch comes this way too.
void DebugSession::setBreakpoint(const Breakpoint &breakpoint) {
    m_breakpoints.insert(breakpoint.id, breakpoint);
    if (m_ready)
        send(breakpointMessage(breakpoint));
}

// Before hello, removing it from the table is enough, since the module has not heard of it.
void DebugSession::clearBreakpoint(int id) {
    m_breakpoints.remove(id);
    if (m_ready)
        send({{QStringLiteral("cmd"), QStringLiteral("clear")}, {QStringLiteral("id"), id}});
}

void DebugSession::onNewConnection() {
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (m_socket) { // one script per session; a forked child never connects again
        socket->deleteLater();
        return;
    }
    m_socket = socket;
    // The script is connected, so the listening socket and its file have done their work; the open
    // connection is not affected.
    m_server->close(); // nobody else may connect
    QLocalServer::removeServer(m_path);
    connect(m_socket, &QLocalSocket::readyRead, this, &DebugSession::onReadyRead);
    // Runs when the script's end goes away, not on close(), which cuts this connection first.
    // Waiting callbacks are dropped without being called. The members are reset before the signal,
    // so a slot finds the session already without a script. The socket is deleted later because it
    // is the sender of this very signal.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        const bool was = m_socket != nullptr;
        m_stopped = false;
        m_pending.clear();
        if (m_socket)
            m_socket->deleteLater();
        m_socket = nullptr;
        m_ready = false;
        if (was)
            emit disconnected();
    });
    // Data may have arrived before readyRead was connected, and no signal would come for it.
    onReadyRead();
}

// A read may end in the middle of a line or bring several. The complete ones are handled and the
// rest waits in m_inbox: with {"ev":"exit"}, a newline and {"ev received, the newline is at 13,
// start becomes 14, and the last 4 bytes are kept for the next read.
void DebugSession::onReadyRead() {
    if (!m_socket)
        return;
    m_inbox += m_socket->readAll();
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = m_inbox.indexOf('\n', start);
        if (nl < 0)
            break;
        const QByteArray line = m_inbox.mid(start, nl - start);
        start = nl + 1;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // Also true for a line that did not parse. It is reported, cut to 200 bytes, and reading
        // goes on with the next line.
        if (!doc.isObject()) {
            emit protocolError(QStringLiteral("调试模块发来无法理解的消息：%1")
                                   .arg(QString::fromUtf8(line.left(200))));
            continue;
        }
        handle(doc.object());
        // A slot called by handle() may have called close(); the remaining lines then belong to a
        // finished session.
        if (!m_socket) // closed while handling
            return;
    }
    m_inbox.remove(0, start);
}

void DebugSession::handle(const QJsonObject &m) {
    const QString ev = m.value(QStringLiteral("ev")).toString();
    if (ev == QLatin1String("hello")) {
        m_padWalker = m.value(QStringLiteral("padwalker")).toInt() != 0;
        // The order matters: options and breakpoints go out before go, so the module has them when
        // it is told to proceed.
        send({{QStringLiteral("cmd"), QStringLiteral("options")},
              {QStringLiteral("stop_on_entry"), m_stopOnEntry},
              {QStringLiteral("stop_on_die"), m_stopOnDie},
              {QStringLiteral("encoding"), m_encoding == text::Encoding::Gbk
                                               ? QStringLiteral("gbk")
                                               : QStringLiteral("utf-8")}});
        for (const Breakpoint &b : std::as_const(m_breakpoints))
            send(breakpointMessage(b));
        send({{QStringLiteral("cmd"), QStringLiteral("go")}});
        // Raised after the stored breakpoints are sent, so none goes out twice, and before the
        // signal, so that one set by a slot of connected is sent at once.
        m_ready = true;
        emit connected(m.value(QStringLiteral("pid")).toInteger(), m_padWalker);
    } else if (ev == QLatin1String("stopped")) {
        StopEvent stop;
        const QString reason = m.value(QStringLiteral("reason")).toString();
        // A reason not named here counts as a stop on entry.
        stop.reason = reason == QLatin1String("breakpoint") ? StopEvent::Reason::Breakpoint
                      : reason == QLatin1String("step")     ? StopEvent::Reason::Step
                      : reason == QLatin1String("die")      ? StopEvent::Reason::Die
                                                            : StopEvent::Reason::Entry;
        stop.breakpoint = m.value(QStringLiteral("bp")).toInt(-1);
        stop.error = m.value(QStringLiteral("error")).toString();
        for (const QJsonValue &v : m.value(QStringLiteral("stack")).toArray()) {
            const QJsonObject f = v.toObject();
            stop.stack.append({f.value(QStringLiteral("sub")).toString(),
                               f.value(QStringLiteral("file")).toString(),
                               f.value(QStringLiteral("line")).toInt()});
        }
        // Both are set before the signal, because its slots may ask for variables or resume at
        // once, and those calls do nothing while m_stopped is false.
        m_lastStop = stop;
        m_stopped = true;
        emit stopped(stop);
    } else if (ev == QLatin1String("bp")) {
        BreakpointStatus s;
        s.id = m.value(QStringLiteral("id")).toInt();
        const QString state = m.value(QStringLiteral("state")).toString();
        // The line is the module's answer and need not be the one asked for.
        s.line = m.value(QStringLiteral("line")).toInt();
        const QString reason = m.value(QStringLiteral("reason")).toString();
        const QString detail = m.value(QStringLiteral("detail")).toString();
        if (state == QLatin1String("set")) {
            s.state = BreakpointState::Set;
        } else if (state == QLatin1String("invalid")) {
            s.state = BreakpointState::Invalid;
            // Two cases make a breakpoint invalid: a condition with an error, whose text is passed
            // on, or no statement to stop at.
            s.message = reason == QLatin1String("condition")
                            ? QStringLiteral("断点条件有错，不在此停下：%1").arg(detail)
                            : QStringLiteral("该行及其后没有可以停下的语句，断点无效。");
        }
        emit breakpointChanged(s);
    } else if (ev == QLatin1String("reply")) {
        const int seq = m.value(QStringLiteral("seq")).toInt();
        // take() removes the callback before it runs, so it is called once at most and may itself
        // send a new request. An answer whose request was dropped by resume() finds no callback
        // and is ignored.
        if (auto done = m_pending.take(seq))
            done(m);
    } else if (ev == QLatin1String("exit")) {
        m_ending = true;
    } else if (ev == QLatin1String("running")) {
        emit started();
    } else if (ev == QLatin1String("forked")) {
        emit childForked(m.value(QStringLiteral("pid")).toInteger());
    } else if (ev == QLatin1String("error")) {
        emit protocolError(QStringLiteral("调试模块收到无法理解的命令：%1")
                               .arg(m.value(QStringLiteral("detail")).toString()));
    } else {
        emit protocolError(QStringLiteral("调试模块发来未知的消息“%1”。").arg(ev));
    }
}

// Compact JSON has no line breaks, those inside strings being escaped, so the one added here ends
// the message. Without a connection the message is dropped silently. flush() hands the bytes over
// without waiting for the event loop.
void DebugSession::send(const QJsonObject &message) {
    if (!m_socket)
        return;
    m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
}

// m_stopped falls before the message is sent, so a second command given before the next stop does
// nothing.
void DebugSession::resume(const QString &command, QJsonObject extra) {
    if (!m_stopped)
        return;
    extra.insert(QStringLiteral("cmd"), command);
    m_stopped = false;
    m_pending.clear(); // answers to a stop that is over would name values that are gone
    send(extra);
    emit resumed();
}

void DebugSession::continue_run() {
    resume(QStringLiteral("continue"));
}
void DebugSession::step_over() {
    resume(QStringLiteral("step_over"));
}
void DebugSession::step_into() {
    resume(QStringLiteral("step_into"));
}
void DebugSession::step_out() {
    resume(QStringLiteral("step_out"));
}
void DebugSession::run_to(const QString &file, int line) {
    resume(QStringLiteral("run_to"),
           {{QStringLiteral("file"), file}, {QStringLiteral("line"), line}});
}

// done is not called when the script is not stopped, when it resumes first or when the connection
// ends, so a caller must not wait for it. The numbers go on counting through the whole session,
// which keeps a late answer from meeting a newer request.
void DebugSession::request(QJsonObject message, std::function<void(const QJsonObject &)> done) {
    if (!m_stopped)
        return;
    const int seq = m_nextSeq++;
    message.insert(QStringLiteral("seq"), seq);
    m_pending.insert(seq, std::move(done));
    send(message);
}

void DebugSession::variables(int frame, std::function<void(const Variables &)> done) {
    request({{QStringLiteral("cmd"), QStringLiteral("vars")}, {QStringLiteral("frame"), frame}},
            [done = std::move(done)](const QJsonObject &reply) {
                Variables v;
                if (reply.contains(QStringLiteral("error")))
                    v.error = evalError(reply);
                // A reply that leaves the field out counts as having PadWalker, so an error does
                // not also bring the notice about it.
                v.padWalker = reply.value(QStringLiteral("padwalker")).toInt(1) != 0;
                for (const QJsonValue &n : reply.value(QStringLiteral("vars")).toArray())
                    v.nodes.append(node_from_json(n.toObject()));
                done(v);
            });
}

void DebugSession::expand(int handle, qint64 offset, std::function<void(const Children &)> done) {
    request({{QStringLiteral("cmd"), QStringLiteral("expand")},
             {QStringLiteral("handle"), handle},
             {QStringLiteral("offset"), offset}},
            [done = std::move(done)](const QJsonObject &reply) {
                Children c;
                if (reply.contains(QStringLiteral("error")))
                    c.error = evalError(reply);
                // A reply without these fields gives 0 for both: nothing further to fetch, and a
                // list that starts at the beginning.
                c.more = reply.value(QStringLiteral("more")).toInteger();
                c.offset = reply.value(QStringLiteral("offset")).toInteger();
                for (const QJsonValue &n : reply.value(QStringLiteral("children")).toArray())
                    c.nodes.append(node_from_json(n.toObject()));
                done(c);
            });
}

void DebugSession::evaluate(int frame, const QString &expression,
                            std::function<void(const EvalResult &)> done) {
    request({{QStringLiteral("cmd"), QStringLiteral("eval")},
             {QStringLiteral("frame"), frame},
             {QStringLiteral("expr"), expression}},
            [done = std::move(done)](const QJsonObject &reply) {
                // Either the error or the value is filled in, not both.
                EvalResult r;
                if (reply.contains(QStringLiteral("error")))
                    r.error = evalError(reply);
                else
                    r.value = node_from_json(reply.value(QStringLiteral("value")).toObject());
                done(r);
            });
}

// Ends the session from this side and emits no disconnected. m_socket is emptied and the signals
// are cut before abort(), which would otherwise run the handler for a lost connection; unsent data
// is discarded. Calling it again changes nothing.
void DebugSession::close() {
    m_pending.clear();
    m_stopped = false;
    m_ready = false;
    if (m_socket) {
        QLocalSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // Still listening means that no script has connected; otherwise onNewConnection() has already
    // closed the server and removed the file.
    if (m_server->isListening()) {
        m_server->close();
        QLocalServer::removeServer(m_path);
    }
}

} // namespace debugger
