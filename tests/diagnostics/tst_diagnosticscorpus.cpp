// The explanation table against what perl really prints for the faults people make: every script
// of tests/data/faulty-scripts.txt is run by the installed perl, its output split into messages
// the way the run panel splits it (two scripts at a time), and the share of distinct messages the
// table explains is reported and held to at least 95 %.

#include "diagnostics/perlmessages.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kRequiredShare = 0.95;
constexpr int kScriptTimeoutMs = 10000;
constexpr qsizetype kParallelScripts = 2;

struct Script {
    QString name;
    QByteArray code;
};

// "#### NAME" starts a script; " raw" after the name keeps strict and warnings off it.
QList<Script> readCorpus(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QList<Script> scripts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("#### ")) {
            const QList<QByteArray> words = line.mid(5).simplified().split(' ');
            const bool raw = words.size() > 1 && words.at(1) == "raw";
            scripts.append({QString::fromUtf8(words.at(0)),
                            raw ? QByteArray() : QByteArray("use strict;\nuse warnings;\n")});
        } else if (!scripts.isEmpty()) {
            scripts.last().code += line + '\n';
        }
    }
    return scripts;
}

} // namespace

class TestDiagnosticsCorpus : public QObject {
    Q_OBJECT

private slots:
    void corpusIsExplained();
};

void TestDiagnosticsCorpus::corpusIsExplained() {
    QString error;
    const QList<Script> scripts = readCorpus(qEnvironmentVariable("TARVOLEN_SOURCE_DIR") +
                                                 QStringLiteral("/tests/data/faulty-scripts.txt"),
                                             &error);
    QVERIFY2(!scripts.isEmpty(), qPrintable(error));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each script in a folder of its own, since some write files and two run at a time.
    QSet<QString> names;
    for (const Script &s : scripts) {
        QVERIFY2(!names.contains(s.name), qPrintable(QStringLiteral("twice: ") + s.name));
        names.insert(s.name);
        QVERIFY(QDir(dir.path()).mkdir(s.name));
        QFile file(dir.filePath(s.name + u'/' + s.name + QStringLiteral(".pl")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(s.code);
    }

    // A message the table explains counts once per entry however many names it was printed
    // with; one it does not explain counts once per distinct text, with the scripts printing it.
    QMap<QString, QStringList> unexplained;
    QSet<QString> explained;
    QStringList silent;
    for (qsizetype first = 0; first < scripts.size(); first += kParallelScripts) {
        const qsizetype end = std::min(first + kParallelScripts, scripts.size());
        std::vector<std::unique_ptr<QProcess>> running;
        for (qsizetype i = first; i < end; ++i) {
            auto &perl = running.emplace_back(std::make_unique<QProcess>());
            perl->setWorkingDirectory(dir.filePath(scripts.at(i).name));
            perl->setProcessChannelMode(QProcess::MergedChannels);
            perl->setStandardInputFile(QProcess::nullDevice());
            perl->start(QStringLiteral("perl"), {scripts.at(i).name + QStringLiteral(".pl")});
        }
        for (qsizetype i = first; i < end; ++i) {
            const Script &s = scripts.at(i);
            QProcess &perl = *running.at(i - first);
            const QString scriptName = s.name + QStringLiteral(".pl");
            if (!perl.waitForFinished(kScriptTimeoutMs)) {
                for (auto &p : running) {
                    p->kill();
                    p->waitForFinished();
                }
                QFAIL(qPrintable(scriptName + QStringLiteral(" did not finish")));
            }
            const bool failed = perl.exitStatus() != QProcess::NormalExit || perl.exitCode() != 0;
            int messages = 0;
            for (const diagnostics::PerlMessage &m : diagnostics::parse_messages(
                     QString::fromUtf8(perl.readAll()), scriptName, failed)) {
                if (m.kind != diagnostics::ItemKind::Error &&
                    m.kind != diagnostics::ItemKind::Warning)
                    continue;
                ++messages;
                if (m.entry)
                    explained.insert(m.entry->messageTemplate);
                else
                    unexplained[m.body].append(s.name);
            }
            if (messages == 0)
                silent.append(s.name);
        }
    }
    // A script that no longer provokes anything has stopped testing the table.
    QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("no message from: ") + silent.join(u' ')));

    for (auto it = unexplained.cbegin(); it != unexplained.cend(); ++it)
        qInfo().noquote() << "unexplained:" << it.key() << "(" << it.value().join(u' ') << ")";
    const qsizetype distinct = explained.size() + unexplained.size();
    const double share = double(explained.size()) / double(distinct);
    qInfo().noquote() << QStringLiteral("%1 scripts, %2 distinct messages, %3 explained (%4 %)")
                             .arg(scripts.size())
                             .arg(distinct)
                             .arg(explained.size())
                             .arg(share * 100, 0, 'f', 1);
    // Entries no script provokes yet: each wants a script of its own.
    QStringList unprovoked;
    for (const diagnostics::DiagnosticEntry &e : diagnostics::builtin_table())
        if (!explained.contains(e.messageTemplate))
            unprovoked.append(e.messageTemplate);
    qInfo().noquote() << unprovoked.size() << "table entries provoked by no script:"
                      << unprovoked.join(QStringLiteral(" | "));
    QVERIFY2(share >= kRequiredShare, "too few of perl's messages are explained");
}

QTEST_GUILESS_MAIN(TestDiagnosticsCorpus)
#include "tst_diagnosticscorpus.moc"
