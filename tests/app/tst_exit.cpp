// "退出" ends the program through the event loops, asking nothing. A program of its own: leaving
// the event loops ends every later test of the same program too.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QtTest>

class TestExit : public QObject {
    Q_OBJECT

private slots:
    void exitLeavesTheEventLoopWithoutAsking();
};

void TestExit::exitLeavesTheEventLoopWithoutAsking() {
    DialogGuard dialogs;
    app::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.codeEditor()->addText("unsaved");
    QEventLoop loop;
    QTimer::singleShot(0, &w, [&w] { w.menuAction(QStringLiteral("退出"))->trigger(); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!w.isVisible());
    QCOMPARE(dialogs->calls.size(), 0);
}

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
