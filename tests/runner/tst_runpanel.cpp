// The run panel through the real main window with real perl: live output, "停止", keyboard
// input, links back to the script, and how the status bar reports the end of a run.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "diagnostics/diagnosticmarks.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "runner/scriptprocess.h"
#include "runner/scriptrunner.h"
#include "search/findwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using text::Encoding;
using SB = QsciScintillaBase;

class RunPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outputAppearsWhileTheScriptRuns();
    void viewFollowsTheEndUnlessScrolledUp();
    void stopEndsTheWholeGroup_data();
    void stopEndsTheWholeGroup();
    void closingTheWindowEndsTheRun();
    void keyboardInputReachesTheScript_data();
    void keyboardInputReachesTheScript();
    void promptShowsBeforeTheScriptReads();
    void chineseSplitAcrossReadsArrivesWhole_data();
    void chineseSplitAcrossReadsArrivesWhole();
    void statusAfterTheRun_data();
    void statusAfterTheRun();
    void errorLineLinksBackToTheScript_data();
    void errorLineLinksBackToTheScript();
    void errorLinesAreMarkedAndStepped();
    void outputBoxCopiesAndSearches();

private:
    void start(const QByteArray &source, Encoding encoding = Encoding::Utf8);
    void release(); // creates the file "go" a waiting script looks for
    QString output() const { return m_window->outputBox()->plainText(); }
    QString status() const { return m_window->statusBar3()->partText(0); }
    runner::RunPanel *panel() const { return m_window->runPanel(); }
    // Lines with the run's arrow, or with the picture of perl's message that replaces it.
    std::vector<long> markedLines() const {
        const unsigned mask =
            m_window->runner()->errorMarkers()->mask() | diagnostics::DiagnosticMarks::kMarkerMask;
        editor::EditorControl *code = m_window->codeEditor();
        std::vector<long> lines;
        for (long l = code->send(SB::SCI_MARKERNEXT, 0, mask); l >= 0;
             l = code->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(l + 1), mask))
            lines.push_back(l);
        return lines;
    }

    QString m_originalDir;
    QByteArray m_home;
    std::optional<QTemporaryDir> m_dir;
    std::optional<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

// Perl that waits (at most 30 s) until the test creates "go".
static const QByteArray kWaitForGo =
    "my $n = 0; select(undef, undef, undef, 0.02) until -e 'go' or ++$n > 1500;\n";

void RunPanelTest::init() {
    m_originalDir = QDir::currentPath();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // New text runs in the home folder: here, the test's own.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    m_dialogs.emplace();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    (*m_dialogs)->calls.clear();
}

void RunPanelTest::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    QDir::setCurrent(m_originalDir);
    qputenv("HOME", m_home);
    m_dir.reset();
}

void RunPanelTest::start(const QByteArray &source, Encoding encoding) {
    m_window->codeEditor()->setEncoding(encoding);
    m_window->codeEditor()->setDocumentBytes(source);
    m_window->menuAction(QStringLiteral("执行"))->trigger();
    QVERIFY(m_window->runner()->isRunning());
}

void RunPanelTest::viewFollowsTheEndUnlessScrolledUp() {
    runner::OutputView *view = m_window->outputBox();
    auto lineInView = [view](long line) {
        const long first = view->send(SB::SCI_GETFIRSTVISIBLELINE);
        return line >= first && line < first + view->send(SB::SCI_LINESONSCREEN);
    };
    // As short as the page gets: one line of text, which must be the last one printed, not
    // the empty line after it.
    panel()->resize(panel()->width(),
                    panel()->inputLine()->height() + panel()->header()->height() + 28);
    QTRY_COMPARE(view->send(SB::SCI_LINESONSCREEN), 1L);
    start("print \"line $_\\n\" for 1 .. 50;\n" + kWaitForGo +
          "print \"more $_\\n\" for 1 .. 50;\n" + QByteArray(kWaitForGo).replace("'go'", "'go2'") +
          "print \"last\\n\";\n");
    QTRY_VERIFY_WITH_TIMEOUT(output().endsWith(QStringLiteral("line 50\n")), 10000);
    QVERIFY(lineInView(49));

    // Scrolled up, the view stays where the user put it while output goes on.
    view->send(SB::SCI_LINESCROLL, 0, -10);
    const long first = view->send(SB::SCI_GETFIRSTVISIBLELINE);
    QVERIFY(first < 49);
    release();
    QTRY_VERIFY_WITH_TIMEOUT(output().endsWith(QStringLiteral("more 50\n")), 10000);
    QCOMPARE(view->send(SB::SCI_GETFIRSTVISIBLELINE), first);

    // Back at the end, it follows again.
    view->send(SB::SCI_SETFIRSTVISIBLELINE, 99);
    QFile go2(QStringLiteral("go2"));
    QVERIFY(go2.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 10000);
    QVERIFY(lineInView(100));
    QCOMPARE(view->text().split('\n').at(100), QByteArray("last"));
}

void RunPanelTest::release() {
    QFile go(QStringLiteral("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
}

void RunPanelTest::outputAppearsWhileTheScriptRuns() {
    // No $| = 1: output that perl would hold back on a pipe must still come line by line.
    start("print \"first\\n\";\n" + kWaitForGo + "print \"second\\n\";\n");
    QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("first\n"), 10000);
    QVERIFY(m_window->runner()->isRunning());
    QCOMPARE(status(), QStringLiteral("状态：正在运行"));
    release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QCOMPARE(output(), QStringLiteral("first\nsecond\n"));
}

void RunPanelTest::stopEndsTheWholeGroup_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("how");
    QTest::newRow("endless loop, menu item")
        << QByteArray("$| = 1; print \"looping\\n\"; 1 while 1;\n") << QStringLiteral("menu");
    // The child ignores SIGTERM, so only the SIGKILL 2 s later ends it.
    QTest::newRow("child that ignores SIGTERM, button")
        << QByteArray("if (my $pid = fork) { print \"looping\\n\"; 1 while 1 }\n"
                      "else { $SIG{TERM} = 'IGNORE'; sleep 100 }\n")
        << QStringLiteral("button");
    QTest::newRow("endless loop, Shift+F5")
        << QByteArray("$| = 1; print \"looping\\n\"; 1 while 1;\n") << QStringLiteral("key");
}

void RunPanelTest::stopEndsTheWholeGroup() {
    QFETCH(QByteArray, source);
    QFETCH(QString, how);
    QAction *stop = m_window->menuAction(QStringLiteral("停止"));
    QVERIFY(stop);
    QVERIFY(!stop->isEnabled());
    QVERIFY(!panel()->stopButton()->isEnabled());

    start(source);
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QStringLiteral("looping")), 10000);
    const pid_t group = m_window->runner()->process()->processGroup();
    QVERIFY(stop->isEnabled());
    QVERIFY(panel()->stopButton()->isEnabled());
    // "执行" during the run refuses and names the way out.
    m_window->menuAction(QStringLiteral("执行"))->trigger();
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QVERIFY((*m_dialogs)->calls.first().text.contains(QStringLiteral("停止")));

    if (how == QLatin1String("menu"))
        stop->trigger();
    else if (how == QLatin1String("button"))
        QTest::mouseClick(panel()->stopButton(), Qt::LeftButton);
    else
        QTest::keyClick(m_window->codeEditor()->view(), Qt::Key_F5, Qt::ShiftModifier);

    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 10000);
    QCOMPARE(status(), runner::kStoppedStatus);
    QVERIFY(output().startsWith(QStringLiteral("looping\n")));
    QVERIFY(!stop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(runner::live_group_members(group).empty(), 10000);
}

void RunPanelTest::closingTheWindowEndsTheRun() {
    start("$SIG{TERM} = 'IGNORE'; fork; $| = 1; print \"up\\n\"; sleep 100;\n");
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QStringLiteral("up")), 10000);
    const pid_t group = m_window->runner()->process()->processGroup();
    QVERIFY(!runner::live_group_members(group).empty());
    m_window->close();
    m_window.reset();
    // Nothing of the run outlives the window, not even what ignores SIGTERM.
    QVERIFY(runner::live_group_members(group).empty());
}

void RunPanelTest::keyboardInputReachesTheScript_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("UTF-8 document") << Encoding::Utf8;
    QTest::newRow("GBK document") << Encoding::Gbk;
}

void RunPanelTest::keyboardInputReachesTheScript() {
    QFETCH(Encoding, encoding);
    QLineEdit *input = panel()->inputLine();
    QVERIFY(!input->isEnabled());

    // The script echoes the bytes it got in hex, so the encoding shows too.
    start("$| = 1; print \"ready\\n\";\n"
          "while (my $l = <STDIN>) { print unpack('H*', $l), \"\\n\" }\n"
          "print \"eof\\n\";\n",
          encoding);
    QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("ready\n"), 10000);
    QVERIFY(input->isEnabled());
    QVERIFY(input->hasFocus());
    // At the window's first size the line shows whole, inside the tab control.
    QVERIFY2(
        input->height() >= input->sizeHint().height(),
        qPrintable(QStringLiteral("%1 < %2").arg(input->height()).arg(input->sizeHint().height())));
    QWidget *tabs = m_window->tabControl();
    QVERIFY(tabs->rect().contains(QRect(input->mapTo(tabs, QPoint(0, 0)), input->size())));

    input->insert(QStringLiteral("中")); // as an input method commits it
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("ab"));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(input->text().isEmpty());
    const QString first =
        encoding == Encoding::Utf8 ? QStringLiteral("e4b8ad0a") : QStringLiteral("d6d00a");
    QTRY_COMPARE_WITH_TIMEOUT(output(),
                              QStringLiteral("ready\n") + first +
                                  "\n6162"
                                  "0a\n",
                              10000);
    QVERIFY(m_window->runner()->isRunning());

    QTest::keyClick(input, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 10000);
    QVERIFY(output().endsWith(QStringLiteral("eof\n")));
    QVERIFY(!input->isEnabled());
    QVERIFY2(status().startsWith(QStringLiteral("状态：运行结束（退出码 0，")),
             qPrintable(status()));
}

void RunPanelTest::promptShowsBeforeTheScriptReads() {
    // A prompt without a line break, as beginners write it; then a last line ended by Ctrl+D
    // instead of Enter.
    start("print '名字：'; chomp(my $n = <STDIN>); print \"你好，$n\\n\";\n"
          "my $rest = <STDIN>; print \"[$rest]\\n\"; print defined(<STDIN>) ? \"more\\n\" : "
          "\"eof\\n\";\n");
    QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("名字："), 10000);
    QLineEdit *input = panel()->inputLine();
    QTest::keyClicks(input, QStringLiteral("Tom"));
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("名字：你好，Tom\n"), 10000);
    QTest::keyClicks(input, QStringLiteral("end"));
    QTest::keyClick(input, Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 10000);
    QCOMPARE(output(), QStringLiteral("名字：你好，Tom\n[end]\neof\n"));
}

void RunPanelTest::chineseSplitAcrossReadsArrivesWhole_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("UTF-8") << Encoding::Utf8;
    QTest::newRow("GBK") << Encoding::Gbk;
}

void RunPanelTest::chineseSplitAcrossReadsArrivesWhole() {
    QFETCH(Encoding, encoding);
    // Each byte is written on its own with a pause, so reads end inside characters at every
    // offset; a run in each encoding must still show the text whole.
    const QString text = QStringLiteral("中文输出：你好\n");
    start("$| = 1;\n"
          "my $s = \"中文输出：你好\\n\";\n"
          "for my $b (split //, $s) { print $b; select(undef, undef, undef, 0.01); }\n",
          encoding);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QCOMPARE(output(), text);
}

void RunPanelTest::statusAfterTheRun_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("exit 0") << QByteArray("print 1;\n")
                            << QStringLiteral("^状态：运行结束（退出码 0，用时 \\d+\\.\\d 秒）$");
    QTest::newRow("exit 3") << QByteArray("exit 3;\n")
                            << QStringLiteral("^状态：运行结束（退出码 3，用时 \\d+\\.\\d 秒）$");
    QTest::newRow("die") << QByteArray("die \"boom\\n\";\n")
                         << QStringLiteral("^状态：运行结束（退出码 255，用时 \\d+\\.\\d 秒）$");
    QTest::newRow("killed by a signal")
        << QByteArray("kill 'SEGV', $$;\n")
        << QStringLiteral("^状态：运行结束（被信号 SIGSEGV 终止，用时 \\d+\\.\\d 秒）$");
}

void RunPanelTest::statusAfterTheRun() {
    QFETCH(QByteArray, source);
    QFETCH(QString, pattern);
    start(source);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QVERIFY2(QRegularExpression(pattern).match(status()).hasMatch(), qPrintable(status()));
}

void RunPanelTest::errorLineLinksBackToTheScript_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("Enter") << QStringLiteral("enter");
}

void RunPanelTest::errorLineLinksBackToTheScript() {
    QFETCH(QString, how);
    editor::EditorControl *code = m_window->codeEditor();
    runner::OutputView *out = m_window->outputBox();
    start("print \"one\\n\";\n\n\nwarn \"careful\";\nprint \"two\\n\";\n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QCOMPARE(out->lineCount(), 4L); // one, the warning, two, and the empty last line
    const long warningLine = out->plainText().startsWith(QStringLiteral("one\ncareful")) ? 1 : 2;
    QVERIFY2(out->linkedScriptLine(warningLine) == 4, qPrintable(out->plainText()));
    QVERIFY(!out->linkedScriptLine(0));

    code->gotoLine(0);
    const long link = out->linkPosition(warningLine);
    QVERIFY(link >= 0);
    if (how == QLatin1String("click")) {
        const QPoint at(int(out->send(SB::SCI_POINTXFROMPOSITION, 0, link)) + 3,
                        int(out->send(SB::SCI_POINTYFROMPOSITION, 0, link)) + 5);
        QTest::mouseClick(out->view()->viewport(), Qt::LeftButton, {}, at);
    } else {
        out->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(link));
        QTest::keyClick(out->view(), Qt::Key_Return);
    }
    QCOMPARE(code->lineFromPosition(code->currentPos()), 3L);
    QVERIFY(code->view()->hasFocus());
    // Marked: by the arrow, or by the picture of perl's message that it gives way to.
    const std::vector<long> marked = markedLines();
    QVERIFY(std::find(marked.begin(), marked.end(), 3L) != marked.end());
}

void RunPanelTest::errorLinesAreMarkedAndStepped() {
    editor::EditorControl *code = m_window->codeEditor();
    start("warn \"a\";\nprint 1;\nwarn \"b\";\nprint 2;\nmy $x = 1 +;\n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    // A syntax error stops the compile: the two warnings never run.
    QCOMPARE(markedLines(), (std::vector<long>{4}));

    start("warn \"a\";\nprint 1;\nwarn \"b\";\nprint 2;\nwarn \"c\";\n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QCOMPARE(markedLines(), (std::vector<long>{0, 2, 4}));

    // F4 / Shift+F4 step through them from the caret, wrapping at the ends.
    code->gotoLine(1);
    code->setFocus();
    auto caretLine = [&] { return code->lineFromPosition(code->currentPos()); };
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 2L);
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 4L);
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 0L);
    QTest::keyClick(code->view(), Qt::Key_F4, Qt::ShiftModifier);
    QCOMPARE(caretLine(), 4L);

    // Typing on a marked line takes its marker away; the others stay.
    QTest::keyClick(code->view(), Qt::Key_End);
    QTest::keyClicks(code->view(), QStringLiteral(" "));
    QCOMPARE(markedLines(), (std::vector<long>{0, 2}));
    // The next run takes them away at its start and marks what its own messages name.
    start(code->text());
    QVERIFY(markedLines().empty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    QCOMPARE(markedLines(), (std::vector<long>{0, 2, 4}));
}

void RunPanelTest::outputBoxCopiesAndSearches() {
    start("print \"alpha\\nneedle beta\\n\";\n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 30000);
    runner::OutputView *out = m_window->outputBox();
    out->setFocus();
    out->send(SB::SCI_SETSEL, 0, 5);
    QApplication::clipboard()->clear();
    // Ctrl+C is the code editor's elsewhere; here it copies the output's selection.
    QTest::keyClick(out->view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha"));

    QTest::keyClick(out->view(), Qt::Key_F, Qt::ControlModifier);
    search::FindWindow *find = nullptr;
    for (search::FindWindow *w : m_window->findChildren<search::FindWindow *>())
        if (w->isVisible())
            find = w;
    QVERIFY(find);
    search::FindRequest request;
    request.text = QStringLiteral("needle");
    request.matchCase = true;
    emit find->findNextRequested(request);
    const long start = out->send(SB::SCI_GETSELECTIONSTART);
    QCOMPARE(out->plainText().mid(start, 6), QStringLiteral("needle"));
    QCOMPARE(out->send(SB::SCI_GETSELECTIONEND) - start, 6L);
}

QTEST_MAIN(RunPanelTest)
#include "tst_runpanel.moc"
