// Outer sizes under a real window manager, whose frame is known only once a window is mapped:
// the start-up layout equals the layout after a resize to the same outer size. Run by
// scripts/acceptance.sh under Xvfb with openbox; offscreen there is no window manager.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "scripteddialogs.h"
#include "search/findcontroller.h"
#include "search/findwindow.h"

#include <QtTest>

class TestWindowFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpLayoutEqualsTheLayoutAfterAResize();
    void findWindowOuterSize();
};

namespace {

QList<QRect> layoutOf(app::MainWindow &w) {
    return {w.functionTree()->geometry(), w.codeEditor()->geometry(), w.tabControl()->geometry(),
            w.statusBar3()->geometry(), w.geometry()};
}

} // namespace

void TestWindowFrame::initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server with a window manager (scripts/acceptance.sh)");
}

void TestWindowFrame::startUpLayoutEqualsTheLayoutAfterAResize() {
    DialogGuard dialogs;
    app::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window manager's frame arrives after mapping.
    QTRY_VERIFY(w.frameGeometry().size() != w.geometry().size());
    QTRY_COMPARE(w.frameGeometry().size(), QSize(840, 640));
    const QList<QRect> startUp = layoutOf(w);
    platform::move_control(&w, std::nullopt, std::nullopt, 900, 700);
    QTRY_COMPARE(w.frameGeometry().size(), QSize(900, 700));
    platform::move_control(&w, std::nullopt, std::nullopt, 840, 640);
    QTRY_COMPARE(w.frameGeometry().size(), QSize(840, 640));
    QCOMPARE(layoutOf(w), startUp);
}

void TestWindowFrame::findWindowOuterSize() {
    DialogGuard dialogs;
    app::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.finder()->open_find_window();
    search::FindWindow *find = w.finder()->window();
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QTRY_COMPARE(find->frameGeometry().size(), QSize(401, 131));
}

QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
