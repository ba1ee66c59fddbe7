/*
 * Runs perltidy over text held in memory and turns what comes back into a TidyResult. start()
 * either refuses the text or records the input, encoding and profile and hands the bytes to
 * ToolProcess; onRun() then judges the exit code, error output and formatted text. Both ways end
 * in finished(). The recorded members describe a single run, which is why a second start is turned
 * down while one is under way. The free functions stand apart from the process: they find the
 * profile, split error output, and carry a line number from the old text to the new.
 */
#include "review/tidyrunner.h"

#include "review/toolpath.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

namespace review {

namespace {

// Used for error output only; the formatted code stays as bytes. Any encoding but GBK is read as
// UTF-8.
QString decode(const QByteArray &bytes, text::Encoding encoding) {
    return encoding == text::Encoding::Gbk ? text::decodeGbk(bytes) : QString::fromUtf8(bytes);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Makes lines comparable whatever their spacing: "if ( $x )" and "if ($x)" both become "if($x)".
QByteArray squeezed(const QByteArray &line) {
    QByteArray out;
    out.reserve(line.size());
    for (char c : line)
        if (!isBlank(c))
            out += c;
    return out;
}

// Carriage returns count as blanks, so CRLF and LF texts give equal lines. Text ending in a line
// end gives one more, empty, entry.
QList<QByteArray> squeezedLines(const QByteArray &text) {
    QList<QByteArray> lines;
    for (const QByteArray &line : text.split('\n'))
        lines << squeezed(line);
    return lines;
}

} // namespace

QString TidyResult::summary() const {
    const QString unchanged = QStringLiteral("，代码未改动");
    switch (outcome) {
    case Outcome::Tidied:
        return profile.isEmpty() ? QStringLiteral("格式化完成")
                                 : QStringLiteral("格式化完成（使用配置文件 %1）").arg(profile);
    case Outcome::Failed:
        return QStringLiteral("perltidy 报告了错误") + unchanged;
    case Outcome::TimedOut:
        return QStringLiteral("格式化超时，已停止 perltidy") + unchanged;
    case Outcome::Stopped:
        return QStringLiteral("格式化已停止") + unchanged;
    case Outcome::Missing:
        return QStringLiteral("没有找到 perltidy，请先安装：%1").arg(TidyRunner::kInstallHint);
    case Outcome::FailedToStart:
        return QStringLiteral("无法启动 perltidy") + unchanged;
    case Outcome::Refused:
        return QStringLiteral("代码中含有 NUL 字节，perltidy 无法处理") + unchanged;
    }
    // Reached only if outcome holds none of the listed values. The switch has no default label, so
    // a compiler can warn when a new outcome is not handled.
    return QString();
}

QString find_perltidy_profile(const QString &directory) {
    // An empty directory means the current one, as in ToolProcess::start(); the two must agree, or
    // the profile found here would not be the one beside the running tool.
    const QDir dir(directory.isEmpty() ? QDir::currentPath() : directory);
    QStringList candidates{dir.filePath(QStringLiteral(".perltidyrc"))};
    const QString fromEnvironment = qEnvironmentVariable("PERLTIDY");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        candidates << QDir(home).filePath(QStringLiteral(".perltidyrc"));
    candidates << QStringLiteral("/usr/local/etc/perltidyrc") << QStringLiteral("/etc/perltidyrc");
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // The first candidate that is a regular file wins; a folder of that name is passed over.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

QList<TidyMessage> parse_tidy_errors(const QString &errorOutput) {
    static const QRegularExpression prefix(QStringLiteral("^<stdin>:(?:(\\d+):)? ?"));
    QList<TidyMessage> messages;
    for (const QString &raw : errorOutput.split(u'\n')) {
        QString line = raw;
        if (line.endsWith(u'\r'))
            line.chop(1);
        TidyMessage message;
        const QRegularExpressionMatch match = prefix.match(line);
        if (match.hasMatch()) {
            message.line = match.captured(1).toInt(); // 0 when absent
            line = line.mid(match.capturedLength());
        }
        // onRun() takes any message as a failure, so blank lines and the banner must not become
        // messages.
        if (line.trimmed().isEmpty() || line.contains(QStringLiteral("Begin Error Output Stream")))
            continue;
        message.text = line;
        messages << message;
    }
    return messages;
}

int map_line(const QByteArray &oldText, int oldLine, const QByteArray &newText) {
    const QList<QByteArray> oldLines = squeezedLines(oldText);
    const QList<QByteArray> newLines = squeezedLines(newText);
    if (newLines.isEmpty())
        return 0;
    // Splitting always gives at least one line, so the upper bound is never below 0. A line beyond
    // the end becomes the last one.
    oldLine = std::clamp<int>(oldLine, 0, int(oldLines.size()) - 1);
    // Non-blank bytes before the caret's line: perltidy mostly moves blanks, so this count
    // finds the same code in the new text.
    qsizetype before = 0;
    for (int i = 0; i < oldLine; ++i)
        before += oldLines.at(i).size();
    // Stands when no new line passes the count, as for a caret on the blank lines after the last
    // code.
    int predicted = int(newLines.size()) - 1;
    qsizetype seen = 0;
    for (int j = 0; j < newLines.size(); ++j) {
        // The comparison is strict: a line that ends exactly at the count holds only earlier code,
        // and the wanted byte is on a later line.
        if (!newLines.at(j).isEmpty() && seen + newLines.at(j).size() > before) {
            predicted = j;
            break;
        }
        seen += newLines.at(j).size();
    }
    const QByteArray &code = oldLines.at(oldLine);
    if (code.isEmpty()) // a blank line stays just above the code that followed it
        return predicted > 0 && newLines.at(predicted - 1).isEmpty() ? predicted - 1 : predicted;
    // An added semicolon or comma shifts the count a little: the same code nearby wins.
    constexpr int kWindow = 5;
    // Searches outward up to five lines each way, so among repeated lines such as "}" the nearest
    // wins, and the upper one when two are equally near. Without a match the line was itself
    // changed, and the count decides.
    for (int distance = 0; distance <= kWindow; ++distance)
        for (int j : {predicted - distance, predicted + distance})
            if (j >= 0 && j < newLines.size() && newLines.at(j) == code)
                return j;
    return predicted;
}

QByteArray line_range(const QByteArray &text, int firstLine, int lastLine) {
    qsizetype start = 0;
    for (int line = 0; line < firstLine && start >= 0; ++line) {
        start = text.indexOf('\n', start);
        if (start >= 0)
            ++start;
    }
    if (start < 0)
        return QByteArray();
    qsizetype end = start;
    for (int line = firstLine; line <= lastLine && end >= 0; ++line) {
        end = text.indexOf('\n', end);
        if (end >= 0)
            ++end;
    }
    return text.mid(start, end < 0 ? -1 : end - start);
}

TidyRunner::TidyRunner(QObject *parent) : QObject(parent) {
    qRegisterMetaType<review::TidyResult>();
    connect(&m_process, &ToolProcess::finished, this, &TidyRunner::onRun);
}

bool TidyRunner::start(const QByteArray &code, text::Encoding encoding, const QString &directory,
                       int indentWidth, bool useTabs) {
    // Comes before any member is changed, since onRun() still needs those of the run under way.
    if (is_running())
        return false;
    m_encoding = encoding;
    m_input = code;
    TidyResult refusal;
    // Checked before the text is, so a missing tool is reported even for text that would be
    // refused.
    if (!tool_exists(m_program)) {
        refusal.outcome = TidyResult::Outcome::Missing;
        finishLater(refusal);
        return true;
    }
    if (code.contains('\0')) {
        refusal.outcome = TidyResult::Outcome::Refused;
        finishLater(refusal);
        return true;
    }
    m_profile = find_perltidy_profile(directory);
    // Formatted text to standard output, errors to standard error: no files written beside
    // the user's script.
    QStringList arguments{QStringLiteral("--standard-output"),
                          QStringLiteral("--standard-error-output")};
    if (m_profile.isEmpty()) {
        // A width below 1 is raised to 1, here and for the tabs.
        arguments << QStringLiteral("--indent-columns=%1").arg(std::max(1, indentWidth));
        if (useTabs)
            arguments
                << QStringLiteral("--entab-leading-whitespace=%1").arg(std::max(1, indentWidth));
    }
    // GBK is not something perltidy can decode; as plain bytes its strings and comments pass
    // through untouched.
    if (encoding == text::Encoding::Gbk)
        arguments << QStringLiteral("--character-encoding=none");
    // What onRun() reads (input, encoding, profile) must be set by now: a tool that fails to start
    // at once is reported from inside this call.
    m_process.start(m_program, arguments, directory, code, m_timeoutMs);
    return true;
}

// The lambda holds its own copy, as the caller's result is gone by the time it runs. With this
// object as context, the call is dropped if the runner is destroyed first.
void TidyRunner::finishLater(TidyResult result) {
    // The caller hears the result after start() returns, as for a real run.
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void TidyRunner::onRun(const ToolRun &run) {
    TidyResult result;
    result.profile = m_profile;
    const QString errors = decode(run.errors, m_encoding);
    result.messages = parse_tidy_errors(errors);
    switch (run.outcome) {
    case ToolRun::Outcome::TimedOut:
        result.outcome = TidyResult::Outcome::TimedOut;
        break;
    case ToolRun::Outcome::Stopped:
        result.outcome = TidyResult::Outcome::Stopped;
        break;
    case ToolRun::Outcome::FailedToStart:
        result.outcome = TidyResult::Outcome::FailedToStart;
        // Replaces whatever was parsed, as the reason comes from the process layer and names no
        // line.
        result.messages = {{0, run.startError}};
        break;
    case ToolRun::Outcome::Finished:
        // Any error output counts as failure even with exit code 0, so code perltidy complained
        // about is not replaced.
        if (run.exitCode != 0 || !result.messages.isEmpty()) {
            result.outcome = TidyResult::Outcome::Failed;
            if (result.messages.isEmpty())
                result.messages << TidyMessage{
                    0, QStringLiteral("perltidy 异常退出（退出码 %1）").arg(run.exitCode)};
        } else if (run.truncated) {
            // Output cut at the size limit would lose the end of the user's code.
            result.outcome = TidyResult::Outcome::Failed;
            result.messages << TidyMessage{0, QStringLiteral("perltidy 的输出过大")};
        } else if (run.output.isEmpty() && !squeezed(m_input).isEmpty()) {
            result.outcome = TidyResult::Outcome::Failed;
            result.messages << TidyMessage{0, QStringLiteral("perltidy 没有输出任何内容")};
        } else {
            result.outcome = TidyResult::Outcome::Tidied;
            result.text = run.output;
        }
        break;
    }
    // Cleared before the signal: a slot that starts another run sets m_input anew, and clearing it
    // afterwards would wipe that text.
    m_input.clear();
    emit finished(result);
}

} // namespace review
