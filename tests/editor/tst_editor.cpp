// The editor control: creation settings, set-up, time stamps, editor events and context menu.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "editor/timestamp.h"
#include "runner/outputview.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using SB = QsciScintillaBase;
using editor::EditorControl;

// Drives the editor control with key, mouse, wheel and context-menu events and checks the outcome
// through Scintilla messages. Some tests build a bare control and call apply_creation_settings on
// it before anything else; those that need the window's own reaction, such as margin clicks or
// Ctrl keys, take the code editor of a whole main window. A slot ending in _data fills a table,
// and Qt Test runs its namesake once for each row. The class has no fields, so tests share nothing
// through it, but the clipboard belongs to the whole application and is set before a test depends
// on it.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void timeStamp_data();
    void timeStamp();
    void setupGivesInitialTextAndStyles();
    void enterRaisesKeyDownBeforeTheBreak();
    void cjkCharacterIsOneEvent();
    void backspaceKeyDownComesFirstAndCanBeDiscarded();
    void marginClicks_data();
    void marginClicks();
    void focusKeepsCaretAndSelection();
    void contextMenuItemsAndEnabling();
    void noControlKeyTypes_data();
    void noControlKeyTypes();
    void zoomKeysAndWheel_data();
    void zoomKeysAndWheel();
};

// The rows pin which parts of the time are left out. Zero parts are dropped from the end only:
// 9:05:00 loses its seconds but keeps the colon, giving "9:5:", while 10:00:05 keeps its zero
// minute because a non-zero second follows. Numbers are not padded, so March is 3 and five past is
// 5.
void TestEditor::timeStamp_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("full") << QTime(19, 39, 15) << QByteArray("#2013/3/20-19:39:15\r\n");
    QTest::newRow("no seconds") << QTime(9, 5, 0) << QByteArray("#2013/3/20-9:5:\r\n");
    QTest::newRow("hour only") << QTime(9, 0, 0) << QByteArray("#2013/3/20-9:\r\n");
    QTest::newRow("midnight") << QTime(0, 0, 0) << QByteArray("#2013/3/20-\r\n");
    QTest::newRow("zero minute kept") << QTime(10, 0, 5) << QByteArray("#2013/3/20-10:0:5\r\n");
}

void TestEditor::timeStamp() {
    QFETCH(QTime, time);
    QFETCH(QByteArray, line);
    QCOMPARE(editor::time_stamp_line(QDateTime(QDate(2013, 3, 20), time), "\r\n"), line);
}

void TestEditor::setupGivesInitialTextAndStyles() {
    EditorControl e;
    editor::apply_creation_settings(e);
    QByteArray rebuilt;
    int leafCalls = 0;
    // The first callback supplies extra words and the second receives the finished keyword list,
    // so the test can check both without the real sources behind them.
    editor::setup_editor(
        e,
        [&] {
            ++leafCalls;
            return QByteArray("open close ");
        },
        [&](const QByteArray &t) { rebuilt = t; });

    QCOMPARE(e.lineCount(), 4);
    QCOMPARE(e.lineText(0), QByteArray("#!/usr/bin/perl\n"));
    QVERIFY(e.lineText(1).startsWith('#'));
    QVERIFY(e.lineText(1).endsWith("\n") && !e.lineText(1).endsWith("\r\n"));
    QCOMPARE(e.currentPos(), e.length()); // caret at the start of the empty last line
    QCOMPARE(e.lineFromPosition(e.currentPos()), 3L);
    QCOMPARE(leafCalls, 2);
    // One space joins the built-in keywords to the supplied words, whose own trailing space is
    // kept.
    QCOMPARE(rebuilt, QByteArray(editor::kKeywordSet0) + " open close ");

    QCOMPARE(e.send(SB::SCI_GETLEXER), long(SB::SCLEX_PERL));
    QCOMPARE(e.send(SB::SCI_GETCODEPAGE), long(SB::SC_CP_UTF8));
    QCOMPARE(e.send(SB::SCI_GETMARGINWIDTHN, 0), 30L);
    QCOMPARE(e.send(SB::SCI_GETMARGINWIDTHN, 1), 13L);
    QCOMPARE(e.send(SB::SCI_GETMARGINWIDTHN, 2), 13L);
    // The folder mask has its top bit set. Going through int makes it negative, as the message
    // result is; widening it straight to a 64-bit long would give a positive number and the
    // comparison would fail.
    QCOMPARE(e.send(SB::SCI_GETMARGINMASKN, 2), long(int(SB::SC_MASK_FOLDERS)));
    QCOMPARE(e.send(SB::SCI_GETTABWIDTH), 4L);
    QCOMPARE(e.send(SB::SCI_GETEOLMODE), long(SB::SC_EOL_LF));
    QCOMPARE(e.send(SB::SCI_GETBACKSPACEUNINDENTS), 1L);
    // Scintilla colours are ordered blue, green, red, so 0x0060C0 means red C0, green 60, blue 00.
    QCOMPARE(e.send(SB::SCI_STYLEGETFORE, 12), 0x0060C0L);
    QCOMPARE(e.send(SB::SCI_STYLEGETBACK, 33), 0xC0C0C0L);
    QCOMPARE(e.send(SB::SCI_MARKERSYMBOLDEFINED, 31), long(SB::SC_MARK_BOXMINUS));
    // Every style draws in the default style's font: 12 point bold Courier New.
    for (int style : {0, 5, 11, 33}) {
        QCOMPARE(e.send(SB::SCI_STYLEGETSIZE, style), 12L);
        QCOMPARE(e.send(SB::SCI_STYLEGETBOLD, style), 1L);
        char font[64] = {};
        // The font name comes back through a buffer, not as a number, so this call goes to the
        // view directly. The array is zeroed and must be large enough for the name and its
        // terminator.
        e.view()->SendScintilla(SB::SCI_STYLEGETFONT, style, font);
        QCOMPARE(QByteArray(font), QByteArray("Courier New"));
    }
    // The initial text is not the user's edit: nothing to undo, and it is the save point.
    QVERIFY(!e.send(SB::SCI_CANUNDO));
    QVERIFY(!e.send(SB::SCI_GETMODIFY));
    // Without this, the undo and save-point checks would also pass on a control that was left
    // empty.
    QVERIFY(e.length() > 0);
}

// Each log entry records the line count at the moment of the event, which is what proves the
// order: the key-down still sees one line, the added character already sees two.
void TestEditor::enterRaisesKeyDownBeforeTheBreak() {
    EditorControl e;
    editor::apply_creation_settings(e);
    e.show();
    QStringList log;
    e.addKeyDownHandler([&](int key, int mods) {
        // A click with the Shift modifier also presses Shift itself, which would add an entry to
        // the log. Returning true lets the key go on.
        if (key == 16) // the Shift key itself
            return true;
        log << QStringLiteral("down %1 %2 lines=%3").arg(key).arg(mods).arg(e.lineCount());
        return true;
    });
    connect(&e, &EditorControl::charAdded, this, [&](const QByteArray &c) {
        log << QStringLiteral("char %1 lines=%2")
                   .arg(QString::fromLatin1(c.toHex()))
                   .arg(e.lineCount());
    });
    QTest::keyClicks(e.view(), "ab");
    // Typing "ab" has already logged its own key-downs and characters; only the Enter press is
    // compared.
    log.clear();
    QTest::keyClick(e.view(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(log, QStringList({"down 13 2 lines=1", "char 0a lines=2"})); // LF: one character
    QCOMPARE(e.text(), QByteArray("ab\n"));
}

// The character takes three bytes in UTF-8 (E4 B8 AD). The signal must come once with all three,
// not once for each byte.
void TestEditor::cjkCharacterIsOneEvent() {
    EditorControl e;
    editor::apply_creation_settings(e);
    e.show();
    QSignalSpy chars(&e, &EditorControl::charAdded);
    // The character has no Qt key code of its own, so the event carries it as text only.
    QTest::sendKeyEvent(QTest::Click, e.view(), Qt::Key_unknown, QStringLiteral("中"),
                        Qt::NoModifier);
    QCOMPARE(chars.count(), 1);
    QCOMPARE(chars.at(0).at(0).toByteArray(), QStringLiteral("中").toUtf8());
    QCOMPARE(e.text(), QStringLiteral("中").toUtf8());
}

// The handler captures pass by reference, so the same handler lets the first Backspace through and
// stops the second. The text it sees at the first key-down is still "xyz", which shows it runs
// before the deletion.
void TestEditor::backspaceKeyDownComesFirstAndCanBeDiscarded() {
    EditorControl e;
    editor::apply_creation_settings(e);
    e.show();
    QTest::keyClicks(e.view(), "xyz");
    QByteArray seenAtKeyDown;
    bool pass = true;
    e.addKeyDownHandler([&](int key, int) {
        if (key == 8)
            seenAtKeyDown = e.text();
        return pass;
    });
    QTest::keyClick(e.view(), Qt::Key_Backspace);
    QCOMPARE(seenAtKeyDown, QByteArray("xyz"));
    QCOMPARE(e.text(), QByteArray("xy"));
    pass = false; // a handler returning false discards the key
    QTest::keyClick(e.view(), Qt::Key_Backspace);
    QCOMPARE(e.text(), QByteArray("xy"));
}

void TestEditor::marginClicks_data() {
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("raised");
    QTest::newRow("line numbers") << 0 << true;
    QTest::newRow("symbols (breakpoints)") << 1 << true;
    QTest::newRow("folds") << 2 << true;
}

// One click is checked for every margin, then the branch for that margin clicks again at the same
// point to show that the effect is undone. The main window is needed because the marks are
// compared after its handling of the click.
void TestEditor::marginClicks() {
    QFETCH(int, margin);
    QFETCH(bool, raised);
    app::MainWindow w;
    w.show();
    EditorControl *e = w.codeEditor();
    e->setDocumentBytes("sub f {\r\n    1;\r\n}\r\nprint 2;\r\n");
    e->send(SB::SCI_COLOURISE, 0, -1);
    QVERIFY(e->send(SB::SCI_GETFOLDLEVEL, 0) & SB::SC_FOLDLEVELHEADERFLAG);
    e->send(SB::SCI_GOTOPOS, 5);
    QSignalSpy spy(e, &EditorControl::marginClicked);
    // x of the middle of the margin, y of the first line.
    int x = 0;
    // Margins lie side by side from the left, so the widths before the wanted one are added up.
    // With widths 30, 13 and 13, margin 2 gives 30 + 13 + 6 = 49.
    for (int m = 0; m < margin; ++m)
        x += int(e->send(SB::SCI_GETMARGINWIDTHN, m));
    x += int(e->send(SB::SCI_GETMARGINWIDTHN, margin)) / 2;
    const int y = int(e->send(SB::SCI_TEXTHEIGHT, 0)) / 2;
    // A scroll area gets its mouse events through the viewport, so the click goes there and not to
    // the view.
    QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(spy.count(), raised ? 1 : 0);
    if (raised) {
        QCOMPARE(spy.at(0).at(2).toInt(), margin);
        QCOMPARE(e->currentPos(), 5L); // a margin click does not move the caret
    }
    if (margin == 0) {
        // MARKERGET returns one bit for each marker number, so 2 means marker 1 alone.
        QCOMPARE(e->send(SB::SCI_MARKERGET, 0), 2L);
        QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(e->send(SB::SCI_MARKERGET, 0), 0L);
        // A line that also carries another mark (a run's error line) still toggles.
        e->send(SB::SCI_MARKERADD, 0, 20);
        QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(e->send(SB::SCI_MARKERGET, 0), 2L | (1L << 20));
        QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        // Only bit 1 is taken away; marker 20 must survive the toggle.
        QCOMPARE(e->send(SB::SCI_MARKERGET, 0), 1L << 20);
    } else if (margin == 1) {
        // The symbol margin takes breakpoints, not bookmarks; a second click takes it away.
        const long marks = e->send(SB::SCI_MARKERGET, 0);
        QVERIFY(marks != 0);
        // Bit 1 is the mark that the line-number margin sets, so it must stay clear here.
        QCOMPARE(marks & 2L, 0L);
        QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(e->send(SB::SCI_MARKERGET, 0), 0L);
    } else {
        QCOMPARE(e->send(SB::SCI_GETFOLDEXPANDED, 0), 0L);
        QCOMPARE(e->send(SB::SCI_GETLINEVISIBLE, 1), 0L);
        QTest::mouseClick(e->view()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(e->send(SB::SCI_GETFOLDEXPANDED, 0), 1L);
    }
}

void TestEditor::focusKeepsCaretAndSelection() {
    app::MainWindow w;
    w.show();
    // A widget gets keyboard focus only in an active window, so the later focus check depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    EditorControl *e = w.codeEditor();
    e->setDocumentBytes("hello world\r\nsecond\r\n");
    // The anchor is 2 and the caret 8. Both ends are checked later, since a lost selection could
    // still leave the caret in place.
    e->send(SB::SCI_SETSEL, 2, 8);
    e->send(SB::SCI_MARKERADD, 1, 1);
    // Focus has to be elsewhere first, or the layout call would have nothing to give back.
    w.descriptionBox()->setFocus();
    w.layout_main_window(); // gives the editor the focus
    QTRY_VERIFY(e->view()->hasFocus());
    QCOMPARE(e->send(SB::SCI_GETANCHOR), 2L);
    QCOMPARE(e->currentPos(), 8L);
    QCOMPARE(e->send(SB::SCI_MARKERGET, 1), 2L);
}

void TestEditor::contextMenuItemsAndEnabling() {
    EditorControl e;
    editor::apply_creation_settings(e);
    QApplication::clipboard()->clear();
    // Turns a freshly built menu into a list: "-" for a separator, and a "+" after the text of an
    // enabled item. The menu is deleted here, so the texts are copied out first.
    auto enabledItems = [&] {
        QMenu *menu = e.buildContextMenu(&e);
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + (a->isEnabled() ? "+" : ""));
        delete menu;
        return out;
    };
    QCOMPARE(enabledItems(),
             QStringList({"撤消", "重复", "-", "剪切", "复制", "粘贴", "删除", "-", "选择全部+"}));
    e.addText("abc");
    // Selects "ab", which enables cut, copy and delete; the added text enables undo and the
    // clipboard text enables paste.
    e.send(SB::SCI_SETSEL, 0, 2);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QCOMPARE(enabledItems(), QStringList({"撤消+", "重复", "-", "剪切+", "复制+", "粘贴+", "删除+",
                                          "-", "选择全部+"}));
    // The selection, undo history and clipboard are unchanged, yet everything that would alter the
    // text must now be disabled.
    e.send(SB::SCI_SETREADONLY, 1);
    QCOMPARE(enabledItems(),
             QStringList({"撤消", "重复", "-", "剪切", "复制+", "粘贴", "删除", "-", "选择全部+"}));

    // A right click pops the menu up through the seam; the chosen item runs.
    e.send(SB::SCI_SETREADONLY, 0);
    DialogGuard dialogs;
    dialogs->popupAnswers.push_back(QStringLiteral("删除"));
    e.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            e.view()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e.view()->viewport(), &event);
    QCOMPARE(dialogs->calls.size(), 1);
    QCOMPARE(dialogs->calls[0].kind, DialogCall::Popup);
    // The selection from 0 to 2 still stands, so deleting it from "abc" leaves "c".
    QCOMPARE(e.text(), QByteArray("c"));
}

void TestEditor::noControlKeyTypes_data() {
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl") << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl, keypad") << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestEditor::noControlKeyTypes() {
    // Every printable key with Ctrl held, into the real window's code editor: whatever the key
    // does (a command, nothing), no printable character ends up in a text that had none.
    QFETCH(int, modifiers);
    DialogGuard dialogs; // commands that ask (Ctrl+S) are answered with Cancel
    app::MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EditorControl *e = window.codeEditor();
    // No byte here is a printable ASCII character, so finding the pressed character in the text
    // afterwards means the key put it there.
    const QByteArray start("\xE4\xB8\xAD\xE6\x96\x87\n\xE4\xB8\xAD"); // 中文 LF 中
    QStringList typed;
    for (char c = 0x20; c < 0x7F; ++c) {
        // Text, undo history, caret and clipboard are reset for every key, so that undo or paste
        // cannot bring in something left by an earlier one. Position 3 lies between the first two
        // characters, as each takes three bytes.
        e->setDocumentBytes(start);
        e->send(SB::SCI_EMPTYUNDOBUFFER);
        e->send(SB::SCI_GOTOPOS, 3);
        QApplication::clipboard()->clear();
        e->setFocus();
        QTest::keyClick(e->view(), c, Qt::KeyboardModifiers(modifiers));
        // A command may write text of its own (Ctrl+/ comments the line with "# "), but never
        // the key's character.
        if (e->text().contains(c))
            typed << QString(QLatin1Char(c));
        // A window the key opened (Find) must not take the next key.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible())
                w->close();
        window.activateWindow();
    }
    // Failures are collected, so one run names all the keys that typed something.
    QVERIFY2(typed.isEmpty(), qPrintable(QStringLiteral("typed: ") + typed.join(u' ')));
}

// The key column holds a Qt key code or, in the wheel rows, the wheel angle. A full notch is 120,
// so 60 must leave the zoom at 2.
void TestEditor::zoomKeysAndWheel_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("zoom"); // after one press from zoom 2
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << 3;
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << int(ctrl | Qt::ShiftModifier) << 3;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << 1;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << 0;
    QTest::newRow("keypad Ctrl+plus") << int(Qt::Key_Plus) << int(ctrl | Qt::KeypadModifier) << 3;
    QTest::newRow("keypad Ctrl+minus") << int(Qt::Key_Minus) << int(ctrl | Qt::KeypadModifier) << 1;
    QTest::newRow("wheel up") << 120 << ctrl << 3;
    QTest::newRow("wheel down") << -120 << ctrl << 1;
    QTest::newRow("half a notch") << 60 << ctrl << 2;
}

void TestEditor::zoomKeysAndWheel() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, zoom);
    DialogGuard dialogs;
    app::MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The code editor and the output view zoom alike.
    for (EditorControl *e :
         {window.codeEditor(), static_cast<EditorControl *>(window.outputBox())}) {
        // Starting from 2 tells the outcomes apart: in gives 3, out gives 1 and reset gives 0.
        e->send(SB::SCI_SETZOOM, 2);
        const QByteArray before = e->text();
        // These three values are the wheel rows; no key row in the table has the same number.
        if (key == 120 || key == -120 || key == 60) {
            const QPointF at(10, 10);
            QWheelEvent wheel(at, e->view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, key),
                              Qt::NoButton, Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(e->view()->viewport(), &wheel);
        } else {
            e->setFocus();
            QTest::keyClick(e->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(e->send(SB::SCI_GETZOOM), long(zoom));
        // A zoom key must not also type its character.
        QCOMPARE(e->text(), before);
    }
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
