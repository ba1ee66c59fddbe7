// Function library speed: loading and writing a 20,000-item tree index file, loading 160,000 items
// whose lines are out of pre-order, and opening (with its integrity check) and looking up a
// description in a 20,000-record store. Prints one line per figure with its goal.

#include "library/descriptionstore.h"
#include "library/functiontree.h"
#include "library/functiontreeview.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"
#include "text/encoding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <vector>

namespace {

// The size of both the generated tree and the record store. The last record's name,
// function_19999, is written out in the lookup below and has to follow a change here.
constexpr int kItems = 20000;
constexpr int kCategories = 200; // 99 functions each, some with a child

// The median of runs timings of f, in milliseconds.
template <typename F> double medianMs(int runs, F f) {
    // One entry per call of f, in milliseconds. runs must be at least 1, since the middle entry is
    // read without a check; 9 runs give times[4].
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

// Builds the tree in memory and returns its file form. A full category takes 110 items: itself, 99
// functions and a child for every tenth function (f = 0, 10, up to 90). The 20,000 items are
// therefore reached inside the 182nd category; kCategories sets the size of a group, not their
// number. Each loop checks the count again so that the total is exactly kItems.
QByteArray makeTreeIndexFile() {
    library::FunctionTree tree;
    const QByteArray chinese = QStringLiteral("函数分类").toUtf8();
    while (tree.tree_count() < kItems) {
        // The count before the add becomes part of the name, which makes every name different. The
        // returned index serves as parent for the functions below; -1 puts the category at the top
        // level.
        const int c = tree.tree_add(-1, chinese + QByteArray::number(tree.tree_count()));
        for (int f = 0; f < kItems / kCategories - 1 && tree.tree_count() < kItems; ++f) {
            const int fn = tree.tree_add(c, "function_" + QByteArray::number(tree.tree_count()));
            if (f % 10 == 0 && tree.tree_count() < kItems)
                tree.tree_add(fn, "用法" + QByteArray::number(tree.tree_count()));
        }
    }
    return library::write_tree_index(tree);
}

// items lines, each item's parent a random earlier index: most lines land before items already
// loaded, so every add renumbers part of the tree.
QByteArray makeOutOfOrderFile(int items) {
    // The fixed seed gives the same sequence in each run, so figures from different runs describe
    // the same file.
    QRandomGenerator rng(160000);
    QByteArray out;
    for (int k = 0; k < items; ++k) {
        const int parent = k < 100 ? -1 : rng.bounded(k);
        out += "f" + QByteArray::number(k) + '#' + QByteArray::number(parent) + "\r\n";
    }
    return out;
}

// items lines, each the child of the one before: the deepest tree the format can describe.
QByteArray makeChainFile(int items) {
    QByteArray out;
    for (int k = 0; k < items; ++k)
        out += "c" + QByteArray::number(k) + '#' + QByteArray::number(k - 1) + "\r\n";
    return out;
}

// Processor time used by all threads of the process so far. Only the difference between two calls
// is of interest here.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the check through a read-only connection of its own, directly with SQLite, so nothing that
// RecordStore does is included.
double quickCheckMs(const QString &path) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms =
        medianMs(5, [&] { sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr); });
    sqlite3_close(db);
    return ms;
}

void report(const char *what, double ms, double goalMs) {
    std::printf("%-52s %9.3f ms  (goal <= %g ms) %s\n", what, ms, goalMs,
                ms <= goalMs ? "ok" : "SLOW");
}

} // namespace

int main(int argc, char **argv) {
    // A platform chosen by the caller is kept, so the benchmark can also run on a real display. It
    // must be decided before the QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray file = makeTreeIndexFile();
    const QString indexPath = dir.filePath(QStringLiteral("perl.edi"));
    {
        // The block closes the file, so its content is complete on disk before the first timed
        // load.
        QFile f(indexPath);
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }
    std::printf("tree index file: %d items, %lld bytes\n", kItems,
                static_cast<long long>(file.size()));

    library::FunctionTree parsed;
    report("load: read file + parse + bold/picture rule",
           medianMs(9,
                    [&] {
                        QFile f(indexPath);
                        f.open(QIODevice::ReadOnly);
                        // Every run parses into an empty tree. Releasing the tree of the run
                        // before is part of the measured time.
                        parsed = library::FunctionTree();
                        library::read_tree_index(f.readAll(), parsed);
                    }),
           200);
    // Generated before cpuBefore is read, so making the text is not charged to the loads.
    const QByteArray outOfOrder = makeOutOfOrderFile(160000);
    // The processor time spent from here on is divided by the five loads, which gives a mean,
    // unlike the median used for the wall time.
    const double cpuBefore = processCpuMs();
    report("load 160,000 items whose lines are out of pre-order",
           medianMs(5,
                    [&] {
                        // The tree is local to the lambda, so its destruction is timed along with
                        // the load.
                        library::FunctionTree tree;
                        library::read_tree_index(outOfOrder, tree);
                    }),
           200);
    // On a shared machine the wall time above includes waiting for a processor.
    report("  the same, processor time per load", (processCpuMs() - cpuBefore) / 5, 200);
    const QByteArray chain = makeChainFile(20000);
    report("load a chain of 20,000 items, each a child of the last",
           medianMs(3,
                    [&] {
                        library::FunctionTree tree;
                        library::read_tree_index(chain, tree);
                    }),
           200);
    library::FunctionTreeView view;
    view.resize(300, 600);
    view.show();
    report("load into the tree control (file to shown items)",
           medianMs(9,
                    [&] {
                        QFile f(indexPath);
                        f.open(QIODevice::ReadOnly);
                        library::FunctionTree tree;
                        library::read_tree_index(f.readAll(), tree);
                        // The view takes over the tree. The one from the last run stays loaded and
                        // is what the expand, write and insert steps below work on.
                        view.loadTree(std::move(tree));
                        // Delivers the pending layout and paint events within the timed call;
                        // without it that work would fall outside the figure.
                        QApplication::processEvents();
                    }),
           200);
    // Every row laid out: the view asks the model for each child in turn.
    report("expand every category and lay out 20,000 rows",
           medianMs(5,
                    [&] {
                        // Without collapsing first, the second and later runs would find
                        // everything expanded and have little to lay out.
                        view.collapseAll();
                        view.expandAll();
                        QApplication::processEvents();
                    }),
           500);
    report("write: tree to file (atomic)",
           medianMs(9,
                    [&] {
                        // QSaveFile writes to a temporary file and puts it in place of the target
                        // in commit; without the commit the old file would stay.
                        QSaveFile f(indexPath);
                        f.open(QIODevice::WriteOnly);
                        f.write(library::write_tree_index(view.functionTree()));
                        f.commit();
                    }),
           100);
    // Compares with the bytes generated at the start, so it covers the whole way through parser,
    // view and writer. It has to come before the insert below, which changes the tree.
    QFile check(indexPath);
    check.open(QIODevice::ReadOnly);
    std::printf("written file identical to the loaded one: %s\n",
                check.readAll() == file ? "yes" : "NO");
    // Each of the nine runs leaves its new item behind, so the tree grows from 20,000 to 20,009
    // items.
    report("insert a child under item 0 (renumbers 20,000 items)",
           medianMs(9, [&] { view.tree_add(0, "new", 1); }), 50);

    const QString storePath = dir.filePath(QStringLiteral("perl.edb"));
    library::RecordStore::create(storePath);
    {
        // This store lives only in the block, so it is gone before the timed open uses the same
        // path.
        library::RecordStore store;
        store.store_open(storePath);
        store.begin_batch();
        // Writes function_0 to function_19999. A single arg call fills both %1 places with the
        // number.
        for (int i = 0; i < kItems; ++i)
            library::add_description(
                store, "function_" + QByteArray::number(i),
                QStringLiteral("说明第%1条\r\n用法：function_%1(LIST)").arg(i).toUtf8());
        store.commit_batch();
    }
    library::RecordStore store;
    // Timed once, without a median: this is the first open of the filled store.
    QElapsedTimer openTimer;
    openTimer.start();
    store.store_open(storePath);
    report("open a 20,000-record store (checks included)", openTimer.nsecsElapsed() / 1e6, 200);
    // Measured separately on a second connection after the open, so it is an estimate of the share
    // and not a part of the time above.
    report("  of which PRAGMA quick_check", quickCheckMs(storePath), 100);
    // Adds up the results of the two lookup figures. The existing record is looked up 101 times
    // and the missing one should add nothing, which is why the last line prints the sum against
    // 101.
    int found = 0;
    report("lookup_description, last record, + read description",
           medianMs(101,
                    [&] {
                        // store_read is given only a field, not a name, so it depends on the
                        // lookup just before it having found the record.
                        found += library::lookup_description(store, "function_19999");
                        store.store_read(library::RecordStore::kDescriptionField);
                    }),
           1);
    report("lookup_description, no such record",
           medianMs(101, [&] { found += library::lookup_description(store, "missing"); }), 1);
    report("update_description of the record found",
           medianMs(9,
                    [&] {
                        // The lookup goes before the update in every run, and its time is
                        // included. From the second run on the text written equals the one already
                        // stored.
                        library::lookup_description(store, "function_10000");
                        library::update_description(store, "function_10000", "新说明");
                    }),
           100);
    std::printf("lookups found: %d of 101\n", found);
    return 0;
}
