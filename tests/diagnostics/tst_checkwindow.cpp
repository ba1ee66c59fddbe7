// "语法检查" through the real main window with real perl: the named line marked, perl's message
// followed by its Chinese explanation on the output page, the status, F4, edits and time-out.

#include "app/mainwindow.h"
#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/diagnostictable.h"
#include "diagnostics/syntaxcheck.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "runner/outputview.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QtTest>

using SB = QsciScintillaBase;

class TestCheckWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messageMarkedAndExplained_data();
    void messageMarkedAndExplained();
    void cleanScriptIsCorrect();
    void editingTheLineClearsItsMark();
    void longBeginBlockIsStopped();

private:
    void check(const QByteArray &script);
    long nextMarkedLine(long from) const {
        return m_w->codeEditor()->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(from),
                                       diagnostics::DiagnosticMarks::kMarkerMask);
    }
    QString status() const { return m_w->statusBar3()->partText(0); }

    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_w;
};

void TestCheckWindow::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<app::MainWindow>();
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
}

void TestCheckWindow::cleanup() {
    m_w.reset();
    m_dialogs.reset();
}

void TestCheckWindow::check(const QByteArray &script) {
    m_w->codeEditor()->setDocumentBytes(script);
    QSignalSpy done(m_w->syntaxCheck(), &diagnostics::SyntaxCheck::finished);
    m_w->codeEditor()->setFocus();
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F7);
    QVERIFY(done.wait(15000));
}

void TestCheckWindow::messageMarkedAndExplained_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("line"); // 1-based
    QTest::addColumn<QString>("templateStart");
    QTest::newRow("undeclared variable") << QByteArray("use strict;\nmy $x = 1;\nprint $y;\n") << 3
                                         << "Global symbol \"%s\" requires explicit package name";
    QTest::newRow("bareword") << QByteArray("use strict;\n\nmy $x = foo;\n") << 3
                              << "Bareword \"%s\" not allowed while \"strict subs\" in use";
    QTest::newRow("useless use") << QByteArray("use warnings;\n1 + 2;\n") << 2
                                 << "Useless use of %s in void context";
    QTest::newRow("used only once")
        << QByteArray("$main::zz = 1;\n") << 1 << "Name \"%s::%s\" used only once: possible typo";
    QTest::newRow("missing bracket")
        << QByteArray("sub f {\n  print 1;\n") << 2 << "Missing right curly or square bracket";
}

void TestCheckWindow::messageMarkedAndExplained() {
    QFETCH(QByteArray, script);
    QFETCH(int, line);
    QFETCH(QString, templateStart);
    check(script);
    QCOMPARE(nextMarkedLine(0), long(line - 1));
    QVERIFY(status().contains(QStringLiteral("个错误")) ||
            status().contains(QStringLiteral("个警告")));
    // perl's message, then its entry's explanation, indented, on the next lines.
    const diagnostics::DiagnosticEntry *entry = nullptr;
    for (const auto &e : diagnostics::builtin_table())
        if (e.messageTemplate.startsWith(templateStart))
            entry = &e;
    QVERIFY2(entry, qPrintable(templateStart));
    const QString output = m_w->outputBox()->plainText();
    const QString meaning = QStringLiteral("    ") + diagnostics::explanation_lines(*entry).at(0);
    QVERIFY2(output.contains(meaning), qPrintable(output));
    // F4 goes to the marked line.
    m_w->codeEditor()->send(SB::SCI_GOTOPOS, 0);
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F4);
    QCOMPARE(m_w->codeEditor()->lineFromPosition(m_w->codeEditor()->currentPos()), long(line - 1));
}

void TestCheckWindow::cleanScriptIsCorrect() {
    check("use strict;\nuse warnings;\nmy $x = 1;\nprint \"$x\\n\";\n");
    QCOMPARE(status(), QStringLiteral("状态：语法正确"));
    QCOMPARE(nextMarkedLine(0), -1L);
}

void TestCheckWindow::editingTheLineClearsItsMark() {
    check("use strict;\nmy $x = 1;\nprint $y;\n");
    QCOMPARE(nextMarkedLine(0), 2L);
    m_w->codeEditor()->send(SB::SCI_GOTOLINE, 2);
    QTest::keyClicks(m_w->codeEditor()->view(), "x");
    QCOMPARE(nextMarkedLine(0), -1L);
}

void TestCheckWindow::longBeginBlockIsStopped() {
    m_w->syntaxCheck()->set_timeout(500);
    check("BEGIN { sleep 60 }\n");
    QVERIFY2(status().contains(QStringLiteral("超时")), qPrintable(status()));
    QCOMPARE(nextMarkedLine(0), -1L);
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
