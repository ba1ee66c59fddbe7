/*
 * Searches the files under a folder for literal text or a regular expression on a worker thread
 * and hands the matches back in batches. start() checks the request, stops an earlier search, then
 * lets the worker walk the folders, filter the files and run searchFile() on the rest. Results
 * return as queued calls on the object's own thread, where the generation number drops those of a
 * replaced search. The flag behind m_cancel is shared by both threads. search_bytes() applies the
 * same matching to bytes in memory, without a thread.
 */
#include "navigation/filesearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <boost/regex.hpp>
#include <cstring>
#include <optional>

namespace navigation {

namespace {

constexpr int kBinaryProbeBytes = 8192;
constexpr int kShownLineBytes = 400;
constexpr int kBatchMs = 100;

// Literal text is quoted first, then the whole-word guards go around it: "a.b" becomes "a\.b", and
// with wholeWord "(?<![A-Za-z0-9_])(?:a\.b)(?![A-Za-z0-9_])". An invalid expression gives nullopt,
// and its text goes to error unless that is null.
std::optional<boost::regex> compile(const FileSearchRequest &request, QString *error) {
    std::string pattern = request.pattern.toStdString();
    if (!request.regex) {
        std::string quoted;
        for (char c : pattern) {
            if (std::strchr("\\^$.|?*+()[]{}", c))
                quoted += '\\';
            quoted += c;
        }
        pattern = quoted;
    }
    // The group holds an alternation together: without it, "a|b" would have the first guard on a
    // and the second on b only. Just ASCII letters, digits and the underscore count as word
    // characters.
    if (request.wholeWord)
        pattern = "(?<![A-Za-z0-9_])(?:" + pattern + ")(?![A-Za-z0-9_])";
    try {
        boost::regex::flag_type flags = boost::regex::perl;
        if (!request.caseSensitive)
            flags = flags | boost::regex::icase;
        return boost::regex(pattern, flags);
    } catch (const boost::regex_error &e) {
        if (error)
            *error = QStringLiteral("正则表达式有误：%1").arg(QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    }
}

bool matchesName(const QString &name, const QList<QRegularExpression> &patterns) {
    if (patterns.isEmpty())
        return true;
    for (const QRegularExpression &p : patterns)
        if (p.match(name).hasMatch())
            return true;
    return false;
}

// One scan of the whole text (a scan per line costs far more on large trees); a line is listed
// once, at its first match.
FileMatches searchDocument(const boost::regex &re, const QByteArray &document, int budget) {
    FileMatches result;
    const char *const begin = document.constData();
    const char *const end = begin + document.size();
    const char *from = begin;
    const char *counted = begin; // newlines before it are in line
    int line = 1;
    // from may equal end: after a final newline there is still an empty last line, where an
    // expression such as "^" can match. The budget counts listed lines, not single matches.
    while (from <= end && budget > 0) {
        boost::cmatch m;
        // match_prev_avail lets a resumed search look at the character before from; otherwise from
        // would pass for the start of the text. match_not_dot_newline keeps ".*" within one line.
        const auto flags = boost::match_not_dot_newline |
                           (from > begin ? boost::match_prev_avail : boost::match_default);
        try {
            if (!boost::regex_search(from, end, m, re, flags))
                break;
        } catch (const std::runtime_error &) {
            break; // a pattern too complex for this text: no more matches in it
        }
        const char *at = m[0].first;
        line += static_cast<int>(std::count(counted, at, '\n'));
        counted = at;
        const char *lineStart = at;
        while (lineStart > begin && lineStart[-1] != '\n')
            --lineStart;
        // Looked for from the start of the match, not its end: a match over several lines is
        // listed at its first line, and the search resumes on the line after that.
        const char *lineEnd = static_cast<const char *>(std::memchr(at, '\n', end - at));
        if (!lineEnd)
            lineEnd = end;
        const char *shownEnd = lineEnd > lineStart && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        LineMatch lm;
        lm.line = line;
        // Counted in bytes from 0: "foo" in "my $foo;" has column 4 and length 3. The length is
        // that of the whole match, even where it runs past the shown text.
        lm.column = static_cast<int>(at - lineStart);
        lm.length = static_cast<int>(m[0].second - at);
        lm.text = QByteArray(lineStart, std::min<qsizetype>(shownEnd - lineStart, kShownLineBytes));
        result.lines.push_back(std::move(lm));
        --budget;
        if (lineEnd == end)
            break;
        from = lineEnd + 1;
    }
    return result;
}

// A file's bytes searched as the editor would show them, with the encoding they were read in.
FileMatches searchFile(const boost::regex &re, const QByteArray &bytes, int budget) {
    const text::Encoding encoding = text::detectEncoding(bytes);
    // Lines and columns therefore refer to the converted text, not to the bytes on disk.
    FileMatches m = searchDocument(re, text::toDocument(bytes, encoding), budget);
    m.encoding = encoding;
    return m;
}

} // namespace

QStringList default_file_patterns() {
    return {QStringLiteral("*.pl"), QStringLiteral("*.pm"), QStringLiteral("*.t"),
            QStringLiteral("*.cgi"), QStringLiteral("*.psgi")};
}

QStringList split_file_patterns(const QString &text) {
    // A run of separators splits once, so "*.pl, *.pm;*.t" gives three patterns. Blank text gives
    // an empty list, which matchesName() takes as every file.
    return text.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
}

// An empty result means that the pattern can be used; start() relies on this.
QString check_pattern(const FileSearchRequest &request) {
    if (request.pattern.isEmpty())
        return QStringLiteral("请输入要查找的内容。");
    QString error;
    compile(request, &error);
    return error;
}

FileMatches search_bytes(const FileSearchRequest &request, const QByteArray &bytes) {
    const std::optional<boost::regex> re = compile(request, nullptr);
    if (!re)
        return {};
    return searchFile(*re, bytes, request.maxMatches);
}

FileSearch::FileSearch(QObject *parent) : QObject(parent) {}

FileSearch::~FileSearch() {
    stopThread();
}

void FileSearch::stopThread() {
    if (!m_thread)
        return;
    // The flag must be set before the wait, or the wait would last for the whole search. The
    // worker tests it between entries, so a file already being searched is finished first.
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void FileSearch::cancel() {
    // Returns at once; the worker stops at its next test and still reports through finished, with
    // cancelled set.
    if (m_cancel)
        m_cancel->store(true);
}

bool FileSearch::start(const FileSearchRequest &request, QString *error) {
    const QString problem = check_pattern(request);
    if (!problem.isEmpty() || !QFileInfo(request.folder).isDir()) {
        if (error)
            *error = !problem.isEmpty()
                         ? problem
                         : QStringLiteral("文件夹“%1”不存在或不是文件夹。").arg(request.folder);
        return false;
    }
    // Read before stopThread() ends the old search, so that replacing a running one does not
    // announce runningChanged(true) again.
    const bool wasRunning = isRunning();
    stopThread();
    // Calls still queued by the replaced search carry the old number and are dropped, its finished
    // included.
    const quint64 generation = ++m_generation;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // Never empty here, since check_pattern() has compiled the same request above.
    const boost::regex re = *compile(request, nullptr);
    QList<QRegularExpression> names;
    for (const QString &p : request.filePatterns)
        names << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p));

    // Hands results to this object's thread; a call that arrives after a newer start is dropped.
    auto post = [this, generation](QList<FileMatches> batch) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, batch = std::move(batch)] {
                if (generation == m_generation)
                    emit found(batch);
            },
            Qt::QueuedConnection);
    };
    auto done = [this, generation](FileSearchSummary summary) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, summary] {
                // Queued after the last batch, so finished follows every found of the same search.
                // m_thread is also null when the thread was stopped in the meantime.
                if (generation != m_generation || !m_thread)
                    return;
                m_thread->wait();
                delete m_thread;
                // Cleared before the signals, so a slot may call start() again.
                m_thread = nullptr;
                emit runningChanged(false);
                emit finished(summary);
            },
            Qt::QueuedConnection);
    };

    m_thread = QThread::create([request, re, names, cancel, post, done] {
        FileSearchSummary summary;
        QList<FileMatches> batch;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        QSet<QString> seen; // canonical folders: a link back up is walked once
        QStringList folders{QFileInfo(request.folder).canonicalFilePath()};
        seen.insert(folders.first());
        int budget = request.maxMatches;
        while (!folders.isEmpty() && !cancel->load() && budget > 0) {
            const QString folder = folders.takeFirst();
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                QDir::Name | QDir::DirsLast);
            QStringList subfolders;
            for (const QFileInfo &entry : entries) {
                if (cancel->load() || budget <= 0)
                    break;
                if (entry.isDir()) {
                    if (entry.fileName() == QLatin1String(".git"))
                        continue;
                    const QString canonical = entry.canonicalFilePath();
                    if (canonical.isEmpty() || seen.contains(canonical))
                        continue;
                    // Recorded before the permission test, so an unreadable folder reached by two
                    // paths is counted once.
                    seen.insert(canonical);
                    if (!entry.isReadable() || !entry.isExecutable()) {
                        ++summary.unreadable;
                        continue;
                    }
                    subfolders << canonical;
                    continue;
                }
                // Sockets, FIFOs and devices are no files to read (a FIFO would never end).
                if (!entry.isFile() || !matchesName(entry.fileName(), names))
                    continue;
                if (entry.size() > request.maxFileBytes) {
                    ++summary.unreadable;
                    continue;
                }
                QFile file(entry.filePath());
                if (!file.open(QIODevice::ReadOnly)) {
                    ++summary.unreadable;
                    continue;
                }
                // One byte over the limit is asked for, because the file may have grown since its
                // size was checked: with a limit of 1000, getting 1001 bytes shows that it is too
                // long.
                const QByteArray bytes = file.read(request.maxFileBytes + 1);
                if (file.error() != QFileDevice::NoError || bytes.size() > request.maxFileBytes) {
                    ++summary.unreadable;
                    continue;
                }
                // Such a file counts neither as searched nor as unreadable.
                if (bytes.left(kBinaryProbeBytes).contains('\0'))
                    continue; // binary
                ++summary.filesSearched;
                FileMatches matches = searchFile(re, bytes, budget);
                if (!matches.lines.empty()) {
                    matches.path = entry.absoluteFilePath();
                    budget -= static_cast<int>(matches.lines.size());
                    summary.matches += static_cast<int>(matches.lines.size());
                    ++summary.filesMatched;
                    batch.append(std::move(matches));
                }
                // Tested only after a file has been searched; what is left when the walk ends is
                // posted below.
                if (!batch.isEmpty() && sinceBatch.elapsed() >= kBatchMs) {
                    post(std::exchange(batch, {}));
                    sinceBatch.restart();
                }
            }
            // Depth first, in name order: a folder's subfolders come before its siblings'.
            folders = subfolders + folders;
        }
        if (!batch.isEmpty())
            post(std::move(batch));
        summary.cancelled = cancel->load();
        // Set whenever the limit was reached, even if the last match found was also the last there
        // was.
        summary.truncated = budget <= 0;
        done(summary);
    });
    m_thread->start();
    if (!wasRunning)
        emit runningChanged(true);
    return true;
}

} // namespace navigation
