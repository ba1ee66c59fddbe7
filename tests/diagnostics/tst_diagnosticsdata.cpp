// The shipped explanation table against the installed perl's own message list: no invented
// message, perl's class for each, every field written, every text writable in GBK, and every
// template matching a message built from it.

#include "diagnostics/messagematcher.h"
#include "text/encoding.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using diagnostics::DiagnosticEntry;

namespace {

// perldiag's headings as perldoc shows them: lines joined, formatting codes taken off. Spaces
// within a line stay as they are, since perl prints two in some messages (before "(-h will
// show valid options)") and a template must carry them to match.
QString plainHeading(QString heading) {
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
    heading = heading.trimmed().replace(lineBreak, QStringLiteral(" "));
    heading.replace(QStringLiteral("S<<-- HERE>"), QStringLiteral("<-- HERE"));
    heading.replace(QStringLiteral("E<lt>"), QStringLiteral("<"));
    heading.replace(QStringLiteral("E<gt>"), QStringLiteral(">"));
    static const QRegularExpression code(QStringLiteral(R"([SCIBFL]<([^<>]*)>)"));
    heading.replace(code, QStringLiteral("\\1"));
    return heading;
}

// Heading -> perl's class letter and categories, from the first "(X ...)" paragraph after it.
QHash<QString, QString> readPerldiag(QString *error) {
    QProcess perldoc;
    perldoc.start(QStringLiteral("perldoc"), {QStringLiteral("-l"), QStringLiteral("perldiag")});
    perldoc.waitForFinished(60000);
    const QString path = QString::fromLocal8Bit(perldoc.readAllStandardOutput()).trimmed();
    QFile pod(path);
    if (path.isEmpty() || !pod.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("perldiag not found (install perl-doc): ") + path;
        return {};
    }
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression kindParagraph(QStringLiteral(R"(^\(([A-Z][^)]*)\))"));
    const QStringList paragraphs = QString::fromUtf8(pod.readAll()).split(blankLines);
    QHash<QString, QString> kinds;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (!paragraphs.at(i).startsWith(QStringLiteral("=item ")))
            continue;
        const QString heading = plainHeading(paragraphs.at(i).mid(6));
        for (qsizetype j = i + 1; j < paragraphs.size() && j <= i + 8; ++j) {
            const QRegularExpressionMatch m = kindParagraph.match(paragraphs.at(j));
            if (m.hasMatch()) {
                kinds.insert(heading, m.captured(1));
                break;
            }
        }
    }
    return kinds;
}

// A message perl could print for the template: each placeholder filled with a sample.
QString sampleMessage(const QString &messageTemplate) {
    static const QRegularExpression conversion(
        QStringLiteral(R"(%[-+ #0]*\d*(?:\.\d+)?(?:ll|l|L|q|z|j)?([sdiuoxXcfgep]))"));
    QString message;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = conversion.globalMatch(messageTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        message += messageTemplate.mid(last, m.capturedStart() - last);
        const QChar letter = m.captured(1).front();
        message += QStringLiteral("duio").contains(letter) ? QStringLiteral("42")
                   : QStringLiteral("xX").contains(letter) ? QStringLiteral("1f")
                   : letter == u'c'                        ? QStringLiteral("q")
                                                           : QStringLiteral("$变量");
        last = m.capturedEnd();
    }
    return message + messageTemplate.mid(last);
}

// Messages the table explains that perldiag has no heading for, with the class the table gives
// them: printed by core modules, perl's text with a suffix its heading leaves off, or a heading
// written shorter, its last words taken into the final %s (it matches the same messages).
const QHash<QString, QString> &messagesBeyondPerldiag() {
    static const QHash<QString, QString> messages = {
        {QStringLiteral("\"%s\" is not exported by the %s module"), QStringLiteral("W")},
        {QStringLiteral("Can't continue after import errors"), QStringLiteral("F")},
        {QStringLiteral("Feature \"%s\" is not supported by Perl %s"), QStringLiteral("F")},
        {QStringLiteral("Invalid separator character %s in PerlIO layer %s"),
         QStringLiteral("W layer")},
        {QStringLiteral("Use of each() on hash after insertion without resetting hash iterator "
                        "results in undefined behavior, Perl interpreter: 0x%x"),
         QStringLiteral("S internal")},
    };
    return messages;
}

} // namespace

class TestDiagnosticsData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tableLoadsWhole();
    void entry_data();
    void entry();
    void templatesAreDistinct();
    void malformedTableIsReported();

private:
    QHash<QString, QString> perldiag_;
};

void TestDiagnosticsData::initTestCase() {
    QString error;
    perldiag_ = readPerldiag(&error);
    QVERIFY2(!perldiag_.isEmpty(), qPrintable(error));
}

void TestDiagnosticsData::tableLoadsWhole() {
    QFile file(QStringLiteral(":/diagnostics/messages.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const diagnostics::TableLoad load = diagnostics::parse_table(QString::fromUtf8(file.readAll()));
    QVERIFY2(load.errors.isEmpty(), qPrintable(load.errors.join(u'\n')));
    QCOMPARE(diagnostics::builtin_table().size(), load.entries.size());
    QVERIFY2(load.entries.size() >= 150, qPrintable(QString::number(load.entries.size())));
}

void TestDiagnosticsData::entry_data() {
    QTest::addColumn<int>("index");
    const QList<DiagnosticEntry> &table = diagnostics::builtin_table();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(qPrintable(table.at(i).messageTemplate)) << i;
}

void TestDiagnosticsData::entry() {
    QFETCH(int, index);
    const DiagnosticEntry &e = diagnostics::builtin_table().at(index);

    if (const auto beyond = messagesBeyondPerldiag().constFind(e.messageTemplate);
        beyond != messagesBeyondPerldiag().constEnd()) {
        QVERIFY2(!perldiag_.contains(e.messageTemplate), "now a perldiag heading: drop it here");
        QCOMPARE(e.kind, *beyond);
    } else {
        QVERIFY2(perldiag_.contains(e.messageTemplate), "not a heading of the installed perldiag");
        QCOMPARE(e.kind, perldiag_.value(e.messageTemplate));
    }

    for (const QString &text : {e.meaning, e.cause, e.fix}) {
        QVERIFY(!text.isEmpty());
        // Written for Chinese readers, and representable in the GBK a script may be saved in.
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        QVERIFY2(text.contains(han), qPrintable(text));
        QCOMPARE(text::decodeGbk(text::encodeGbk(text)), text);
    }

    // The built matcher finds this very entry for a message perl could print from it.
    const QString message = sampleMessage(e.messageTemplate);
    const DiagnosticEntry *found = diagnostics::builtin_matcher().match(message);
    QVERIFY2(found, qPrintable(message));
    QCOMPARE(found->messageTemplate, e.messageTemplate);
}

void TestDiagnosticsData::templatesAreDistinct() {
    QSet<QString> seen;
    for (const DiagnosticEntry &e : diagnostics::builtin_table()) {
        QVERIFY2(!seen.contains(e.messageTemplate), qPrintable(e.messageTemplate));
        seen.insert(e.messageTemplate);
    }
}

void TestDiagnosticsData::malformedTableIsReported() {
    const diagnostics::TableLoad load = diagnostics::parse_table(
        QStringLiteral("# comment\n"
                       "template: Died\nkind: F\nmeaning: 甲\ncause: 乙\nfix: 丙\n\n"
                       "template: Missing fix\nkind: W\nmeaning: 甲\ncause: 乙\n\n"
                       "template: Bad kind\nkind: Q\nmeaning: 甲\ncause: 乙\nfix: 丙\n\n"
                       "meaning: orphan\n"
                       "template: x\ncolour: red\n"));
    QCOMPARE(load.entries.size(), 1);
    QCOMPARE(load.entries.at(0).messageTemplate, QStringLiteral("Died"));
    QCOMPARE(load.errors.size(), 5);
    QVERIFY(load.errors.at(0).startsWith(QStringLiteral("line 8:")));
}

QTEST_GUILESS_MAIN(TestDiagnosticsData)
#include "tst_diagnosticsdata.moc"
