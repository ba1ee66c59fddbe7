// "格式化代码" and "代码审查" through the real main window with the real perltidy and perlcritic:
// the formatted text against perltidy run by hand, undo, the caret, selections, the user's
// profiles, perltidy's errors, GBK and NUL bytes, missing or misbehaving tools; the review's
// marks, explanations, F4, edits, the severity preference, and stops that leave no process.

#include "app/mainwindow.h"
#include "editing/preferences.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "review/policies.h"
#include "review/reviewcontroller.h"
#include "review/reviewmarks.h"
#include "reviewfixture.h"
#include "runner/outputview.h"
#include "scripteddialogs.h"
#include "text/encoding.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using review::CriticResult;
using review::ReviewController;
using review::ReviewMarks;
using review::TidyResult;
using SB = QsciScintillaBase;

namespace {

// Badly indented, with the caret's code line ("return $a+$b;") easy to find afterwards.
const QByteArray kMessy = "use strict;\nuse warnings;\nsub total{\nmy($a,$b)=@_;\n"
                          "if($a){\nreturn $a+$b;}\n   return 0;\n}\nprint total(1,2),\"\\n\";\n";

// Breaks five policies of severity 5, one per line: 6, 7, 8, 11 and 12 (1-based).
const QByteArray kFiveFaults = "#!/usr/bin/perl\nuse strict;\nuse warnings;\n\n"
                               "my $code = \"print 1\";\neval $code;\nmy $n = 010;\n"
                               "sub twice($) {\n    return 2 * shift;\n}\nmy $x = 1 if $n;\n"
                               "select(undef, undef, undef, 0.25);\nprint twice($n), \"\\n\";\n";
const QList<std::pair<long, QString>> kFiveFound = {
    {5, QStringLiteral("BuiltinFunctions::ProhibitStringyEval")},
    {6, QStringLiteral("ValuesAndExpressions::ProhibitLeadingZeros")},
    {7, QStringLiteral("Subroutines::ProhibitSubroutinePrototypes")},
    {10, QStringLiteral("Variables::ProhibitConditionalDeclarations")},
    {11, QStringLiteral("BuiltinFunctions::ProhibitSleepViaSelect")},
};

// Gives the reference text by running the perltidy found on PATH, with the code on standard input
// and the result on standard output. The working directory matters because perltidy looks there
// for a .perltidyrc. No error is reported here: if perltidy cannot start, the result is simply
// empty.
QByteArray tidyByHand(const QByteArray &code, const QString &directory, const QStringList &extra) {
    QProcess perltidy;
    perltidy.setWorkingDirectory(directory);
    perltidy.start(QStringLiteral("perltidy"), QStringList{"-st", "-se"} + extra);
    perltidy.write(code);
    // perltidy reads its input up to end of file, so without closing the channel it would go on
    // waiting for more code until the timeout.
    perltidy.closeWriteChannel();
    perltidy.waitForFinished(30000);
    return perltidy.readAllStandardOutput();
}

QString trimmedLine(const editor::EditorControl *e, long line) {
    return QString::fromUtf8(e->lineText(line)).trimmed();
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name. init() and cleanup() run around every row, so each row gets its own window, work
// folder and dialog guard, while m_home is shared by the whole run.
class TestReviewWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatsAsPerltidyAndUndoesInOneStep_data();
    void formatsAsPerltidyAndUndoesInOneStep();
    void formatsOnlyTheSelectedLines();
    void honoursPerltidyrcInTheFilesFolder();
    void perltidyErrorLeavesTextAndLinksItsLine();
    void keepsGbkBytes();
    void refusesTextWithNulBytes();
    void reportsMissingTools_data();
    void reportsMissingTools();
    void unusableToolOutputChangesNothing_data();
    void unusableToolOutputChangesNothing();

    void marksExplainsAndStepsThroughFindings();
    void followsSeverityAndPerlcriticrc();
    void givesUpPlacingWhenInterrupted_data();
    void givesUpPlacingWhenInterrupted();
    void keepsOneMarkPerLineAcrossParts();
    void stopAndTimeOutLeaveNoProcess_data();
    void stopAndTimeOutLeaveNoProcess();

private:
    // Saves code as name in the work folder and opens it in the window.
    void openFile(const QByteArray &code, const QString &name = QStringLiteral("script.pl"));
    TidyResult format();
    CriticResult reviewCode();
    // Sets the indentation of the open document, which the formatter is expected to pass on to
    // perltidy: useSpaces(4) pairs with "-i=4" in the run by hand. It acts on the current editor,
    // so call it after openFile().
    void useSpaces(int width) {
        editor::EditorControl *e = m_w->codeEditor();
        e->send(SB::SCI_SETUSETABS, 0);
        e->send(SB::SCI_SETINDENT, static_cast<unsigned long>(width));
    }
    long caretLine() const {
        return m_w->codeEditor()->lineFromPosition(m_w->codeEditor()->currentPos());
    }
    QString output() const { return m_w->outputBox()->plainText(); }
    ReviewController *reviewer() const { return m_w->reviewer(); }

    QTemporaryDir m_home; // no profile of the machine's user
    // Optional so that init() can replace it with a new, empty folder. Members are destroyed in
    // reverse order of declaration, so the window also goes before the guard and the folder when
    // cleanup() has not run.
    std::optional<QTemporaryDir> m_work;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_w;
};

// Cuts the run off from the machine's own setup before any window or tool starts. Child processes
// inherit this environment, so perltidy and perlcritic look for a profile in an empty home folder,
// and the two unset variables can no longer point them to another one. Otherwise a user's profile
// could change the expected text or findings.
void TestReviewWindow::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("PERLTIDY");
    qunsetenv("PERLCRITIC");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenTest"));
    // A failure in initTestCase() makes Qt Test skip all the tests, so a missing tool gives one
    // clear message instead of a failure in each of them.
    for (const char *tool : {"perltidy", "perlcritic"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL("perltidy and perlcritic must be installed (scripts/deps.sh installs them)");
}

void TestReviewWindow::init() {
    // Runs before the window is made, so it starts with default settings and nothing stored by an
    // earlier test carries over. The organization name set in initTestCase() keeps this from
    // touching anyone's real settings.
    QSettings().clear();
    m_work.emplace();
    QVERIFY(m_work->isValid());
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<app::MainWindow>();
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
}

// Undoes init() in reverse. The window goes first, while the dialog guard and the work folder
// still exist, so anything it does while closing still finds both.
void TestReviewWindow::cleanup() {
    m_w.reset();
    m_dialogs.reset();
    m_work.reset();
}

// The file is closed before the window opens it, so that all bytes are on disk by then. The Qt
// checks return from this function only: after a failure here the test is marked as failed, but
// the caller continues with its next line.
void TestReviewWindow::openFile(const QByteArray &code, const QString &name) {
    const QString path = m_work->filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(code), code.size());
    file.close();
    QVERIFY(m_w->open_file(path));
    m_w->codeEditor()->setFocus();
}

// Formats through the keyboard shortcut, as a user would, and returns the result carried by
// formatFinished. The spy has to exist before the key is pressed, and wait() counts only signals
// that arrive while it is waiting, so the controller must report from a later turn of the event
// loop. After 30 seconds without a signal a default-constructed result is returned.
TidyResult TestReviewWindow::format() {
    QSignalSpy done(reviewer(), &ReviewController::formatFinished);
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    if (!done.wait(30000))
        return TidyResult();
    return done.first().first().value<TidyResult>();
}

// Same pattern as format(), with a longer limit for perlcritic. It returns only when the whole
// review has ended, so a test that has to act in the middle of one either connects to the critic
// first or presses the key itself.
CriticResult TestReviewWindow::reviewCode() {
    QSignalSpy done(reviewer(), &ReviewController::reviewFinished);
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    if (!done.wait(60000))
        return CriticResult();
    return done.first().first().value<CriticResult>();
}

void TestReviewWindow::formatsAsPerltidyAndUndoesInOneStep_data() {
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<QStringList>("arguments"); // perltidy's, for the document's indentation
    QTest::newRow("spaces") << false << QStringList{"-i=3"};
    // "-et=3" makes perltidy write a tab for every three leading spaces, matching a document that
    // indents by 3 and uses tabs.
    QTest::newRow("tabs") << true << QStringList{"-i=3", "-et=3"};
}

void TestReviewWindow::formatsAsPerltidyAndUndoesInOneStep() {
    QFETCH(bool, tabs);
    QFETCH(QStringList, arguments);
    openFile(kMessy);
    editor::EditorControl *e = m_w->codeEditor();
    useSpaces(3);
    // useSpaces() has just switched tabs off, so this must come after it for the "tabs" row to
    // have any effect.
    e->send(SB::SCI_SETUSETABS, tabs ? 1 : 0);
    e->gotoLine(5); // "return $a+$b;}"
    QCOMPARE(format().outcome, TidyResult::Outcome::Tidied);
    const QByteArray expected = tidyByHand(kMessy, m_work->path(), arguments);
    // Checks the reference itself: if perltidy by hand had ignored the tab option, both rows would
    // compare the same kind of text and the tab setting would go untested.
    QCOMPARE(expected.contains('\t'), tabs);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(e->text(), expected);
    // The caret must follow its code, not its line number. It was set on "return $a+$b;}", and
    // perltidy moves the brace to a line of its own and may add lines above, so the test looks for
    // the statement.
    QCOMPARE(trimmedLine(e, caretLine()), QStringLiteral("return $a + $b;"));
    QVERIFY(m_w->statusBar3()->partText(0).contains(QStringLiteral("格式化完成")));

    // One undo must bring back every byte, so the formatter has to put its text in as a single
    // undo action.
    QTest::keyClick(e->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->text(), kMessy);
}

void TestReviewWindow::formatsOnlyTheSelectedLines() {
    openFile(kMessy);
    editor::EditorControl *e = m_w->codeEditor();
    useSpaces(4);
    // From the middle of line 4 into line 6: whole lines 4-6 (1-based) are formatted.
    const long from = e->send(SB::SCI_POSITIONFROMLINE, 3) + 3;
    // Line index 5 is the last one selected. The selection ends two characters into "return
    // $a+$b;}", so formatting only the selected characters would cut that statement apart.
    const long to = e->send(SB::SCI_POSITIONFROMLINE, 5) + 2;
    e->send(SB::SCI_SETSEL, static_cast<unsigned long>(from), to);
    QCOMPARE(format().outcome, TidyResult::Outcome::Tidied);
    const QList<QByteArray> lines = kMessy.split('\n');
    // Splits kMessy where the formatter should: indexes 0-2 stay, 3-5 are formatted, and the rest
    // stays from 6 on. The text ends in a newline, so split() yields an empty last item, and
    // joining the tail gives that newline back.
    const QByteArray head = lines.mid(0, 3).join('\n') + '\n';
    const QByteArray selected = lines.mid(3, 3).join('\n') + '\n';
    const QByteArray tail = lines.mid(6).join('\n');
    QCOMPARE(e->text(), head + tidyByHand(selected, m_work->path(), {"-i=4"}) + tail);
}

void TestReviewWindow::honoursPerltidyrcInTheFilesFolder() {
    QFile profile(m_work->filePath(QStringLiteral(".perltidyrc")));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("-i=2\n");
    profile.close();
    openFile(kMessy);
    useSpaces(8); // the profile wins over the document's setting
    const TidyResult result = format();
    QCOMPARE(result.outcome, TidyResult::Outcome::Tidied);
    QCOMPARE(result.profile, QFileInfo(profile).absoluteFilePath());
    const QByteArray text = m_w->codeEditor()->text();
    // No "-i" is passed by hand, because perltidy picks up the same .perltidyrc from its working
    // directory. The next check requires exactly two spaces before "my", so a result indented by
    // the document's 8 would fail.
    QCOMPARE(text, tidyByHand(kMessy, m_work->path(), {}));
    QVERIFY(text.contains("\n  my ( $a, $b ) = @_;\n"));
}

void TestReviewWindow::perltidyErrorLeavesTextAndLinksItsLine() {
    // Two blocks are opened and only one is closed, which perltidy reports as an error. The text
    // has five lines, hence the range allowed below for the line number it names.
    const QByteArray unbalanced = "use strict;\nsub f {\n    if (1) {\n        print 1;\n}\n";
    openFile(unbalanced);
    const TidyResult result = format();
    QCOMPARE(result.outcome, TidyResult::Outcome::Failed);
    QCOMPARE(m_w->codeEditor()->text(), unbalanced);
    QVERIFY(!m_w->codeEditor()->send(SB::SCI_CANUNDO)); // nothing was put in and taken out
    // perltidy's messages on the output page; a line it names is a link that leads there.
    QVERIFY(output().contains(QStringLiteral("代码未改动")));
    const QStringList lines = output().split(u'\n');
    long linked = 0;
    while (linked < lines.size() && !lines.at(linked).startsWith(QStringLiteral("第 ")))
        ++linked;
    QVERIFY2(linked < lines.size(), qPrintable(output()));
    // The linked line starts like "第 4 行", so the second space-separated field is the number: "4"
    // becomes 4. If toInt() finds no number it gives 0, which the next check rejects.
    const int named = lines.at(linked).section(u' ', 1, 1).toInt();
    QVERIFY(named >= 1 && named <= 5);
    // Moves the caret away from the end of the text, so that arriving at a later line can only
    // come from the click.
    m_w->codeEditor()->gotoLine(0);
    runner::OutputView *out = m_w->outputBox();
    const long link = out->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(linked));
    // Scintilla gives the top left corner of the character in pixels. The few pixels added put the
    // click inside the first character instead of on its edge.
    const QPoint at(int(out->send(SB::SCI_POINTXFROMPOSITION, 0, link)) + 3,
                    int(out->send(SB::SCI_POINTYFROMPOSITION, 0, link)) + 5);
    QTest::mouseClick(out->view()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(caretLine(), long(named - 1));
}

void TestReviewWindow::keepsGbkBytes() {
    const QByteArray gbk = text::encodeGbk(
        QStringLiteral("use strict;\n# 计算总和\nmy $s=\"你好，世界\";\nif($s){print "
                       "$s,\"\\n\";}\n"));
    openFile(gbk, QStringLiteral("gbk.pl"));
    QCOMPARE(m_w->codeEditor()->encoding(), text::Encoding::Gbk);
    useSpaces(4);
    QCOMPARE(format().outcome, TidyResult::Outcome::Tidied);
    // Converts the editor's text back to GBK, so that the comparison is between the bytes a saved
    // file would hold.
    const QByteArray saved = text::fromDocument(m_w->codeEditor()->text(), text::Encoding::Gbk);
    // With "--character-encoding=none" perltidy passes the bytes through without decoding them.
    // The two checks that follow look for the Chinese comment and string themselves, since
    // equality alone would also hold if both runs had damaged them in the same way.
    QCOMPARE(saved, tidyByHand(gbk, m_work->path(), {"-i=4", "--character-encoding=none"}));
    QVERIFY(saved.contains(text::encodeGbk(QStringLiteral("# 计算总和\n"))));
    QVERIFY(saved.contains(text::encodeGbk(QStringLiteral("\"你好，世界\""))));
}

void TestReviewWindow::refusesTextWithNulBytes() {
    // The length is given because a QByteArray built from a plain C string ends at the first NUL,
    // which would leave only the start of the first line.
    const QByteArray withNul("print \"a\0b\";\nif(1){print 2;}\n", 30);
    openFile(withNul);
    QCOMPARE(format().outcome, TidyResult::Outcome::Refused);
    QCOMPARE(m_w->codeEditor()->text(), withNul);
    // The refusal must be told exactly once, in a dialog that names NUL as the reason.
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QVERIFY((*m_dialogs)->calls.first().text.contains(QStringLiteral("NUL")));
}

void TestReviewWindow::reportsMissingTools_data() {
    QTest::addColumn<bool>("tidy");
    QTest::addColumn<QString>("installLine");
    QTest::newRow("perltidy") << true << QStringLiteral("sudo apt install perltidy");
    QTest::newRow("perlcritic") << false << QStringLiteral("sudo apt install libperl-critic-perl");
}

void TestReviewWindow::reportsMissingTools() {
    QFETCH(bool, tidy);
    QFETCH(QString, installLine);
    openFile(kFiveFaults);
    // The work folder is new for each row, so nothing can exist at this path and starting the tool
    // must fail, although the real tools are installed.
    const QString absent = m_work->filePath(QStringLiteral("no-such-tool"));
    reviewer()->tidy()->set_program(absent);
    reviewer()->critic()->set_program(absent);
    if (tidy)
        QCOMPARE(format().outcome, TidyResult::Outcome::Missing);
    else
        QCOMPARE(reviewCode().outcome, CriticResult::Outcome::Missing);
    QCOMPARE(m_w->codeEditor()->text(), kFiveFaults);
    QVERIFY(reviewer()->marks()->marked_lines().empty());
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QVERIFY2(call.text.contains(installLine), qPrintable(call.text));
    QCOMPARE(call.icon, platform::Icon::Error);
}

void TestReviewWindow::unusableToolOutputChangesNothing_data() {
    QTest::addColumn<bool>("tidy");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // Both scripts first read all their input and then exit with 0. Neither a broken pipe nor an
    // exit code can therefore explain the failure: it has to be noticed from the output alone,
    // which is empty for perltidy and not a finding for perlcritic.
    QTest::newRow("perltidy writes nothing") << true << QByteArray("cat > /dev/null\nexit 0\n")
                                             << QStringLiteral("perltidy 没有输出任何内容");
    QTest::newRow("perlcritic prints something unexpected")
        << false << QByteArray("cat > /dev/null\necho 'Segmentation of the fault'\nexit 0\n")
        << QStringLiteral("Segmentation of the fault");
}

void TestReviewWindow::unusableToolOutputChangesNothing() {
    QFETCH(bool, tidy);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    openFile(kFiveFaults);
    const QString tool = reviewtest::writeScript(*m_work, QStringLiteral("tool"), body);
    if (tidy) {
        reviewer()->tidy()->set_program(tool);
        QCOMPARE(format().outcome, TidyResult::Outcome::Failed);
    } else {
        reviewer()->critic()->set_program(tool);
        QCOMPARE(reviewCode().outcome, CriticResult::Outcome::Failed);
    }
    QCOMPARE(m_w->codeEditor()->text(), kFiveFaults);
    QVERIFY(reviewer()->marks()->marked_lines().empty());
    QVERIFY2(output().contains(shown), qPrintable(output()));
    QVERIFY(m_w->statusBar3()->partText(0).contains(tidy ? QStringLiteral("代码未改动")
                                                         : QStringLiteral("代码审查失败")));
}

void TestReviewWindow::marksExplainsAndStepsThroughFindings() {
    openFile(kFiveFaults);
    const CriticResult result = reviewCode();
    QCOMPARE(result.outcome, CriticResult::Outcome::Reviewed);
    std::vector<long> expectedLines;
    for (const auto &[line, policy] : kFiveFound)
        expectedLines.push_back(line);
    // Checks the whole list, so a mark on any line without a finding fails as well.
    QCOMPARE(reviewer()->marks()->marked_lines(), expectedLines);
    editor::EditorControl *e = m_w->codeEditor();
    // Apart from perl's own marks.
    for (long line : expectedLines)
        QCOMPARE(e->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)),
                 long(ReviewMarks::kMarkerMask));

    // Each finding is listed with its Chinese explanation, and its tip has it too.
    const QString text = output();
    for (const auto &[line, policy] : kFiveFound) {
        const review::PolicyExplanation *entry = review::policy_explanation(policy);
        QVERIFY2(entry, qPrintable(policy));
        const qsizetype at = text.indexOf(QStringLiteral("第 %1 行").arg(line + 1));
        QVERIFY2(at >= 0, qPrintable(text));
        QVERIFY(text.indexOf(policy, at) >= 0);
        QVERIFY(text.indexOf(entry->what, at) > at);
        QVERIFY(text.indexOf(entry->fix, at) > at);
        // With its example, wrong and right, under the finding and in the tip.
        const QString wrong = QStringLiteral("错误写法：") + entry->wrong;
        const QString right = QStringLiteral("正确写法：") + entry->right;
        // Start of the next finding, or -1 for the last one. The example must come before it;
        // otherwise a match could belong to the finding below.
        const qsizetype next = text.indexOf(QStringLiteral("\n第 "), at + 1);
        QVERIFY2(text.indexOf(wrong, at) > at && text.indexOf(right, at) > at, qPrintable(text));
        QVERIFY(next < 0 || text.indexOf(right, at) < next);
        const QString tip = reviewer()->marks()->tip_for_line(line);
        QVERIFY(tip.contains(entry->why));
        QVERIFY2(tip.contains(wrong) && tip.contains(right), qPrintable(tip));
    }
    // A squiggle under the finding's token: "010" on line 7.
    const long zeros = e->send(SB::SCI_POSITIONFROMLINE, 6) + 8;
    QVERIFY(e->send(SB::SCI_INDICATORVALUEAT, ReviewMarks::kSquiggle, zeros));
    QVERIFY(!e->send(SB::SCI_INDICATORVALUEAT, ReviewMarks::kSquiggle, zeros - 2));

    // F4 steps through all of them and wraps round.
    e->gotoLine(0);
    std::vector<long> visited;
    // One press more than there are findings: with five, the presses visit 5, 6, 7, 10 and 11, and
    // the sixth returns to 5.
    for (size_t i = 0; i <= expectedLines.size(); ++i) {
        QTest::keyClick(e->view(), Qt::Key_F4);
        visited.push_back(caretLine());
    }
    std::vector<long> expectedSteps = expectedLines;
    expectedSteps.push_back(expectedLines.front());
    QCOMPARE(visited, expectedSteps);

    // Editing a marked line clears its mark, and only its.
    e->gotoLine(6);
    QTest::keyClick(e->view(), Qt::Key_Space);
    expectedLines.erase(expectedLines.begin() + 1);
    QCOMPARE(reviewer()->marks()->marked_lines(), expectedLines);
    QVERIFY(reviewer()->marks()->tip_for_line(6).isEmpty());
}

void TestReviewWindow::followsSeverityAndPerlcriticrc() {
    // Severity 5 from the preferences; the folder's profile switches one policy off.
    editing::Preferences preferences;
    // Saved while the window is already open, so the test also shows that a changed severity takes
    // effect without a restart.
    preferences.reviewSeverity = 5;
    preferences.save();
    QFile profile(m_work->filePath(QStringLiteral(".perlcriticrc")));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("[-BuiltinFunctions::ProhibitStringyEval]\n");
    profile.close();
    // RequireBriefOpen (severity 4) would fire at the default severity.
    openFile(kFiveFaults + "open(my $fh, '<', $0) or die;\nmy @l = <$fh>;\n\n\n\n\n\n\n\n\n\n");
    QCOMPARE(reviewCode().outcome, CriticResult::Outcome::Reviewed);
    QCOMPARE(reviewer()->critic()->severity(), 5);
    QCOMPARE(reviewer()->marks()->marked_lines(), (std::vector<long>{6, 7, 10, 11}));
}

// Findings are placed a part per turn of the event loop; what the user does between two parts
// must not leave marks on the wrong lines or half a review on the code.
void TestReviewWindow::givesUpPlacingWhenInterrupted_data() {
    QTest::addColumn<QString>("act");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told");
    QTest::newRow("nothing") << QString() << int(CriticResult::Outcome::Reviewed)
                             << QStringLiteral("发现 5 处问题");
    QTest::newRow("typing") << QStringLiteral("type") << int(CriticResult::Outcome::Reviewed)
                            << QStringLiteral("审查期间代码有改动");
    QTest::newRow("stop") << QStringLiteral("stop") << int(CriticResult::Outcome::Stopped)
                          << QStringLiteral("代码审查已停止");
    QTest::newRow("closing the file")
        << QStringLiteral("close") << int(CriticResult::Outcome::Reviewed)
        << QStringLiteral("审查的文件已关闭");
}

void TestReviewWindow::givesUpPlacingWhenInterrupted() {
    QFETCH(QString, act);
    QFETCH(int, outcome);
    QFETCH(QString, told);
    openFile(kFiveFaults);
    // With one finding per part, five findings need several turns of the event loop, which leaves
    // a gap after the first for the test to act in.
    reviewer()->set_findings_per_part(1);
    QAction *stopAction = m_w->menuAction(QStringLiteral("停止"));
    QWidget *view = m_w->codeEditor()->view();
    // Runs after the controller has placed the first finding, before the next turn.
    bool busyBetweenParts = false;
    long marksBetweenParts = 0;
    connect(reviewer()->critic(), &review::CriticRunner::finished, this, [&] {
        // The state is only recorded here and checked after the review, since a failing Qt check
        // inside the lambda would return from the lambda and not from the test.
        busyBetweenParts = stopAction->isEnabled();
        marksBetweenParts = long(reviewer()->marks()->marked_lines().size());
        if (act == u"type")
            QTest::keyClick(view, Qt::Key_Space);
        else if (act == u"stop")
            QTest::keyClick(view, Qt::Key_F5, Qt::ShiftModifier);
        else if (act == u"close")
            QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    });
    const CriticResult result = reviewCode();
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(busyBetweenParts);
    // Exactly one mark proves that the action really fell between two parts. With 0 or 5 the test
    // would have interrupted nothing.
    QCOMPARE(marksBetweenParts, 1L);
    QVERIFY(!stopAction->isEnabled());
    QVERIFY2(m_w->statusBar3()->partText(0).contains(told),
             qPrintable(m_w->statusBar3()->partText(0)));
    QVERIFY2(output().contains(told), qPrintable(output()));
    if (act.isEmpty()) {
        QCOMPARE(reviewer()->marks()->marked_lines().size(), size_t(kFiveFound.size()));
    } else {
        // The first finding was already marked when the interruption came, so an empty list means
        // that its mark was taken away again and not merely that no more were added.
        QVERIFY(reviewer()->marks()->marked_lines().empty());
        QVERIFY(reviewer()->marks()->tip_for_line(kFiveFound.first().first).isEmpty());
    }
}

// Findings of one line that come in different parts share its marker and its tip, and the tip
// still counts those beyond the first few.
void TestReviewWindow::keepsOneMarkPerLineAcrossParts() {
    openFile(kFiveFaults);
    QByteArray body = "cat > /dev/null\n";
    // Two more than a tip shows, so the tip must end by saying that 2 further findings are on the
    // line.
    const int onLine6 = ReviewMarks::kTipFindings + 2;
    // Writes lines in the form the runner reads, with the 1-based source line as the second field.
    // The doubled backslashes leave "\t" and "\n" in the script for the shell's printf to turn
    // into a tab and a newline.
    for (int i = 1; i <= onLine6; ++i)
        body += "printf '=critic\\t6\\t" + QByteArray::number(i) +
                "\\t5\\tBuiltinFunctions::ProhibitStringyEval\\tfinding " + QByteArray::number(i) +
                "\\n'\n";
    // One finding on another line, to show that sharing a mark does not spill over to the next
    // line. Exit code 2 is how perlcritic reports that it found violations, so it must not count
    // as a failure.
    body += "printf '=critic\\t7\\t9\\t5\\tValuesAndExpressions::ProhibitLeadingZeros\\t"
            "last\\n'\nexit 2\n";
    reviewer()->critic()->set_program(
        reviewtest::writeScript(*m_work, QStringLiteral("critic"), body));
    reviewer()->set_findings_per_part(1);
    const CriticResult result = reviewCode();
    QCOMPARE(result.outcome, CriticResult::Outcome::Reviewed);
    QCOMPARE(result.findings.size(), qsizetype(onLine6 + 1));
    QCOMPARE(reviewer()->marks()->marked_lines(), (std::vector<long>{5, 6}));
    const QString tip = reviewer()->marks()->tip_for_line(5);
    // The tip shows findings up to number kTipFindings and not the one after it, even though each
    // arrived in a part of its own.
    QVERIFY2(tip.contains(QStringLiteral("finding %1").arg(ReviewMarks::kTipFindings)) &&
                 !tip.contains(QStringLiteral("finding %1").arg(ReviewMarks::kTipFindings + 1)),
             qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("……本行另有 2 处问题")), qPrintable(tip));
    // Only the tip is shortened; the output page lists every finding of the line.
    QCOMPARE(output().count(QStringLiteral("第 6 行")), qsizetype(onLine6));
}

void TestReviewWindow::stopAndTimeOutLeaveNoProcess_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("outcome");
    QTest::newRow("stopped") << true << int(CriticResult::Outcome::Stopped);
    QTest::newRow("timed out") << false << int(CriticResult::Outcome::TimedOut);
}

void TestReviewWindow::stopAndTimeOutLeaveNoProcess() {
    QFETCH(bool, stop);
    QFETCH(int, outcome);
    openFile(kFiveFaults);
    reviewer()->critic()->set_program(reviewtest::writeScript(
        *m_work, QStringLiteral("hang"), reviewtest::hangingToolBody(*m_work)));
    // The stopped row gets a limit far beyond the waits below, so that only the key can end the
    // review. The other row gets a short one, because nothing else will end the hanging tool.
    reviewer()->critic()->set_timeout(stop ? 60000 : 1500);
    QSignalSpy done(reviewer(), &ReviewController::reviewFinished);
    // Does the first half of reviewCode() by hand, because the test has to read the process ids
    // and press stop while the review is still running.
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    QAction *stopAction = m_w->menuAction(QStringLiteral("停止"));
    QVERIFY(stopAction->isEnabled());
    const QString childFile = m_work->filePath(QStringLiteral("child.pid"));
    const QString toolFile = m_work->filePath(QStringLiteral("tool.pid"));
    // Both ids must be known before stopping. Otherwise the review could end before the tool had
    // started its child, and the checks for leftover processes would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!reviewtest::readFile(toolFile).isEmpty(), 10000);
    QTRY_VERIFY(!reviewtest::readFile(childFile).isEmpty());
    const qint64 child = reviewtest::readFile(childFile).trimmed().toLongLong();
    const qint64 tool = reviewtest::readFile(toolFile).trimmed().toLongLong();
    if (stop)
        QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY(done.wait(10000));
    QCOMPARE(int(done.first().first().value<CriticResult>().outcome), outcome);
    // Tried repeatedly, since a process can take a moment to disappear after the review is
    // reported as finished. The child is checked separately because ending the tool alone would
    // leave it running.
    QTRY_VERIFY(!reviewtest::processAlive(tool));
    QTRY_VERIFY(!reviewtest::processAlive(child));
    QVERIFY(!stopAction->isEnabled());
    QCOMPARE(m_w->codeEditor()->text(), kFiveFaults);
    QVERIFY(reviewer()->marks()->marked_lines().empty());
}

// Supplies main() with an application object for the window. The .moc file has to be included
// after it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestReviewWindow)
#include "tst_reviewwindow.moc"
