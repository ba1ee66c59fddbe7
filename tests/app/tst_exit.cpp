// "退出" ends the program through the event loops, asking only about unsaved changes. A program of
// its own: leaving the event loops ends every later test of the same program too.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QtTest>

class TestExit : public QObject {
    Q_OBJECT

private slots:
    void exitAsksOnceThenLeavesTheEventLoop();
};

void TestExit::exitAsksOnceThenLeavesTheEventLoop() {
    DialogGuard dialogs;
    app::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.codeEditor()->addText("unsaved");
    dialogs->messageAnswers = {platform::Button::Discard};
    QEventLoop loop;
    QTimer::singleShot(0, &w, [&w] { w.menuAction(QStringLiteral("退出"))->trigger(); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!w.isVisible());
    // Asked once: closing the window after the answer does not ask again.
    QCOMPARE(dialogs->calls.size(), 1);
    QVERIFY(dialogs->calls[0].text.contains(QStringLiteral("未命名1")));
    QCOMPARE(dialogs->calls[0].buttons, platform::Buttons::SaveAllDiscardCancel);
}

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
