// Marks on the script from a real check, through a real (unshown) editor: which lines carry a
// picture, where the squiggle lies, what the tip says, stepping, clearing on edit; and the
// output page's layout of messages and explanations.

#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/explainedoutput.h"
#include "diagnostics/syntaxcheck.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"

#include <QSignalSpy>
#include <QtTest>

using diagnostics::DiagnosticMarks;
using diagnostics::LineRole;
using SB = QsciScintillaBase;

namespace {

// Runs the script through a SyntaxCheck and blocks until its finished signal arrives. The list is
// empty both for a script that draws no messages and when 30 s pass without the signal.
QList<diagnostics::PerlMessage> check(const QByteArray &script) {
    diagnostics::SyntaxCheck syntaxCheck;
    // The spy has to be connected before start(), because it records only signals emitted after
    // its construction. Its wait() runs an event loop, which the asynchronous check needs to make
    // progress.
    QSignalSpy finished(&syntaxCheck, &diagnostics::SyntaxCheck::finished);
    syntaxCheck.start(script, text::Encoding::Utf8, QString());
    if (!finished.wait(30000))
        return {};
    // The spy stores each emission as a list of QVariants, so this takes the first argument of the
    // first emission and converts it back to a CheckResult.
    return finished.at(0).at(0).value<diagnostics::CheckResult>().messages;
}

// The script below: an undeclared variable on line 3 (error), a second "my $dup" on line 5
// (warning) and a syntax error on line 7 whose quoted token is "print".
const QByteArray kScript = "use strict;\n"
                           "my $dup = 1;\n"
                           "print $undeclared;\n"
                           "my $ok = 1;\n"
                           "my $dup = 2;\n"
                           "my $x = 1\n"
                           "  print 'x';\n";

} // namespace

class TestDiagnosticMarks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void marksTheNamedLines();
    void squiggleUnderTheQuotedToken();
    void tipShowsMessageAndExplanation();
    void stepsThroughMarkedLinesAndWraps();
    void editingALineClearsOnlyItsMarks();
    void marksFollowTheirLineWhenLinesAreAddedAbove();
    void nextCheckReplacesAllMarks();
    void lineNamedThousandsOfTimes();
    void outputPageLayout();
    void runNotesOnTheMessagesLastLine_data();
    void runNotesOnTheMessagesLastLine();

private:
    // SCI_MARKERGET returns one bit per marker number. Masking with kMarkerMask keeps markers that
    // do not belong to the diagnostics out of the exact comparisons.
    long markersOn(long line) const {
        return m_editor->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) &
               DiagnosticMarks::kMarkerMask;
    }
    bool squiggleAt(long position, int indicator) const {
        return m_editor->send(SB::SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator),
                              position) != 0;
    }
    // The text goes in before the messages, since marks are set on lines of the text now in the
    // editor. The check runs on the same bytes, so perl's line numbers fit.
    void load(const QByteArray &script) {
        m_editor->setDocumentBytes(script);
        m_marks->show_messages(check(script));
    }

    // Valid only between init() and cleanup(); the test owns the editor and deletes it there.
    editor::EditorControl *m_editor = nullptr;
    DiagnosticMarks *m_marks = nullptr;
};

// Qt Test calls this before each test function and each data row, so no marks carry over.
// Registering the type again on each call does no harm.
void TestDiagnosticMarks::init() {
    qRegisterMetaType<diagnostics::CheckResult>();
    m_editor = new editor::EditorControl;
    editor::apply_creation_settings(*m_editor);
    m_marks = new DiagnosticMarks(m_editor, m_editor);
}

void TestDiagnosticMarks::cleanup() {
    delete m_editor;
}

void TestDiagnosticMarks::marksTheNamedLines() {
    load(kScript);
    // Covers the seven script lines, indexes 0 to 6. The whole mask is compared, so a line
    // carrying both an error and a warning marker would fail too.
    for (long line = 0; line < 7; ++line) {
        const long expected = line == 2 || line == 6 ? 1L << DiagnosticMarks::kErrorMarker
                              : line == 4            ? 1L << DiagnosticMarks::kWarningMarker
                                                     : 0L;
        QCOMPARE(markersOn(line), expected);
    }
}

void TestDiagnosticMarks::squiggleUnderTheQuotedToken() {
    load(kScript);
    // Line 7 "  print 'x';": perl quotes "print", so the squiggle covers that word only.
    const long line7 = m_editor->send(SB::SCI_POSITIONFROMLINE, 6);
    // Two spaces precede the word, so "print" takes offsets 2 to 6. Offsets 1 and 7 are the
    // neighbours just outside, which pins both ends of the squiggle.
    QVERIFY(!squiggleAt(line7 + 1, DiagnosticMarks::kErrorSquiggle));
    QVERIFY(squiggleAt(line7 + 2, DiagnosticMarks::kErrorSquiggle));
    QVERIFY(squiggleAt(line7 + 6, DiagnosticMarks::kErrorSquiggle));
    QVERIFY(!squiggleAt(line7 + 7, DiagnosticMarks::kErrorSquiggle));
    // Nothing quoted on line 3: the whole text of the line; line 5 has a warning's squiggle.
    const long line3 = m_editor->send(SB::SCI_POSITIONFROMLINE, 2);
    QVERIFY(squiggleAt(line3, DiagnosticMarks::kErrorSquiggle));
    // In "print $undeclared;" the "$" is at offset 6 and the final "d" at offset 16, so the
    // squiggle must reach at least the end of the variable name.
    QVERIFY(squiggleAt(line3 + 16, DiagnosticMarks::kErrorSquiggle));
    QVERIFY(!squiggleAt(line3, DiagnosticMarks::kWarningSquiggle));
    QVERIFY(
        !squiggleAt(m_editor->send(SB::SCI_POSITIONFROMLINE, 3), DiagnosticMarks::kErrorSquiggle));
}

void TestDiagnosticMarks::tipShowsMessageAndExplanation() {
    load(kScript);
    const QString tip = m_marks->tip_for_line(2);
    QVERIFY(
        tip.startsWith(QStringLiteral("Global symbol \"$undeclared\" requires explicit package")));
    QVERIFY2(tip.contains(QStringLiteral("变量没有声明")), qPrintable(tip));
    QVERIFY(m_marks->tip_for_line(3).isEmpty());

    // The pointer resting anywhere on the line shows the tip under the line's start.
    m_editor->resize(600, 300);
    // The editor must be on screen before the second half: the tip is a window of its own, and its
    // place is compared in global coordinates.
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    const long lineEnd = m_editor->send(SB::SCI_GETLINEENDPOSITION, 2);
    emit m_editor->view()->SCN_DWELLSTART(static_cast<int>(lineEnd), 0, 0);
    QVERIFY(m_editor->send(SB::SCI_CALLTIPACTIVE));
    QWidget *tipWindow = nullptr;
    // The tip's class is not available here, so its window is found by class name among the
    // visible top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QByteArray(w->metaObject()->className()).contains("CallTip") && w->isVisible())
            tipWindow = w;
    QVERIFY(tipWindow);
    const int startX = m_editor->view()->viewport()->mapToGlobal(QPoint(0, 0)).x() +
                       int(m_editor->send(SB::SCI_POINTXFROMPOSITION, 0,
                                          m_editor->send(SB::SCI_POSITIONFROMLINE, 2)));
    // Allows 20 pixels for the tip's own frame and offset. The line's end lies 18 characters
    // further right, so a tip opened there would miss this range.
    QVERIFY2(qAbs(tipWindow->x() - startX) < 20,
             qPrintable(QStringLiteral("%1 vs %2").arg(tipWindow->x()).arg(startX)));
    // The first tip has to be closed, or the check that an unmarked line opens none would still
    // see it active.
    m_editor->send(SB::SCI_CALLTIPCANCEL);
    emit m_editor->view()->SCN_DWELLSTART(
        static_cast<int>(m_editor->send(SB::SCI_GETLINEENDPOSITION, 3)), 0, 0);
    QVERIFY(!m_editor->send(SB::SCI_CALLTIPACTIVE));
}

// The marked indexes are 2, 4 and 6. The search leaves out the line it starts from, so 2 forward
// gives 4, and it wraps at both ends: 6 forward gives 2, 2 backward gives 6. With no marks left
// the result is -1.
void TestDiagnosticMarks::stepsThroughMarkedLinesAndWraps() {
    load(kScript);
    QCOMPARE(m_marks->next_marked_line(0, true), 2L);
    QCOMPARE(m_marks->next_marked_line(2, true), 4L);
    QCOMPARE(m_marks->next_marked_line(6, true), 2L);
    QCOMPARE(m_marks->next_marked_line(2, false), 6L);
    QCOMPARE(m_marks->next_marked_line(5, false), 4L);
    m_marks->clear();
    QCOMPARE(m_marks->next_marked_line(0, true), -1L);
}

void TestDiagnosticMarks::editingALineClearsOnlyItsMarks() {
    load(kScript);
    // Type at the end of line 3 with real keystrokes.
    m_editor->send(SB::SCI_GOTOPOS, m_editor->send(SB::SCI_GETLINEENDPOSITION, 2));
    QTest::keyClick(m_editor->view(), Qt::Key_Space);
    QCOMPARE(markersOn(2), 0L);
    QVERIFY(
        !squiggleAt(m_editor->send(SB::SCI_POSITIONFROMLINE, 2), DiagnosticMarks::kErrorSquiggle));
    QVERIFY(m_marks->tip_for_line(2).isEmpty());
    QVERIFY(markersOn(4) != 0);
    QVERIFY(markersOn(6) != 0);

    // Backspace at the start of line 5 joins it to line 4: line 5's warning goes.
    m_editor->send(SB::SCI_GOTOPOS, m_editor->send(SB::SCI_POSITIONFROMLINE, 4));
    // Deleting the line break moves later lines up by one. Scintilla hands a removed line's
    // markers to the line before it, so the joined line, index 3, must be checked for a leftover
    // warning.
    QTest::keyClick(m_editor->view(), Qt::Key_Backspace);
    QCOMPARE(markersOn(3), 0L);
    // Indexes 2 and 4 have lost their marks by now, so the first hit from the top is the syntax
    // error, moved from 6 to 5.
    QCOMPARE(m_marks->next_marked_line(0, true), 5L); // line 7 is now line 6
}

void TestDiagnosticMarks::marksFollowTheirLineWhenLinesAreAddedAbove() {
    load(kScript);
    m_editor->send(SB::SCI_GOTOPOS, 0);
    QTest::keyClick(m_editor->view(), Qt::Key_Return);
    QCOMPARE(markersOn(3), 1L << DiagnosticMarks::kErrorMarker); // was line 3 (index 2)
    // The tip is looked up by the new line number, so the stored message has to move along with
    // the marker.
    QVERIFY(m_marks->tip_for_line(3).contains(QStringLiteral("$undeclared")));
}

void TestDiagnosticMarks::nextCheckReplacesAllMarks() {
    load(kScript);
    // This script draws no messages, so any marker found afterwards would be left over from the
    // first check.
    load("use strict;\nmy $x = 1;\n");
    for (long line = 0; line < m_editor->lineCount(); ++line)
        QCOMPARE(markersOn(line), 0L);
    QCOMPARE(m_marks->next_marked_line(0, true), -1L);
}

void TestDiagnosticMarks::lineNamedThousandsOfTimes() {
    // A loop warning on every input line: the same message thousands of times, and 30 that
    // differ only in the input line.
    m_editor->setDocumentBytes("use warnings;\nwhile (<STDIN>) { print $x + $_ }\n");
    QString output;
    for (int i = 0; i < 5000; ++i)
        output +=
            QStringLiteral("Use of uninitialized value $x in addition (+) at _tmp.pl line 2.\n");
    for (int i = 1; i <= 30; ++i)
        output += QStringLiteral("Use of uninitialized value $x in addition (+) at _tmp.pl line 2, "
                                 "<STDIN> line %1.\n")
                      .arg(i);
    m_marks->show_messages(diagnostics::parse_messages(output, QStringLiteral("_tmp.pl"), false));
    QCOMPARE(markersOn(1), 1L << DiagnosticMarks::kWarningMarker);
    const QStringList paragraphs = m_marks->tip_for_line(1).split(QStringLiteral("\n\n"));
    // The 5000 equal messages count once and the 30 with an input line count singly, making 31
    // distinct texts. The tip shows kTipMessages of them and adds one closing paragraph, which
    // must name the remainder, 31 minus that limit.
    QCOMPARE(paragraphs.size(), DiagnosticMarks::kTipMessages + 1);
    QCOMPARE(paragraphs.first().section(u'\n', 0, 0),
             QStringLiteral("Use of uninitialized value $x in addition (+) at _tmp.pl line 2."));
    QVERIFY2(paragraphs.last().contains(QString::number(31 - DiagnosticMarks::kTipMessages)),
             qPrintable(paragraphs.last()));
    QCOMPARE(m_marks->next_marked_line(0, true), 1L);
}

// Five input lines become eleven page lines: each of the two explained messages is followed by
// three explanation lines, while the output, the unexplained message and the summary take one line
// each.
void TestDiagnosticMarks::outputPageLayout() {
    const QList<diagnostics::PerlMessage> items = diagnostics::parse_messages(
        QStringLiteral("hello\n"
                       "Bareword found where operator expected at - line 2, near \"1 foo\"\n"
                       "\t(Missing operator before foo?)\n"
                       "mystery at - line 3.\n"
                       "- had compilation errors.\n"),
        QStringLiteral("-"), true);
    const QList<diagnostics::OutputLine> lines = diagnostics::explained_output(items);
    QList<LineRole> roles;
    for (const diagnostics::OutputLine &l : lines)
        roles << l.role;
    // perl's hint under the message is explained on its own.
    const QList<LineRole> expected = {
        LineRole::Output,      LineRole::Warning,     LineRole::Explanation,
        LineRole::Explanation, LineRole::Explanation, LineRole::Warning,
        LineRole::Explanation, LineRole::Explanation, LineRole::Explanation,
        LineRole::Error, // no entry: shown as perl wrote it, unexplained
        LineRole::Summary};
    QCOMPARE(roles, expected);
    QVERIFY(lines.at(2).text.startsWith(diagnostics::kExplanationIndent));
    // The message field is an index into the parsed items. "hello" is item 0, so the bareword
    // message is 1 and its hint 2; plain output has -1.
    QCOMPARE(lines.at(2).message, 1);
    QCOMPARE(lines.at(5).text, QStringLiteral("\t(Missing operator before foo?)"));
    QCOMPARE(lines.at(6).message, 2);
    QCOMPARE(lines.at(0).message, -1);
}

// Each row gives raw output and the 0-based lines after which a note belongs: the last line of
// each explained message. Messages without an explanation, summaries and plain output get none.
void TestDiagnosticMarks::runNotesOnTheMessagesLastLine_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<long>>("lines"); // of the notes, as the output view counts lines

    const QString division = QStringLiteral("Illegal division by zero at _tmp.pl line 2.");
    QTest::newRow("LF") << QStringLiteral("a\n") + division + u'\n' << QList<long>{1};
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") + division + QStringLiteral("\r\n")
                           << QList<long>{2};
    QTest::newRow("CR alone ends a line")
        << QStringLiteral("10%\r20%\rdone\n") + division << QList<long>{3};
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\n") + division << QList<long>{2};
    QTest::newRow("no line end at the end") << QStringLiteral("x\n") + division << QList<long>{1};
    QTest::newRow("continuation line")
        << division + QStringLiteral("\n\tmain::f() called at _tmp.pl line 5\n") + division
        << QList<long>{1, 2};
    QTest::newRow("hint line: a message of its own")
        << QStringLiteral("Bareword found where operator expected at _tmp.pl line 2, near \"$x "
                          "foo\"\n\t(Missing operator before foo?)\n") +
               division
        << QList<long>{0, 1, 2};
    QTest::newRow("quotation over lines")
        << QStringLiteral("syntax error at _tmp.pl line 3, near \"foo\nbar\nbaz\"\n") + division
        << QList<long>{2, 3};
    QTest::newRow("unexplained message, summary, output")
        << QStringLiteral("mystery at _tmp.pl line 1.\nhello\n") + division +
               QStringLiteral("\n_tmp.pl had compilation errors.\n")
        << QList<long>{2};
}

void TestDiagnosticMarks::runNotesOnTheMessagesLastLine() {
    QFETCH(QString, output);
    QFETCH(QList<long>, lines);
    const QList<diagnostics::ExplanationNote> notes = diagnostics::explanation_notes(
        diagnostics::parse_messages(output, QStringLiteral("_tmp.pl"), true));
    QList<long> noted;
    for (const diagnostics::ExplanationNote &note : notes) {
        noted << note.line;
        QVERIFY(note.text.startsWith(diagnostics::kExplanationIndent));
        // A blank line inside a note would break it apart in the output view, so none is allowed.
        QVERIFY(!note.text.contains(QStringLiteral("\n\n")));
    }
    // Comparing whole lists checks the number of notes and their order as well as their lines.
    QCOMPARE(noted, lines);
}

// Creates a QApplication, which the editor widget and the key events need.
QTEST_MAIN(TestDiagnosticMarks)
#include "tst_diagnosticmarks.moc"
