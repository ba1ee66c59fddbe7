#pragma once
// The editor's end of a script run under the debugger: a Unix socket in the program's private
// folder that the debugger module (Devel::TarvolenDB, started with perl's -d) connects to, and the
// JSON-lines protocol spoken over it. No widgets: the window shows what this reports. The script's
// process itself is started by the caller (as a run is), with perlArguments() put first.

#include "text/encoding.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace debugger {

struct Breakpoint {
    int id = 0;
    QString file; // absolute, canonical
    int line = 0; // 1-based
    QString condition;
    bool enabled = true;
};

enum class BreakpointState { Pending, Set, Invalid };

// What perl made of a breakpoint: placed on `line` (perhaps after the line asked for), waiting
// for its file to load, or refused (`message` says why, in Chinese).
struct BreakpointStatus {
    int id = 0;
    BreakpointState state = BreakpointState::Pending;
    int line = 0;
    QString message;
};

struct Frame {
    QString sub; // empty for the main program
    QString file;
    int line = 0;
};

struct StopEvent {
    enum class Reason { Entry, Breakpoint, Step, Die };
    Reason reason = Reason::Entry;
    QList<Frame> stack; // innermost first
    int breakpoint = -1;
    QString error; // $@ of a die
};

// One value as the module shows it; handle >= 0 when it can be expanded while the script stays
// stopped.
struct VarNode {
    QString name;
    QString value;
    QString type; // scalar kinds: number, string, undef; array, hash, ref, code, glob, error
    QString className;
    int handle = -1;
    qint64 count = 0;
};

struct Variables {
    QList<VarNode> nodes;
    bool padWalker = true; // false: lexicals are unavailable
    QString error;
};

struct Children {
    QList<VarNode> nodes;
    qint64 more = 0; // elements after these
    qint64 offset = 0;
    QString error;
};

struct EvalResult {
    std::optional<VarNode> value;
    QString error; // in Chinese
};

// The folder holding Devel/TarvolenDB.pm, found among the data folders; empty when missing.
QString module_folder();

class DebugSession : public QObject {
    Q_OBJECT
public:
    explicit DebugSession(QObject *parent = nullptr);
    ~DebugSession() override;

    // Opens the socket the module connects to; false with *error (Chinese) when it cannot.
    bool listen(QString *error);
    QString socketPath() const { return m_path; }
    // What perl is given before the rest of the run's argv.
    QStringList perlArguments(const QString &moduleFolder) const;

    void setOptions(bool stopOnEntry, bool stopOnDie, text::Encoding encoding);
    // The breakpoints the module gets once it connects; later ones go at once.
    void setBreakpoint(const Breakpoint &breakpoint);
    void clearBreakpoint(int id);

    bool isConnected() const { return m_socket != nullptr && m_ready; }
    bool isStopped() const { return m_stopped; }
    const StopEvent &lastStop() const { return m_lastStop; }
    bool padWalker() const { return m_padWalker; }
    // The module said the program is ending (so a closed channel is no surprise).
    bool scriptEnding() const { return m_ending; }

    // Each lets a stopped script go on; ignored unless stopped.
    void continue_run();
    void step_over();
    void step_into();
    void step_out();
    void run_to(const QString &file, int line);

    // Questions to a stopped script; the answer comes through the callback (never when the
    // script goes on or the channel closes before it answers).
    void variables(int frame, std::function<void(const Variables &)> done);
    void expand(int handle, qint64 offset, std::function<void(const Children &)> done);
    void evaluate(int frame, const QString &expression,
                  std::function<void(const EvalResult &)> done);

    // Forgets the channel (the process is the caller's to end).
    void close();

signals:
    void connected(qint64 pid, bool padWalker);
    // perl has compiled the script and begins to run it.
    void started();
    void stopped(const debugger::StopEvent &stop);
    void resumed();
    void breakpointChanged(const debugger::BreakpointStatus &status);
    // The script forked: the child runs without the debugger.
    void childForked(qint64 pid);
    // The module sent something it should not have; `message` in Chinese.
    void protocolError(const QString &message);
    // The channel has closed (the script ended, exec'd or the module went away).
    void disconnected();

private:
    void onNewConnection();
    void onReadyRead();
    void handle(const QJsonObject &message);
    void send(const QJsonObject &message);
    void resume(const QString &command, QJsonObject extra = {});
    void request(QJsonObject message, std::function<void(const QJsonObject &)> done);
    QJsonObject breakpointMessage(const Breakpoint &breakpoint) const;

    QLocalServer *m_server;
    QLocalSocket *m_socket = nullptr;
    QString m_path;
    QByteArray m_inbox;
    bool m_ready = false;
    bool m_stopped = false;
    bool m_padWalker = false;
    bool m_ending = false;
    bool m_stopOnEntry = true;
    bool m_stopOnDie = true;
    text::Encoding m_encoding = text::Encoding::Utf8;
    QHash<int, Breakpoint> m_breakpoints;
    StopEvent m_lastStop;
    int m_nextSeq = 1;
    QHash<int, std::function<void(const QJsonObject &)>> m_pending;
};

// Turns a value node's parts into the text shown: a list of nodes from JSON.
VarNode node_from_json(const QJsonObject &object);
// A frame's name as shown: the sub, or "（主程序）".
QString frame_title(const Frame &frame);

} // namespace debugger

Q_DECLARE_METATYPE(debugger::StopEvent)
Q_DECLARE_METATYPE(debugger::BreakpointStatus)
