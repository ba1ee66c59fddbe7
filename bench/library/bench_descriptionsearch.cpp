// Searching the shipped library by meaning: building the index from perl.edb once, then one
// search per keystroke as a query is typed, and the names nearest a mistyped word. Reads
// data/perl.edi and data/perl.edb of the build folder given (default: the current folder).

#include "library/descriptionsearch.h"
#include "library/functiontree.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Calls f runs times and times each call separately, so any effect of f is repeated as well. With
// 9 runs the result is times[4]; runs must be at least 1.
template <typename F> double medianMs(int runs, F f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A time equal to the goal still counts as met. A miss is only printed and does not change the
// exit status.
void report(const char *what, double ms, double goalMs) {
    std::printf("%-52s %9.3f ms  (goal <= %g ms) %s\n", what, ms, goalMs,
                ms <= goalMs ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QFile index(build + QStringLiteral("/data/perl.edi"));
    if (!index.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no %s\n", qPrintable(index.fileName()));
        return 1;
    }
    library::FunctionTree tree;
    library::read_tree_index(index.readAll(), tree);
    std::vector<QByteArray> names;
    // split gives empty parts for an empty list or doubled spaces; these are dropped so that no
    // nameless entry is looked up in the store.
    for (const QByteArray &name : library::leaf_names(tree).split(' '))
        if (!name.isEmpty())
            names.push_back(name);
    library::RecordStore store;
    if (!store.store_open(build + QStringLiteral("/data/perl.edb"))) {
        std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
        return 1;
    }

    library::DescriptionSearch search;
    // Each of the five runs reads the entries from the store again and replaces the index, so the
    // figure covers both steps. The index of the last run is the one searched below.
    const double buildMs =
        medianMs(5, [&] { search.reset(library::entries_from_store(store, names)); });
    std::printf("library: %zu names, %lld indexed\n", names.size(),
                static_cast<long long>(search.size()));
    report("index built from the store (once, on first use)", buildMs, 50);

    // Each keystroke of a query searches again with what is typed so far.
    for (const QString &query :
         {QStringLiteral("删除文件"), QStringLiteral("排序"), QStringLiteral("localtime"),
          QStringLiteral("把字符串转换成小写"), QString(1000, QChar(0x6587))}) {
        // Holds the slowest prefix: each prefix is timed as the median of 9 searches, which keeps
        // a single disturbed run from setting the maximum.
        double worst = 0;
        // Queries of up to 100 characters grow by one character, as when typed. A longer one grows
        // by 100, giving lengths 1, 101, 201 and so on, which keeps the number of searches small.
        for (qsizetype typed = 1; typed <= query.size(); typed += query.size() > 100 ? 100 : 1)
            worst = std::max(worst, medianMs(9, [&] { (void)search.search(query.left(typed)); }));
        // Kept in a named variable because report receives a pointer into its buffer. A query of
        // more than 20 characters is replaced by a short label so that the column stays aligned.
        const QByteArray what =
            QStringLiteral("search per keystroke, worst: %1")
                .arg(query.size() > 20 ? QStringLiteral("1000 characters") : query)
                .toUtf8();
        report(what.constData(), worst, 5);
    }
    report("closest names to \"lenght\"",
           medianMs(9, [&] { (void)search.closest_names("lenght"); }), 5);
    report("closest names to a 64-letter word",
           medianMs(9, [&] { (void)search.closest_names(QByteArray(64, 'x')); }), 5);
    return 0;
}
