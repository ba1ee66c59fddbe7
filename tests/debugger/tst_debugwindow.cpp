// The debugger through the real window with real perl: F9 and margin breakpoints that move with the
// text, Ctrl+F5 to the breakpoint with the arrow and the variables page, stepping into a module
// opened in its own tab, the evaluate line, 停止 leaving nothing behind, a syntax error.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "debugger/breakpointmarks.h"
#include "debugger/debugcontroller.h"
#include "debugger/debugpage.h"
#include "debugger/valuetips.h"
#include "diagnostics/diagnosticmarks.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "runner/outputview.h"
#include "runner/scriptprocess.h"
#include "runner/scriptrunner.h"
#include "running/runcommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>

using SB = QsciScintillaBase;
using debugger::BreakpointMarks;

namespace {

// Makes the parent folders first, as lib/Shapes.pm needs. A folder that could not be made shows as
// a failed open, and a short write gives false too.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kModule = "package Shapes;\n"
                           "use strict;\n"
                           "sub area {\n"
                           "    my ($sides) = @_;\n"
                           "    my $result = $sides * 10;\n"
                           "    return $result;\n"
                           "}\n"
                           "1;\n";
const QByteArray kScript = "use strict;\n"
                           "use lib 'lib';\n"
                           "use Shapes;\n"
                           "my @list = (1, 2, 3);\n"
                           "for my $i (1 .. 3) {\n"
                           "    my $square = $i * $i;\n"
                           "}\n"
                           "my $area = Shapes::area(4);\n"
                           "print \"area $area\\n\";\n";

} // namespace

// Works the window as a user would, mostly by keys sent to the editor, and checks what the editor,
// the debug page and the output box show. Each test gets a fresh window and fresh files from
// init().
class DebugWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void breakpointInLoopShowsEachValue();
    void stepIntoModuleOpensItsTabAndStepOutReturns();
    void evaluateLineAssigns();
    void stopLeavesNoProcess();
    void breakpointsMoveWithTheText();
    void syntaxErrorDoesNotStart();
    void conditionKeptWithTheSession();
    void restingTheMouseOnAVariableShowsItsValue();
    void dieStopsAtTheDyingLineWithItsMessage();
    void smallWindowGivesThePageRoom();
    void newTextIsShownByItsTitle();

private:
    QString project(const QString &name) const { return m_project.filePath(name); }
    debugger::DebugController *controller() const { return m_window->debugController(); }
    // The focus is set each time because a stop or the evaluate line may have moved it, and the
    // window's shortcuts depend on where the key arrives.
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        m_window->codeEditor()->setFocus();
        QTest::keyClick(m_window->codeEditor()->view(), key, mods);
    }
    // Counts from 0, like caretLine() and arrowLine().
    void goToLine(long line) { linemarks::go_to_line(*m_window->codeEditor(), line); }
    long caretLine() const {
        editor::EditorControl *e = m_window->codeEditor();
        return e->lineFromPosition(e->currentPos());
    }
    // There is a session only while a debug run is on, so the pointer is checked first.
    bool stopped() const { return controller()->session() && controller()->session()->isStopped(); }
    bool waitStop() {
        (void)QTest::qWaitFor([this] { return stopped() || !m_window->runner()->isRunning(); },
                              30000);
        // False means the run is over, or 30 seconds went by without a stop.
        return stopped();
    }
    // Reads the text shown in the page, name in column 0 and value in column 1, not the session.
    // The page is filled after the stop, so the callers mostly retry with QTRY_COMPARE.
    QString variable(const QString &name) const {
        QTreeWidget *tree = controller()->page()->variablesTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == name)
                return tree->topLevelItem(i)->text(1);
        return {};
    }
    bool tipActive() const { return m_window->codeEditor()->send(SB::SCI_CALLTIPACTIVE) != 0; }
    // The mouse moved onto the text at a position of the current document, where it rests.
    void restMouseAt(long position) {
        editor::EditorControl *e = m_window->codeEditor();
        // A few pixels right of and below the character's corner, so the pointer lies inside it
        // and not on an edge.
        const int x = static_cast<int>(e->send(SB::SCI_POINTXFROMPOSITION, 0, position)) + 2;
        const int y = static_cast<int>(e->send(SB::SCI_POINTYFROMPOSITION, 0, position)) + 3;
        QTest::mouseMove(e->view()->viewport(), QPoint(x, y));
    }
    void moveMouseAway() { // onto the blank below the text's last line
        QWidget *viewport = m_window->codeEditor()->view()->viewport();
        QTest::mouseMove(viewport, QPoint(viewport->width() - 10, viewport->height() - 10));
    }
    // Searches from the top for the marker of the current line; Scintilla gives -1 when no line
    // has it, which is how the tests see that the arrow is gone.
    long arrowLine() const {
        return m_window->codeEditor()->send(SB::SCI_MARKERNEXT, 0,
                                            1 << BreakpointMarks::kCurrentLineMarker);
    }

    QTemporaryDir m_project;
    // The current folder during the tests, kept apart from the project on purpose; see init().
    QTemporaryDir m_elsewhere;
    QTemporaryDir m_config;
    QTemporaryDir m_share;
    QString m_originalDir;
    // Declared before the window, so that it is also destroyed after it and scripted answers exist
    // as long as the window does.
    std::optional<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

void DebugWindowTest::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_debugwindow"));
    // Settings go to a temporary folder, so the tests neither read nor change those of the user.
    // This has to come before the first QSettings is made in init().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    m_originalDir = QDir::currentPath();
    // The debugger module is found as an installed one, in tarvolen/perl of a system data folder.
    QVERIFY(QDir().mkpath(m_share.filePath("tarvolen")));
    QVERIFY(QFile::link(qEnvironmentVariable("TARVOLEN_BUILD_DIR") + "/data/perl",
                        m_share.filePath("tarvolen/perl")));
    // Replaces the whole list, so a copy installed on the machine under another system data folder
    // is not found in place of the one just built.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_share.path()));
}

void DebugWindowTest::init() {
    QSettings().clear();
    // Written before the window is built, so that the first stop of a run is the breakpoint and
    // not the entry.
    QSettings().setValue("debugger/stopOnEntry", false);
    // The script says use lib 'lib', which perl resolves against its current folder. From here
    // that would find nothing, so the runs work only if perl is started in the script's own
    // folder.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    // Written again for each test, because a debug run saves the document and a test may have
    // changed the text.
    QVERIFY(writeFile(project("lib/Shapes.pm"), kModule));
    QVERIFY(writeFile(project("main.pl"), kScript));
    m_dialogs.emplace();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get())); // the window's shortcuts need it
    QVERIFY(m_window->open_file(project("main.pl")));
}

// The window goes first, while the scripted dialogs can still answer a question it asks on
// closing.
void DebugWindowTest::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    QDir::setCurrent(m_originalDir);
}

void DebugWindowTest::breakpointInLoopShowsEachValue() {
    goToLine(5);
    key(Qt::Key_F9);
    // The marker mask of the line is tested against the group of breakpoint markers, so it does
    // not matter which kind of breakpoint sign is shown.
    QVERIFY(m_window->codeEditor()->send(SB::SCI_MARKERGET, 5) & BreakpointMarks::kMask);
    key(Qt::Key_F5, Qt::ControlModifier);
    // The loop has three passes, so three stops are expected; the F5 of the last one lets the
    // script run to its end.
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(waitStop());
        QCOMPARE(arrowLine(), 5L);
        QTRY_COMPARE(variable("$i"), QString::number(i));
        key(Qt::Key_F5); // 继续
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    // Retried, since the last output may be shown a little after the run has ended.
    QTRY_VERIFY(m_window->outputBox()->plainText().contains("area 40"));
    QCOMPARE(arrowLine(), -1L);
    // Once the run is over the normal run command must be usable again.
    QVERIFY(m_window->runCommands()->actions().run->isEnabled());
}

void DebugWindowTest::stepIntoModuleOpensItsTabAndStepOutReturns() {
    goToLine(7);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    // Steps into Shapes::area, whose file has no tab yet; the window has to open it and put both
    // caret and arrow on the first statement of the sub.
    key(Qt::Key_F11);
    QVERIFY(waitStop());
    const QString module = QFileInfo(project("lib/Shapes.pm")).canonicalFilePath();
    QTRY_COMPARE(m_window->documents()->currentFile(), module);
    QCOMPARE(caretLine(), 3L);
    QCOMPARE(arrowLine(), 3L);
    QTreeWidget *stack = controller()->page()->stackTree();
    // The sub and the script's own level below it; the innermost comes first.
    QCOMPARE(stack->topLevelItemCount(), 2);
    QCOMPARE(stack->topLevelItem(0)->text(0), QString("Shapes::area"));
    key(Qt::Key_F10);
    QVERIFY(waitStop());
    key(Qt::Key_F11, Qt::ShiftModifier);
    QVERIFY(waitStop());
    QTRY_COMPARE(m_window->documents()->currentFile(),
                 QFileInfo(project("main.pl")).canonicalFilePath());
    QCOMPARE(arrowLine(), 8L);
    QTRY_COMPARE(variable("$area"), QString("40"));
    key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
}

// The breakpoint is on the print, so $area is already computed but not yet printed, and a new
// value can still reach the output.
void DebugWindowTest::evaluateLineAssigns() {
    goToLine(8);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    QLineEdit *line = controller()->page()->evaluateLine();
    QTest::keyClicks(line, "scalar @list");
    QTest::keyClick(line, Qt::Key_Return);
    // Answers are appended to the box. The newline in front makes sure the last line is 3 and not
    // a longer text ending in 3.
    QTRY_VERIFY(controller()->page()->resultBox()->toPlainText().endsWith("\n3"));
    QTest::keyClicks(line, "$area = 77");
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY(controller()->page()->resultBox()->toPlainText().endsWith("\n77"));
    // No step was taken in between: an evaluation has to refresh the variables by itself, since it
    // can change them.
    QTRY_COMPARE(variable("$area"), QString("77"));
    key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    // The script prints 77 in place of the 40 it had computed.
    QTRY_VERIFY(m_window->outputBox()->plainText().contains("area 77"));
}

void DebugWindowTest::stopLeavesNoProcess() {
    goToLine(5);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    // Read before stopping, while the runner still has its process; the number is used afterwards
    // to look for leftovers.
    const pid_t group = m_window->runner()->process()->processGroup();
    QVERIFY(group > 0);
    key(Qt::Key_F5, Qt::ShiftModifier); // 停止
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QTRY_VERIFY(runner::live_group_members(group).empty());
    // Besides the processes, the session and the arrow have to be gone.
    QVERIFY(!controller()->session());
    QCOMPARE(arrowLine(), -1L);
}

void DebugWindowTest::breakpointsMoveWithTheText() {
    editor::EditorControl *e = m_window->codeEditor();
    // A click in the symbol margin of line 6 sets it, a second removes it.
    const long pos6 = e->send(SB::SCI_POSITIONFROMLINE, 5);
    controller()->on_margin_click(0, static_cast<int>(pos6), 1);
    QVERIFY(e->send(SB::SCI_MARKERGET, 5) & BreakpointMarks::kMask);
    controller()->on_margin_click(0, static_cast<int>(pos6), 1);
    QVERIFY(!(e->send(SB::SCI_MARKERGET, 5) & BreakpointMarks::kMask));
    goToLine(5);
    key(Qt::Key_F9);
    // Two lines typed above it: the breakpoint goes down with its line and perl stops there.
    goToLine(3);
    e->sendString(SB::SCI_REPLACESEL, 0, "my $a1 = 1;\nmy $a2 = 2;\n");
    // Two inserted lines move the breakpoint from 5 to 7 in the editor's count.
    QCOMPARE(controller()->breakpoints()->in(m_window->documents()->set()->current()).value(0).line,
             7L);
    key(Qt::Key_F5, Qt::ControlModifier); // saves first, as 执行 does
    QVERIFY(waitStop());
    QCOMPARE(controller()->session()->lastStop().stack.value(0).line, 8);
    key(Qt::Key_F5, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
}

// The second line, index 1, cannot be compiled. Perl ends before the script runs, so there is no
// stop, and the output says that debugging did not start.
void DebugWindowTest::syntaxErrorDoesNotStart() {
    QVERIFY(writeFile(project("broken.pl"), "my $x = 1;\nmy $y = ;\nprint $x;\n"));
    QVERIFY(m_window->open_file(project("broken.pl")));
    key(Qt::Key_F5, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QVERIFY(!stopped());
    // Either sign will do: the mark of the running check of the text or the one left by the failed
    // run may be there first.
    QTRY_VERIFY(m_window->codeEditor()->send(SB::SCI_MARKERGET, 1) &
                (diagnostics::DiagnosticMarks::kMarkerMask | (1 << runner::kRunErrorMarker)));
    QVERIFY(m_window->outputBox()->plainText().contains("调试没有开始"));
}

void DebugWindowTest::conditionKeptWithTheSession() {
    goToLine(5);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("$i == 2"));
    // Opens the dialog for the condition. The answer was queued just before, because the dialog is
    // answered while this call is still running.
    controller()->actions().conditionalBreakpoint->trigger();
    m_window->save_session();
    // The first window is destroyed before the second is built, so the breakpoint can come back
    // only through the saved session.
    m_window.reset();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY(m_window->restore_session() >= 1);
    const auto kept = controller()->breakpoints()->in(m_window->documents()->set()->current());
    QCOMPARE(kept.size(), qsizetype(1));
    QCOMPARE(kept[0].line, 5L);
    QCOMPARE(kept[0].condition, QStringLiteral("$i == 2"));
    // The restored condition has to work and not just be listed: passes 1 and 3 do not stop, pass
    // 2 does.
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    QTRY_COMPARE(variable("$i"), QString("2"));
    key(Qt::Key_F5);
    QVERIFY(!waitStop());
    QTRY_VERIFY(m_window->outputBox()->plainText().contains("area 40"));
}

void DebugWindowTest::restingTheMouseOnAVariableShowsItsValue() {
    goToLine(5);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    QTRY_COMPARE(variable("$i"), QString("1"));
    // Offsets in these bytes are the editor's positions as well, since Scintilla counts positions
    // in bytes.
    const QByteArray text = m_window->codeEditor()->text();
    // Through the component's own dwell: the mouse moved onto the name and left resting there.
    restMouseAt(text.indexOf("$i * $i") + 1);
    QTRY_VERIFY(tipActive());
    // The first "$i * $i" is in the loop body; one byte further is the name behind the sigil. The
    // tip still shows the variable with its sigil.
    QTRY_COMPARE(controller()->valueTips()->tip(), QString("$i = 1"));
    moveMouseAway();
    QTRY_VERIFY(!tipActive());
    // The tip's text is forgotten along with the window of the tip, not just hidden.
    QVERIFY(controller()->valueTips()->tip().isEmpty());
    // On the sigil of an array; and a variable of the next stop.
    restMouseAt(text.indexOf("@list"));
    QTRY_COMPARE(controller()->valueTips()->tip(), QString("@list = (3 项)"));
    moveMouseAway();
    QTRY_VERIFY(!tipActive());
    key(Qt::Key_F5);
    QVERIFY(waitStop());
    QTRY_COMPARE(variable("$i"), QString("2"));
    // Two bytes on is the place right behind the name, which still counts as the name. The value
    // is the one of this stop, not the 1 shown before.
    restMouseAt(text.indexOf("$i * $i") + 2);
    QTRY_COMPARE(controller()->valueTips()->tip(), QString("$i = 2"));
    // The script goes on to the next stop: the tip of the old value goes, though the mouse stays.
    controller()->actions().continueRun->trigger();
    // The resume above went through the action and not through a key in the editor, so it is not a
    // keystroke that closed the tip.
    QVERIFY(waitStop());
    QTRY_COMPARE(variable("$i"), QString("3"));
    QVERIFY(!tipActive());
    QVERIFY(controller()->valueTips()->tip().isEmpty());
    key(Qt::Key_F9); // the caret is on the breakpoint's line: no more stops
    key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    // Running no more, the mouse resting on a name shows no value.
    moveMouseAway();
    restMouseAt(text.indexOf("$i * $i") + 1);
    // There is no event to wait for when a tip must not appear, so a fixed time is given in which
    // a resting mouse could have brought one up.
    QTest::qWait(800);
    QVERIFY(controller()->valueTips()->tip().isEmpty());
}

void DebugWindowTest::dieStopsAtTheDyingLineWithItsMessage() {
    QVERIFY(writeFile(project("die.pl"), "use strict;\n"
                                         "eval { die \"caught\\n\" };\n"
                                         "my $n = 2;\n"
                                         "die \"坏了 $n\\n\" if $n > 1;\n"
                                         "print \"never\\n\";\n"));
    QVERIFY(m_window->open_file(project("die.pl")));
    QVERIFY(controller()->actions().pauseOnError->isChecked()); // 出错时暂停, on by default
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    QCOMPARE(controller()->session()->lastStop().reason, debugger::StopEvent::Reason::Die);
    QCOMPARE(m_window->documents()->currentFile(),
             QFileInfo(project("die.pl")).canonicalFilePath());
    QCOMPARE(arrowLine(), 3L);
    QCOMPARE(caretLine(), 3L);
    debugger::DebugPage *page = controller()->page();
    QVERIFY(page->isVisible()); // the page 调试 is brought forward
    // The message is shown in three places: plainly in the state line and the result box, and as a
    // quoted string with its newline written as \n among the variables.
    QVERIFY2(page->stateText().contains("$@ = 坏了 2"), qPrintable(page->stateText()));
    QVERIFY(page->resultBox()->toPlainText().contains("$@ = 坏了 2"));
    QTRY_COMPARE(variable("$@"), QString("\"坏了 2\\n\""));
    QCOMPARE(variable("$n"), QString("2"));
    key(Qt::Key_F5); // the die goes on: the script ends with perl's message, nothing after it runs
    QVERIFY(!waitStop());
    QTRY_VERIFY(m_window->outputBox()->plainText().contains("坏了 2"));
    QVERIFY(!m_window->outputBox()->plainText().contains("never"));
    // After the script's end the arrow must leave the line of the die.
    QCOMPARE(arrowLine(), -1L);
}

void DebugWindowTest::smallWindowGivesThePageRoom() {
    m_window->resize(800, 600);
    QTRY_COMPARE(m_window->height(), 600);
    debugger::DebugPage *page = controller()->page();
    // The height before debugging. It has to be under 200, or the check after the stop would prove
    // nothing about the page being raised.
    const int low = page->height();
    QVERIFY2(low < 200, qPrintable(QString::number(low)));
    goToLine(5);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(waitStop());
    // Raised once, as far as the editor keeps its room; each part shows a header and rows.
    QTRY_VERIFY(page->height() >= 200);
    // The room for the page must not be taken from the editor down to nothing.
    QVERIFY(m_window->codeEditor()->height() >= 100);
    for (QWidget *part : std::initializer_list<QWidget *>{page->stackTree(), page->variablesTree(),
                                                          page->watchTree(), page->resultBox()}) {
        QVERIFY(part->isVisible());
        QVERIFY2(part->width() >= 150 && part->height() >= 80, part->objectName().toUtf8());
    }
    // The line for expressions keeps its natural height and is not squeezed by the parts above it.
    QVERIFY(page->evaluateLine()->height() >= page->evaluateLine()->sizeHint().height());
    // Names take two fifths of the variables' width, values the rest.
    QTreeWidget *variables = page->variablesTree();
    QCOMPARE(variables->columnWidth(0),
             std::clamp(variables->viewport()->width() * 2 / 5, 90, 260));
    // A long $@ or file name does not widen the page past the window.
    QVERIFY(page->width() <= m_window->width());
    key(Qt::Key_F5, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
}

// The document has never been saved, so perl runs a file the user does not know. What the debugger
// shows has to lead back to the document.
void DebugWindowTest::newTextIsShownByItsTitle() {
    m_window->documents()->new_document();
    documents::Document *fresh = m_window->documents()->set()->current();
    m_window->codeEditor()->sendString(SB::SCI_SETTEXT, 0,
                                       "sub twice {\n"
                                       "    my ($n) = @_;\n"
                                       "    return 2 * $n;\n"
                                       "}\n"
                                       "my $k = 21;\n"
                                       "my $r = twice($k);\n"
                                       "print \"r $r\\n\";\n");
    goToLine(2);
    key(Qt::Key_F9);
    // Counted before the run, to see later that no tab was added for the copy.
    const auto open = m_window->documents()->set()->documents().size();
    key(Qt::Key_F5, Qt::ControlModifier); // runs a private copy of the text, unsaved
    QVERIFY(waitStop());
    QCOMPARE(arrowLine(), 2L);
    // The copy's file is shown by the document's title, not by the copy's name.
    QTreeWidget *stack = controller()->page()->stackTree();
    QCOMPARE(stack->topLevelItemCount(), 2);
    // Column 1 of the stack names the file of a frame; column 0 is the sub.
    QCOMPARE(stack->topLevelItem(1)->text(1), fresh->displayName());
    QVERIFY(controller()->page()->stateText().contains(fresh->displayName()));
    // The caller's frame is shown in the same document, no tab of the copy opened.
    stack->setCurrentItem(stack->topLevelItem(1));
    QTRY_COMPARE(variable("$k"), QString("21"));
    QCOMPARE(m_window->documents()->set()->documents().size(), open);
    QCOMPARE(m_window->documents()->set()->current(), fresh);
    QCOMPARE(caretLine(), 5L);
    key(Qt::Key_F5);
    // twice is called once, so there is no second stop, and the script prints 2 * 21 = 42.
    QVERIFY(!waitStop());
    QTRY_VERIFY(m_window->outputBox()->plainText().contains("r 42"));
}

// Unlike the session test this one needs a full widget application, because real windows, focus
// and mouse are involved.
QTEST_MAIN(DebugWindowTest)
#include "tst_debugwindow.moc"
