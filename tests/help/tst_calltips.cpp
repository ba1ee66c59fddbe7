// Call tips, hover and completion pictures on the real main window, with the shipped library and
// real key events.

#include "app/mainwindow.h"
#include "assist/codeassist.h"
#include "editor/editorcontrol.h"
#include "help/calltips.h"
#include "library/functiontreeview.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QtTest>

using SB = QsciScintillaBase;

// Drives a real main window with synthesized key and mouse events and checks when the call tip,
// the hover tip and the completion popup come and go. The tree file and the store are prepared
// once for the run, while each test function gets a new window and dialog guard. A test usually
// sets its text with startLine(), which replaces the whole document, then types at the caret.
// State is read back through Scintilla messages or from the CallTips object.
class TestCallTips : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void parenthesisOpensAndClosingCloses();
    void spaceAfterTheNameOpens();
    void highlightFollowsTheCommas();
    void noTipInStringsOrComments_data();
    void noTipInStringsOrComments();
    void enterEscapeAndMovingOffClose();
    void completionAndTipFollowEachOther();
    void restingTheMouseShowsTheTip();
    void disablingAutoHintsTurnsTipsOff();
    void f1ShowsTheEntryAtTheCaret();

private:
    void type(const QString &text) { QTest::keyClicks(m_editor->view(), text); }
    bool tipActive() const { return m_editor->send(SB::SCI_CALLTIPACTIVE) != 0; }
    bool popupActive() const { return m_editor->send(SB::SCI_AUTOCACTIVE) != 0; }
    // Moves the caret to the end of a fresh line of text typed so far.
    void startLine(const QByteArray &text = {}) {
        m_editor->setDocumentBytes(text);
        m_editor->send(SB::SCI_DOCUMENTEND);
    }

    QString m_previousDir;
    QString m_storeCopy;
    // Declared before m_window, so that even without cleanup() the window is destroyed first and
    // the guard outlives it.
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
    // This pointer and m_tips are taken from m_window anew in init(); they must not be used once
    // cleanup() has dropped the window.
    editor::EditorControl *m_editor = nullptr;
    help::CallTips *m_tips = nullptr;
};

void TestCallTips::initTestCase() {
    // The shipped library: the tree through the current directory, the store beside the program.
    const QString build = qEnvironmentVariable("TARVOLEN_BUILD_DIR");
    // An unset variable gives an empty string and so the path "/data/perl.edi"; if that does not
    // exist, the run stops here, before the current directory is changed.
    QVERIFY(QFile::exists(build + QStringLiteral("/data/perl.edi")));
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(build);
    const QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(dataDir));
    m_storeCopy = dataDir + QStringLiteral("/perl.edb");
    // QFile::copy does not overwrite, so a copy left by an interrupted run would make the next
    // step fail.
    QFile::remove(m_storeCopy);
    QVERIFY(QFile::copy(build + QStringLiteral("/data/perl.edb"), m_storeCopy));
}

void TestCallTips::cleanupTestCase() {
    QFile::remove(m_storeCopy);
    QDir::setCurrent(m_previousDir);
}

void TestCallTips::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_editor = m_window->codeEditor();
    m_tips = m_window->callTips();
    m_editor->setFocus();
    // The guard was installed before the window was built, so this also covers dialogs raised
    // during start-up.
    QCOMPARE((*m_dialogs)->calls.size(), 0);
}

void TestCallTips::cleanup() {
    m_window.reset();
    m_dialogs.reset();
}

void TestCallTips::parenthesisOpensAndClosingCloses() {
    startLine("my @f = ");
    type(QStringLiteral("split("));
    QVERIFY(tipActive());
    // A tip opened by typing and one opened by the mouse are both active call tips to Scintilla;
    // only isHover() tells them apart.
    QVERIFY(!m_tips->isHover());
    type(QStringLiteral("/,/, $s"));
    QTRY_VERIFY(tipActive()); // back once the completion popup has gone
    type(QStringLiteral(")"));
    QVERIFY(!tipActive());
    // The whole call is compared, so text added by a completion or a second closing parenthesis
    // would show here.
    QVERIFY(m_editor->text().endsWith("my @f = split(/,/, $s)"));
    // An unknown name opens nothing.
    type(QStringLiteral("; frobnicate("));
    QVERIFY(!tipActive());
}

void TestCallTips::spaceAfterTheNameOpens() {
    startLine("my $s = ");
    // The trailing blank is typed as a key too, and opens the tip before there is any parenthesis.
    type(QStringLiteral("join "));
    QVERIFY(tipActive());
    // A name no library word begins with ("@a" would offer "@array[...]" and keep the popup).
    type(QStringLiteral("(\",\", @qz"));
    QTRY_VERIFY(tipActive());
    type(QStringLiteral(");"));
    QVERIFY(!tipActive());
    startLine("my $s = ");
    type(QStringLiteral("join ("));
    QVERIFY(tipActive());
}

void TestCallTips::highlightFollowsTheCommas() {
    // A lambda, so that QTRY_COMPARE below reads the current form at each retry instead of a value
    // saved once.
    const auto highlighted = [this] { return m_tips->highlightedForm(); };
    startLine("my $x = ");
    // Two commas mean that the third argument has begun, which selects the form with three
    // arguments; the third comma, typed below, selects the one with four.
    type(QStringLiteral("substr($s, 1, "));
    QTRY_VERIFY(tipActive());
    QCOMPARE(highlighted(), QByteArray("substr EXPR, OFFSET, LENGTH"));
    type(QStringLiteral("2, "));
    QCOMPARE(highlighted(), QByteArray("substr EXPR, OFFSET, LENGTH, REPLACEMENT"));
    // The first Backspace removes the blank, the second the comma after 2, which leaves
    // "substr($s, 1, 2" and three arguments again.
    QTest::keyClick(m_editor->view(), Qt::Key_Backspace);
    QTest::keyClick(m_editor->view(), Qt::Key_Backspace);
    QTRY_COMPARE(highlighted(), QByteArray("substr EXPR, OFFSET, LENGTH")); // as the view updates
}

// Each text leaves its comment, string or pod block open, so the caret is still inside it when
// typing starts. The pod row begins with a line break because "=pod" counts only at the start of a
// line.
void TestCallTips::noTipInStringsOrComments_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("comment") << QByteArray("# call ");
    QTest::newRow("double-quoted") << QByteArray("print \"use ");
    QTest::newRow("single-quoted") << QByteArray("my $t = 'then ");
    QTest::newRow("pod") << QByteArray("\n=pod\n\nsee ");
}

void TestCallTips::noTipInStringsOrComments() {
    QFETCH(QByteArray, before);
    startLine(before);
    type(QStringLiteral("split("));
    QVERIFY(!tipActive());
    // In code the blank after "join" would open a tip, so this tries the second trigger as well as
    // the parenthesis.
    type(QStringLiteral(" join "));
    QVERIFY(!tipActive());
}

void TestCallTips::enterEscapeAndMovingOffClose() {
    startLine("my @f = ");
    type(QStringLiteral("split("));
    QVERIFY(tipActive());
    QTest::keyClick(m_editor->view(), Qt::Key_Escape);
    QVERIFY(!tipActive());

    // The "split(" before it is still unclosed; the new call must open its own tip all the same.
    type(QStringLiteral("; lc("));
    QVERIFY(tipActive());
    QTest::keyClick(m_editor->view(), Qt::Key_Return);
    QVERIFY(!tipActive());

    type(QStringLiteral("lc("));
    QVERIFY(tipActive());
    QTest::keyClick(m_editor->view(), Qt::Key_Left); // before the "(": off the call
    QTRY_VERIFY(!tipActive());
}

void TestCallTips::completionAndTipFollowEachOther() {
    startLine("my @f = ");
    type(QStringLiteral("spl"));
    QVERIFY(popupActive());
    // Finishing the name by hand must make the popup give way to the tip, without the popup
    // inserting anything.
    type(QStringLiteral("it("));
    QVERIFY(tipActive());
    QVERIFY(m_editor->text().endsWith("my @f = split("));
    // A completion inside the call: the popup takes Enter, the tip stays.
    type(QStringLiteral("$s, jo"));
    QVERIFY(popupActive());
    // Tab accepts the entry: "jo" becomes "join" with no parentheses added, so the next ")" closes
    // split.
    QTest::keyClick(m_editor->view(), Qt::Key_Tab);
    QVERIFY(m_editor->text().endsWith("my @f = split($s, join"));
    type(QStringLiteral(")"));
    QVERIFY(!tipActive());
    QVERIFY(m_editor->text().endsWith("my @f = split($s, join)"));
}

void TestCallTips::restingTheMouseShowsTheTip() {
    startLine("my @f = split /,/, $s;");
    // Two bytes into the name, so the point lies on the word and not at its edge.
    const long at = m_editor->text().indexOf("split") + 2;
    // Both messages take the position as their second argument; the first is unused. The 3 pixels
    // added to y move the point from the top edge of the line into the text.
    const int x = static_cast<int>(m_editor->send(SB::SCI_POINTXFROMPOSITION, 0, at));
    const int y = static_cast<int>(m_editor->send(SB::SCI_POINTYFROMPOSITION, 0, at)) + 3;
    QTest::mouseMove(m_editor->view()->viewport(), QPoint(x, y));
    QTRY_VERIFY(tipActive());
    QVERIFY(m_tips->isHover());
    QTest::mouseMove(m_editor->view()->viewport(), QPoint(x + 300, y + 200));
    QTRY_VERIFY(!tipActive());
}

void TestCallTips::disablingAutoHintsTurnsTipsOff() {
    m_window->menuAction(QStringLiteral("关闭自动提示"))->trigger();
    startLine("my @f = ");
    // The same keys open the popup and then the tip in completionAndTipFollowEachOther(); here
    // neither may appear.
    type(QStringLiteral("spl"));
    QVERIFY(!popupActive());
    type(QStringLiteral("it("));
    QVERIFY(!tipActive());
}

void TestCallTips::f1ShowsTheEntryAtTheCaret() {
    startLine("my $s = sprintf(\"%d\", 1);");
    m_editor->send(SB::SCI_GOTOPOS, m_editor->text().indexOf("sprintf") + 3);
    // Page 1 is chosen first, so that finding page 0 current afterwards proves that F1 switched to
    // it.
    m_window->tabControl()->setCurrentPage(1);
    QTest::keyClick(m_editor->view(), Qt::Key_F1);
    library::FunctionTreeView *tree = m_window->functionTree();
    QCOMPARE(tree->tree_text(tree->current_item()), QByteArray("sprintf"));
    QVERIFY(tree->isExpanded(tree->currentIndex().parent()));
    QCOMPARE(m_window->tabControl()->currentPage(), 0);
    QVERIFY(m_window->descriptionBox()->toPlainText().contains(QStringLiteral("用法：sprintf")));
    QCOMPARE(m_window->statusBar3()->partText(1), QStringLiteral("当前函数：sprintf"));

    startLine("my $s = frobnicate");
    // The caret stands right after an unknown name: the tree keeps sprintf selected and only the
    // first status part tells of the miss.
    QTest::keyClick(m_editor->view(), Qt::Key_F1);
    QCOMPARE(tree->tree_text(tree->current_item()), QByteArray("sprintf"));
    QCOMPARE(m_window->statusBar3()->partText(0), QStringLiteral("状态：函数库中没有“frobnicate”"));
}

QTEST_MAIN(TestCallTips)
#include "tst_calltips.moc"
