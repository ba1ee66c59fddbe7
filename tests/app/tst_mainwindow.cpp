// The main window: placement, layout, splitters, panel switches, status bar, menus and toolbar.

#include "app/mainwindow.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QtTest>

using app::MainWindow;
using platform::Property;

namespace {
// Geometry counts from the parent's top-left corner and leaves out any window frame. Rectangles of
// widgets with different parents therefore do not compare directly: the tab control sits at (1,
// 468) at start-up while its pages sit at (1, 21) inside it.
QRect rectOf(QWidget *w) {
    return w->geometry();
}
} // namespace

// Drives a real, shown main window through its menu actions, toolbar slots, splitters and resizes,
// then compares widget rectangles and texts with worked numbers. Qt Test runs init() and cleanup()
// around each test function and around each row of its data table, so a drag, a hidden panel or an
// edited document from one case does not reach the next. Rows such as those of layout() rely on
// this: they start from the fresh 840x640 layout. Message boxes and file dialogs are recorded by
// the guard in m_dialogs, which the tests read back through its calls list.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void startUpState();
    void layout_data();
    void layout();
    void verticalSplitterDrag();
    void lowerSplitterDrag();
    void splittersStayReachable_data();
    void splittersStayReachable();
    void splitterDragWithTheMouse();
    void functionPanelSwitch();
    void bottomPanelSwitch();
    void resizeWithHiddenPanel();
    void statusBarDivision();
    void statusPartsNeverCollapse();
    void menus();
    void toolbar();
    void keysFollowTheFocusedTextBox();
    void boxesOfThisWindow_data();
    void boxesOfThisWindow();

private:
    // Declared before the window so that it is destroyed after it, matching the order in
    // cleanup(), even when the test object goes away without a cleanup.
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<MainWindow> m_w;
};

// The guard has to exist before the window is built, so that a dialog raised during construction
// is already covered. Waiting for exposure lets the first size and layout events arrive before a
// test reads any geometry.
void TestMainWindow::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<MainWindow>();
    m_w->show(); // size-changed events reach a shown window only
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
}

// The window goes first, while the guard is still in place for anything its destructor might ask.
// Swapping the two resets would leave the window's teardown without the guard.
void TestMainWindow::cleanup() {
    m_w.reset();
    m_dialogs.reset();
}

// The rows fit (width - 840) / 2 and (height - 600) / 2. For 1024x768 that gives 184 / 2 = 92 and
// 168 / 2 = 84. The vertical term uses 600, not the frame height of 640, so a screen 600 high
// gives 0. A screen narrower than the window gives a negative left edge, (800 - 840) / 2 = -20,
// which is not clamped. For 1025x601 the halves 92.5 and 0.5 drop to 92 and 0.
void TestMainWindow::placement_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(92, 84);
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(-20, 0);
    QTest::newRow("odd sizes truncate") << QSize(1025, 601) << QPoint(92, 0);
}

void TestMainWindow::placement() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, position);
    QCOMPARE(app::main_window_position(screen.width(), screen.height()), position);
}

// Pins what a user sees before touching anything: caption, outer size, status texts, tab titles,
// object names and box styles. The status texts and the position depend on nothing having run
// after init().
void TestMainWindow::startUpState() {
    QCOMPARE(m_w->windowTitle(),
             QStringLiteral("AmbrelTarvolen v1.4 (自动补全代码,包含常用函数以及说明)"));
    QCOMPARE(m_w->frameGeometry().size(), QSize(840, 640));
    // The expected position is computed from the screen in use, so the test does not depend on one
    // resolution. Only the top edge is compared unconditionally.
    const QPoint at =
        app::main_window_position(platform::screen_width(), platform::screen_height());
    QCOMPARE(m_w->frameGeometry().top(), at.y());
    if (at.x() >= 0) // the offscreen platform keeps a frame from leaving the screen on the left
        QCOMPARE(m_w->frameGeometry().left(), at.x());
    QCOMPARE(m_w->statusBar3()->partText(0), QStringLiteral("状态：函数库加载完毕！"));
    QCOMPARE(m_w->statusBar3()->partText(1), QStringLiteral("当前函数："));
    QCOMPARE(m_w->statusBar3()->partText(2), QStringLiteral("是否保存："));
    QCOMPARE(m_w->tabControl()->currentPage(), 0);
    QCOMPARE(m_w->tabControl()->tabBar()->tabText(0), QStringLiteral("函数说明"));
    QCOMPARE(m_w->tabControl()->tabBar()->tabText(1), QStringLiteral("调试输出"));
    QCOMPARE(m_w->codeEditor()->lineCount(), 4L);
    // These are object names, looked up through the whole widget tree. QVERIFY2 prints the name
    // that was not found, which a plain check inside a loop would not show.
    for (const char *name : {"工具条1", "分隔条上下1", "树型框1", "分隔条左右", "编辑框_代码",
                             "分隔条上下2", "选择夹1", "编辑框_注释", "编辑框_输出", "状态条1"})
        QVERIFY2(m_w->findChild<QWidget *>(QString::fromUtf8(name)), name);
    // Box colours and fonts.
    using SB = QsciScintillaBase;
    // Scintilla returns colours and flags as numbers, so the literals carry an L to give both
    // sides the type long. Colours are stored with red in the lowest byte; 0x00FF00 is green in
    // either byte order, but a colour with unequal red and blue would need its bytes swapped here.
    const runner::OutputView *out = m_w->outputBox();
    QCOMPARE(out->send(SB::SCI_STYLEGETFORE, SB::STYLE_DEFAULT), 0x00FF00L);
    QCOMPARE(out->send(SB::SCI_STYLEGETBACK, SB::STYLE_DEFAULT), 0x000000L);
    // SCI_STYLEGETFONT writes the name and its terminating zero into the caller's buffer without
    // being told its size, so the buffer must stay longer than any font name the box can have.
    char family[64] = {};
    out->view()->SendScintilla(SB::SCI_STYLEGETFONT, SB::STYLE_DEFAULT, family);
    QCOMPARE(QByteArray(family), QByteArray("Courier New"));
    // The message answers in hundredths of a point, while the expected font is 16 pixels high. At
    // 96 dpi that is 16 * 72 / 96 = 12 points, or 1200; dividing by the widget's own dpi keeps the
    // check valid on other screens.
    QCOMPARE(out->send(SB::SCI_STYLEGETSIZEFRACTIONAL, SB::STYLE_DEFAULT),
             std::lround(16 * 72.0 / out->logicalDpiY() * 100));
    QCOMPARE(out->send(SB::SCI_STYLEGETBOLD, SB::STYLE_DEFAULT), 0L);
    QCOMPARE(out->send(SB::SCI_GETWRAPMODE), long(SB::SC_WRAP_NONE));
    QCOMPARE(out->send(SB::SCI_GETREADONLY), 1L);
    QCOMPARE(m_w->descriptionBox()->palette().color(QPalette::Text), QColor(0, 0, 0));
    QCOMPARE(m_w->descriptionBox()->font().family(), QStringLiteral("幼圆"));
}

// Expected rectangles for a window 840 wide at several outer heights H. The upper area is trunc(H
// * 2 / 3) high, so 640 gives 426; the lower splitter follows at 35 + 426 + 1 = 462 and the tabs
// at 35 + 426 + 7 = 468. The tab height is trunc(H / 3 - 130): 213.33 - 130 gives 83, and 390
// gives exactly 0, which is still applied.
void TestMainWindow::layout_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("tree");
    QTest::addColumn<QRect>("editor");
    QTest::addColumn<QRect>("lower");
    QTest::addColumn<QRect>("tabs");
    QTest::newRow("840x640") << 640 << QRect(1, 35, 180, 426) << QRect(187, 35, 650, 426)
                             << QRect(1, 462, 838, 5) << QRect(1, 468, 835, 83);
    QTest::newRow("H=390: tab height 0")
        << 390 << QRect(1, 35, 180, 260) << QRect(187, 35, 650, 260) << QRect(1, 296, 838, 5)
        << QRect(1, 302, 835, 0);
    // trunc(H / 3 - 130) = -1 keeps the tab control's height as it was (83).
    for (int h : {385, 386, 387}) {
        // Integer division gives the truncated height: 385, 386 and 387 yield 256, 257 and 258.
        // The 83 in the last rectangle is the height left over from the start-up layout, so these
        // rows only hold on a window that was 640 high before.
        const int t = h * 2 / 3;
        QTest::addRow("H=%d keeps tab height", h)
            << h << QRect(1, 35, 180, t) << QRect(187, 35, 650, t) << QRect(1, 35 + t + 1, 838, 5)
            << QRect(1, 35 + t + 7, 835, 83);
    }
}

void TestMainWindow::layout() {
    QFETCH(int, height);
    QFETCH(QRect, tree);
    QFETCH(QRect, editor);
    QFETCH(QRect, lower);
    QFETCH(QRect, tabs);
    // The two empty optionals give no left or top, so only the outer size changes. The resize
    // event this causes is what recalculates the layout being checked.
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 840, height);
    QCOMPARE(rectOf(m_w->functionTree()), tree);
    QCOMPARE(rectOf(m_w->verticalSplitter()), QRect(181, 35, 5, tree.height()));
    QCOMPARE(rectOf(m_w->topSeparator()), QRect(1, 30, 838, 5));
    QCOMPARE(rectOf(m_w->lowerSplitter()), lower);
    QCOMPARE(rectOf(m_w->codeEditor()), editor);
    QCOMPARE(rectOf(m_w->tabControl()), tabs);
    // The pages fill the control below the tab row, down to its lower border.
    const QRect box(1, 21, tabs.width() - 2, std::max(0, tabs.height() - 22));
    // Both pages have the same rectangle although only one is in front, so a hidden page has to be
    // resized too. With 83 high tabs the pages are 61 high; with 0 high tabs the subtraction would
    // give -22, hence the floor at 0 in the expected value.
    QCOMPARE(rectOf(m_w->descriptionBox()), box);
    QCOMPARE(rectOf(m_w->runPanel()), box);
}

// The handler is called directly with the old and new left edge of the bar. At 250 the tree, which
// starts at 1, becomes 249 wide, and the editor starts at 250 + 5 + 1 = 256 with a width of 840 -
// 255 = 585.
void TestMainWindow::verticalSplitterDrag() {
    m_w->on_vertical_splitter_dragged(181, 250);
    QCOMPARE(rectOf(m_w->verticalSplitter()), QRect(250, 35, 5, 426));
    QCOMPARE(rectOf(m_w->functionTree()), QRect(1, 35, 249, 426));
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(256, 35, 840 - 255, 426));
}

void TestMainWindow::splittersStayReachable_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("destination");
    QTest::newRow("left past the edge") << true << -500;
    QTest::newRow("right past the edge") << true << 2000;
    QTest::newRow("up past the edge") << false << -500;
    QTest::newRow("down past the edge") << false << 2000;
}

// Drags far beyond each edge must stop at a minimum size: 20 for the tree's width, 100 for the
// editor's width or height, and the tab row plus 2 for the tab control.
void TestMainWindow::splittersStayReachable() {
    QFETCH(bool, vertical);
    QFETCH(int, destination);
    if (vertical) {
        m_w->on_vertical_splitter_dragged(181, destination);
        QVERIFY(m_w->functionTree()->width() >= 20);
        QVERIFY(m_w->codeEditor()->width() >= 100);
        // Comparing two conditions checks both directions at once. The left drag must end at
        // exactly 20, and the right drag must not leave the tree at 20; the next line does the
        // same for the editor with the sides swapped.
        QCOMPARE(m_w->functionTree()->width() == 20, destination < 0);
        QCOMPARE(m_w->codeEditor()->width() == 100, destination > 0);
        // The splitter can be grabbed again: it lies inside the client area.
        const QRect bar = rectOf(m_w->verticalSplitter());
        QVERIFY(bar.left() >= 0 && bar.right() < m_w->centralWidget()->width());
    } else {
        m_w->on_lower_splitter_dragged(462, destination);
        QVERIFY(m_w->codeEditor()->height() >= 100);
        const int tabRow = platform::TabControl::kTabRowHeight;
        QVERIFY(m_w->tabControl()->height() >= tabRow + 2);
        QCOMPARE(m_w->codeEditor()->height() == 100, destination < 0);
        QCOMPARE(m_w->tabControl()->height() == tabRow + 2, destination > 0);
        const QRect bar = rectOf(m_w->lowerSplitter());
        QVERIFY(bar.top() >= 0 && bar.bottom() < m_w->centralWidget()->height());
    }
}

// Moving the bar up from 462 to 400 shifts 62 pixels from the upper area to the lower one. The
// tree, vertical splitter and editor each shrink to 364, the tabs grow to 145, and the pages, 22
// less than the tabs, to 123.
void TestMainWindow::lowerSplitterDrag() {
    m_w->on_lower_splitter_dragged(462, 400);
    QCOMPARE(rectOf(m_w->lowerSplitter()), QRect(1, 400, 838, 5));
    QCOMPARE(m_w->functionTree()->height(), 426 - 62);
    QCOMPARE(m_w->verticalSplitter()->height(), 426 - 62);
    QCOMPARE(m_w->codeEditor()->height(), 426 - 62);
    QCOMPARE(rectOf(m_w->tabControl()), QRect(1, 406, 835, 83 + 62));
    QCOMPARE(m_w->descriptionBox()->height(), 83 + 62 - 22);
    QCOMPARE(m_w->runPanel()->height(), 83 + 62 - 22);
}

// Covers the path from mouse events to the handler that the other drag tests call directly. The
// bar is gripped 2 pixels from its left edge and moved to 71, a shift of 69, so it lands at 181 +
// 69 = 250.
void TestMainWindow::splitterDragWithTheMouse() {
    platform::SplitterBar *bar = m_w->verticalSplitter();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 100));
    // The move event is built by hand so that it reports the left button as held: NoButton is the
    // button that changed, LeftButton the state during the move. Its position is relative to the
    // bar, with the global position worked out before the bar moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(71, 100), bar->mapToGlobal(QPointF(71, 100)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(71, 100));
    QCOMPARE(bar->x(), 250);
    QCOMPARE(m_w->functionTree()->width(), 249);
}

// The menu item and toolbar slot 9 switch the same panel and have to keep the item's check mark in
// step. Hiding gives the editor the tree's width, the bar's 5 and a gap of 2, so 650 grows to 837;
// showing takes the same amount away again.
void TestMainWindow::functionPanelSwitch() {
    QAction *item = m_w->menuAction(QStringLiteral("函数库窗口"));
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(m_w->functionTree()->isHidden());
    QVERIFY(m_w->verticalSplitter()->isHidden());
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(1, 35, 650 + 180 + 5 + 2, 426));
    m_w->toolbarSlot(9)->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(!m_w->functionTree()->isHidden());
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(187, 35, 650, 426));
    // After a drag, showing the panel puts the editor at 187 all the same.
    m_w->on_vertical_splitter_dragged(181, 250);
    // The tree is 249 wide after the drag, so hiding adds 256 to 585 and gives 841. Showing
    // subtracts the same 256, which restores the width, while the left edge returns to the fixed
    // 187.
    item->trigger();
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(1, 35, 585 + 249 + 5 + 2, 426));
    item->trigger();
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(187, 35, 585, 426));
}

// With the tabs gone, all three upper widgets take over their 83 pixels, the bar's 5 and a gap of
// 2: 426 + 90 = 516. Slot 8 must undo this and set the check mark again.
void TestMainWindow::bottomPanelSwitch() {
    QAction *item = m_w->menuAction(QStringLiteral("注释及输出窗口"));
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(m_w->tabControl()->isHidden());
    QVERIFY(m_w->lowerSplitter()->isHidden());
    for (QWidget *w : {static_cast<QWidget *>(m_w->functionTree()),
                       static_cast<QWidget *>(m_w->verticalSplitter()),
                       static_cast<QWidget *>(m_w->codeEditor())})
        QCOMPARE(w->height(), 426 + 83 + 5 + 2);
    m_w->toolbarSlot(8)->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(!m_w->tabControl()->isHidden());
    QCOMPARE(m_w->codeEditor()->height(), 426);
}

// A resize works out the rectangles from the window size alone, as if both panels were showing,
// but leaves their visibility and check marks as they were. At 900x700 the editor gets 900 - 190 =
// 710 by trunc(466.67) = 466, and starts at 187 even though the tree is hidden.
void TestMainWindow::resizeWithHiddenPanel() {
    m_w->menuAction(QStringLiteral("函数库窗口"))->trigger();
    m_w->menuAction(QStringLiteral("注释及输出窗口"))->trigger();
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 900, 700);
    QVERIFY(m_w->functionTree()->isHidden());
    QVERIFY(!m_w->menuAction(QStringLiteral("函数库窗口"))->isChecked());
    QVERIFY(m_w->tabControl()->isHidden());
    QCOMPARE(rectOf(m_w->codeEditor()), QRect(187, 35, 710, 466));
    QCOMPARE(rectOf(m_w->functionTree()), QRect(1, 35, 180, 466));
    // Resized to nothing: no failure.
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 0, 0);
    // A width of 0 - 190 would be negative; the editor must end at 0 instead.
    QCOMPARE(m_w->codeEditor()->width(), 0);
}

// Parts 0 and 1 are a third of the window width, and -1 marks the last part as taking the rest.
// Only set_status() divides the bar again: after the resize to 901 the parts stay at 280 until it
// is called, then become trunc(901 / 3) = 300.
void TestMainWindow::statusBarDivision() {
    platform::StatusBar *bar = m_w->statusBar3();
    QCOMPARE(bar->partWidth(0), 280);
    QCOMPARE(bar->partWidth(1), 280);
    QCOMPARE(bar->partWidth(2), -1);
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 901, 640);
    QCOMPARE(bar->partWidth(0), 280); // resizing does not re-divide
    bar->setPartText(0, QStringLiteral("状态：已经找到"));
    QCOMPARE(bar->partWidth(0), 280); // nor does a direct write
    m_w->set_status(1, QStringLiteral("当前函数：x"));
    QCOMPARE(bar->partWidth(0), 300);
    QCOMPARE(bar->partWidth(1), 300);
    QCOMPARE(bar->partText(1), QStringLiteral("当前函数：x"));
    // Valid parts are 0 to 2. An index of 3 must be ignored and must not spill into another part.
    m_w->set_status(3, QStringLiteral("ignored"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(bar->partText(i) != QStringLiteral("ignored"));
    QCOMPARE(bar->partRect(2).right(), bar->width() - 1); // the last part reaches the end
}

void TestMainWindow::statusPartsNeverCollapse() {
    // A re-division while the window is momentarily narrow (as when a window manager maps or
    // re-frames it) used to leave parts 0 and 1 zero wide for the rest of the session.
    platform::StatusBar *bar = m_w->statusBar3();
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 2, 640);
    QVERIFY(m_w->frameGeometry().width() < 10);
    // set_status() divides the bar while the frame is under 10 pixels wide, where a plain third
    // would be 3 pixels or less. The later resize does not divide again, so the minimum width has
    // to be applied at this moment.
    m_w->set_status(0, QStringLiteral("状态：查找编辑器内容"));
    platform::move_control(m_w.get(), std::nullopt, std::nullopt, 840, 640);
    const int least = bar->minimumPartWidth();
    QVERIFY(least > 16 + 3 * bar->fontMetrics().horizontalAdvance(QChar(0x4E2D)));
    for (int part : {0, 1}) {
        QVERIFY(bar->partWidth(part) >= least);
        QVERIFY(bar->partRect(part).width() >= least);
    }
    // Part 1 must begin where part 0 ends, and part 2 must still start inside the bar, so the
    // minimum widths may not push the last part out of view.
    QCOMPARE(bar->partRect(1).left(), bar->partWidth(0));
    QVERIFY(bar->partRect(2).left() < bar->width());
    QCOMPARE(bar->partText(0), QStringLiteral("状态：查找编辑器内容"));
}

// Flattens the menu bar into one list: menu titles bare, items indented by two spaces, separators
// as a dash, and a shortcut after a tab. The comparison covers order as well as content, so
// adding, moving or renaming an item, or changing its key, needs the same change in the expected
// list.
void TestMainWindow::menus() {
    QStringList seen;
    for (QAction *top : m_w->menuBar()->actions()) {
        seen << top->text();
        for (QAction *a : top->menu()->actions()) {
            if (a->isSeparator())
                seen << QStringLiteral("-");
            else
                seen << QStringLiteral("  ") + a->text() +
                            (a->shortcut().isEmpty() ? QString() : "\t" + a->shortcut().toString());
        }
    }
    const QStringList expected = {"文件",
                                  "  新建",
                                  "  打开",
                                  "  保存\tCtrl+S",
                                  "  另存为",
                                  "  关闭\tCtrl+W",
                                  "-",
                                  "  最近打开",
                                  "  编码",
                                  "-",
                                  "  退出",
                                  "编辑器",
                                  "  复制\tCtrl+C",
                                  "  粘贴\tCtrl+V",
                                  "  剪切\tCtrl+X",
                                  "-",
                                  "  撤销\tCtrl+Z",
                                  "  重复",
                                  "-",
                                  "  查找",
                                  "  发送代码",
                                  "  插入当前时间\tF6",
                                  "  关闭自动提示",
                                  "-",
                                  "  查找下一个\tF3",
                                  "  查找上一个\tShift+F3",
                                  "  替换\tCtrl+H",
                                  "  转到行…\tCtrl+G",
                                  "-",
                                  "  注释/取消注释\tCtrl+/",
                                  "  复制行\tCtrl+D",
                                  "  删除行\tCtrl+Shift+K",
                                  "  上移行\tAlt+Up",
                                  "  下移行\tAlt+Down",
                                  "-",
                                  "  首选项…",
                                  "  格式化代码\tCtrl+Shift+I",
                                  "-",
                                  "  转到定义\tF12",
                                  "  后退\tAlt+Left",
                                  "  前进\tAlt+Right",
                                  "  查找引用\tShift+F12",
                                  "  在文件中查找…\tCtrl+Shift+F",
                                  "函数库",
                                  "  查找函数",
                                  "  当前函数说明\tF1",
                                  "  插入平级项目",
                                  "  插入子项目",
                                  "  删除该项目",
                                  "  保存修改后的函数列表",
                                  "-",
                                  "  扩展",
                                  "  收缩",
                                  "窗口显示",
                                  "  函数库窗口",
                                  "  注释及输出窗口",
                                  "-",
                                  "  下一个文件\tCtrl+Tab",
                                  "  上一个文件\tCtrl+Shift+Tab",
                                  "运行",
                                  "  执行\tF5",
                                  "  语法检查\tF7",
                                  "  代码审查\tCtrl+Shift+F7",
                                  "  停止\tShift+F5",
                                  "-",
                                  "  运行设置…",
                                  "-",
                                  "  下一个标记行\tF4",
                                  "  上一个标记行\tShift+F4",
                                  "调试",
                                  "  调试\tCtrl+F5",
                                  "  继续\tF5",
                                  "  单步跳过\tF10",
                                  "  单步进入\tF11",
                                  "  单步跳出\tShift+F11",
                                  "  运行到光标处\tCtrl+F10",
                                  "-",
                                  "  切换断点\tF9",
                                  "  条件断点…",
                                  "  启用/停用断点",
                                  "-",
                                  "  启动后停在第一句",
                                  "  出错时暂停",
                                  "关于",
                                  "  帮助",
                                  "  关于Tarvolen"};
    QCOMPARE(seen, expected);
}

void TestMainWindow::toolbar() {
    // The index in this list is the slot number, and an empty tip stands for a separator. The list
    // needs at least kToolbarSlots entries, because the loop below indexes it without a bounds
    // check.
    const QStringList tips = {"",
                              "",
                              "新建文件",
                              "打开文件",
                              "保存文件",
                              "另存文件",
                              "",
                              "",
                              "输出窗口",
                              "函数窗口",
                              "撤销",
                              "重复",
                              "回到页面首行",
                              "回到页面末行",
                              "插入当前时间",
                              "",
                              "",
                              "发送邮件",
                              "查找编辑器内容",
                              "查找函数库",
                              "",
                              "",
                              "运行",
                              "",
                              "",
                              "联系我们"};
    const QList<QAction *> actions = m_w->toolBar()->actions();
    QCOMPARE(actions.size(), MainWindow::kToolbarSlots);
    for (int i = 0; i < MainWindow::kToolbarSlots; ++i) {
        QCOMPARE(actions[i]->isSeparator(), tips[i].isEmpty());
        if (!tips[i].isEmpty()) {
            QCOMPARE(actions[i]->toolTip(), tips[i]);
            QVERIFY(!actions[i]->icon().isNull());
            QCOMPARE(m_w->toolbarSlot(i), actions[i]);
        }
    }
    // Slots 12 and 13 jump to the first and last line; separators and unknown slots do nothing.
    m_w->toolbarSlot(12)->trigger();
    QCOMPARE(m_w->codeEditor()->currentPos(), 0L);
    m_w->toolbarSlot(13)->trigger();
    QCOMPARE(m_w->codeEditor()->currentPos(), m_w->codeEditor()->length());
    const QByteArray before = m_w->codeEditor()->text();
    // Covers the separator slots and three numbers outside the range: 26 just past the end, -1 and
    // 99. The handler is called directly because separators cannot be clicked. Unchanged text and
    // an empty call list show that no action ran.
    for (int slot : {0, 1, 6, 7, 15, 16, 20, 21, 23, 24, 26, -1, 99})
        m_w->on_toolbar_clicked(slot);
    QCOMPARE(m_w->codeEditor()->text(), before);
    QCOMPARE((**m_dialogs).calls.size(), 0);
}

void TestMainWindow::keysFollowTheFocusedTextBox() {
    // Keyboard focus and shortcuts work only in the active window, so the key clicks below would
    // go astray without this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    editor::EditorControl *e = m_w->codeEditor();
    e->setDocumentBytes("abc");
    // The selection is there to expose a misrouted key: if Ctrl+C reached the editor the clipboard
    // would hold "abc", and Ctrl+X would empty the document. It also gives the menu's cut
    // something to remove later.
    e->send(QsciScintillaBase::SCI_SETSEL, 0, 3);
    QPlainTextEdit *box = m_w->descriptionBox();
    box->setPlainText(QStringLiteral("box text"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Ctrl+C copies the box's selection, Ctrl+X and Ctrl+Z act on the box; the editor is untouched.
    QTextCursor sel = box->textCursor();
    sel.setPosition(0);
    sel.setPosition(3, QTextCursor::KeepAnchor);
    box->setTextCursor(sel);
    // Clearing first makes sure that the text read back comes from this key press and not from
    // earlier clipboard content.
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("box"));
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QStringLiteral(" text"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QStringLiteral("box text"));
    QCOMPARE(e->text(), QByteArray("abc"));
    // The menu item still acts on the code editor.
    m_w->menuAction(QStringLiteral("剪切"))->trigger();
    QCOMPARE(e->text(), QByteArray());
    // Ctrl+S in the function tree, no text box, saves the editor's document.
    m_w->functionTree()->setFocus();
    QTRY_VERIFY(m_w->functionTree()->hasFocus());
    QTest::keyClick(m_w->functionTree(), Qt::Key_S, Qt::ControlModifier);
    // The document has no file yet, so saving must ask for a name. A count of exactly one also
    // shows that none of the copy, cut and undo steps opened a dialog.
    QCOMPARE((**m_dialogs).calls.size(), 1);
    QCOMPARE((**m_dialogs).calls[0].file.kind, platform::FileDialogKind::Save);
}

void TestMainWindow::boxesOfThisWindow_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("textStart");
    // "帮助" opens a window of its own (tests/help).
    QTest::newRow("about")
        << "关于Tarvolen"
        << "关于："
        << "欢迎使用：\r\nTarvolen\r\n本程序主要用于Perl代码的编写。\r\n"
           "程序编辑器具有代码提示，自动补全的功能，且内部嵌有Perl常用函数及使用说明，"
           "双击可加入代码框中。\r\n软件主页：";
    QTest::newRow("contact") << ""
                             << "联系方式:"
                             << "";
}

void TestMainWindow::boxesOfThisWindow() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, textStart);
    // An empty item name means the box is reached through toolbar slot 25 instead of a menu entry.
    if (item.isEmpty())
        m_w->toolbarSlot(25)->trigger();
    else
        m_w->menuAction(item)->trigger();
    const auto &calls = (**m_dialogs).calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].caption, caption);
    QCOMPARE(calls[0].buttons, platform::Buttons::Ok);
    QCOMPARE(calls[0].icon, platform::Icon::None);
    QVERIFY(calls[0].text.startsWith(textStart));
    QVERIFY(!calls[0].text.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
