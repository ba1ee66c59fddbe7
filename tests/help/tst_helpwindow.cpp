// "帮助" on the real main window: a help page whose table of keys is the window's own.

#include "app/mainwindow.h"
#include "help/helpwindow.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QtTest>

// Opens the help window through the real main window's menu and compares its page with the
// shortcuts that the window's actions carry at that moment. Each test gets a new window and dialog
// guard from init(). The two tests of the real page go through openHelp(), which triggers the
// command and looks the window up by its object name. The last test calls the row and page
// builders directly on a small menu bar made by hand.
class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void helpListsTheKeysOfTheRealCommands();
    void aKeyChangedSinceIsShownAsItIsNow();
    void shortcutRowsFromMenus();

private:
    // Gives nullptr when the command is missing or no visible help window results. The window
    // found is a child of m_window and goes with it.
    help::HelpWindow *openHelp();
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

void TestHelpWindow::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHelpWindow::cleanup() {
    // The window goes first, so that the guard is still in place while it is torn down.
    m_window.reset();
    m_dialogs.reset();
}

help::HelpWindow *TestHelpWindow::openHelp() {
    QAction *helpCommand = m_window->menuAction(QStringLiteral("帮助"));
    if (!helpCommand)
        return nullptr;
    helpCommand->trigger();
    auto *window = m_window->findChild<help::HelpWindow *>(QStringLiteral("帮助窗口"));
    return window && window->isVisible() ? window : nullptr;
}

void TestHelpWindow::helpListsTheKeysOfTheRealCommands() {
    help::HelpWindow *window = openHelp();
    QVERIFY(window);
    QVERIFY((*m_dialogs)->calls.isEmpty()); // a window, no message box
    const QString page = window->browser()->toPlainText();
    for (const QString &topic :
         {QStringLiteral("运行脚本"), QStringLiteral("检查代码"), QStringLiteral("函数库"),
          QStringLiteral("发送代码"), QStringLiteral("设置文件：")})
        QVERIFY2(page.contains(topic), qPrintable(topic));

    // Every command of the menus that has a key, with the key as the menu shows it.
    int keyed = 0;
    // Kept beside the plain text because only the HTML still shows that the keys are laid out as a
    // table.
    const QString html = window->browser()->toHtml();
    for (QAction *top : m_window->menuBar()->actions()) {
        for (QAction *a : top->menu()->actions()) {
            // Entries that open a submenu are passed over, so only commands placed directly in a
            // top-level menu are checked.
            if (a->shortcut().isEmpty() || a->menu())
                continue;
            ++keyed;
            // The page is expected to name commands without the mnemonic mark and the ellipsis, so
            // both are removed before the search.
            const QString text = QString(a->text()).remove(u'&').remove(u'…');
            const QString key = a->shortcut().toString(QKeySequence::NativeText);
            QVERIFY2(page.contains(text), qPrintable(text));
            QVERIFY2(page.contains(key), qPrintable(text + u' ' + key));
        }
    }
    // Without a lower bound the loop above would also pass if it had found no command with a key.
    QVERIFY(keyed >= 10);
    QVERIFY(page.contains(QStringLiteral("F1")));
    QVERIFY(!page.contains(QStringLiteral("就不写帮助了")));
    QVERIFY(html.contains(QStringLiteral("<table")));

    // A second "帮助" brings the same window back.
    window->hide();
    // openHelp() returns nullptr for a hidden window, so equality proves both that the object is
    // the same and that it is visible again.
    QCOMPARE(openHelp(), window);
}

void TestHelpWindow::aKeyChangedSinceIsShownAsItIsNow() {
    QAction *run = m_window->menuAction(QStringLiteral("执行"));
    QVERIFY(run);
    // Changed after the main window was built and before help is opened, so a table of keys fixed
    // at start-up would fail here.
    run->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    help::HelpWindow *window = openHelp();
    QVERIFY(window);
    QVERIFY(window->browser()->toPlainText().contains(
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J).toString(QKeySequence::NativeText)));
}

void TestHelpWindow::shortcutRowsFromMenus() {
    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("文件(&F)"));
    QAction *open = file->addAction(QStringLiteral("打开(&O)…"));
    // Two keys on one action must give one row, with the keys joined by "；".
    open->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)});
    file->addAction(QStringLiteral("无快捷键"));
    QMenu *sub = file->addMenu(QStringLiteral("编码"));
    // A doubled ampersand stands for a literal one, so the row must read "R&D GBK", while the
    // single one in "打开(&O)…" just disappears.
    QAction *gbk = sub->addAction(QStringLiteral("R&&D GBK"));
    gbk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // The bar is only its parent and deletes it; the action is in no menu, so its row can come
    // only from the list passed below.
    QAction *hidden = new QAction(QStringLiteral("下一个"), &bar);
    hidden->setShortcut(QKeySequence(Qt::Key_F4));
    // The list repeats open, which the menu already supplied, and holds a null pointer. Neither
    // adds a row, nor does the action without a key: open, the GBK action and hidden make three.
    const QList<help::ShortcutRow> rows = help::shortcut_rows(&bar, {open, hidden, nullptr});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).group, QStringLiteral("文件(F)"));
    QCOMPARE(rows.at(0).command, QStringLiteral("打开(O)"));
    QCOMPARE(rows.at(0).shortcut,
             QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText) +
                 QStringLiteral("；F3"));
    QCOMPARE(rows.at(1).group, QStringLiteral("文件(F) → 编码"));
    QCOMPARE(rows.at(1).command, QStringLiteral("R&D GBK"));
    QCOMPARE(rows.at(2).group, QString()); // a key with no menu item, listed once
    QCOMPARE(rows.at(2).command, QStringLiteral("下一个"));
    // Texts that look like markup stay text in the page.
    const QString page = help::help_page_html({{QString(), QStringLiteral("<b>x</b>"), "F9"}},
                                              QStringLiteral("/tmp/a&b.conf"), {});
    QVERIFY(page.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    QVERIFY(page.contains(QStringLiteral("/tmp/a&amp;b.conf")));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
