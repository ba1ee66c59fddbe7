#pragma once
// Formats Perl code with perltidy, text in and text out through its standard channels, in a
// process of its own.
//
// The user's settings: perltidy reads the first profile it finds among ./.perltidyrc (in its
// working folder, which is the document's folder), the file named by $PERLTIDY, ~/.perltidyrc,
// /usr/local/etc/perltidyrc and /etc/perltidyrc (see `perltidy -dpro`). Options on the command
// line win over the profile, so the indentation width is passed only when no profile exists.

#include "review/toolprocess.h"
#include "text/encoding.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace review {

// One line of perltidy's error output.
struct TidyMessage {
    int line = 0; // line of the formatted text it names, 0 when it names none
    QString text; // without the "<stdin>:N:" prefix
};

struct TidyResult {
    enum class Outcome {
        Tidied, // `text` holds the formatted code
        Failed, // perltidy reported errors, or its result is unusable; see `messages`
        TimedOut,
        Stopped,
        Missing, // perltidy is not installed
        FailedToStart,
        Refused, // the text cannot be given to perltidy (NUL bytes)
    };
    Outcome outcome = Outcome::Failed;
    QByteArray text;             // formatted code in the input's encoding (Tidied only)
    QList<TidyMessage> messages; // perltidy's error output, line by line
    QString profile;             // the profile perltidy used, empty for its defaults

    // A one-line Chinese report: what happened and, when not Tidied, that nothing changed.
    QString summary() const;
};

// The profile perltidy will read when started in directory, or an empty string for none.
QString find_perltidy_profile(const QString &directory);

// Splits perltidy's error output into messages, taking the line number of "<stdin>:N:" lines.
QList<TidyMessage> parse_tidy_errors(const QString &errorOutput);

// The line (0-based) of newText that holds the code that stood on oldLine of oldText: texts
// that differ only in blanks map exactly; a line perltidy changed maps near its old code.
int map_line(const QByteArray &oldText, int oldLine, const QByteArray &newText);

// The whole lines [firstLine, lastLine] (0-based) of text, their line ends included.
QByteArray line_range(const QByteArray &text, int firstLine, int lastLine);

class TidyRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static inline const QString kInstallHint = QStringLiteral("sudo apt install perltidy");

    explicit TidyRunner(QObject *parent = nullptr);

    void set_program(const QString &program) { m_program = program; }
    void set_timeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Formats code (bytes in encoding) with perltidy started in directory (the document's
    // folder; empty for none). indentWidth (and useTabs: leading blanks as tabs of that width)
    // is used only when no profile is found. Returns false when a run is under way; otherwise
    // finished() follows, also for a refusal.
    bool start(const QByteArray &code, text::Encoding encoding, const QString &directory,
               int indentWidth, bool useTabs = false);
    bool is_running() const { return m_process.is_running(); }
    void stop() { m_process.stop(); }

signals:
    void finished(const review::TidyResult &result);

private:
    void finishLater(TidyResult result);
    void onRun(const ToolRun &run);

    ToolProcess m_process;
    QString m_program = QStringLiteral("perltidy");
    int m_timeoutMs = kDefaultTimeoutMs;
    text::Encoding m_encoding = text::Encoding::Utf8;
    QByteArray m_input;
    QString m_profile;
};

} // namespace review

Q_DECLARE_METATYPE(review::TidyResult)
