#pragma once
// Reviews Perl code with perlcritic in a process of its own, a file or unsaved text.
//
// The user's settings: perlcritic reads $PERLCRITIC, else .perlcriticrc in its working folder
// (the document's folder), else ~/.perlcriticrc. The severity and the output format given here
// win over the profile's, so findings always come in the form parse_findings reads.

#include "review/toolprocess.h"
#include "text/encoding.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;

namespace review {

struct CriticFinding {
    int line = 0;     // 1-based
    int column = 0;   // 1-based, counted in bytes of the text perlcritic read
    int severity = 0; // 1 (lowest) to 5 (highest)
    QString policy;   // without the "Perl::Critic::Policy::" prefix
    QString message;  // perlcritic's own short English description

    bool operator==(const CriticFinding &) const = default;
};

struct CriticResult {
    enum class Outcome {
        Reviewed, // `findings` holds what perlcritic found (maybe nothing)
        Failed,   // perlcritic reported an error or printed what it should not; see `problems`
        TimedOut,
        Stopped,
        Missing, // perlcritic is not installed
        FailedToStart,
    };
    Outcome outcome = Outcome::Failed;
    QList<CriticFinding> findings;
    QStringList problems; // perlcritic's error output and lines it printed in no known form

    // A one-line Chinese report: the number of findings, or why there are none.
    QString summary() const;
};

// What a finished run of perlcritic found, or why it failed.
CriticResult read_critic_run(const ToolRun &run);

// Reads the findings in the format CriticRunner asks for; other lines go to unparsed.
QList<CriticFinding> parse_findings(const QByteArray &output, QStringList *unparsed = nullptr);

// Where a finding's column lies in the editor's UTF-8 text: lineBytes is the finding's line as
// perlcritic read it (in the document's encoding), column is perlcritic's 1-based byte column;
// the result is a 0-based byte offset into the same line in UTF-8, clamped to the line.
int utf8_offset(const QByteArray &lineBytes, int column, text::Encoding encoding);

class CriticRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDefaultSeverity = 4; // "stern"
    static inline const QString kInstallHint =
        QStringLiteral("sudo apt install libperl-critic-perl");

    explicit CriticRunner(QObject *parent = nullptr);
    ~CriticRunner() override;

    void set_program(const QString &program) { m_program = program; }
    void set_timeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The lowest severity reported, clamped to 1..5.
    void set_severity(int severity);
    int severity() const { return m_severity; }

    // Reviews a saved file, started in its folder. Returns false when a review is under way;
    // otherwise finished() follows.
    bool start_file(const QString &path);
    // Reviews unsaved text (bytes as they would be saved) with perlcritic started in
    // directory (empty: the current one).
    bool start_text(const QByteArray &code, const QString &directory);
    // perlcritic runs, or its output is being read.
    bool is_running() const { return m_process.is_running() || m_reading; }
    void stop();

signals:
    void finished(const review::CriticResult &result);
    // From the reading thread to this one.
    void read(const review::CriticResult &result, QPrivateSignal);

private:
    bool launch(const QStringList &input, const QByteArray &code, const QString &directory);
    void onRun(const ToolRun &run);
    void onRead(CriticResult result);

    ToolProcess m_process;
    QString m_program = QStringLiteral("perlcritic");
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_severity = kDefaultSeverity;
    // Thousands of findings take tens of milliseconds to read: done beside the window's thread.
    std::unique_ptr<QThread> m_reader;
    bool m_reading = false;
    bool m_stopRequested = false; // while reading: the result is dropped, Stopped reported
};

} // namespace review

Q_DECLARE_METATYPE(review::CriticResult)
