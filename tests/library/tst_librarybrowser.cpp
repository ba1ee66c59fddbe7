// The library browser in the real main window: real mouse and keyboard events on the tree, the
// menu "函数库" commands answered through the dialog seam, and real files.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "editor/editorcontrol.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "library/recordstore.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using library::FunctionTreeView;
using library::RecordStore;

namespace {

// 字符串函数 holds lc, print, length; 文件 holds open, close; printf is top-level.
const QByteArray kTreeFile = "\xD7\xD6\xB7\xFB\xB4\xAE\xBA\xAF\xCA\xFD#-1\r\n"
                             "lc#0\r\nprint#0\r\nlength#0\r\n"
                             "\xCE\xC4\xBC\xFE#-1\r\nopen#4\r\nclose#4\r\nprintf#-1\r\n";
// The items' indices in the order of kTreeFile, which are also the parent numbers in it: "open#4"
// is a child of Files. They hold only until a test inserts or deletes an item, since that shifts
// the ones after it.
enum { Strings = 0, Lc = 1, Print = 2, Length = 3, Files = 4, Open = 5, Close = 6, Printf = 7 };

// Names with capitals and quote-like operators, as the shipped library has them.
const QByteArray kCapitalsTreeFile = "Modules#-1\r\nFile::Spec->catfile#0\r\nDumper#0\r\n"
                                     "GetOptions#0\r\n__FILE__#-1\r\n-X#-1\r\n";
// All four items are at the top level, so doubleClickInsertsTheEntrysTemplate() can click them
// without expanding anything; its rows use their indices 0 to 3.
const QByteArray kTemplatesTreeFile = "q/STRING/#-1\r\n$_#-1\r\n||#-1\r\nprint#-1\r\n";

// The store is looked for beside the program.
QString programStorePath() {
    // This lies outside the temporary directory, so what a test puts here would reach the next one
    // if cleanup() did not remove it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/perl.edb");
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content that is not empty.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any existing content. A failed open marks the test as failed but returns only from this
// helper, not from the caller. The bytes are written out when the file object goes at the end.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// init() makes a temporary directory with the tree index file and makes it current, but opens no
// window: a test calls openWindow() itself, after any change to the files that start-up reads.
// Tests that need descriptions then call openStore(), which fills a temporary store through the
// browser's own store object. Answers to dialogs are queued in m_dialogs before the command that
// asks for them, and the calls recorded there are checked afterwards.
class LibraryBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpLoadsTheTreeIndexFile();
    void arrowKeysChangeNeitherStatusNorBox();
    void leftClickShowsNameAndDescription();
    void clickingTheSelectedItemDoesNothing();
    void doubleClickInsertsTheCall();
    void doubleClickOnACategoryTogglesIt();
    void expandButtonSelectsTheCategorySilently();
    void rightClickOverAnItemPopsUpTheMenu();
    void rightClickOnEmptySpaceShowsNoMenu();
    void findIgnoresLetterCase_data();
    void findIgnoresLetterCase();
    void findNamesWithCapitals_data();
    void findNamesWithCapitals();
    void doubleClickInsertsTheEntrysTemplate_data();
    void doubleClickInsertsTheEntrysTemplate();
    void viewShowsTheModelInPreOrderAfterEdits();
    void insertSiblingAppendsToTheParent();
    void insertChildTurnsAFunctionBold();
    void insertRefusesNamesTheFileCannotHold_data();
    void insertRefusesNamesTheFileCannotHold();
    void deleteRefusedForAnItemWithChildren();
    void insertThenSaveAddsARecordAndASecondSaveUpdatesIt();
    void shownDescriptionIsNotFiledUnderAnotherItem();
    void deletedItemsDescriptionGoesToNoNeighbour();
    void savingDoesNotStoreTheHeadingAgain();
    void failedTreeIndexWriteIsReportedAndDescriptionsStillSaved();
    void withoutAStoreNothingIsShownOrStoredOrReported();
    void unusableStoreIsReportedOnceAtStartUp();
    void missingStoreIsCreatedOnTheFirstDescriptionSave();
    void storeThatCannotBeCreatedIsReported();

private:
    // The accessors go through m_window at each call, so they stay right when a test closes the
    // window and opens another. They need openWindow() to have run.
    FunctionTreeView *tree() const { return m_window->functionTree(); }
    library::LibraryBrowser *browser() const { return m_window->library(); }
    QPlainTextEdit *box() const { return m_window->descriptionBox(); }
    QString statusMiddle() const { return m_window->statusBar3()->partText(1); }
    QRect rectOf(int index) const { return tree()->itemRect(index); }
    // Bold as the view draws it: the model's font for the item.
    bool isBold(int index) const {
        return tree()->modelIndexOf(index).data(Qt::FontRole).value<QFont>().bold();
    }
    // On the item's picture.
    QPoint labelPoint(int index) const {
        return rectOf(index).topLeft() + QPoint(8, rectOf(index).height() / 2);
    }
    // Sent to the viewport, because that is the widget of an item view that takes mouse events,
    // and itemRect() is used in its coordinates. The item must be visible, so tests expand its
    // category first.
    void click(int index, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree()->viewport(), button, {}, labelPoint(index));
    }
    // As a mouse sends it: a click, then the second press that arrives as a double click.
    void doubleClick(int index) {
        click(index);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, labelPoint(index));
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, labelPoint(index));
    }
    void openWindow();
    void insertItem(int at, const QString &name, bool child);
    void openStore(const QList<QPair<QByteArray, QByteArray>> &records);
    QList<QPair<QByteArray, QByteArray>> storedRecords() const;
    // Not the path the program looks at, so start-up does not find this store and a test opens it
    // through openStore().
    QString storePath() const { return m_dir->filePath(QStringLiteral("store.edb")); }

    // First of the members, so it is destroyed last, after the window that may still have files
    // open in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

void LibraryBrowserTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("data")));
    writeFile(m_dir->filePath(QStringLiteral("data/perl.edi")), kTreeFile);
    // The tree index file is found through the current directory.
    m_previousDir = QDir::currentPath();
    // From here on relative paths such as "data/perl.edi" mean the temporary copy, both for the
    // program and for the tests.
    QDir::setCurrent(m_dir->path());
    m_dialogs = std::make_unique<DialogGuard>();
}

void LibraryBrowserTest::openWindow() {
    // make_unique builds the new window before the assignment destroys an old one. A test that
    // restarts the program must therefore reset m_window first, or both would exist at once.
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus is given only in an active window, and several tests check which widget has
    // it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void LibraryBrowserTest::cleanup() {
    // The window goes before the files, since its browser may still have the store beside the
    // program open.
    m_window.reset();
    QDir(programStorePath()).removeRecursively(); // the one a test put in the way
    QFile::remove(programStorePath());
    m_dialogs.reset();
    // Leaves the temporary directory before it is removed; Windows, for one, does not delete a
    // directory that is current.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void LibraryBrowserTest::insertItem(int at, const QString &name, bool child) {
    // With -1 nothing is selected, and the new item goes to the top level. The answer must be
    // queued before the command runs, because the input box takes it during the call.
    tree()->set_current_item(at);
    (*m_dialogs)->inputAnswers.push_back(name);
    if (child)
        browser()->insert_child_item();
    else
        browser()->insert_sibling_item();
}

void LibraryBrowserTest::openStore(const QList<QPair<QByteArray, QByteArray>> &records) {
    QVERIFY(RecordStore::create(storePath()));
    // The browser's own store object is opened, so the window uses these records at once. This is
    // why openWindow() has to come first.
    RecordStore &store = browser()->store();
    QVERIFY(store.store_open(storePath()));
    for (const auto &[name, description] : records)
        QVERIFY(library::add_description(store, name, description));
    // Adding records moves the current one, so the browser is given the store back at its first
    // record.
    store.store_first();
}

// Reads through a second store object, so the result is what has reached the file, and the
// browser's current record is not moved. A store that cannot be opened gives an empty list.
QList<QPair<QByteArray, QByteArray>> LibraryBrowserTest::storedRecords() const {
    QList<QPair<QByteArray, QByteArray>> records;
    RecordStore store;
    if (!store.store_open(storePath()))
        return records;
    for (int i = 0; i < store.recordCount(); ++i) {
        // Each round starts over and lets the search stop at record i by counting calls: for i = 2
        // the condition fails on the first two records and holds on the third.
        store.store_first();
        int n = 0;
        store.store_find([&] { return n++ == i; });
        // Field 1 is the name and field 2 the description, as add_description() wrote them.
        records.append({store.store_read(1), store.store_read(2)});
    }
    return records;
}

void LibraryBrowserTest::startUpLoadsTheTreeIndexFile() {
    openWindow();
    QCOMPARE(tree()->tree_count(), 8);
    // The file's bytes for this name are not UTF-8; the tree converts them and gives out UTF-8.
    QCOMPARE(QString::fromUtf8(tree()->tree_text(Strings)), QStringLiteral("字符串函数"));
    QCOMPARE(tree()->tree_parent(Close), Files);
    QVERIFY(isBold(Strings));
    QVERIFY(!isBold(Lc));
    QVERIFY(!tree()->isItemExpanded(Strings));
    QCOMPARE(tree()->current_item(), -1);
    // Names are separated by blanks, with one after the last name too, and the two categories are
    // left out.
    QCOMPARE(browser()->leaf_names(), QByteArray("lc print length open close printf "));
    QCOMPARE(tree()->objectName(), QStringLiteral("树型框1"));
    // current item through the toolkit's property.
    platform::set_property(tree(), platform::Property::CurrentItem, Open);
    QCOMPARE(platform::get_property(tree(), platform::Property::CurrentItem).toInt(), int(Open));
    QVERIFY(tree()->isItemExpanded(Files)); // selecting shows the item
    // An index past the last item clears the selection instead of being clamped or ignored.
    platform::set_property(tree(), platform::Property::CurrentItem, 99);
    QCOMPARE(tree()->current_item(), -1);
    QVERIFY((*m_dialogs)->calls.isEmpty());
}

void LibraryBrowserTest::arrowKeysChangeNeitherStatusNorBox() {
    openWindow();
    openStore({{"lc", "转成小写"}, {"print", "打印"}});
    box()->setPlainText(QStringLiteral("before"));
    const QString status = statusMiddle();
    // Counts the three selections below: the one made by code and the two made by the Down key.
    QSignalSpy spy(tree(), &FunctionTreeView::treeSelectionChanged);
    tree()->setFocus();
    tree()->set_current_item(Strings);
    // Without this the first Down would go to the next visible row, the category Files, instead of
    // lc.
    tree()->tree_expand(Strings);
    QTest::keyClick(tree(), Qt::Key_Down);
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->current_item(), int(Print));
    QCOMPARE(spy.size(), 3);
    // The signal at index 1 belongs to the first key press, and its first argument tells that the
    // keyboard caused it.
    QCOMPARE(spy.at(1).at(0).toInt(), int(FunctionTreeView::Keyboard));
    QCOMPARE(box()->toPlainText(), QStringLiteral("before"));
    QCOMPARE(statusMiddle(), status);
}

void LibraryBrowserTest::leftClickShowsNameAndDescription() {
    openWindow();
    openStore({{"print", "打印列表\r\n返回真"}});
    tree()->tree_expand(Strings);
    click(Print);
    QCOMPARE(tree()->current_item(), int(Print));
    QCOMPARE(statusMiddle(), QStringLiteral("当前函数：print"));
    // The box shows the item's name as a heading, then the description with the stored CR LF
    // turned into LF.
    QCOMPARE(box()->toPlainText(), QStringLiteral("print\n打印列表\n返回真"));
    // A category without a record: status changes, the box keeps what it showed.
    click(Files);
    QCOMPARE(statusMiddle(), QStringLiteral("当前函数：文件"));
    QCOMPARE(box()->toPlainText(), QStringLiteral("print\n打印列表\n返回真"));
}

void LibraryBrowserTest::clickingTheSelectedItemDoesNothing() {
    openWindow();
    openStore({{"printf", "格式化打印"}});
    click(Printf);
    QCOMPARE(statusMiddle(), QStringLiteral("当前函数：printf"));
    // Both displays get text that the first click did not put there, so a second handling of the
    // same item would be noticed.
    box()->setPlainText(QStringLiteral("edited"));
    m_window->statusBar3()->setPartText(1, QStringLiteral("other"));
    // Two clicks, not a double click: only QTest::mouseDClick sends one to a widget.
    click(Printf);
    QCOMPARE(box()->toPlainText(), QStringLiteral("edited"));
    QCOMPARE(statusMiddle(), QStringLiteral("other"));
}

void LibraryBrowserTest::doubleClickInsertsTheCall() {
    openWindow();
    editor::EditorControl *editor = m_window->codeEditor();
    editor->setDocumentBytes("x = ;");
    // Position 4 lies between the blank and the semicolon.
    editor->send(QsciScintillaBase::SCI_GOTOPOS, 4);
    tree()->setFocus();
    tree()->tree_expand(Strings);
    doubleClick(Print);
    QCOMPARE(editor->text(), QByteArray("x = print();"));
    // The 4 characters before it and the 7 of "print()" put the caret at 11, after the closing
    // parenthesis and before the semicolon.
    QCOMPARE(editor->currentPos(), 11L);
    QCOMPARE(statusMiddle(), QStringLiteral("当前函数：print"));
    // The text goes into the editor but the keyboard stays with the tree, so the user can go on
    // browsing.
    QVERIFY(tree()->hasFocus());
}

void LibraryBrowserTest::doubleClickOnACategoryTogglesIt() {
    openWindow();
    editor::EditorControl *editor = m_window->codeEditor();
    editor->setDocumentBytes("");
    QSignalSpy expanding(tree(), &FunctionTreeView::itemExpanding);
    doubleClick(Files);
    QVERIFY(tree()->isItemExpanded(Files));
    QCOMPARE(expanding.size(), 1);
    // A category is treated like a function here: besides being toggled, its name is inserted as a
    // call.
    QCOMPARE(QString::fromUtf8(editor->text()), QStringLiteral("文件()"));
    QCOMPARE(tree()->current_item(), int(Files));
    doubleClick(Files);
    QVERIFY(!tree()->isItemExpanded(Files));
    QCOMPARE(expanding.size(), 1); // collapsing raises no expanding event
}

void LibraryBrowserTest::expandButtonSelectsTheCategorySilently() {
    openWindow();
    openStore({{"文件", "文件函数"}});
    box()->setPlainText(QStringLiteral("before"));
    const QString status = statusMiddle();
    const QRect rect = rectOf(Files);
    // The item's rectangle begins at its label, so half an indentation to its left is the middle
    // of the expand button.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() - tree()->indentation() / 2, rect.center().y()));
    QVERIFY(tree()->isItemExpanded(Files));
    QCOMPARE(tree()->current_item(), int(Files));
    // The store does hold a record for this category. It is not shown because the button, unlike a
    // click on the label, only selects.
    QCOMPARE(box()->toPlainText(), QStringLiteral("before"));
    QCOMPARE(statusMiddle(), status);
}

void LibraryBrowserTest::rightClickOverAnItemPopsUpTheMenu() {
    openWindow();
    (*m_dialogs)->popupAnswers.push_back(QStringLiteral("删除该项目"));
    // The answer queued above is taken while the menu is up, so the chosen command has already run
    // when this returns.
    click(Printf, Qt::RightButton);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &popup = (*m_dialogs)->calls.constFirst();
    QCOMPARE(popup.kind, DialogCall::Popup);
    // The recorded list shows a separator as "-".
    QCOMPARE(popup.menuItems,
             QStringList({"查找函数", "当前函数说明", "插入平级项目", "插入子项目", "删除该项目",
                          "保存修改后的函数列表", "-", "扩展", "收缩"}));
    // The chosen command acted on the item under the pointer.
    QCOMPARE(tree()->tree_count(), 7);
    // printf was the last item; with it gone, close is the last.
    QCOMPARE(tree()->tree_text(tree()->tree_count() - 1), QByteArray("close"));
}

void LibraryBrowserTest::rightClickOnEmptySpaceShowsNoMenu() {
    openWindow();
    const QRect last = rectOf(Printf);
    // The point is 40 pixels below the last row, where the tree shows no item.
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, last.bottomLeft() + QPoint(8, 40));
    // Right of the label, on the same row.
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, {},
                      QPoint(last.left() + 150, last.center().y()));
    QVERIFY((*m_dialogs)->calls.isEmpty());
    QCOMPARE(tree()->current_item(), -1);
}

void LibraryBrowserTest::findIgnoresLetterCase_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("shown");
    // No record is spelled "PRINT", so the item found decides, and the box shows the record that
    // bears its exact name.
    QTest::newRow("PRINT finds print, not printf") << "PRINT" << int(Print) << "打印";
    // The typed spelling equals a record's name, so that record is shown, though the item selected
    // is still the lower-case print.
    QTest::newRow("the record named as typed comes first") << "Print" << int(Print) << "大写的记录";
    // The tree and the store are searched independently: a description can be shown with nothing
    // selected, and in the last row an item is selected while the box keeps its text.
    QTest::newRow("record without an item") << "say" << -1 << "说";
    QTest::newRow("nothing matches") << "nothing" << -1 << "before";
    QTest::newRow("item without a record") << "CLOSE" << int(Close) << "before";
}

void LibraryBrowserTest::findIgnoresLetterCase() {
    QFETCH(QString, input);
    QFETCH(int, selected);
    QFETCH(QString, shown);
    openWindow();
    openStore({{"Print", "大写的记录"}, {"print", "打印"}, {"say", "说"}});
    box()->setPlainText(QStringLiteral("before"));
    const QString status = statusMiddle();
    (*m_dialogs)->inputAnswers.push_back(input);
    m_window->toolbarSlot(19)->trigger();
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls.at(0).text, QStringLiteral("请输入您要查找的函数："));
    QCOMPARE((*m_dialogs)->calls.at(0).caption, QStringLiteral("查找函数："));
    QCOMPARE(tree()->current_item(), selected);
    // Every item expected here lies in a category, which starts collapsed; finding the item must
    // open it. With no item there is no parent to ask for.
    if (selected >= 0)
        QVERIFY(tree()->isItemExpanded(tree()->tree_parent(selected)));
    QCOMPARE(box()->toPlainText(), shown);
    QCOMPARE(statusMiddle(), status);
}

void LibraryBrowserTest::findNamesWithCapitals_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Dumper") << "Dumper" << QByteArray("Dumper") << "转储";
    QTest::newRow("dumper, other case") << "dumper" << QByteArray("Dumper") << "转储";
    QTest::newRow("GETOPTIONS") << "GETOPTIONS" << QByteArray("GetOptions") << "命令行选项";
    QTest::newRow("method call") << "File::Spec->catfile" << QByteArray("File::Spec->catfile")
                                 << "拼接路径";
    QTest::newRow("__file__") << "__file__" << QByteArray("__FILE__") << "当前文件名";
    QTest::newRow("-X") << "-X" << QByteArray("-X") << "文件测试";
}

void LibraryBrowserTest::findNamesWithCapitals() {
    QFETCH(QString, input);
    QFETCH(QByteArray, selected);
    QFETCH(QString, shown);
    // Replaces the file from init(). This has to happen before openWindow(), which reads it.
    writeFile(QStringLiteral("data/perl.edi"), kCapitalsTreeFile);
    openWindow();
    openStore({{"File::Spec->catfile", "拼接路径"},
               {"Dumper", "转储"},
               {"GetOptions", "命令行选项"},
               {"__FILE__", "当前文件名"},
               {"-X", "文件测试"}});
    (*m_dialogs)->inputAnswers.push_back(input);
    browser()->find_function();
    // Compared by name, since the indices of the enum belong to the other tree file.
    QCOMPARE(tree()->tree_text(tree()->current_item()), selected);
    QCOMPARE(box()->toPlainText(), shown);
    // The box now holds that item's description: saving stores it there and nowhere else.
    QCOMPARE(tree()->tree_text(browser()->descriptionOwner()), selected);
}

void LibraryBrowserTest::doubleClickInsertsTheEntrysTemplate_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<long>("caret");
    // The template is "q/|/": the bar marks the caret and is removed. Four characters stand before
    // the insertion and "q/" adds two, so the caret is at 6, between the slashes.
    QTest::newRow("caret at the bar") << 0 << QByteArray("x = q//;") << 6L;
    // The template line is stored with blanks around it, which must not reach the editor; the
    // caret goes after the two characters, to 4 + 2 = 6.
    QTest::newRow("no bar: caret after it") << 1 << QByteArray("x = $_;") << 6L;
    // Here the bars are the operator itself, so both are inserted and neither is taken as the
    // caret mark.
    QTest::newRow("two bars are the text") << 2 << QByteArray("x = ||;") << 6L;
    // A record without a "插入：" line falls back to the name with parentheses, as for an item that
    // has no record.
    QTest::newRow("plain function") << 3 << QByteArray("x = print();") << 11L;
}

void LibraryBrowserTest::doubleClickInsertsTheEntrysTemplate() {
    QFETCH(int, item);
    QFETCH(QByteArray, text);
    QFETCH(long, caret);
    writeFile(QStringLiteral("data/perl.edi"), kTemplatesTreeFile);
    openWindow();
    openStore({{"q/STRING/", "单引号字符串\r\n插入：q/|/\r\n另见：qq"},
               {"$_", "默认变量\r\n  插入：$_  "},
               {"||", "逻辑或\r\n插入：||"},
               {"print", "打印\r\n用法：print LIST"}});
    editor::EditorControl *editor = m_window->codeEditor();
    editor->setDocumentBytes("x = ;");
    editor->send(QsciScintillaBase::SCI_GOTOPOS, 4);
    doubleClick(item);
    QCOMPARE(editor->text(), text);
    QCOMPARE(editor->currentPos(), caret);
    // One undo takes the whole insertion back.
    editor->send(QsciScintillaBase::SCI_UNDO);
    QCOMPARE(editor->text(), QByteArray("x = ;"));
}

void LibraryBrowserTest::viewShowsTheModelInPreOrderAfterEdits() {
    openWindow();
    // Items by name: indices move with every edit.
    auto at = [this](const QByteArray &name) {
        for (int i = 0; i < tree()->tree_count(); ++i)
            if (tree()->tree_text(i) == name)
                return i;
        // Passed on to insertItem(), -1 would mean "nothing selected", so a misspelt name would
        // add at the top level and show up in the final list.
        return -1;
    };
    // Edits while collapsed, then while expanded: a view inserts rows differently in each case.
    insertItem(at("print"), QStringLiteral("uc"), false); // end of 字符串函数, after length
    insertItem(at("printf"), QStringLiteral("sprintf"), true); // printf becomes a category
    insertItem(at("open"), QStringLiteral("binmode"), true);
    // Opens every category that exists by now, including printf and open, which became categories
    // just above. The edits that follow then work on rows that are in view.
    tree()->expandAll();
    insertItem(at("lc"), QStringLiteral("lcfirst"), false);
    insertItem(at("文件"), QStringLiteral("eof"), true);
    insertItem(-1, QStringLiteral("say"), false);
    tree()->set_current_item(at("length"));
    browser()->delete_item();
    tree()->set_current_item(at("close"));
    browser()->delete_item();
    insertItem(at("字符串函数"), QStringLiteral("uc"), true); // a second uc in the same category

    // Pre-order walk of what the view shows, each row with its depth. Every category was expanded
    // before the last edits and must still be: edits move no expansion to another item.
    QStringList shown;
    // indexBelow() steps only through rows that are visible, so a category that lost its expansion
    // would make this list shorter than the model's.
    for (QModelIndex row = tree()->model()->index(0, 0); row.isValid();
         row = tree()->indexBelow(row)) {
        // The depth is the number of ancestors and becomes that many leading blanks, so a row
        // under the wrong parent differs even when the order is right.
        int depth = 0;
        for (QModelIndex a = row.parent(); a.isValid(); a = a.parent())
            ++depth;
        shown << QString(depth, QLatin1Char(' ')) + row.data().toString();
    }
    QStringList model;
    for (int i = 0; i < tree()->tree_count(); ++i) {
        int depth = 0;
        for (int a = tree()->tree_parent(i); a >= 0; a = tree()->tree_parent(a))
            ++depth;
        model << QString(depth, QLatin1Char(' ')) + QString::fromUtf8(tree()->tree_text(i));
        // Converting an index to the view's form and back must return it, also after all the
        // shifts made by the edits.
        QCOMPARE(tree()->itemIndexOf(tree()->modelIndexOf(i)), i);
    }
    QCOMPARE(shown, model);
    // The written-out list catches an error that the view and the model would share. binmode has
    // two blanks as a child of open, which itself lies in 文件.
    QCOMPARE(model, QStringList({"字符串函数", " lc", " print", " uc", " lcfirst", " uc", "文件",
                                 " open", "  binmode", " eof", "printf", " sprintf", "say"}));
}

void LibraryBrowserTest::insertSiblingAppendsToTheParent() {
    openWindow();
    box()->setPlainText(QStringLiteral("kept"));
    tree()->set_current_item(Lc);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("uc"));
    m_window->menuAction(QStringLiteral("插入平级项目"))->trigger();
    // A reference to the live list; the size below shows that the insertion raised an input box
    // and then a message, in that order.
    const auto &calls = (*m_dialogs)->calls;
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).text, QStringLiteral("请输入你要输入的函数名称："));
    QCOMPARE(calls.at(0).caption, QStringLiteral("新项目："));
    QCOMPARE(calls.at(1).text, QStringLiteral("请在下面编辑框内完善该函数的使用说明，然后利用‘函数"
                                              "库-保存修改后的函数列表’进行保存，感谢您的补充！"));
    QCOMPARE(calls.at(1).caption, QStringLiteral("函数使用说明："));
    QCOMPARE(calls.at(1).icon, platform::Icon::None);
    // At the end of the category, not next to lc.
    QCOMPARE(tree()->tree_text(Length + 1), QByteArray("uc"));
    QCOMPARE(tree()->tree_parent(Length + 1), int(Strings));
    // The item is made with the function picture and is not bold, since it has no children yet.
    QCOMPARE(tree()->functionTree().image(Length + 1), library::FunctionTree::kFunctionPicture);
    QVERIFY(!isBold(Length + 1));
    QCOMPARE(tree()->current_item(), int(Lc));
    QCOMPARE(box()->toPlainText(), QStringLiteral("kept"));
    // The focus moves to the box so that the description of the new item can be typed straight
    // away, although lc stays selected in the tree.
    QVERIFY(box()->hasFocus());
    // The browser remembers the new name until a save, because the text typed next belongs to this
    // item and not to the selected one.
    QCOMPARE(browser()->pendingItemName(), QStringLiteral("uc"));
    // With nothing selected the new item goes to the top level.
    tree()->set_current_item(-1);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("top"));
    browser()->insert_sibling_item();
    QCOMPARE(tree()->tree_parent(tree()->tree_count() - 1), -1);
    // Cancel changes nothing.
    const int count = tree()->tree_count();
    // No answer is queued, and the guard's input box then acts as if it was cancelled.
    browser()->insert_sibling_item();
    QCOMPARE(tree()->tree_count(), count);
    QCOMPARE(browser()->pendingItemName(), QStringLiteral("top"));
}

void LibraryBrowserTest::insertChildTurnsAFunctionBold() {
    openWindow();
    tree()->set_current_item(Print);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("say"));
    m_window->menuAction(QStringLiteral("插入子项目"))->trigger();
    QVERIFY(isBold(Print));
    // Bold follows from having a child; the picture is stored with the item and stays that of a
    // function.
    QCOMPARE(tree()->functionTree().image(Print), library::FunctionTree::kFunctionPicture);
    QVERIFY(!tree()->isItemExpanded(Print));
    QCOMPARE(tree()->tree_text(Print + 1), QByteArray("say"));
    QCOMPARE(tree()->tree_parent(Print + 1), int(Print));
    // The child takes the index right after its parent, which pushes length from 3 to 4.
    QCOMPARE(tree()->tree_text(Length + 1), QByteArray("length"));
}

// In the tree index file "#" separates a name from its parent's number and CR LF ends an item, so
// a name holding one of these could not be read back as it was.
void LibraryBrowserTest::insertRefusesNamesTheFileCannotHold_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("#") << "a#1";
    QTest::newRow("CR") << "a\rb";
    QTest::newRow("LF") << "a\nb";
}

void LibraryBrowserTest::insertRefusesNamesTheFileCannotHold() {
    QFETCH(QString, name);
    openWindow();
    (*m_dialogs)->inputAnswers.push_back(name);
    browser()->insert_child_item();
    QCOMPARE(tree()->tree_count(), 8);
    // The input box, then the error message. Nothing is inserted and no name is left pending.
    QCOMPARE((*m_dialogs)->calls.size(), 2);
    QCOMPARE((*m_dialogs)->calls.at(1).icon, platform::Icon::Error);
    QCOMPARE((*m_dialogs)->calls.at(1).caption, QStringLiteral("新项目："));
    QCOMPARE(browser()->pendingItemName(), QString());
}

void LibraryBrowserTest::deleteRefusedForAnItemWithChildren() {
    openWindow();
    tree()->set_current_item(Files);
    m_window->menuAction(QStringLiteral("删除该项目"))->trigger();
    QCOMPARE(tree()->tree_count(), 8);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls.at(0).text, QStringLiteral("该项目有子项目存在，不能删除！"));
    QCOMPARE((*m_dialogs)->calls.at(0).caption, QStringLiteral("删除项目："));
    QCOMPARE((*m_dialogs)->calls.at(0).icon, platform::Icon::Error);
    // Its last children can go, then the category itself, which stays bold until then.
    tree()->set_current_item(Close);
    // Close goes before Open, because removing the later item leaves Open and Files at their
    // indices.
    browser()->delete_item();
    tree()->set_current_item(Open);
    browser()->delete_item();
    QVERIFY(isBold(Files));
    tree()->set_current_item(Files);
    browser()->delete_item();
    // Open, close and the category itself are gone from the eight items, and the only dialog is
    // still the refusal from before.
    QCOMPARE(tree()->tree_count(), 5);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
}

void LibraryBrowserTest::insertThenSaveAddsARecordAndASecondSaveUpdatesIt() {
    openWindow();
    openStore({{"lc", "旧说明"}, {"open", "打开"}});
    tree()->tree_expand(Strings);
    click(Lc);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("uc"));
    browser()->insert_sibling_item();
    box()->setPlainText(QStringLiteral("转成大写\n第二行"));
    m_window->menuAction(QStringLiteral("保存修改后的函数列表"))->trigger();
    // The new item takes index 4, so 文件 moves to 5, and the parent number of its two children must
    // change from 4 to 5 with it.
    QCOMPARE(readFile(QStringLiteral("data/perl.edi")),
             QByteArray(kTreeFile)
                 .replace("length#0\r\n", "length#0\r\nuc#0\r\n")
                 .replace("#4\r\n", "#5\r\n"));
    using Records = QList<QPair<QByteArray, QByteArray>>;
    // The new record comes after the existing ones, and the line break of the box is stored as CR
    // LF.
    const Records withUc{{"lc", "旧说明"}, {"open", "打开"}, {"uc", "转成大写\r\n第二行"}};
    QCOMPARE(storedRecords(), withUc);
    // A successful save ends the pending state; from here on the text in the box belongs to the
    // inserted item.
    QCOMPARE(browser()->pendingItemName(), QString());
    // lc is still selected, but the box holds what was typed for uc: a second save updates uc.
    box()->setPlainText(QStringLiteral("新说明"));
    browser()->save_function_list();
    QCOMPARE(tree()->current_item(), int(Lc));
    QCOMPARE(storedRecords(), Records({{"lc", "旧说明"}, {"open", "打开"}, {"uc", "新说明"}}));
    // The same after inserting beside another item: the typed text never lands on open.
    tree()->tree_expand(Files);
    click(Open);
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("newfn"));
    browser()->insert_sibling_item();
    box()->setPlainText(QStringLiteral("新函数"));
    browser()->save_function_list();
    // Saved twice in a row: the first save adds the record for newfn and the second must find it
    // again instead of adding another.
    browser()->save_function_list();
    QCOMPARE(storedRecords(),
             Records({{"lc", "旧说明"}, {"open", "打开"}, {"uc", "新说明"}, {"newfn", "新函数"}}));
    QCOMPARE((*m_dialogs)->calls.size(), 4); // the two of each insert; saving reports nothing
}

void LibraryBrowserTest::shownDescriptionIsNotFiledUnderAnotherItem() {
    openWindow();
    openStore({{"print", "打印"}});
    tree()->tree_expand(Strings);
    click(Print);
    click(Files); // a category without a record: the box keeps print's text
    QCOMPARE(box()->toPlainText(), QStringLiteral("print\n打印"));
    // Saving goes by the item whose description the box holds, not by the selection; otherwise
    // print's text would become a record of the category.
    browser()->save_function_list();
    using Records = QList<QPair<QByteArray, QByteArray>>;
    QCOMPARE(storedRecords(), Records({{"print", "打印"}}));
    // Edited there, the text still goes to print, its heading stripped.
    box()->setPlainText(QStringLiteral("print\n打印一行"));
    browser()->save_function_list();
    QCOMPARE(storedRecords(), Records({{"print", "打印一行"}}));
    // Saving to print does not move the selection, which is still on the category.
    QCOMPARE(tree()->current_item(), int(Files));
}

void LibraryBrowserTest::deletedItemsDescriptionGoesToNoNeighbour() {
    openWindow();
    openStore({{"print", "打印"}, {"length", "长度"}});
    tree()->tree_expand(Strings);
    click(Print);
    m_window->menuAction(QStringLiteral("删除该项目"))->trigger();
    QCOMPARE(tree()->tree_count(), 7);
    // The tree selects the neighbour; the box still shows the deleted item's text.
    QCOMPARE(tree()->tree_text(tree()->current_item()), QByteArray("length"));
    // No item owns the text any more, so the save below has nowhere to put it, and both records
    // must stay as they were.
    QCOMPARE(browser()->descriptionOwner(), -1);
    browser()->save_function_list();
    using Records = QList<QPair<QByteArray, QByteArray>>;
    QCOMPARE(storedRecords(), Records({{"print", "打印"}, {"length", "长度"}}));
    // Neither the deletion nor a save without an owner raises a dialog.
    QVERIFY((*m_dialogs)->calls.isEmpty());
}

void LibraryBrowserTest::savingDoesNotStoreTheHeadingAgain() {
    openWindow();
    openStore({{"printf", "格式化\r\n打印"}});
    click(Printf);
    QCOMPARE(box()->toPlainText(), QStringLiteral("printf\n格式化\n打印"));
    // Two saves without an edit: if the heading were not taken off again, the name would be added
    // to the description each time.
    browser()->save_function_list();
    browser()->save_function_list();
    using Records = QList<QPair<QByteArray, QByteArray>>;
    QCOMPARE(storedRecords(), Records({{"printf", "格式化\r\n打印"}}));
    // The user removed the heading: the whole text is the description.
    box()->setPlainText(QStringLiteral("只有说明"));
    // Only a first line equal to the name counts as the heading, so text without one is stored
    // whole.
    browser()->save_function_list();
    QCOMPARE(storedRecords(), Records({{"printf", "只有说明"}}));
}

void LibraryBrowserTest::failedTreeIndexWriteIsReportedAndDescriptionsStillSaved() {
    openWindow();
    openStore({{"printf", "旧"}});
    click(Printf);
    // A directory where the file should be: the write cannot succeed.
    QVERIFY(QDir(m_dir->path()).rename(QStringLiteral("data"), QStringLiteral("data.moved")));
    // The folder inside keeps the directory from being empty, so it cannot simply be replaced by a
    // file of the same name.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("data/perl.edi/inside")));
    box()->setPlainText(QStringLiteral("新"));
    browser()->save_function_list();
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &report = (*m_dialogs)->calls.at(0);
    QCOMPARE(report.icon, platform::Icon::Error);
    QCOMPARE(report.caption, QStringLiteral("保存函数列表："));
    QVERIFY2(report.text.contains(QStringLiteral("perl.edi")), qPrintable(report.text));
    using Records = QList<QPair<QByteArray, QByteArray>>;
    // The two parts of a save are independent: the failed tree index does not keep the description
    // from reaching the store.
    QCOMPARE(storedRecords(), Records({{"printf", "新"}}));
    // The moved file shows that the failed write left the old content alone.
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("data.moved/perl.edi"))), kTreeFile);
}

void LibraryBrowserTest::withoutAStoreNothingIsShownOrStoredOrReported() {
    openWindow();
    // Neither openStore() nor a file beside the program supplies one, so the browser runs without
    // descriptions.
    QVERIFY(!browser()->store().isOpen());
    box()->setPlainText(QStringLiteral("before"));
    click(Printf);
    QCOMPARE(statusMiddle(), QStringLiteral("当前函数：printf"));
    QCOMPARE(box()->toPlainText(), QStringLiteral("before"));
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("printf"));
    browser()->find_function();
    QCOMPARE(box()->toPlainText(), QStringLiteral("before"));
    browser()->save_function_list();
    QCOMPARE((*m_dialogs)->calls.size(), 1); // the find's input box only
    // Writing an unedited tree gives back the bytes that were read, including the original
    // encoding of the names.
    QCOMPARE(readFile(QStringLiteral("data/perl.edi")), kTreeFile);
}

void LibraryBrowserTest::unusableStoreIsReportedOnceAtStartUp() {
    // The store lives in the program's directory.
    const QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(dataDir));
    const QString path = dataDir + QStringLiteral("/perl.edb");
    QFile::remove(path); // left over from an interrupted run
    // Has to be there before the window is built, since the store is opened at start-up.
    writeFile(path, "not a store");
    openWindow();
    // Removed as soon as start-up has tried it and before the checks, because a failing check
    // leaves the function at once.
    QFile::remove(path);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls.at(0).icon, platform::Icon::Error);
    QVERIFY((*m_dialogs)->calls.at(0).text.contains(QStringLiteral("perl.edb")));
    QCOMPARE(tree()->tree_count(), 8); // the tree works without it
    click(Printf);
    browser()->save_function_list();
    // Still the one report from start-up: neither the click nor the save complains about the store
    // again.
    QCOMPARE((*m_dialogs)->calls.size(), 1);
}

void LibraryBrowserTest::missingStoreIsCreatedOnTheFirstDescriptionSave() {
    QFile::remove(programStorePath());
    openWindow();
    QVERIFY(!browser()->store().isOpen());
    // A sibling of a top-level item goes to the end of the top level, which is where the item is
    // looked for after the restart.
    insertItem(Printf, QStringLiteral("say"), false);
    box()->setPlainText(QStringLiteral("打印一行"));
    browser()->save_function_list();
    QVERIFY(QFileInfo::exists(programStorePath()));
    // The new file is announced in the status bar only; the next check confirms that no dialog was
    // added.
    QVERIFY2(m_window->statusBar3()->partText(0).contains(QStringLiteral("已新建")),
             qPrintable(m_window->statusBar3()->partText(0)));
    QCOMPARE((*m_dialogs)->calls.size(), 2); // the insert's two
    // After a restart the description is there.
    m_window.reset();
    openWindow();
    QVERIFY(browser()->store().isOpen());
    // The tree was read from disk again, so finding the item here also proves that the save wrote
    // the tree index file.
    const int say = tree()->tree_count() - 1;
    QCOMPARE(tree()->tree_text(say), QByteArray("say"));
    click(say);
    QCOMPARE(box()->toPlainText(), QStringLiteral("say\n打印一行"));
}

void LibraryBrowserTest::storeThatCannotBeCreatedIsReported() {
    QFile::remove(programStorePath());
    openWindow();
    // A folder where the file would go.
    QVERIFY(QDir().mkpath(programStorePath()));
    insertItem(Printf, QStringLiteral("say"), false);
    box()->setPlainText(QStringLiteral("打印一行"));
    browser()->save_function_list();
    // The insertion accounts for the first two calls, its input box and its message; the third is
    // the report about the store.
    QCOMPARE((*m_dialogs)->calls.size(), 3);
    const DialogCall &report = (*m_dialogs)->calls.at(2);
    QCOMPARE(report.icon, platform::Icon::Error);
    QCOMPARE(report.caption, QStringLiteral("保存函数列表："));
    // The report gives the path with the platform's separators, so the expected text has to be
    // converted the same way.
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(programStorePath())),
             qPrintable(report.text));
    QVERIFY2(report.text.contains(QStringLiteral("文件已存在")), qPrintable(report.text));
    // Nothing is forgotten: the next save tries again with the new item.
    QCOMPARE(browser()->pendingItemName(), QStringLiteral("say"));
}

QTEST_MAIN(LibraryBrowserTest)
#include "tst_librarybrowser.moc"
