// Figures for the diagnostics: matching messages against the explanation table, reading a
// 10,000-message output, and what the check adds to perl's own `perl -c` time on a 5,000-line
// script. Run from a RelWithDebInfo build. The machine is shared: best and median of several
// rounds are printed.

#include "diagnostics/syntaxcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts a copy; v must not be empty. The round counts used here (7, 5 and 9) are odd, so this is
// the true middle sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The round least disturbed by other work on the machine. v must not be empty.
double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

// Messages as perl prints them: every entry with its placeholders filled, and some no entry
// explains, which cost the most (every candidate is tried and fails).
QStringList sampleMessages() {
    // A template such as "%s" inside a sentence becomes "$count", so the matcher has to recognise
    // filled text, not the template itself.
    QStringList messages;
    for (const diagnostics::DiagnosticEntry &e : diagnostics::builtin_table()) {
        QString m = e.messageTemplate;
        m.replace(QStringLiteral("%s"), QStringLiteral("$count"));
        m.replace(QStringLiteral("%d"), QStringLiteral("3"));
        m.replace(QStringLiteral("%c"), QStringLiteral("x"));
        messages << m;
    }
    messages << QStringLiteral("Could not connect to database at localhost")
             << QStringLiteral("Can't open config.ini: No such file or directory")
             << QStringLiteral("Use of something nobody has seen before");
    return messages;
}

void matching() {
    const QStringList samples = sampleMessages();
    // Fetched before a timer starts, so that whatever it costs to get the matcher stays out of the
    // rounds.
    const diagnostics::MessageMatcher &matcher = diagnostics::builtin_matcher();
    constexpr int kMessages = 10000;
    std::vector<double> rounds;
    int found = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Reset in every round, so the number printed is out of 10,000 and not the sum of seven
        // rounds.
        found = 0;
        for (int i = 0; i < kMessages; ++i)
            found += matcher.match(samples.at(i % samples.size())) != nullptr;
        rounds.push_back(timer.nsecsElapsed() / 1e9);
    }
    // The time for one message comes from the best round: 0.05 s for 10,000 messages is 5 us each.
    std::printf("match 10,000 messages: best %.4f s, median %.4f s (%.1f us each; %d matched)\n",
                best(rounds), median(rounds), best(rounds) * 1e6 / kMessages, found);

    QString output;
    for (int i = 0; i < kMessages; ++i)
        output += samples.at(i % samples.size()) + QStringLiteral(" at - line %1.\n").arg(i + 1);
    rounds.clear();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QList<diagnostics::PerlMessage> parsed =
            diagnostics::parse_messages(output, QStringLiteral("-"), true);
        rounds.push_back(timer.nsecsElapsed() / 1e9);
        // If messages were lost or split, the time would belong to different work, so the count is
        // checked outside the timed span.
        if (parsed.size() != kMessages)
            std::printf("  unexpected: %lld messages read\n",
                        static_cast<long long>(parsed.size()));
    }
    std::printf("read and match a 10,000-message output: best %.4f s, median %.4f s\n",
                best(rounds), median(rounds));
}

// Two lines of header and five for each sub: 999 subs give 4,997 lines, so the loop goes on to
// 1,000 subs and 5,002 lines. The number in each name keeps perl from warning about redefined
// subs.
QByteArray bigScript() {
    QByteArray script = "use strict;\nuse warnings;\n";
    for (int i = 0; script.count('\n') < 5000; ++i)
        script += QByteArray("sub f") + QByteArray::number(i) +
                  " {\n    my ($x, $y) = @_;\n    my %h = (a => $x, b => $y);\n"
                  "    return join ',', map { \"$_=$h{$_}\" } sort keys %h;\n}\n";
    return script;
}

// The baseline: the same script through a pipe to perl, with nothing done to the output but
// reading it.
double perlAlone(const QByteArray &script) {
    QElapsedTimer timer;
    timer.start();
    QProcess perl;
    perl.setProcessChannelMode(QProcess::MergedChannels);
    perl.start(QStringLiteral("perl"),
               {QStringLiteral("-c"), QStringLiteral("-w"), QStringLiteral("-")});
    perl.write(script);
    // perl reads a script from "-" until end of input; without this it would wait for more and
    // waitForFinished(-1) would not return.
    perl.closeWriteChannel();
    perl.waitForFinished(-1);
    perl.readAll();
    return timer.nsecsElapsed() / 1e9;
}

// Turns the asynchronous check into a blocking call: finished stores the status text and ends the
// local loop. The signal has to arrive while loop.exec() runs, because quit() does nothing to a
// loop that has not started.
double throughCheck(const QByteArray &script, QString *status) {
    diagnostics::SyntaxCheck check;
    QEventLoop loop;
    QObject::connect(&check, &diagnostics::SyntaxCheck::finished, &loop,
                     [&](const diagnostics::CheckResult &r) {
                         *status = r.status_text();
                         loop.quit();
                     });
    // The check and its connection are set up before the clock starts; the time runs from start()
    // to the delivered result.
    QElapsedTimer timer;
    timer.start();
    check.start(script, text::Encoding::Utf8, QString());
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

void checking() {
    const QByteArray script = bigScript();
    std::vector<double> alone, checked;
    QString status;
    // Both ways alternate on the same script, so that slow spells of the machine touch both.
    for (int round = 0; round < 9; ++round) {
        alone.push_back(perlAlone(script));
        checked.push_back(throughCheck(script, &status));
    }
    // The added time is the difference of two medians, so noise can make it very small or even
    // negative. The status is the one of the last round.
    std::printf("check of a %lld-line script (%s): perl -c alone best %.1f ms, median %.1f ms; "
                "through the check best %.1f ms, median %.1f ms; added (median) %.1f ms\n",
                static_cast<long long>(script.count('\n')), qPrintable(status), best(alone) * 1e3,
                median(alone) * 1e3, best(checked) * 1e3, median(checked) * 1e3,
                (median(checked) - median(alone)) * 1e3);
}

} // namespace

int main(int argc, char **argv) {
    // QProcess and the event loop in throughCheck() need an application object, though no window
    // is involved.
    QCoreApplication app(argc, argv);
    matching();
    checking();
    return 0;
}
