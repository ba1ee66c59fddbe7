// Start-up time and memory of the program with one document, against a bare Qt + QScintilla
// window with the same file, measured side by side: from starting the process to its first
// painted window. Settings and data folders point at an empty temporary home.
//   bench_startup [ROUNDS]   (run under the platform to measure: offscreen by default)

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Figures {
    std::vector<double> ms;
    std::vector<double> mib;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool measure(const QString &program, const QStringList &args, const QProcessEnvironment &env,
             Figures &into) {
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    child.start(program, args);
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    child.waitForFinished();
    if (!out.startsWith("shown ")) {
        std::fprintf(stderr, "%s did not show its window: %s\n", qPrintable(program),
                     child.readAllStandardError().constData());
        return false;
    }
    into.ms.push_back(ms);
    into.mib.push_back(out.mid(6).trimmed().toDouble() / 1024.0);
    return true;
}
} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir home;
    const QString script = home.filePath(QStringLiteral("count.pl"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < 200; ++i)
            f.write("my %seen; # 统计每个词出现的次数\nwhile (my $line = <STDIN>) { $seen{$_}++ "
                    "for split ' ', $line }\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

    Figures program, bare;
    // Alternating, so that both see the same load of the machine; one round first to warm caches.
    for (int round = -1; round < rounds; ++round) {
        Figures ignored;
        if (!measure(QStringLiteral(PROGRAM_WINDOW), {script}, env,
                     round < 0 ? ignored : program) ||
            !measure(QStringLiteral(BARE_WINDOW), {script}, env, round < 0 ? ignored : bare))
            return 1;
    }
    const double p = median(program.ms), b = median(bare.ms);
    std::printf("start-up to the first painted window, median of %d (%s):\n", rounds,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"))));
    std::printf("  program:                 %6.1f ms  %5.1f MiB resident\n", p,
                median(program.mib));
    std::printf("  bare Qt + QScintilla:    %6.1f ms  %5.1f MiB resident\n", b, median(bare.mib));
    std::printf("  ratio: %.2f x\n", b > 0 ? p / b : 0.0);
    return 0;
}
