#pragma once
// Search in files: walks a folder on a thread of its own and hands its results back to the
// owner's thread in batches. It reads each file as opening would (UTF-8, else GBK), leaves out
// .git, binary files, files over a size cap and folders it has seen (symbolic-link loops), and
// stops when cancelled or when it has found enough.

#include "text/encoding.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace navigation {

struct FileSearchRequest {
    QString folder;
    QString pattern;
    bool regex = false; // Perl syntax
    bool caseSensitive = false;
    bool wholeWord = false;
    QStringList filePatterns; // wildcards ("*.pl"); empty: every file
    qint64 maxFileBytes = 20LL * 1024 * 1024;
    int maxMatches = 10000;
};

struct LineMatch {
    int line = 0;    // 1-based
    int column = 0;  // 0-based byte offset in the line (UTF-8)
    int length = 0;  // bytes
    QByteArray text; // the line (UTF-8), cut at a few hundred bytes
};

struct FileMatches {
    QString path;
    text::Encoding encoding = text::Encoding::Utf8;
    std::vector<LineMatch> lines;
};

struct FileSearchSummary {
    int filesSearched = 0;
    int filesMatched = 0;
    int matches = 0;
    int unreadable = 0; // could not be read, or over the size cap
    bool cancelled = false;
    bool truncated = false; // stopped at maxMatches
};

// The default file patterns.
QStringList default_file_patterns();
// "*.pl *.pm" -> {"*.pl", "*.pm"}; separated by blanks, commas or semicolons.
QStringList split_file_patterns(const QString &text);

// Compiles the request's pattern; an error text in Chinese when it is not a valid pattern.
QString check_pattern(const FileSearchRequest &request);

// Searches one file's bytes as the worker does (for tests of matching and decoding).
FileMatches search_bytes(const FileSearchRequest &request, const QByteArray &bytes);

class FileSearch : public QObject {
    Q_OBJECT
public:
    explicit FileSearch(QObject *parent = nullptr);
    ~FileSearch() override; // a search still going is cancelled and waited for

    // Starts a search (cancelling one under way); false with an error text when the pattern or
    // folder is not usable.
    bool start(const FileSearchRequest &request, QString *error = nullptr);
    void cancel();
    bool isRunning() const { return m_thread != nullptr; }

signals:
    // In file order; each batch comes from the event loop, at most a few times a second.
    void found(const QList<navigation::FileMatches> &batch);
    void finished(const navigation::FileSearchSummary &summary);
    void runningChanged(bool running);

private:
    void stopThread();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_generation = 0;
};

} // namespace navigation

Q_DECLARE_METATYPE(navigation::FileSearchSummary)
