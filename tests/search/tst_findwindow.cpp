// The Find window on the real main window and editor: controls, flags, both directions, the
// find button's enabling, edits between clicks, the status bar, reopening.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "scripteddialogs.h"
#include "search/findcontroller.h"
#include "search/findwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using SB = QsciScintillaBase;
using search::FindWindow;

namespace {

// These must equal the application's status texts to the letter. clickUntilNotFound also uses
// kNotFound as its signal to stop.
const QString kFound = QStringLiteral("状态：已经找到");
const QString kNotFound = QStringLiteral("状态：没有找到");

// Whole words, words inside longer words, three letter cases, a match at position 0, and UTF-8
// text around them.
const QByteArray kDoc = "print \"打印\";\r\n"
                        "printf(\"%s\", $x);\r\n"
                        "my $y = PRINT;\r\n"
                        "# 打印 Printer Print\r\n"
                        "sprint(1); print 2;\r\n";

// A control of the Find window, by its Chinese name.
template <typename T> T *control(QWidget *window, const char *name) {
    // Both the object name and the class T have to match, so asking for a check box under a radio
    // button's name finds nothing and trips the assertion.
    T *found = window->findChild<T *>(QString::fromUtf8(name));
    Q_ASSERT(found);
    return found;
}

// The lookup is case-sensitive and takes the first hit, so the needles carry enough context to be
// unique: "Printer" is at 61, "Print\r" at 69. The offset moves into the match, as in at("sprint",
// 1), which is 77. The needle must occur in kDoc, or the offset is added to -1.
long at(const char *needle, long offset = 0) {
    return kDoc.indexOf(needle) + offset;
}

// Keeps the two ends in their roles instead of as a lower and an upper position, so a selection
// made backwards, such as anchor 3 and caret 1, differs from the same text selected forwards.
struct Selection {
    long anchor;
    long caret;
    friend bool operator==(const Selection &, const Selection &) = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints both selections when
// they differ. The returned buffer is allocated by QTest::toString and freed by QtTest.
char *toString(const Selection &s) {
    return QTest::toString(QStringLiteral("anchor %1, caret %2").arg(s.anchor).arg(s.caret));
}

} // namespace

// Each test drives the window as a user would, with clicks and keys, and reads the outcome from
// the editor's selection and part 0 of the status bar. open() has to come before setUp() and
// clickUntilNotFound(), because both reach the controls through m_find.
class TestFindWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndInitialState();
    void controls_data();
    void controls();
    void flagsTableSteppingDown_data();
    void flagsTableSteppingDown();
    void steppingUp_data();
    void steppingUp();
    void invalidRegexIsNotFound_data();
    void invalidRegexIsNotFound();
    void buttonEnabledByFirstEditAndStaysEnabled();
    void editsInTheMainWindowMoveTheStart();
    void searchKeepsStatusWidths();
    void cancelAndEscapeClose_data();
    void cancelAndEscapeClose();
    void enterFindsNext();
    void reopeningBringsTheOpenWindowBack();
    void closedWindowReopensFresh();

private:
    FindWindow *open();
    Selection selection() const;
    void select(long anchor, long caret);
    void click(QAbstractButton *button);
    void type(QWidget *target, const QString &text);
    void setUp(const QString &text, bool matchCase, bool regex, bool down);
    // Clicks "查找下一个" until nothing more is found; returns each selected match's start.
    QList<long> clickUntilNotFound(long length);

    // Declared ahead of m_main, so that it is also destroyed after it if the fixture goes away
    // without cleanup().
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_main;
    // This and the next two pointers are borrowed: the editor and status bar come from m_main, the
    // Find window from its finder. They are valid only while m_main lives, and m_find only until
    // the window is closed.
    editor::EditorControl *m_editor = nullptr;
    platform::StatusBar *m_status = nullptr;
    FindWindow *m_find = nullptr;
};

// Builds a whole main window for each test and data row. The guard is made first, so it is in
// place while the main window is constructed, and the document is loaded last, through the editor
// that window supplies.
void TestFindWindow::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_main = std::make_unique<app::MainWindow>();
    m_editor = m_main->codeEditor();
    m_status = m_main->statusBar3();
    m_editor->setDocumentBytes(kDoc);
    m_find = nullptr;
}

// The reverse of init(): the main window goes first, while the guard is still there, and takes an
// open Find window with it as its child.
void TestFindWindow::cleanup() {
    m_main.reset();
    m_dialogs.reset();
}

// Asks the finder for the window after each call instead of keeping an earlier pointer, since a
// closed window is replaced by a new object. Opening also writes part 0 of the status bar, so
// tests that plant their own text there do so afterwards, unless they check that very write.
FindWindow *TestFindWindow::open() {
    m_main->finder()->open_find_window();
    m_find = m_main->finder()->window();
    return m_find;
}

Selection TestFindWindow::selection() const {
    return {m_editor->send(SB::SCI_GETANCHOR), m_editor->currentPos()};
}

// SCI_SETSEL takes the anchor first and the caret second, so select(3, 1) leaves the caret before
// the anchor.
void TestFindWindow::select(long anchor, long caret) {
    m_editor->send(SB::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
}

// Near the left edge: the indicator of a check or radio box, inside any push button.
void TestFindWindow::click(QAbstractButton *button) {
    // For a 112 by 24 check box this is the point (8, 12). A real mouse click is sent, so a
    // disabled button ignores it, which a direct call to a slot would not show.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// ASCII as key strokes; anything else arrives committed by the input method, as Chinese does.
void TestFindWindow::type(QWidget *target, const QString &text) {
    // The loop walks UTF-16 units, so the text has to stay within the Basic Multilingual Plane; a
    // surrogate pair would arrive as two separate commits.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1());
        } else {
            QInputMethodEvent event;
            event.setCommitString(c);
            QApplication::sendEvent(target, &event);
        }
    }
}

// Expects a freshly opened window: text is added to what the field holds, and the boxes are
// toggled, not set, so a second call on the same window would untick them. The closing checks
// confirm that the clicks landed. A failing one leaves only this helper, and the calling test
// carries on with the failure recorded.
void TestFindWindow::setUp(const QString &text, bool matchCase, bool regex, bool down) {
    type(control<QLineEdit>(m_find, "编辑框1"), text);
    if (matchCase)
        click(control<QCheckBox>(m_find, "选择框区分大小写"));
    if (regex)
        click(control<QCheckBox>(m_find, "选择框正则表达式"));
    if (!down)
        click(control<QRadioButton>(m_find, "单选框1"));
    QCOMPARE(control<QLineEdit>(m_find, "编辑框1")->text(), text);
    QCOMPARE(control<QCheckBox>(m_find, "选择框区分大小写")->isChecked(), matchCase);
    QCOMPARE(control<QCheckBox>(m_find, "选择框正则表达式")->isChecked(), regex);
    QCOMPARE(control<QRadioButton>(m_find, "单选框2")->isChecked(), down);
}

QList<long> TestFindWindow::clickUntilNotFound(long length) {
    QList<long> starts;
    // The cap ends the loop if a search wraps round or keeps finding the same match; the caller's
    // comparison with the expected starts then fails. The longest row needs 8 clicks, 7 matches
    // and the final miss.
    for (int i = 0; i < 20; ++i) {
        const Selection before = selection();
        click(control<QPushButton>(m_find, "按钮查找下一个"));
        if (m_status->partText(0) == kNotFound) {
            // QCOMPARE contains a bare return, which cannot compile in a function returning a
            // list, so the checks sit in lambdas called on the spot. A miss must leave anchor and
            // caret where they were.
            [&] { QCOMPARE(selection(), before); }();
            return starts;
        }
        const Selection now = selection();
        [&] {
            QCOMPARE(m_status->partText(0), kFound);
            // Anchor at the match start, caret at its end.
            QCOMPARE(now.caret - now.anchor, length);
        }();
        // A failed check only left the lambda, so the loop has to ask for the failure itself and
        // stop clicking.
        if (QTest::currentTestFailed())
            return starts;
        starts << now.anchor;
    }
    return starts;
}

void TestFindWindow::windowAndInitialState() {
    // Planted so that the text checked after open() can only have been written by opening the
    // window.
    m_status->setPartText(0, QStringLiteral("x"));
    FindWindow *w = open();
    QVERIFY(w);
    QCOMPARE(m_status->partText(0), QStringLiteral("状态：查找编辑器内容"));
    QVERIFY(w->isVisible());
    QVERIFY(w->isWindow());
    QCOMPARE(w->parentWidget(), m_main.get());
    QCOMPARE(w->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(w->windowTitle(), QStringLiteral("查找："));
    // frameGeometry() includes the window frame, so this fixes the outer size and not the area
    // available to the controls.
    QCOMPARE(w->frameGeometry().size(), QSize(401, 131));

    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), QString());
    QVERIFY(!control<QCheckBox>(w, "选择框区分大小写")->isChecked());
    QVERIFY(!control<QCheckBox>(w, "选择框正则表达式")->isChecked());
    QVERIFY(control<QRadioButton>(w, "单选框2")->isChecked());
    QVERIFY(!control<QRadioButton>(w, "单选框1")->isChecked());
    // The find button starts disabled and the direction starts as down; setUp() relies on these
    // defaults.
    QVERIFY(!control<QPushButton>(w, "按钮查找下一个")->isEnabled());

    // The direction pair is exclusive.
    click(control<QRadioButton>(w, "单选框1"));
    QVERIFY(control<QRadioButton>(w, "单选框1")->isChecked());
    QVERIFY(!control<QRadioButton>(w, "单选框2")->isChecked());
}

void TestFindWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("parent");
    // QtTest turns a streamed string literal into a QString, so the values of this column are
    // wrapped in QByteArray to match its type.
    QTest::addColumn<QByteArray>("kind");
    const QString window = QStringLiteral("window");
    QTest::newRow("label") << "标签1"
                           << "查找内容(N)：" << QRect(10, 15, 80, 20) << window
                           << QByteArray("QLabel");
    QTest::newRow("find text") << "编辑框1"
                               << "" << QRect(96, 15, 184, 20) << window << QByteArray("QLineEdit");
    QTest::newRow("find next") << "按钮查找下一个"
                               << "查找下一个" << QRect(288, 15, 100, 20) << window
                               << QByteArray("QPushButton");
    QTest::newRow("cancel") << "按钮取消"
                            << "取消" << QRect(288, 46, 100, 20) << window
                            << QByteArray("QPushButton");
    QTest::newRow("case") << "选择框区分大小写"
                          << "是否区分大小写" << QRect(8, 48, 112, 24) << window
                          << QByteArray("QCheckBox");
    QTest::newRow("regex") << "选择框正则表达式"
                           << "正则表达式" << QRect(8, 72, 112, 24) << window
                           << QByteArray("QCheckBox");
    QTest::newRow("group") << "分组框1"
                           << "方向：" << QRect(126, 48, 154, 46) << window
                           << QByteArray("QGroupBox");
    // Positions are relative to the parent. The two direction buttons sit in the group box at
    // (126, 48), so this one appears at (147, 61) in the window.
    QTest::newRow("up") << "单选框1"
                        << "向上" << QRect(21, 13, 44, 19) << "分组框1"
                        << QByteArray("QRadioButton");
    QTest::newRow("down") << "单选框2"
                          << "向下" << QRect(98, 13, 44, 19) << "分组框1"
                          << QByteArray("QRadioButton");
}

void TestFindWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(QString, parent);
    QFETCH(QByteArray, kind);
    FindWindow *w = open();
    // Looked up as a plain QWidget, so that a control of the wrong class fails the inherits()
    // check with a message instead of not being found. The local name hides the control() helper
    // in this function.
    auto *control = w->findChild<QWidget *>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(kind));
    QCOMPARE(control->geometry(), geometry);
    if (parent == "window")
        QCOMPARE(control->parentWidget(), w);
    else
        QCOMPARE(control->parentWidget()->objectName(), parent);
    // QWidget has no common text accessor, so the caption is read by class. QAbstractButton covers
    // push buttons, check boxes and radio buttons alike.
    QString shown;
    if (auto *l = qobject_cast<QLabel *>(control))
        shown = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(control))
        shown = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(control))
        shown = g->title();
    else if (auto *e = qobject_cast<QLineEdit *>(control))
        shown = e->text();
    QCOMPARE(shown, text);
}

// One row per line of the flags table, each stepping down from position 0 through the fixture.
void TestFindWindow::flagsTableSteppingDown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QList<long>>("starts");

    // Gives 0, 44, 69 and 87. "printf", "Printer" and "sprint" are passed over because the match
    // there is only part of a word. steppingUp() reverses these lists, so the starts must be in
    // document order.
    QTest::newRow("neither: whole words in any case")
        << "print" << false << false << QList<long>{0, at("PRINT"), at("Print\r"), at("print 2")};
    QTest::newRow("neither: UTF-8 words")
        << "打印" << false << false << QList<long>{at("打印\""), at("打印 ")};
    QTest::newRow("case: exact case, inside words too")
        << "Print" << true << false << QList<long>{at("Printer"), at("Print\r")};
    QTest::newRow("regex: any case, inside words")
        << "pr[a-z]nt" << false << true << QList<long>{0,
                                                       at("printf"),
                                                       at("PRINT"),
                                                       at("Printer"),
                                                       at("Print\r"),
                                                       at("sprint", 1),
                                                       at("print 2")};
    QTest::newRow("both: as the case box")
        << "Print" << true << true << QList<long>{at("Printer"), at("Print\r")};
    // With the case box ticked the brackets are ordinary characters, and kDoc does not contain
    // that text, so the very first click misses.
    QTest::newRow("both: no regular expression") << "pr[a-z]nt" << true << true << QList<long>{};
}

void TestFindWindow::flagsTableSteppingDown() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(QList<long>, starts);
    open();
    setUp(text, matchCase, regex, true);
    select(0, 0);
    // The length is counted in bytes, as editor positions are: "打印" is 6. The regex pattern is 9
    // characters long but each of its matches is 5, so it cannot be measured from the text.
    const long length = text == "pr[a-z]nt" ? 5 : text.toUtf8().size();
    QCOMPARE(clickUntilNotFound(length), starts);
    QCOMPARE(m_status->partText(0), kNotFound);
    // The miss that ended the run leaves the last match selected. In the row without matches,
    // clickUntilNotFound() has already checked that the selection stayed put.
    if (!starts.isEmpty())
        QCOMPARE(selection(), (Selection{starts.last(), starts.last() + length}));
}

// Backwards from the document's end: each click selects the nearest match above, down to the
// one at position 0.
void TestFindWindow::steppingUp_data() {
    // QtTest pairs a data function with its test by name, so this one exists to hand over the same
    // rows.
    flagsTableSteppingDown_data();
}

void TestFindWindow::steppingUp() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(QList<long>, starts);
    open();
    setUp(text, matchCase, regex, false);
    // A match is selected with its caret at the end, so each further click has to search from the
    // match's start; from the caret it would find the same match again, as that lies wholly before
    // it.
    select(kDoc.size(), kDoc.size());
    const long length = text == "pr[a-z]nt" ? 5 : text.toUtf8().size();
    QList<long> expected(starts.rbegin(), starts.rend());
    QCOMPARE(clickUntilNotFound(length), expected);
    QCOMPARE(m_status->partText(0), kNotFound);
    if (!starts.isEmpty())
        QCOMPARE(selection(), (Selection{starts.first(), starts.first() + length}));
}

void TestFindWindow::invalidRegexIsNotFound_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("open bracket") << "pr[a-z";
    QTest::newRow("open group") << "\\(print";
}

void TestFindWindow::invalidRegexIsNotFound() {
    QFETCH(QString, text);
    open();
    setUp(text, false, true, true);
    // A backwards selection, so the check below also catches code that restores the range but
    // swaps its ends.
    select(3, 1);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(m_status->partText(0), kNotFound);
    QCOMPARE(selection(), (Selection{3, 1}));
}

void TestFindWindow::buttonEnabledByFirstEditAndStaysEnabled() {
    open();
    QVERIFY(!control<QPushButton>(m_find, "按钮查找下一个")->isEnabled());
    QTest::keyClick(control<QLineEdit>(m_find, "编辑框1"), Qt::Key_P);
    QVERIFY(control<QPushButton>(m_find, "按钮查找下一个")->isEnabled());
    // Empties the field again: the button depends on an edit having happened, not on there being
    // text.
    QTest::keyClick(control<QLineEdit>(m_find, "编辑框1"), Qt::Key_Backspace);
    QCOMPARE(control<QLineEdit>(m_find, "编辑框1")->text(), QString());
    QVERIFY(control<QPushButton>(m_find, "按钮查找下一个")->isEnabled());

    // An empty find text finds nothing and leaves the selection alone.
    select(0, 5);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(m_status->partText(0), kNotFound);
    QCOMPARE(selection(), (Selection{0, 5}));
}

void TestFindWindow::editsInTheMainWindowMoveTheStart() {
    open();
    setUp(QStringLiteral("print"), false, false, true);
    select(0, 0);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(selection(), (Selection{0, 5}));

    // Ctrl+End in the editor: nothing is left below the caret.
    QTest::keyClick(m_editor->view(), Qt::Key_End, Qt::ControlModifier);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(m_status->partText(0), kNotFound);

    // Back to the top, two lines down: the next match is the one on line 2.
    QTest::keyClick(m_editor->view(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(m_editor->view(), Qt::Key_Down);
    QTest::keyClick(m_editor->view(), Qt::Key_Down);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(selection(), (Selection{at("PRINT"), at("PRINT", 5)}));

    // Text put in at the top shifts the match at the start; the search sees the new document.
    QTest::keyClick(m_editor->view(), Qt::Key_Home, Qt::ControlModifier);
    // Two bytes go in at position 0, so the first match moves from 0 to 2 and everything below
    // moves by 2 as well. at() still measures kDoc, which is why the later expectations add 2.
    m_editor->addText("# ");
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(selection(), (Selection{2, 7}));

    // Upwards from a caret put mid-document by hand.
    click(control<QRadioButton>(m_find, "单选框1"));
    // In the changed document this is 63, the start of "Printer". The nearest whole word above it
    // is PRINT, now at 46 to 51.
    select(at("Printer", 2), at("Printer", 2));
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(selection(), (Selection{at("PRINT", 2), at("PRINT", 7)}));
}

void TestFindWindow::searchKeepsStatusWidths() {
    open();
    m_status->setPartWidth(0, 123);
    m_status->setPartWidth(1, 45);
    m_status->setPartText(1, QStringLiteral("one"));
    m_status->setPartText(2, QStringLiteral("two"));
    const auto widths = [this] {
        return QList<int>{m_status->partWidth(0), m_status->partWidth(1), m_status->partWidth(2)};
    };
    // The widths are read back, not taken as 123 and 45, so the comparison also covers part 2,
    // whose width the test never sets.
    const QList<int> before = widths();

    setUp(QStringLiteral("PRINT"), true, false, true);
    select(0, 0);
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(m_status->partText(0), kFound);
    QCOMPARE(widths(), before);
    // PRINT in this exact case occurs once, so the first click gives the found text and the second
    // the not-found text; both writes are checked against the widths.
    click(control<QPushButton>(m_find, "按钮查找下一个"));
    QCOMPARE(m_status->partText(0), kNotFound);
    QCOMPARE(widths(), before);
    QCOMPARE(m_status->partText(1), QStringLiteral("one"));
    QCOMPARE(m_status->partText(2), QStringLiteral("two"));
}

void TestFindWindow::cancelAndEscapeClose_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Escape") << true;
}

void TestFindWindow::cancelAndEscapeClose() {
    QFETCH(bool, escape);
    open();
    setUp(QStringLiteral("print"), true, false, false);
    select(4, 2);
    // Set after open(), which writes this part itself. If closing ran a search or wrote a status,
    // the text would no longer be "before".
    m_status->setPartText(0, QStringLiteral("before"));
    if (escape)
        QTest::keyClick(control<QLineEdit>(m_find, "编辑框1"), Qt::Key_Escape);
    else
        click(control<QPushButton>(m_find, "按钮取消"));
    // Retries while events are processed, since the finder may drop the window only once the event
    // loop has run.
    QTRY_COMPARE(m_main->finder()->window(), nullptr);
    QCOMPARE(selection(), (Selection{4, 2}));
    QCOMPARE(m_status->partText(0), QStringLiteral("before"));
}

void TestFindWindow::enterFindsNext() {
    open();
    auto *box = control<QLineEdit>(m_find, "编辑框1");
    // Before the first edit the button is unusable, and so is Enter.
    select(0, 0);
    // The field still has no text, so the button is disabled; an unchanged selection shows that
    // Enter does not get round it.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(selection(), (Selection{0, 0}));
    setUp(QStringLiteral("PRINT"), true, false, true);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(selection(), (Selection{at("PRINT"), at("PRINT", 5)}));
    QCOMPARE(m_status->partText(0), kFound);
    // Key_Return above is the main key and Key_Enter the one on the keypad, so both are covered.
    // PRINT occurs once, hence the miss, and the window must stay open after either key.
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(m_status->partText(0), kNotFound);
    QVERIFY(m_find->isVisible());
}

void TestFindWindow::reopeningBringsTheOpenWindowBack() {
    FindWindow *first = open();
    type(control<QLineEdit>(first, "编辑框1"), QStringLiteral("abc"));
    click(control<QCheckBox>(first, "选择框区分大小写"));
    // Minimized, so that reopening has to restore the window as well as raise it.
    first->showMinimized();
    m_status->setPartText(0, QStringLiteral("x"));

    // The same pointer and a single FindWindow child show that no second window was made; the
    // typed text and the ticked box show that it was not reset.
    QCOMPARE(open(), first);
    QCOMPARE(m_main->findChildren<FindWindow *>().size(), 1);
    QCOMPARE(m_status->partText(0), QStringLiteral("状态：查找编辑器内容"));
    QVERIFY(first->isVisible());
    QVERIFY(!first->isMinimized());
    QCOMPARE(control<QLineEdit>(first, "编辑框1")->text(), QStringLiteral("abc"));
    QVERIFY(control<QCheckBox>(first, "选择框区分大小写")->isChecked());
    // Activation is granted by the window system some time after the request, so this one is
    // polled.
    QTRY_COMPARE(QApplication::activeWindow(), first);
}

void TestFindWindow::closedWindowReopensFresh() {
    FindWindow *first = open();
    // Each setting differs from its default, so any state carried over to the second window would
    // show.
    setUp(QStringLiteral("print"), true, true, false);
    QVERIFY(first->close());
    QTRY_COMPARE(m_main->finder()->window(), nullptr);
    // The finder forgetting the window and the object being destroyed are separate steps, so both
    // are awaited. From here on the first pointer must not be used.
    QTRY_COMPARE(m_main->findChildren<FindWindow *>().size(), 0);

    FindWindow *second = open();
    QVERIFY(second);
    QCOMPARE(control<QLineEdit>(second, "编辑框1")->text(), QString());
    QVERIFY(!control<QCheckBox>(second, "选择框区分大小写")->isChecked());
    QVERIFY(!control<QCheckBox>(second, "选择框正则表达式")->isChecked());
    QVERIFY(control<QRadioButton>(second, "单选框2")->isChecked());
    QVERIFY(!control<QPushButton>(second, "按钮查找下一个")->isEnabled());
}

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
