#pragma once
// Asks a program for its perl version without blocking the event loop, so a settings dialog can
// show which perl a run will use and refuse a program that is not perl.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace runner {

struct PerlVersion {
    QString program; // as it was given to start()
    QString version; // e.g. "v5.36.0"; empty when the program is not a usable perl
    QString error;   // in Chinese, when version is empty

    bool ok() const { return !version.isEmpty(); }
};

class PerlProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit PerlProbe(QObject *parent = nullptr);
    ~PerlProbe() override; // a probe still running is killed

    // A program that has not answered by then is killed and refused (it may wait for input or
    // never end: it is not perl).
    void set_timeout(int milliseconds) { m_timer.setInterval(milliseconds); }

    // Runs `PROGRAM -e 'print $^V'` (PROGRAM resolved as resolve_perl does, from workingFolder)
    // with standard input closed. A probe still running is dropped: only the latest one reports.
    // finished() always comes from the event loop, never from inside this call.
    void start(const QString &program, const QString &workingFolder = QString());
    bool isRunning() const { return m_process != nullptr; }

signals:
    void finished(const runner::PerlVersion &result);

private:
    void report(PerlVersion result);
    void dropProcess();

    QProcess *m_process = nullptr;
    QTimer m_timer;
    QString m_program;
    QByteArray m_output;
    quint64 m_generation = 0; // counts start() calls, so a refusal still queued can go stale
};

// The version in perl's answer to -e 'print $^V' ("v5.36.0"), or in the text of `perl -v`
// ("(v5.36.0)"); empty when the text shows none.
QString parse_perl_version(const QByteArray &output);

} // namespace runner
