// Finding what the user means in the real main window with the shipped library: "查找函数" by
// Chinese description, F1 on a mistyped name, and the links of their lists, clicked with the mouse.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

using SB = QsciScintillaBase;

// Drives a real main window through its menu action, keyboard, mouse and input-method events, then
// reads back the description box, tree selection, status bar and editor text. The shipped library
// is put in place once for the whole run, while each test, and each data row, gets a fresh window
// and a fresh dialog guard. Searches go through find(), which scripts the answer to the input
// dialog; linkedNames() then reads the resulting list and clickLink() follows one of its entries.
// Tests of F1 and typing start from the editor instead, but F1's list is read and clicked the same
// way.
class TestLibrarySearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void findByDescription_data();
    void findByDescription();
    void clickingAResultShowsItsEntry();
    void anExactNameStillShowsItsEntry();
    void awkwardSearchTexts_data();
    void awkwardSearchTexts();
    void f1OnAMistypedNameOffersTheClosest();
    void typingChineseOffersNamesByMeaning();

private:
    library::FunctionTreeView *tree() const { return m_window->functionTree(); }
    QPlainTextEdit *box() const { return m_window->descriptionBox(); }
    QByteArray currentName() const { return tree()->tree_text(tree()->current_item()); }
    // Index 0 is the heading of a result list and index 1 its best match, since toPlainText() puts
    // a newline between blocks.
    QStringList boxLines() const { return box()->toPlainText().split(u'\n'); }
    // The names the box links to, in order.
    QStringList linkedNames() const;
    void find(const QString &typed) {
        (*m_dialogs)->inputAnswers.push_back(typed);
        m_window->menuAction(QStringLiteral("查找函数"))->trigger();
    }
    // Chinese as an input method commits it.
    static void type(editor::EditorControl *editor, const QString &text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // sendEvent() delivers synchronously, so the editor has handled the text by the time this
        // returns and callers can check at once.
        QApplication::sendEvent(editor->view(), &commit);
    }
    // Clicks the link whose text is name, as the mouse does.
    void clickLink(const QString &name);

    QString m_previousDir;
    QString m_storeCopy;
    // Declared before the window, so that even default destruction, which runs in reverse order,
    // takes the window down first.
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

void TestLibrarySearch::initTestCase() {
    // The shipped library: the tree through the current directory, the store beside the program.
    const QString build = qEnvironmentVariable("TARVOLEN_BUILD_DIR");
    QVERIFY(QFile::exists(build + QStringLiteral("/data/perl.edi")));
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(build);
    const QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(dataDir));
    m_storeCopy = dataDir + QStringLiteral("/perl.edb");
    // QFile::copy() refuses to overwrite, so a copy left by an interrupted run would make the next
    // line fail.
    QFile::remove(m_storeCopy);
    QVERIFY(QFile::copy(build + QStringLiteral("/data/perl.edb"), m_storeCopy));
}

void TestLibrarySearch::cleanupTestCase() {
    QFile::remove(m_storeCopy);
    QDir::setCurrent(m_previousDir);
}

void TestLibrarySearch::init() {
    // The guard exists before the window is built and outlives it in cleanup(), so it covers
    // dialogs raised during construction or teardown too.
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestLibrarySearch::cleanup() {
    m_window.reset();
    m_dialogs.reset();
}

QStringList TestLibrarySearch::linkedNames() const {
    QStringList names;
    for (QTextBlock block = box()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                names << it.fragment().text();
    return names;
}

void TestLibrarySearch::clickLink(const QString &name) {
    // The search matches substrings and plain text as well, so a hit counts only if it is an
    // anchor. charFormat() describes the character before the cursor's position, here the last one
    // of the match; each retry continues from the end of the previous hit.
    QTextCursor at = box()->document()->find(name);
    while (!at.isNull() && !at.charFormat().isAnchor())
        at = box()->document()->find(name, at);
    QVERIFY2(!at.isNull(), qPrintable(QStringLiteral("no link ") + name));
    // One character into the link, so the caret rectangle lies between its first two letters and
    // not on its edge, where the click could miss.
    at.setPosition(at.selectionStart() + 1);
    box()->setTextCursor(at);
    // cursorRect() is in viewport coordinates, so the link has to be scrolled into view before the
    // point is computed.
    box()->ensureCursorVisible();
    const QPoint point = box()->cursorRect(at).center();
    QTest::mouseClick(box()->viewport(), Qt::LeftButton, {}, point);
}

void TestLibrarySearch::findByDescription_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("among");
    QTest::addColumn<QString>("selected"); // in the tree afterwards
    QTest::newRow("排序") << QStringLiteral("排序") << "sort" << QStringList{"sort"} << "sort";
    QTest::newRow("时间: also a category, which stays selected")
        << QStringLiteral("时间") << "time" << QStringList{"time", "localtime", "strftime"}
        << QStringLiteral("时间");
    QTest::newRow("删除文件") << QStringLiteral("删除文件") << "unlink" << QStringList{"unlink"}
                              << "unlink";
    QTest::newRow("a name's beginning, then descriptions")
        << "localt"
        << "localtime" << QStringList{"localtime"} << "localtime";
}

void TestLibrarySearch::findByDescription() {
    QFETCH(QString, typed);
    QFETCH(QString, first);
    QFETCH(QStringList, among);
    QFETCH(QString, selected);
    find(typed);
    const QStringList names = linkedNames();
    // Must precede constFirst(), which may not be called on an empty list.
    QVERIFY2(!names.isEmpty(), qPrintable(box()->toPlainText()));
    QCOMPARE(names.constFirst(), first);
    for (const QString &name : among)
        QVERIFY2(names.contains(name), qPrintable(name));
    QVERIFY(boxLines().constFirst().contains(typed));
    // Each result shows its summary after its name.
    QVERIFY2(boxLines().at(1).startsWith(first + QStringLiteral("：")),
             qPrintable(boxLines().at(1)));
    // For "sort" the prefix "sort：" is 5 characters and the line must exceed 6, so at least two
    // characters of summary follow.
    QVERIFY(boxLines().at(1).size() > first.size() + 2);
    // The best is selected in the tree; the list belongs to no entry, so saving stores none of it.
    QCOMPARE(QString::fromUtf8(currentName()), selected);
    QCOMPARE(m_window->library()->descriptionOwner(), -1);
}

void TestLibrarySearch::clickingAResultShowsItsEntry() {
    find(QStringLiteral("时间"));
    clickLink(QStringLiteral("strftime"));
    QCOMPARE(currentName(), QByteArray("strftime"));
    QVERIFY2(box()->toPlainText().startsWith(QStringLiteral("strftime\n用法：use POSIX")),
             qPrintable(box()->toPlainText()));
    QCOMPARE(tree()->tree_text(m_window->library()->descriptionOwner()), QByteArray("strftime"));
    QCOMPARE(m_window->statusBar3()->partText(1), QStringLiteral("当前函数：strftime"));
}

void TestLibrarySearch::anExactNameStillShowsItsEntry() {
    find(QStringLiteral("sort"));
    QCOMPARE(currentName(), QByteArray("sort"));
    QVERIFY(box()->toPlainText().contains(QStringLiteral("用法：sort")));
    // No links means the entry itself is shown, not a list that happens to have "sort" in it.
    QVERIFY(linkedNames().isEmpty());
}

void TestLibrarySearch::awkwardSearchTexts_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("regex any") << ".*";
    QTest::newRow("regex bracket") << "[(";
    QTest::newRow("1000 characters") << QString(1000, u'x');
    QTest::newRow("1000 Chinese characters") << QString(1000, QChar(0x6587));
}

void TestLibrarySearch::awkwardSearchTexts() {
    QFETCH(QString, typed);
    // A known text without links, so an untouched box can be recognised after a search that finds
    // nothing.
    box()->setPlainText(QStringLiteral("before"));
    find(typed);
    // Only the input box was shown: no error box. The text is searched for as it stands (the
    // library's examples do hold ".*"): a list, or else the box as it was and a status line.
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    if (linkedNames().isEmpty()) {
        QCOMPARE(box()->toPlainText(), QStringLiteral("before"));
        QVERIFY(
            m_window->statusBar3()->partText(0).startsWith(QStringLiteral("状态：函数库中没有与")));
    } else {
        // Only the two punctuation texts may produce a list; the empty and the 1000-character ones
        // have to take the branch above.
        QVERIFY(typed == QStringLiteral(".*") || typed == QStringLiteral("[("));
    }
    // The window still answers: a search right after works.
    find(QStringLiteral("排序"));
    // value(0) yields an empty string for an empty list, so a missing result fails the comparison
    // instead of asserting.
    QCOMPARE(linkedNames().value(0), QStringLiteral("sort"));
}

void TestLibrarySearch::f1OnAMistypedNameOffersTheClosest() {
    editor::EditorControl *editor = m_window->codeEditor();
    editor->setDocumentBytes("my $n = lenght($s);");
    // "lenght" starts at byte 8, so the caret lands at 10, inside the word between "le" and
    // "nght".
    editor->send(SB::SCI_GOTOPOS, editor->text().indexOf("lenght") + 2);
    // Leaves page 0 first, so that finding it current afterwards shows F1 switched to it.
    m_window->tabControl()->setCurrentPage(1);
    QTest::keyClick(editor->view(), Qt::Key_F1);
    QCOMPARE(m_window->tabControl()->currentPage(), 0);
    QVERIFY(boxLines().constFirst().contains(QStringLiteral("lenght")));
    QCOMPARE(linkedNames().value(0), QStringLiteral("length"));

    clickLink(QStringLiteral("length"));
    QCOMPARE(currentName(), QByteArray("length"));
    QVERIFY2(box()->toPlainText().contains(QStringLiteral("用法：length")),
             qPrintable(box()->toPlainText()));

    editor->setDocumentBytes("pirnt 1;");
    editor->send(SB::SCI_GOTOPOS, 2);
    QTest::keyClick(editor->view(), Qt::Key_F1);
    QCOMPARE(linkedNames().value(0), QStringLiteral("print"));
}

void TestLibrarySearch::typingChineseOffersNamesByMeaning() {
    editor::EditorControl *editor = m_window->codeEditor();
    editor->setDocumentBytes("my @s = ");
    editor->send(SB::SCI_DOCUMENTEND);
    type(editor, QStringLiteral("排序"));
    QVERIFY(editor->send(SB::SCI_AUTOCACTIVE));
    // Retried, because the selection in the popup may settle only after the popup is already
    // active.
    QTRY_COMPARE(editor->send(SB::SCI_AUTOCGETCURRENT), 0L);
    QTest::keyClick(editor->view(), Qt::Key_Return);
    // Accepting replaces the typed Chinese with the name; it is not appended to it.
    QCOMPARE(editor->text(), QByteArray("my @s = sort"));

    // Once the typed word ends, the popup goes as a popup of words does.
    QTest::keyClick(editor->view(), Qt::Key_Space);
    type(editor, QStringLiteral("时间"));
    QVERIFY(editor->send(SB::SCI_AUTOCACTIVE));
    QTest::keyClick(editor->view(), Qt::Key_Space);
    QVERIFY(!editor->send(SB::SCI_AUTOCACTIVE));
    // The space closed the popup without accepting anything, so the typed word stays.
    QVERIFY(editor->text().endsWith("时间 "));
}

QTEST_MAIN(TestLibrarySearch)
#include "tst_librarysearch.moc"
