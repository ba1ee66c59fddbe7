// The editing commands on the real main window with real keys: replace, go to line, comment
// toggle, line commands, Ctrl+F and F3 / Shift+F3.

#include "app/mainwindow.h"
#include "editing/editingcontroller.h"
#include "editing/replacewindow.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "scripteddialogs.h"
#include "search/findcontroller.h"
#include "search/findwindow.h"
#include "search/replaceengine.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using SB = QsciScintillaBase;
using editing::EditingController;
using editing::ReplaceWindow;

namespace {

// Looks through all descendants of the window for one of type T with this object name. The names
// are Chinese, hence the UTF-8 conversion. The control has to exist, as callers use the result
// without a check.
template <typename T> T *control(QWidget *window, const char *name) {
    T *found = window->findChild<T *>(QString::fromUtf8(name));
    Q_ASSERT(found);
    return found;
}

// A script of n lines "my $vI = I;".
QByteArray numberedLines(int n) {
    QByteArray doc;
    for (int i = 0; i < n; ++i)
        doc += "my $v" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    return doc;
}

} // namespace

// Each test loads a text with setDocument(), which leaves an empty undo history, then sends real
// keys and clicks and compares text, selection, messages or indicators. Replace tests go through
// openReplace(), fill() and click() in that order, because opening reads the editor's selection
// and click() waits for the search to end. Several tests finish with undo and SCI_CANUNDO to show
// how many steps a command added. Positions are byte offsets from 0.
class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuActionsAndShortcuts();
    void replaceAllWithGroupIsOneUndoStep();
    void replaceOnlyInSelection();
    void replaceStepsThroughMatches();
    void badInputReplacesNothing_data();
    void badInputReplacesNothing();
    void longSearchLeavesTheWindowAnswering();
    void goToLine_data();
    void goToLine();
    void goToLineScrollsToTheMiddle();
    void commentToggle_data();
    void commentToggle();
    void lineCommands_data();
    void lineCommands();
    void ctrlFFillsTheFindWindowBesideTheEditor();
    void f3RepeatsTheLastSearch();
    void f3RepeatsTheReplaceWindowsSearch();
    void marksWordAtCaretAndSearchMatches();

private:
    void setDocument(const QByteArray &text, long anchor, long caret);
    ReplaceWindow *openReplace();
    void fill(ReplaceWindow *w, const QString &find, const QString &replacement, bool regex);
    void click(QWidget *window, const char *button);
    void pressF3(Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QByteArray text() const { return m_editor->text(); }

    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_main;
    // This pointer and the next are borrowed from m_main: init() sets them anew for each test, and
    // they are valid only until cleanup() destroys the window.
    editor::EditorControl *m_editor = nullptr;
    EditingController *m_editing = nullptr;
};

void TestEditing::init() {
    // The guard exists before the window and is released after it, so it covers dialogs during the
    // window's whole life.
    m_dialogs = std::make_unique<DialogGuard>();
    m_main = std::make_unique<app::MainWindow>();
    m_editor = m_main->codeEditor();
    m_editing = m_main->editing();
    m_main->show();
    m_main->activateWindow();
    // Shortcuts are delivered only in an active window, and these also need the focus inside the
    // editor, which is set next.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    m_editor->setFocus();
}

void TestEditing::cleanup() {
    m_main.reset();
    m_dialogs.reset();
}

void TestEditing::setDocument(const QByteArray &text, long anchor, long caret) {
    m_editor->setDocumentBytes(text);
    // Loading the text must not count as an edit; with the history emptied, SCI_CANUNDO reports
    // only what the test itself did. The selection is set last, on the new text.
    m_editor->send(SB::SCI_EMPTYUNDOBUFFER);
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
}

// The selection must be in place before this call, because the window presets its selection-only
// box from it. The key is handled before keyClick returns, so the window can be fetched at once.
ReplaceWindow *TestEditing::openReplace() {
    QTest::keyClick(m_editor->view(), Qt::Key_H, Qt::ControlModifier);
    return m_editing->replaceWindow();
}

// Leaves the selection-only box as openReplace() found it, which replaceOnlyInSelection() relies
// on.
void TestEditing::fill(ReplaceWindow *w, const QString &find, const QString &replacement,
                       bool regex) {
    control<QLineEdit>(w, "编辑框查找内容")->setText(find);
    control<QLineEdit>(w, "编辑框替换为")->setText(replacement);
    control<QCheckBox>(w, "选择框正则表达式")->setChecked(regex);
}

// Runs the event loop until the search is over, so callers can check results on the next line. A
// test that wants to see a search still running sends the mouse click itself.
void TestEditing::click(QWidget *window, const char *button) {
    QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
    // A search answers at once unless the machine is too busy to finish it in the short wait.
    QTRY_VERIFY_WITH_TIMEOUT(!m_editing->searching(), 60000);
}

void TestEditing::pressF3(Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(m_editor->view(), Qt::Key_F3, modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(!m_editing->searching(), 60000);
}

void TestEditing::menuActionsAndShortcuts() {
    QStringList texts;
    for (QAction *a : m_editing->editMenuActions()) {
        if (a->isSeparator())
            continue;
        // The space is added even when there is no shortcut, which is why the last expected entry,
        // the preferences, ends in one.
        texts << a->text() + QLatin1Char(' ') + a->shortcut().toString();
        // The code editor's keys: other boxes keep theirs (Ctrl+D in the run panel's input).
        QCOMPARE(a->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    }
    QCOMPARE(texts,
             (QStringList{"查找… Ctrl+F", "查找下一个 F3", "查找上一个 Shift+F3", "替换 Ctrl+H",
                          "转到行… Ctrl+G", "注释/取消注释 Ctrl+/", "复制行 Ctrl+D",
                          "删除行 Ctrl+Shift+K", "上移行 Alt+Up", "下移行 Alt+Down", "首选项… "}));
}

void TestEditing::replaceAllWithGroupIsOneUndoStep() {
    const QByteArray doc = numberedLines(1000);
    setDocument(doc, 0, 0);
    ReplaceWindow *w = openReplace();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("替换"));
    // The \1 in the pattern demands the same number on both sides. The replacement takes a group
    // as $1 or \1 and keeps its parentheses as plain text: "$v7 = 7;" becomes "@w7 = (7);".
    fill(w, QStringLiteral("\\$v(\\d+) = \\1;"), QStringLiteral("@w$1 = (\\1);"), true);
    click(w, "按钮替换全部");
    QCOMPARE(w->message(), QStringLiteral("已替换 1000 处"));
    QCOMPARE(m_main->statusBar3()->partText(0), QStringLiteral("状态：已替换 1000 处"));
    QVERIFY(text().startsWith("my @w0 = (0);\nmy @w1 = (1);\n"));
    QVERIFY(text().endsWith("my @w999 = (999);\n"));
    // A single Ctrl+Z must bring back all 1000 lines and leave nothing more to undo.
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), doc);
    QVERIFY(!m_editor->send(SB::SCI_CANUNDO));
}

void TestEditing::replaceOnlyInSelection() {
    const QByteArray doc = "x1\nx2\nx3\nx4\n";
    setDocument(doc, 3, 9); // lines 2 and 3
    ReplaceWindow *w = openReplace();
    // Nobody ticks the box here: the selection made before opening has done it.
    QVERIFY(control<QCheckBox>(w, "选择框仅在选中范围内")->isChecked());
    fill(w, QStringLiteral("x"), QStringLiteral("yy"), false);
    click(w, "按钮替换全部");
    QCOMPARE(w->message(), QStringLiteral("已替换 2 处"));
    QCOMPARE(text(), QByteArray("x1\nyy2\nyy3\nx4\n"));
    // The selection grows with the text, so a second run stays inside it.
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 3L);
    // Each of the two replacements turns one byte into two, so the end moves from 9 to 11 while
    // the start stays at 3.
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONEND), 11L);
}

void TestEditing::replaceStepsThroughMatches() {
    setDocument("a1 b a2 a3", 0, 0);
    ReplaceWindow *w = openReplace();
    fill(w, QStringLiteral("a(\\d)"), QStringLiteral("<$1>"), true);
    click(w, "按钮替换"); // the caret is no match yet: selects the first
    QCOMPARE(text(), QByteArray("a1 b a2 a3"));
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 0L);
    // Now the selection is a match, so this click replaces it and goes on to the next. "<1>" is
    // one byte longer than "a1", which moves a2 from 5 to 6.
    click(w, "按钮替换");
    QCOMPARE(text(), QByteArray("<1> b a2 a3"));
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 6L); // the next one is selected
    QCOMPARE(w->message(), QStringLiteral("已替换 1 处"));
    click(w, "按钮查找下一个");
    // a2 is skipped without being replaced, so a3 has shifted by one byte only, from 8 to 9.
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 9L);
    click(w, "按钮查找下一个");
    // a3 was the last match, and the search does not wrap round to the start.
    QCOMPARE(w->message(), QStringLiteral("没有找到"));
}

void TestEditing::badInputReplacesNothing_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");
    // The text equals the pattern, so a fallback to a plain search would find and replace it, and
    // the row would fail.
    QTest::newRow("invalid pattern") << QByteArray("a(b") << "a(b"
                                     << "x"
                                     << "正则表达式有误：圆括号不配对（出错位置：表达式末尾）";
    // The run of letters can be split between the two plus signs in a huge number of ways, and the
    // "!" makes every one of them fail at $. The matcher gives up, and that has to be reported as
    // too complex and not as no match.
    QTest::newRow("catastrophic pattern") << QByteArray(20000, 'a') + "!\n"
                                          << "(a+)+$"
                                          << "x" << search::complexity_message();
    // The pattern does match this text; it is the replacement that is refused, as it names group 2
    // and the pattern has one group.
    QTest::newRow("missing group") << QByteArray("ab") << "(a)b"
                                   << "$2"
                                   << "替换内容引用了第 2 组，但表达式只有 1 组圆括号。";
    QTest::newRow("empty find text") << QByteArray("ab") << ""
                                     << "x"
                                     << "查找内容为空，请输入要查找的内容。";
}

void TestEditing::badInputReplacesNothing() {
    QFETCH(QByteArray, doc);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    setDocument(doc, 0, 0);
    ReplaceWindow *w = openReplace();
    fill(w, find, replacement, true);
    click(w, "按钮替换全部");
    QTRY_COMPARE_WITH_TIMEOUT(w->message(), message, 60000);
    QCOMPARE(text(), doc);
    // No undo step may remain either, so a refused replacement leaves no trace in the history.
    QVERIFY(!m_editor->send(SB::SCI_CANUNDO));
}

void TestEditing::longSearchLeavesTheWindowAnswering() {
    // Boost gives up on this only after about 10^8 steps: seconds, which the window must not
    // spend frozen. A key typed meanwhile is taken, and the search's answer no longer applies.
    const QByteArray doc = QByteArray(30000, 'a') + "!\n";
    setDocument(doc, 0, 0);
    ReplaceWindow *w = openReplace();
    fill(w, QStringLiteral("(a+)+$"), QStringLiteral("x"), true);
    // Clicked directly, since click() would wait until the search had ended and the busy state
    // could not be seen.
    QTest::mouseClick(control<QPushButton>(w, "按钮替换全部"), Qt::LeftButton);
    QVERIFY(m_editing->searching());
    QCOMPARE(w->message(), QStringLiteral("正在查找…"));
    m_editor->setFocus();
    QTest::keyClick(m_editor->view(), Qt::Key_B);
    // The caret was at 0, so the letter lands in front of the text while the search is still at
    // work.
    QCOMPARE(text(), "b" + doc);
    QTRY_VERIFY_WITH_TIMEOUT(!m_editing->searching(), 60000);
    QCOMPARE(w->message(), QStringLiteral("查找期间文本有了改动，结果已作废，请重新查找。"));
    QCOMPARE(text(), "b" + doc);
    // A second search while one runs is refused, not queued behind it.
    fill(w, QStringLiteral("(a+)+$"), QStringLiteral("x"), true);
    QTest::mouseClick(control<QPushButton>(w, "按钮替换全部"), Qt::LeftButton);
    QVERIFY(m_editing->searching());
    QTest::mouseClick(control<QPushButton>(w, "按钮查找下一个"), Qt::LeftButton);
    QCOMPARE(w->message(), QStringLiteral("上一次查找还没有结束，请稍候。"));
    // The refused click has not disturbed the first search, which runs on to its own result and
    // replaces that message.
    QTRY_COMPARE_WITH_TIMEOUT(w->message(), search::complexity_message(), 60000);
    QCOMPARE(text(), "b" + doc);
}

void TestEditing::goToLine_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<long>("line");
    QTest::addColumn<long>("column");
    QTest::newRow("line") << "3" << 2L << 0L;
    QTest::newRow("line and column") << "2:4" << 1L << 3L;
    QTest::newRow("beyond the end") << "9999" << 4L << 0L;
    QTest::newRow("column beyond the line's end") << "1:99" << 0L << 5L;
}

void TestEditing::goToLine() {
    QFETCH(QString, answer);
    setDocument("first\nsecond\nthird\nfourth\nlast", 0, 0);
    (*m_dialogs)->inputAnswers.push_back(answer);
    QTest::keyClick(m_editor->view(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls[0].caption, QStringLiteral("转到行"));
    const long pos = m_editor->currentPos();
    QTEST(m_editor->lineFromPosition(pos), "line");
    QTEST(m_editor->send(SB::SCI_GETCOLUMN, static_cast<unsigned long>(pos)), "column");
}

void TestEditing::goToLineScrollsToTheMiddle() {
    setDocument(numberedLines(2000), 0, 0);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("1000"));
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("第一行"));
    QTest::keyClick(m_editor->view(), Qt::Key_G, Qt::ControlModifier);
    const long onScreen = m_editor->send(SB::SCI_LINESONSCREEN);
    QVERIFY(onScreen > 4);
    QCOMPARE(m_editor->send(SB::SCI_GETFIRSTVISIBLELINE), 999 - onScreen / 2);
    // Not a number: an error box, and the caret stays.
    QTest::keyClick(m_editor->view(), Qt::Key_G, Qt::ControlModifier);
    // Two input boxes, one for each Ctrl+G, and then the error box, which is therefore at index 2.
    QCOMPARE((*m_dialogs)->calls.size(), 3);
    QCOMPARE((*m_dialogs)->calls[2].kind, DialogCall::Message);
    QCOMPARE((*m_dialogs)->calls[2].icon, platform::Icon::Error);
    QCOMPARE(m_editor->lineFromPosition(m_editor->currentPos()), 999L);
}

void TestEditing::commentToggle_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<long>("anchor");
    QTest::addColumn<long>("caret");
    QTest::addColumn<QByteArray>("toggled");
    QTest::addColumn<QByteArray>("twice");
    // The mark goes after the indentation, here a tab, and not at the start of the line.
    QTest::newRow("caret line") << QByteArray("a;\n\tb;\n") << 5L << 5L
                                << QByteArray("a;\n\t# b;\n") << QByteArray("a;\n\tb;\n");
    // One uncommented line is enough for the whole selection to be commented. The first line gets
    // a second mark, so that toggling back takes off just one and restores the text; the blank
    // line is left alone.
    QTest::newRow("mixed selection")
        << QByteArray("# a;\nb;\n\nc;\n") << 2L << 10L << QByteArray("# # a;\n# b;\n\n# c;\n")
        << QByteArray("# a;\nb;\n\nc;\n");
    // With all lines commented, the mark goes together with one following space if there is one.
    // Commenting again writes "# ", so "#b;" comes back as "# b;" and this row's last text differs
    // from its first.
    QTest::newRow("commented selection")
        << QByteArray("x\n  # a;\n  #b;\ny") << 2L << 13L << QByteArray("x\n  a;\n  b;\ny")
        << QByteArray("x\n  # a;\n  # b;\ny");
    // Position 2 is the start of line "b", where the selection ends without covering any of it.
    QTest::newRow("end at a line start leaves that line")
        << QByteArray("a\nb\n") << 0L << 2L << QByteArray("# a\nb\n") << QByteArray("a\nb\n");
}

void TestEditing::commentToggle() {
    QFETCH(QByteArray, doc);
    QFETCH(long, anchor);
    QFETCH(long, caret);
    QFETCH(QByteArray, toggled);
    QFETCH(QByteArray, twice);
    setDocument(doc, anchor, caret);
    QTest::keyClick(m_editor->view(), Qt::Key_Slash, Qt::ControlModifier);
    QCOMPARE(text(), toggled);
    // The same lines stay selected (or the caret on its line), so a second Ctrl+/ toggles back.
    QTest::keyClick(m_editor->view(), Qt::Key_Slash, Qt::ControlModifier);
    QCOMPARE(text(), twice);
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), toggled); // one undo step each
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), doc);
    QVERIFY(!m_editor->send(SB::SCI_CANUNDO));
}

void TestEditing::lineCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<long>("anchor");
    QTest::addColumn<long>("caret");
    QTest::addColumn<QByteArray>("expected");
    // Key and modifiers travel as int, the type of their columns; lineCommands() casts them back
    // to the Qt types.
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("duplicate line")
        << int(Qt::Key_D) << ctrl << 4L << 4L << QByteArray("one\ntwo\ntwo\nthree");
    QTest::newRow("duplicate two lines")
        << int(Qt::Key_D) << ctrl << 1L << 5L << QByteArray("one\ntwo\none\ntwo\nthree");
    // The last line has no line break at its end, so the copy needs one put in before it.
    QTest::newRow("duplicate last line")
        << int(Qt::Key_D) << ctrl << 9L << 9L << QByteArray("one\ntwo\nthree\nthree");
    QTest::newRow("delete line") << int(Qt::Key_K) << int(ctrl | Qt::ShiftModifier) << 4L << 4L
                                 << QByteArray("one\nthree");
    // The break after "one" goes too, otherwise an empty last line would remain.
    QTest::newRow("delete last two lines")
        << int(Qt::Key_K) << int(ctrl | Qt::ShiftModifier) << 5L << 9L << QByteArray("one");
    QTest::newRow("move up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 4L << 4L
                             << QByteArray("two\none\nthree");
    // A selection from 0 to 5 touches "one" and "two", and both move as a block. "three" had no
    // line break and needs one when it comes first.
    QTest::newRow("move two lines down")
        << int(Qt::Key_Down) << int(Qt::AltModifier) << 0L << 5L << QByteArray("three\none\ntwo");
}

void TestEditing::lineCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(long, anchor);
    QFETCH(long, caret);
    QFETCH(QByteArray, expected);
    const QByteArray doc = "one\ntwo\nthree";
    setDocument(doc, anchor, caret);
    QTest::keyClick(m_editor->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(text(), expected);
    // One undo restores the text, so even a move, which takes text out and puts it in elsewhere,
    // is a single step.
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), doc);
    QVERIFY(!m_editor->send(SB::SCI_CANUNDO));
}

void TestEditing::ctrlFFillsTheFindWindowBesideTheEditor() {
    setDocument("my $count = 1;\nprint $count;\n", 6, 6);
    QTest::keyClick(m_editor->view(), Qt::Key_F, Qt::ControlModifier);
    search::FindWindow *w = m_main->finder()->window();
    QVERIFY(w);
    // Position 6 lies inside "count"; the word is taken without its "$".
    QCOMPARE(w->request().text, QStringLiteral("count"));
    // Beside the editor, not over the function tree at the window's left.
    const QRect editorRect(m_editor->mapToGlobal(QPoint(0, 0)), m_editor->size());
    QVERIFY2(
        w->frameGeometry().left() > editorRect.left(),
        qPrintable(QStringLiteral("%1 %2").arg(w->frameGeometry().left()).arg(editorRect.left())));
    w->close();
    // A selection on one line is taken as it is.
    m_editor->send(SB::SCI_SETSEL, 15, 20);
    QTest::keyClick(m_editor->view(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(m_main->finder()->window());
    QCOMPARE(m_main->finder()->window()->request().text, QStringLiteral("print"));
}

void TestEditing::f3RepeatsTheLastSearch() {
    setDocument("foo x foo y foo", 0, 0);
    // F3 before any search asks what to find.
    QTest::keyClick(m_editor->view(), Qt::Key_F3);
    search::FindWindow *w = m_main->finder()->window();
    QVERIFY(w);
    control<QLineEdit>(w, "编辑框1")->setText(QStringLiteral("foo"));
    click(w, "按钮查找下一个");
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 0L);
    // Closed on purpose: F3 has to remember the search without its window.
    w->close();
    m_editor->setFocus();
    QTest::keyClick(m_editor->view(), Qt::Key_F3);
    // The matches are at 0, 6 and 12. F3 goes on from the current selection, and Shift+F3 walks
    // the same places back.
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 6L);
    QTest::keyClick(m_editor->view(), Qt::Key_F3);
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 12L);
    QTest::keyClick(m_editor->view(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 6L);
    QTest::keyClick(m_editor->view(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 0L);
    QCOMPARE(m_main->statusBar3()->partText(0), QStringLiteral("状态：已经找到"));
}

void TestEditing::f3RepeatsTheReplaceWindowsSearch() {
    setDocument("a1 a22 a333", 0, 0);
    ReplaceWindow *w = openReplace();
    // Two or more digits are required, so a1 is passed over. F3 must keep the regular expression
    // mode as well, as the pattern taken literally occurs nowhere.
    fill(w, QStringLiteral("a\\d{2,}"), QString(), true);
    click(w, "按钮查找下一个");
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 3L);
    m_editor->setFocus();
    pressF3();
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 7L);
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONEND), 11L);
    pressF3();
    QCOMPARE(m_main->statusBar3()->partText(0), QStringLiteral("状态：没有找到"));
    pressF3(Qt::ShiftModifier);
    // The failed search left the selection on a333 at 7, so the previous match is a22 at 3.
    QCOMPARE(m_editor->send(SB::SCI_GETSELECTIONSTART), 3L);
}

void TestEditing::marksWordAtCaretAndSearchMatches() {
    using editing::Highlighter;
    setDocument("foo bar foo\nfoox foo bar", 1, 1);
    // Returns 1 where the indicator covers the position and 0 where it doesn't.
    const auto marked = [this](int indicator, long pos) {
        return m_editor->send(SB::SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), pos);
    };
    // The marks are polled for, as they need not be there right after the caret move. Once one has
    // appeared, the others are compared directly.
    QTRY_COMPARE(marked(Highlighter::kWordIndicator, 8), 1L);
    QCOMPARE(marked(Highlighter::kWordIndicator, 17), 1L);
    QCOMPARE(marked(Highlighter::kWordIndicator, 0), 0L);  // the word at the caret itself
    QCOMPARE(marked(Highlighter::kWordIndicator, 12), 0L); // "foox" is another word
    QCOMPARE(marked(Highlighter::kWordIndicator, 4), 0L);
    // The caret moves to "bar": the old marks go, the new word is marked.
    m_editor->send(SB::SCI_GOTOPOS, 5);
    QTRY_COMPARE(marked(Highlighter::kWordIndicator, 22), 1L);
    QCOMPARE(marked(Highlighter::kWordIndicator, 8), 0L);

    ReplaceWindow *w = openReplace();
    // Matches "foo" as well as "foox", which runs from 12 to 15, so the mark on its last letter
    // shows that the full match is covered. "bar" at 4 stays unmarked.
    fill(w, QStringLiteral("fo+x?"), QString(), true);
    click(w, "按钮查找下一个");
    QTRY_COMPARE(marked(Highlighter::kSearchIndicator, 12), 1L);
    QCOMPARE(marked(Highlighter::kSearchIndicator, 15), 1L); // all of "foox"
    QCOMPARE(marked(Highlighter::kSearchIndicator, 4), 0L);
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
