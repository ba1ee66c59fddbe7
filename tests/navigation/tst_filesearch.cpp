// The widget-free parts of navigation: matching and decoding in search in files, a walk over a
// folder with a symbolic-link loop, a 1 GB file, binary and unreadable files, cancelling and the
// match cap; the `use lib` folders of a script and module lookup; the jump history.

#include "navigation/filesearch.h"
#include "navigation/jumphistory.h"
#include "navigation/modules.h"
#include "text/encoding.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using navigation::FileMatches;
using navigation::FileSearch;
using navigation::FileSearchRequest;
using navigation::FileSearchSummary;

namespace {

// Parent folders are made first, so a test can name a nested path such as deep/b.pm directly. The
// result of mkpath is not looked at: a folder that could not be made shows up as a failed open. A
// short write also counts as failure, and the file is closed on return, before any search reads
// it.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every batch of a search, then its summary.
struct Collected {
    // Bare file names in order of arrival. The folder part is dropped because it lies under a
    // temporary directory whose name differs on each run.
    QStringList files;
    FileSearchSummary summary;
};

// Turns the signal-driven search into a blocking call. A refused start gives back a default
// summary, and so does a search that takes longer than 20 seconds, so a test sees either as wrong
// counts.
Collected runSearch(FileSearch &search, const FileSearchRequest &request) {
    Collected c;
    QObject::connect(&search, &FileSearch::found, [&](const QList<FileMatches> &batch) {
        for (const FileMatches &m : batch)
            c.files << QFileInfo(m.path).fileName();
    });
    // The spy has to exist before start(), or a finish signal sent early would be missed and
    // wait() would run into its timeout.
    QSignalSpy done(&search, &FileSearch::finished);
    QString error;
    if (!search.start(request, &error)) {
        qWarning() << error;
        return c;
    }
    if (!done.wait(20000))
        return c;
    c.summary = done.at(0).at(0).value<FileSearchSummary>();
    // The lambda refers to the local c while the search object belongs to the caller, so the
    // connection is cut before c goes out of scope.
    search.disconnect();
    return c;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and runs a slot once per row when a
// slot of the same name ending in _data exists. A renamed test therefore needs its _data slot
// renamed with it.
class FileSearchTest : public QObject {
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
    void walkIsBoundedAndReportsWhatItCouldNotRead();
    void cancelEndsTheWalk();
    void stopsAtTheMatchCap();
    void badPatternOrFolderIsRefused();
    void useLibFolders_data();
    void useLibFolders();
    void modulesAreFoundInFolderOrder();
    void jumpHistoryBackAndForward();
};

void FileSearchTest::matching_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QList<int>>("columns");
    const QByteArray perl = "my $Total = 0;\nsub total { $total }\n$subtotal = total();\n";
    QTest::newRow("plain, any case")
        << perl << "total" << false << false << false << QList<int>{1, 2, 3} << QList<int>{4, 4, 4};
    QTest::newRow("plain, case") << perl << "Total" << false << true << false << QList<int>{1}
                                 << QList<int>{4};
    QTest::newRow("whole word") << perl << "total" << false << false << true << QList<int>{1, 2, 3}
                                << QList<int>{4, 4, 12};
    QTest::newRow("plain text with regex characters")
        << QByteArray("a(b)\nab\n") << "a(b)" << false << false << false << QList<int>{1}
        << QList<int>{0};
    QTest::newRow("perl regex") << perl << "sub\\s+\\w+" << true << false << false << QList<int>{2}
                                << QList<int>{0};
    // The bytes on disk are GBK while the pattern is Unicode, so a match needs the file decoded
    // first. Column 7 is the length of the text before the match: print, a space and the quote.
    QTest::newRow("GBK file found by its Chinese text")
        << text::encodeGbk(QStringLiteral("# 说明\nprint \"中文\";\n")) << QStringLiteral("中文")
        << false << false << false << QList<int>{2} << QList<int>{7};
    // The $ matches only if the carriage return is not left at the end of the line's text.
    QTest::newRow("CR LF line ends") << QByteArray("a\r\nneedle\r\n") << "needle$" << true << false
                                     << false << QList<int>{2} << QList<int>{0};
}

// Calls the matcher directly on bytes, with no folder, thread or event loop, so a failure here
// lies in decoding or matching and not in the walk.
void FileSearchTest::matching() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(QList<int>, lines);
    QFETCH(QList<int>, columns);
    FileSearchRequest r;
    r.pattern = pattern;
    r.regex = regex;
    r.caseSensitive = caseSensitive;
    r.wholeWord = wholeWord;
    const FileMatches m = navigation::search_bytes(r, bytes);
    QList<int> foundLines, foundColumns;
    for (const navigation::LineMatch &l : m.lines) {
        foundLines << l.line;
        foundColumns << l.column;
    }
    QCOMPARE(foundLines, lines);
    QCOMPARE(foundColumns, columns);
}

void FileSearchTest::walkIsBoundedAndReportsWhatItCouldNotRead() {
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/a.pl", "needle\n"));
    QVERIFY(writeFile(root + "/deep/b.pm", "x\nneedle\n"));
    // The explicit length 7 keeps the zero byte. Without it QByteArray would stop at the
    // terminator and the file would be plain text with a real match.
    QVERIFY(writeFile(root + "/bin.pl", QByteArray("needle\0", 7)));
    QVERIFY(writeFile(root + "/.git/c.pl", "needle\n"));
    // A loop back to the top and a link to a folder seen already.
    QVERIFY(QFile::link(root, root + "/deep/loop"));
    QVERIFY(QFile::link(root + "/deep", root + "/again"));
    QVERIFY(QFile::link(root + "/nowhere", root + "/dangling.pl"));
    // A 1 GB file (sparse: it costs no disk) is over the cap and never read.
    {
        QFile big(root + "/big.pl");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(1024LL * 1024 * 1024));
    }
    // Opening a FIFO for reading normally blocks until a writer comes. The name ends in .pl so
    // that the file patterns do not rule it out, and a walk that simply opened it would hang.
    QVERIFY(::mkfifo(QFile::encodeName(root + "/pipe.pl").constData(), 0600) == 0);
    int unreadable = 1;
    if (::geteuid() != 0) { // root reads every file
        QVERIFY(writeFile(root + "/secret.pl", "needle\n"));
        // An empty permission set takes read access even from the owner, which is why the expected
        // count goes up by one for ordinary users.
        QVERIFY(QFile::setPermissions(root + "/secret.pl", {}));
        ++unreadable;
    }
    FileSearch search;
    FileSearchRequest r;
    r.folder = root;
    r.pattern = QStringLiteral("needle");
    r.filePatterns = navigation::default_file_patterns();
    const Collected c = runSearch(search, r);
    // Each file appears once although deep can also be reached through two links, and the file
    // under .git is absent.
    QCOMPARE(c.files, QStringList({"a.pl", "b.pm"}));
    QCOMPARE(c.summary.matches, 2);
    QCOMPARE(c.summary.filesSearched, 2);
    QCOMPARE(c.summary.unreadable, unreadable);
    QVERIFY(!c.summary.cancelled);
    QVERIFY(!search.isRunning());
}

void FileSearchTest::cancelEndsTheWalk() {
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("d%1/f.pl").arg(i)),
                          QByteArray(50000, 'x') + "\nneedle\n"));
    FileSearch search;
    QSignalSpy done(&search, &FileSearch::finished);
    FileSearchRequest r;
    r.folder = dir.path();
    r.pattern = QStringLiteral("needle");
    QVERIFY(search.start(r));
    QVERIFY(search.isRunning());
    // Called straight after start(), before the event loop has run. A cancelled search must still
    // send its summary, which the wait below relies on.
    search.cancel();
    QVERIFY(done.wait(10000));
    const auto summary = done.at(0).at(0).value<FileSearchSummary>();
    QVERIFY(summary.cancelled);
    QVERIFY(summary.filesSearched < 300);
    QVERIFY(!search.isRunning());
    // Destroyed while searching: it waits for its thread and nothing arrives afterwards.
    auto *again = new FileSearch;
    QVERIFY(again->start(r));
    delete again;
}

void FileSearchTest::stopsAtTheMatchCap() {
    QTemporaryDir dir;
    QByteArray many;
    for (int i = 0; i < 50; ++i)
        many += "needle\n";
    QVERIFY(writeFile(dir.filePath("a.pl"), many));
    QVERIFY(writeFile(dir.filePath("b.pl"), many));
    FileSearch search;
    FileSearchRequest r;
    r.folder = dir.path();
    r.pattern = QStringLiteral("needle");
    // The cap falls inside the second file: 50 matches come from the first and 10 from the next,
    // so the count has to run across files.
    r.maxMatches = 60;
    const Collected c = runSearch(search, r);
    QCOMPARE(c.summary.matches, 60);
    QVERIFY(c.summary.truncated);
}

void FileSearchTest::badPatternOrFolderIsRefused() {
    FileSearch search;
    FileSearchRequest r;
    // The folder exists, so the pattern is the only possible reason for this refusal.
    r.folder = QDir::tempPath();
    r.pattern = QStringLiteral("(unclosed");
    r.regex = true;
    QString error;
    QVERIFY(!search.start(r, &error));
    QVERIFY(error.startsWith(QStringLiteral("正则表达式有误")));
    r.regex = false; // the same text, plain, is fine
    r.folder = QStringLiteral("/no/such/folder");
    QVERIFY(!search.start(r, &error));
    QCOMPARE(error, QStringLiteral("文件夹“/no/such/folder”不存在或不是文件夹。"));
    // A refused start leaves no search running, so the same object can be started again.
    QVERIFY(!search.isRunning());
}

// Relative folders are resolved against the script's folder /p/bin, given in the test below, and
// ".." is folded away: ../share becomes /p/share. Absolute ones such as /opt/x stay as they are.
void FileSearchTest::useLibFolders_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("FindBin") << QByteArray("use FindBin;\nuse lib \"$FindBin::Bin/lib\";\n")
                             << QStringList{"/p/bin/lib"};
    QTest::newRow("RealBin and a parent")
        << QByteArray("use lib \"$FindBin::RealBin/../lib\";\n") << QStringList{"/p/lib"};
    QTest::newRow("qw list, relative") << QByteArray("use lib qw(lib ../share /opt/x);\n")
                                       << QStringList{"/p/bin/lib", "/p/share", "/opt/x"};
    QTest::newRow("single quotes") << QByteArray("  use lib 'inc';\n") << QStringList{"/p/bin/inc"};
    // A variable that cannot be worked out drops the whole entry instead of leaving a half-built
    // path.
    QTest::newRow("unknown variable")
        << QByteArray("use lib \"$ENV{HOME}/lib\";\n") << QStringList{};
    QTest::newRow("in a comment") << QByteArray("# use lib 'no';\n") << QStringList{};
}

void FileSearchTest::useLibFolders() {
    QFETCH(QByteArray, script);
    QFETCH(QStringList, folders);
    QCOMPARE(navigation::use_lib_folders(script, QStringLiteral("/p/bin")), folders);
}

void FileSearchTest::modulesAreFoundInFolderOrder() {
    QTemporaryDir first, second;
    QVERIFY(writeFile(second.filePath("A/B.pm"), "package A::B;\n"));
    // The first folder is passed twice but listed once, at its earlier place. Its lib subfolder is
    // listed although it does not exist yet.
    const QStringList folders =
        navigation::module_folders(first.path(), {}, {second.path()}, {first.path()});
    QCOMPARE(folders, QStringList({first.path(), first.path() + "/lib", second.path()}));
    QCOMPARE(navigation::find_module(QStringLiteral("A::B"), folders),
             std::optional<QString>(second.filePath("A/B.pm")));
    // The same folder list now gives another answer: lib comes before the second folder, and the
    // lookup sees a file made after the list was built.
    QVERIFY(writeFile(first.filePath("lib/A/B.pm"), "package A::B;\n"));
    QCOMPARE(navigation::find_module(QStringLiteral("A::B"), folders),
             std::optional<QString>(first.filePath("lib/A/B.pm")));
    // Text that is not a module name finds nothing, so a name cannot climb out of the folders with
    // "..".
    QCOMPARE(navigation::find_module(QStringLiteral("../etc"), folders), std::nullopt);
    QCOMPARE(navigation::module_file_name(QStringLiteral("File::Basename")),
             QStringLiteral("File/Basename.pm"));
}

void FileSearchTest::jumpHistoryBackAndForward() {
    using navigation::Place;
    navigation::JumpHistory h;
    // Only the addresses matter: two ints give two distinct document pointers.
    int docA = 0, docB = 0;
    const Place a1{&docA, "/a", 10}, b1{&docB, "/b", 20}, a2{&docA, "/a", 30};
    QVERIFY(!h.canGoBack());
    // record() takes the place being left, not the place arrived at.
    h.record(a1); // a1 -> b1
    h.record(b1); // b1 -> a2
    QVERIFY(h.canGoBack());
    // back() is given the current place so that it can be offered by forward() later. That is how
    // a2, which was never recorded, comes back four lines below.
    QCOMPARE(h.back(a2), b1);
    QCOMPARE(h.back(b1), a1);
    QVERIFY(!h.canGoBack());
    QCOMPARE(h.forward(a1), b1);
    QCOMPARE(h.forward(b1), a2);
    QVERIFY(!h.canGoForward());
    // A new jump after going back drops the places ahead.
    QCOMPARE(h.back(a2), b1);
    // At this point a1 is behind and a2 ahead. Recording b1 puts it behind a1 again and clears a2.
    h.record(b1);
    QVERIFY(!h.canGoForward());
    // A closed document's places keep its file.
    h.forget(&docB);
    // The place comes back with a null document but its path intact, so a caller has to check the
    // pointer and can open the file by path.
    const Place back = h.back(Place{&docA, "/a", 5});
    QCOMPARE(back.document, nullptr);
    QCOMPARE(back.path, QStringLiteral("/b"));
}

// Runs without a GUI application, yet still with an event loop, which the signal spies need for
// waiting.
QTEST_GUILESS_MAIN(FileSearchTest)
#include "tst_filesearch.moc"
