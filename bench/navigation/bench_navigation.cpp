// Figures for finding one's way in the code, through the real main window: the outline of
// perl's own perl5db.pl once the lexer has styled it, go to definition in a 10,000-line file,
// and search in files over perl's own library folder to the last result, with the longest wait
// of the window's event loop meanwhile. The machine is shared: best and median of several rounds.
// bench_navigation [perl-library-folder]

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "navigation/filesearch.h"
#include "navigation/navigationcontroller.h"
#include "navigation/outline.h"
#include "navigation/resultsview.h"
#include "navigation/searchwindow.h"
#include "navigation/styledtext.h"
#include "navigation/symbols.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using SB = QsciScintillaBase;

// Works on a copy, so the rounds stay in order for the caller. Seven rounds give v[3] and five
// give v[2]; an empty vector is not allowed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The smallest time is the one least disturbed by other work on the machine. The vector must not
// be empty, as the end iterator would be dereferenced.
double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

// Keeps the event loop turning for at least ms milliseconds, so that timers and queued work
// started by opening a file can run before anything is timed. A plain sleep would leave them
// waiting. A long handler can make it last longer.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// 10,000 lines: subs calling each other, with their own variables.
QByteArray bigScript() {
    QByteArray code = "use strict;\nuse warnings;\n";
    int n = 0;
    while (code.count('\n') < 10000) {
        ++n;
        code += "sub f" + QByteArray::number(n) + " {\n    my ($a, $b) = @_;\n" +
                "    my @list = map { $_ * 2 } ($a .. $b);\n    return f" +
                QByteArray::number(n > 1 ? n - 1 : 1) + "($a, scalar @list);\n}\n";
    }
    return code + "print f1(1, 2), \"\\n\";\n";
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // HOME is redirected before the application and the window exist, so files they place under it
    // go to a folder that is removed at exit. Declared first, the folder is destroyed last, after
    // the window.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenBench"));
    // Used twice: perl5db.pl is opened from this folder, and the search in files goes through all
    // of it.
    const QString library =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/perl/5.36.0");
    constexpr int kRounds = 7;

    app::MainWindow window;
    window.show();
    // Fetched once and used for both files opened below, so everything sent to it applies to the
    // document it shows at that moment.
    editor::EditorControl *editor = window.codeEditor();
    navigation::NavigationController *nav = window.navigator();

    // Outline of perl5db.pl, styled to its end first.
    const QString debugger = library + QStringLiteral("/perl5db.pl");
    if (!window.open_file(debugger)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(debugger));
        return 1;
    }
    // Lets the work that follows opening the file finish, so it does not fall into the first
    // round.
    settle(300);
    // Scintilla normally styles only as far as it has to display. The end position -1 makes it
    // style the whole document now, so the snapshot sees complete styles and the rounds do not pay
    // for the lexer.
    editor->send(SB::SCI_COLOURISE, 0, -1);
    std::vector<double> snapshotMs, outlineMs, shownMs;
    size_t entries = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const navigation::StyledText text = navigation::snapshot(*editor);
        snapshotMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        entries = navigation::build_outline(text).size();
        outlineMs.push_back(t.nsecsElapsed() / 1e6);
        // The clock restarts, so this third figure covers switching the tab and refresh_outline
        // alone, not the two steps timed above. The document is the same in each round, so later
        // rounds refresh an unchanged outline.
        t.restart();
        nav->leftTabs()->setCurrentIndex(1);
        nav->refresh_outline(); // the page changes only when the outline does
        shownMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("outline of perl5db.pl (%ld lines, %zu entries), styled: reading the styles best "
                "%.2f ms median %.2f ms; building the outline best %.2f ms median %.2f ms; "
                "snapshot, outline and page refreshed best %.2f ms median %.2f ms\n",
                editor->lineCount(), entries, best(snapshotMs), median(snapshotMs), best(outlineMs),
                median(outlineMs), best(shownMs), median(shownMs));

    // Go to definition in a 10,000-line file: from the last line to the first sub, and to a
    // variable's declaration.
    const QString big = home.filePath(QStringLiteral("big.pl"));
    {
        // The block closes the file before the window opens it.
        QFile f(big);
        const QByteArray code = bigScript();
        if (!f.open(QIODevice::WriteOnly) || f.write(code) != code.size())
            return 1;
    }
    if (!window.open_file(big))
        return 1;
    settle(300);
    // Styles the new document to its end as well; the earlier call only covered perl5db.pl.
    editor->send(SB::SCI_COLOURISE, 0, -1);
    const QByteArray text = editor->text();
    // The last match is the call in the final print line. Adding 1 puts the caret inside the name,
    // between f and 1.
    const long call = text.lastIndexOf("f1(1, 2)") + 1;
    // "scalar " is 7 characters long and the sigil is the eighth, so adding 8 lands on the first
    // letter of list. The last match is in the last sub, whose declaration of @list is one line
    // above.
    const long variable = text.lastIndexOf("scalar @list") + 8;
    std::vector<double> subMs, variableMs;
    for (int round = 0; round < kRounds; ++round) {
        // The jump moves the caret away, so it is put back on the call before each timing.
        editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(call));
        QElapsedTimer t;
        t.start();
        nav->go_to_definition();
        subMs.push_back(t.nsecsElapsed() / 1e6);
        if (editor->lineFromPosition(editor->currentPos()) != 2)
            std::fprintf(stderr, "definition not reached\n");
        editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(variable));
        t.restart();
        nav->go_to_definition();
        variableMs.push_back(t.nsecsElapsed() / 1e6);
    }
    // The looking up alone: the styled text, the name at the caret and the outline it is in.
    std::vector<double> lookupMs;
    // Snapshot, symbol and outline are made anew in each round, so the figure is the cost of a
    // lookup that reuses nothing.
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const navigation::StyledText styled = navigation::snapshot(*editor);
        const navigation::Symbol sym = navigation::symbol_at(styled, call);
        const auto found = navigation::sub_definitions(navigation::build_outline(styled),
                                                       QString::fromUtf8(sym.name));
        lookupMs.push_back(t.nsecsElapsed() / 1e6);
        // Every sub in the generated file has its own number, so exactly one definition must
        // match.
        if (found.size() != 1)
            std::fprintf(stderr, "lookup found %zu\n", found.size());
    }
    std::printf("  of which finding the sub (styled text, name, outline) best %.2f ms median "
                "%.2f ms\n",
                best(lookupMs), median(lookupMs));
    // The same caret move and scroll with nothing looked up, for comparison.
    std::vector<double> moveMs;
    // The start of the line with sub f1. It is worked out once, outside the timing, because the
    // text no longer changes.
    const long target = editor->send(SB::SCI_POSITIONFROMLINE, 2);
    for (int round = 0; round < kRounds; ++round) {
        editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(call));
        QElapsedTimer t;
        t.start();
        // Makes the line visible if it is folded away, then moves the caret and scrolls to the
        // top. The difference between this figure and the jump to the sub is the cost of
        // everything else in the command.
        editor->send(SB::SCI_ENSUREVISIBLEENFORCEPOLICY, 2);
        editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(target));
        editor->send(SB::SCI_SETFIRSTVISIBLELINE, 0);
        moveMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("go to definition, %ld lines: a sub best %.2f ms median %.2f ms; a variable best "
                "%.2f ms median %.2f ms; the caret move and scroll alone best %.2f ms median "
                "%.2f ms\n",
                editor->lineCount(), best(subMs), median(subMs), best(variableMs),
                median(variableMs), best(moveMs), median(moveMs));

    // Search in files over perl's library folder, results streaming into the page.
    nav->show_search_window();
    navigation::SearchWindow *search = nav->searchWindow();
    search->folderEdit()->setText(library);
    search->filesEdit()->setText(QStringLiteral("*"));
    std::vector<double> searchMs, gapMs;
    int files = 0, matches = 0;
    // Rounds 0, 2 and 4 search for the plain word and rounds 1 and 3 for the regular expression,
    // so the best and median printed at the end mix both kinds. The line printed per round keeps
    // them apart.
    for (int round = 0; round < 5; ++round) {
        search->patternEdit()->setText(round % 2 ? QStringLiteral("sub\\s+new\\b")
                                                 : QStringLiteral("croak"));
        search->regexBox()->setChecked(round % 2);
        // t measures the whole search and tick the time since the timer last fired.
        QElapsedTimer t, tick;
        double worstGap = 0;
        bool done = false;
        QTimer ticker;
        ticker.setInterval(1);
        // With an idle event loop this runs about every millisecond. If a handler holds the loop
        // for 40 ms, the next tick comes that much later and is recorded as a gap of about 40 ms.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        // The handler only notes the totals and sets done, which ends the waiting loop below. The
        // connection is kept so that it can be removed after the round.
        const auto connection =
            QObject::connect(nav->fileSearch(), &navigation::FileSearch::finished,
                             [&](const navigation::FileSearchSummary &s) {
                                 done = true;
                                 files = s.filesSearched;
                                 matches = s.matches;
                             });
        t.start();
        tick.start();
        ticker.start();
        // Both clocks and the ticker already run here, so work done directly in the click counts
        // as search time and as a gap.
        search->findButton()->click();
        // WaitForMoreEvents sleeps instead of spinning; the ticker wakes it about every
        // millisecond, so done is looked at often. Only the finished signal ends this loop.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        searchMs.push_back(t.nsecsElapsed() / 1e6);
        ticker.stop();
        // The search object lives on after the round, but the handler refers to done, a variable
        // of this round. Left connected, it would write to a dead variable when the next search
        // finishes.
        QObject::disconnect(connection);
        gapMs.push_back(worstGap);
        std::printf("  search round %d: %d files, %d matches, %.0f ms, worst gap %.1f ms\n", round,
                    files, matches, searchMs.back(), worstGap);
    }
    // The first gap is the longest wait seen in any round; the median shows whether that was
    // typical or a single outlier.
    std::printf("search in files over %s: to the last result best %.0f ms median %.0f ms; "
                "worst event-loop gap %.1f ms (median of the rounds' worst %.1f ms)\n",
                qPrintable(library), best(searchMs), median(searchMs),
                *std::max_element(gapMs.begin(), gapMs.end()), median(gapMs));
    return 0;
}
