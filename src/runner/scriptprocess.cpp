#include "runner/scriptprocess.h"

#include "platform/filewrite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace runner {

namespace {

constexpr int kKillDelayMs = 2000;
constexpr qsizetype kReadChunk = 64 * 1024;
// Output read but not yet taken beyond which reading pauses.
constexpr qsizetype kMaxPending = 4 * 1024 * 1024;
// One wake-up reads at most this much or for this long, so the event loop keeps turning.
constexpr qsizetype kReadBudget = 1024 * 1024;
constexpr qint64 kReadBudgetNs = 8'000'000;
// After the program's end: what is still in the terminal (a few dozen KiB at most), bounded so
// that a chatty background child cannot keep the drain going.
constexpr qsizetype kDrainBudget = 4 * 1024 * 1024;

constexpr char kEndOfFile = 0x04; // Ctrl+D

struct Terminal {
    int master = -1;
    int slave = -1;
};

// A pseudo-terminal for all three standard handles: no output post-processing (LF stays LF), no
// echo, no signals or flow control from typed bytes. Input is taken a line at a time, with no
// line-editing characters but end-of-file (Ctrl+D), so standard input can be ended while the
// output goes on. Because standard input is a terminal, perl writes out a prompt that ends
// without a line break before it waits to read. Both ends close on exec; the child gets the
// slave through dup2.
std::optional<Terminal> openTerminal(int &error) {
    Terminal t;
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0 ||
        ::ptsname_r(t.master, name, sizeof name) != 0 ||
        (t.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        error = errno;
        if (t.master >= 0)
            ::close(t.master);
        return std::nullopt;
    }
    termios mode{};
    if (::tcgetattr(t.slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        mode.c_lflag |= ICANON;
        for (const int editing : {VERASE, VKILL, VEOL, VEOL2, VREPRINT, VWERASE, VLNEXT})
            mode.c_cc[editing] = _POSIX_VDISABLE;
        mode.c_cc[VEOF] = kEndOfFile;
        ::tcsetattr(t.slave, TCSANOW, &mode);
    }
    const winsize size{24, 80, 0, 0};
    ::ioctl(t.slave, TIOCSWINSZ, &size);
    ::fcntl(t.master, F_SETFL, ::fcntl(t.master, F_GETFL) | O_NONBLOCK);
    return t;
}

} // namespace

ScriptProcess::ScriptProcess(QObject *parent)
    : QObject(parent), m_process(new QProcess(this)), m_killTimer(new QTimer(this)) {
    m_killTimer->setSingleShot(true);
    m_killTimer->setInterval(kKillDelayMs);
    connect(m_killTimer, &QTimer::timeout, this, &ScriptProcess::killRemainder);
    connect(m_process, &QProcess::finished, this, &ScriptProcess::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &ScriptProcess::onError);
}

ScriptProcess::~ScriptProcess() {
    // Nobody listens any more: end the group without reporting it.
    m_process->disconnect(this);
    stop_and_wait();
    closeTerminal();
}

bool ScriptProcess::start(const QString &command, const QString &shell) {
    return start(shell, {QStringLiteral("-c"), command}, QDir::currentPath(),
                 QProcessEnvironment::systemEnvironment());
}

bool ScriptProcess::start(const QString &program, const QStringList &argv,
                          const QString &workingFolder, const QProcessEnvironment &base) {
    if (m_started)
        return false;
    m_started = true;

    int error = 0;
    const std::optional<Terminal> terminal = openTerminal(error);
    if (!terminal) {
        m_finishedSent = true;
        emit finished(
            RunEnd{RunEnd::Kind::FailedToStart, 0,
                   QStringLiteral("无法创建伪终端：%1").arg(platform::file_error_reason(error))});
        emit done();
        return false;
    }
    m_master = terminal->master;

    QProcessEnvironment environment = base;
    // The output view shows text as it is; it does not act on terminal control sequences.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    m_process->setProcessEnvironment(environment);
    // Output goes to the terminal (set up in the child below), not to pipes of QProcess.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    const int slave = terminal->slave;
    // Runs in the child after fork, once QProcess has set up its standard handles; only
    // async-signal-safe calls here.
    m_process->setChildProcessModifier([slave] {
        // Own session, so own process group; the terminal does not become the controlling
        // one, so nothing gets SIGHUP when the program ends and background children live on.
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });

    m_running = true;
    m_inputOpen = true;
    m_process->setWorkingDirectory(workingFolder);
    m_process->start(program, argv);
    // The child has its copies; with this one closed, reading gives EIO once they are gone.
    ::close(slave);
    m_group = static_cast<pid_t>(m_process->processId());

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readOutput(false); });
    if (m_process->state() == QProcess::NotRunning && !m_finishedSent)
        onError(QProcess::FailedToStart);
    return !m_finishedSent;
}

QByteArray ScriptProcess::takeOutput(qsizetype maxBytes) {
    QByteArray taken;
    if (m_output.size() <= maxBytes) {
        taken.swap(m_output);
    } else {
        taken = m_output.left(maxBytes);
        m_output.remove(0, maxBytes);
    }
    if (m_notifier && m_master >= 0 && m_output.size() < kMaxPending)
        m_notifier->setEnabled(true);
    return taken;
}

void ScriptProcess::readOutput(bool drain) {
    if (m_master < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const qsizetype before = m_output.size();
    qsizetype total = 0;
    bool ended = false;
    while (total < (drain ? kDrainBudget : kReadBudget)) {
        if (!drain && (m_output.size() >= kMaxPending || clock.nsecsElapsed() > kReadBudgetNs)) {
            if (m_output.size() >= kMaxPending)
                m_notifier->setEnabled(false); // takeOutput turns it on again
            break;
        }
        const qsizetype old = m_output.size();
        m_output.resize(old + kReadChunk);
        const ssize_t n = ::read(m_master, m_output.data() + old, kReadChunk);
        m_output.resize(old + std::max<ssize_t>(n, 0));
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: every holder of the terminal's other end is gone.
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    if (ended)
        closeTerminal();
    if (m_output.size() > before)
        emit outputReady();
}

void ScriptProcess::closeTerminal() {
    if (m_inputNotifier) {
        m_inputNotifier->setEnabled(false);
        m_inputNotifier->deleteLater();
        m_inputNotifier = nullptr;
    }
    m_input.clear();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void ScriptProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    if (m_finishedSent)
        return;
    m_running = false;
    m_inputOpen = false;
    readOutput(true);
    closeTerminal();
    m_finishedSent = true;
    // NOTE: on Unix QProcess gives the number of the terminating signal as the exit code of a
    // crash exit.
    emit finished(status == QProcess::CrashExit ? RunEnd{RunEnd::Kind::Signalled, exitCode, {}}
                                                : RunEnd{RunEnd::Kind::Exited, exitCode, {}});
    if (isDone())
        emit done();
}

void ScriptProcess::onError(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || m_finishedSent)
        return;
    m_running = false;
    m_inputOpen = false;
    closeTerminal();
    m_finishedSent = true;
    emit finished(RunEnd{RunEnd::Kind::FailedToStart, 0, m_process->errorString()});
    emit done();
}

void ScriptProcess::write_input(const QByteArray &bytes) {
    if (!m_running || !m_inputOpen || bytes.isEmpty())
        return;
    m_input += bytes;
    m_lineOpen = !bytes.endsWith('\n');
    writeInput();
}

void ScriptProcess::close_input() {
    if (!m_inputOpen)
        return;
    m_inputOpen = false;
    if (!m_running)
        return;
    // End of file is Ctrl+D at the start of a line; after an unfinished line the first one
    // only hands that line over.
    m_input += m_lineOpen ? QByteArray(2, kEndOfFile) : QByteArray(1, kEndOfFile);
    m_lineOpen = false;
    writeInput();
}

void ScriptProcess::writeInput() {
    while (!m_input.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_input.constData(), size_t(m_input.size()));
        if (n > 0) {
            m_input.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The script is not reading: the rest goes once the terminal has room again.
            if (!m_inputNotifier) {
                m_inputNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
                connect(m_inputNotifier, &QSocketNotifier::activated, this,
                        &ScriptProcess::writeInput);
            }
            m_inputNotifier->setEnabled(true);
            return;
        }
        m_input.clear(); // the terminal is gone
    }
    if (m_inputNotifier)
        m_inputNotifier->setEnabled(false);
}

void ScriptProcess::stop() {
    if (!m_running || m_group <= 0)
        return;
    m_stopRequested = true;
    ::kill(-m_group, SIGTERM);
    if (!m_killTimer->isActive())
        m_killTimer->start();
}

void ScriptProcess::killRemainder() {
    if (m_group > 0 && !live_group_members(m_group).empty())
        ::kill(-m_group, SIGKILL);
    if (isDone())
        emit done();
}

bool ScriptProcess::isDone() const {
    return m_finishedSent && !m_killTimer->isActive();
}

void ScriptProcess::stop_and_wait() {
    if (m_group <= 0 || (!m_running && !m_killTimer->isActive()))
        return;
    m_stopRequested = true;
    m_killTimer->stop();
    ::kill(-m_group, SIGTERM);
    const auto waitForGroup = [this](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !live_group_members(m_group).empty()) {
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    };
    waitForGroup(kKillDelayMs);
    if (!live_group_members(m_group).empty()) {
        ::kill(-m_group, SIGKILL);
        waitForGroup(1000); // the kernel still has to end them
    }
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(1000);
}

std::vector<pid_t> live_group_members(pid_t group) {
    std::vector<pid_t> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
        const QByteArray line = stat.read(1024);
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3)
            continue;
        const char state = fields[0].isEmpty() ? '?' : fields[0][0];
        if (fields[2].toInt() == group && state != 'Z' && state != 'X')
            members.push_back(pid);
    }
    return members;
}

} // namespace runner
