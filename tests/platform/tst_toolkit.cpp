// The toolkit adapter: geometry rules, properties, and the real dialogs behind the seam.

#include "platform/dialogs.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace platform;

// Drives the toolkit functions against live Qt widgets and checks the geometry, button code, text
// or path that comes back. The geometry and property tests act on a child widget directly, and the
// dialog tests open real dialogs whose calls block until they are closed. So each of those tests
// first queues a callback, then makes the blocking call, and the callback reads the dialog and
// ends it from inside the nested event loop. Results land in locals captured by reference and are
// compared after the call returns.
class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void moveControl_data();
    void moveControl();
    void properties();
    void realMessageBox_data();
    void realMessageBox();
    void realYesNoBox_data();
    void realYesNoBox();
    void realInputBox_data();
    void realInputBox();
    void realFileDialogKeepsThePath();
    void realPopupMenuRunsTheChosenItem();

private:
    // Runs f on the next modal widget once it is up.
    template <typename F> void whenModal(F f) {
        // The zero timer fires only once an event loop runs, which is normally the dialog's own.
        // If no modal widget is active yet, the callback queues itself again, so it polls until
        // one appears. Call this before the blocking call, and keep what f captures by reference
        // alive until f has run.
        QTimer::singleShot(0, this, [this, f] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) {
                whenModal(f);
                return;
            }
            f(w);
        });
    }
};

void TestToolkit::moveControl_data() {
    QTest::addColumn<QList<int>>("args"); // left, top, width, height; -2 stands for omitted
    QTest::addColumn<QRect>("result");
    QTest::newRow("all") << QList<int>{5, 6, 7, 8} << QRect(5, 6, 7, 8);
    QTest::newRow("left keeps width") << QList<int>{50, -2, -2, -2} << QRect(50, 20, 100, 40);
    QTest::newRow("top keeps height") << QList<int>{-2, 60, -2, -2} << QRect(10, 60, 100, 40);
    // -1 is not the omitted marker: it reaches move_control as a real value and must leave the
    // size alone, while other negative sizes, such as -5 and -7 in the next row, become 0.
    QTest::newRow("-1 keeps size") << QList<int>{-2, -2, -1, -1} << QRect(10, 20, 100, 40);
    QTest::newRow("negative size is 0") << QList<int>{-2, -2, -5, -7} << QRect(10, 20, 0, 0);
}

void TestToolkit::moveControl() {
    QFETCH(QList<int>, args);
    QFETCH(QRect, result);
    QWidget parent;
    QWidget child(&parent);
    child.setGeometry(10, 20, 100, 40);
    // Only -2 turns into nullopt. For {50, -2, -2, -2} the call gets left 50 and three empty
    // optionals, so 10,20,100,40 becomes 50,20,100,40.
    auto opt = [](int v) { return v == -2 ? std::nullopt : std::optional<int>(v); };
    move_control(&child, opt(args[0]), opt(args[1]), opt(args[2]), opt(args[3]));
    QCOMPARE(child.geometry(), result);
}

void TestToolkit::properties() {
    QWidget parent;
    QWidget child(&parent);
    child.setGeometry(10, 20, 100, 40);
    // The steps build on each other: the width clamped to 0 here is still 0 in the rectangle
    // expected after Left changes.
    set_property(&child, Property::Width, -3);
    QCOMPARE(child.geometry(), QRect(10, 20, 0, 40));
    set_property(&child, Property::Left, 3);
    QCOMPARE(child.geometry(), QRect(3, 20, 0, 40));
    set_property(&child, Property::Height, 9);
    QCOMPARE(get_property(&child, Property::Height).toInt(), 9);

    TabControl tabs;
    tabs.addPage(QStringLiteral("a"), new QWidget);
    tabs.addPage(QStringLiteral("b"), new QWidget);
    set_property(&tabs, Property::CurrentPage, 1);
    QCOMPARE(get_property(&tabs, Property::CurrentPage).toInt(), 1);
}

void TestToolkit::realMessageBox_data() {
    QTest::addColumn<bool>("okCancel");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<int>("expected");
    QTest::newRow("ok only") << false << true << int(Button::Ok);
    QTest::newRow("ok of two") << true << true << int(Button::Ok);
    QTest::newRow("closed counts as cancel") << true << false << int(Button::Cancel);
}

void TestToolkit::realMessageBox() {
    QFETCH(bool, okCancel);
    QFETCH(bool, pressOk);
    QFETCH(int, expected);
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // The OK rows rely on OK coming first in buttons(). reject() ends the box with no button
        // clicked, as closing it does, and must be reported as Cancel.
        if (pressOk)
            box->buttons().first()->click();
        else
            box->reject();
    });
    const Button b = message_box(QStringLiteral("内容"), okCancel ? Buttons::OkCancel : Buttons::Ok,
                                 Icon::Error);
    QCOMPARE(int(b), expected);
    QCOMPARE(caption, QStringLiteral("信息："));
    QCOMPARE(text, QStringLiteral("内容"));
    QCOMPARE(icon, QMessageBox::Critical);
}

void TestToolkit::realYesNoBox_data() {
    QTest::addColumn<QString>("press"); // a button's text, or "Enter" / "Esc"
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    // The two button sets differ in what Enter gives: No for YesNo, Yes for YesNoDefaultYes. Esc
    // gives No for both.
    const int replace = int(Buttons::YesNo), recover = int(Buttons::YesNoDefaultYes);
    QTest::newRow("是") << QStringLiteral("是") << replace << int(Button::Yes);
    QTest::newRow("否") << QStringLiteral("否") << replace << int(Button::No);
    QTest::newRow("Enter keeps the file") << QStringLiteral("Enter") << replace << int(Button::No);
    QTest::newRow("Esc") << QStringLiteral("Esc") << replace << int(Button::No);
    QTest::newRow("Enter recovers text") << QStringLiteral("Enter") << recover << int(Button::Yes);
    QTest::newRow("Esc declines") << QStringLiteral("Esc") << recover << int(Button::No);
}

void TestToolkit::realYesNoBox() {
    // 是 / 否: a reflex Enter never replaces a file, and never throws recovered text away.
    QFETCH(QString, press);
    QFETCH(int, buttons);
    QFETCH(int, expected);
    QStringList labels;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        // The labels are read before any key or click, since either one ends the box.
        for (QAbstractButton *b : box->buttons())
            labels << b->text();
        if (press == QLatin1String("Enter") || press == QLatin1String("Esc")) {
            // The key goes to the box itself, not to a button, so the result shows which button
            // the box treats as its default or its escape.
            QTest::keyClick(box, press == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *b : box->buttons())
            if (b->text() == press)
                b->click();
    });
    const Button b = message_box(QStringLiteral("文件已存在，是否替换？"), Buttons(buttons));
    QCOMPARE(int(b), expected);
    // Sorting makes the check independent of button order; 否 (U+5426) sorts before 是 (U+662F).
    labels.sort();
    QCOMPARE(labels, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
}

void TestToolkit::realInputBox_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestToolkit::realInputBox() {
    QFETCH(bool, confirm);
    QString title;
    QStringList buttons;
    whenModal([&](QWidget *w) {
        title = w->windowTitle();
        for (QAbstractButton *b : w->findChild<QDialogButtonBox *>()->buttons())
            buttons << b->text();
        // The text is entered in both rows, so the cancelled row proves that typed text is dropped
        // and an empty optional comes back.
        w->findChild<QLineEdit *>()->setText(QStringLiteral("print"));
        w->findChild<QDialogButtonBox *>()->buttons().at(confirm ? 0 : 1)->click();
    });
    const std::optional<QString> r = input_box(QStringLiteral("请输入："));
    QCOMPARE(title, QStringLiteral("请输入："));
    // This compares order as well as text, which also confirms that index 0 was the confirm button
    // and index 1 the cancel button.
    QCOMPARE(buttons, QStringList({"确认输入(&O)", "取消(&C)"}));
    QCOMPARE(r.has_value(), confirm);
    if (confirm)
        QCOMPARE(*r, QStringLiteral("print"));
}

void TestToolkit::realFileDialogKeepsThePath() {
    QTemporaryDir dir;
    // The same component serves both runs below, so the path stored by the first is what the
    // second starts from.
    FileDialogComponent dialog{FileDialogKind::Save,
                               QStringLiteral("Perl代码文件(*.pl)|*.pl|所有文件(*.*)|*.*"),
                               dir.path(), QString()};
    QStringList filters;
    whenModal([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        QVERIFY(fd);
        filters = fd->nameFilters();
        fd->selectFile(dir.filePath(QStringLiteral("a.pl")));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    QVERIFY(run_file_dialog(dialog));
    QCOMPARE(dialog.fileName, dir.filePath(QStringLiteral("a.pl")));
    // The filter string holds four parts split by |, which pair up as label and pattern into two
    // filters.
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith(QStringLiteral("Perl代码文件(*.pl)")));
    QString prefilled;
    whenModal([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        prefilled = fd->selectedFiles().value(0);
        fd->reject();
    });
    // The second run is rejected: it must return false, open with the earlier path selected and
    // leave fileName as it was.
    QVERIFY(!run_file_dialog(dialog));
    QCOMPARE(prefilled, dir.filePath(QStringLiteral("a.pl")));
    QCOMPARE(dialog.fileName, dir.filePath(QStringLiteral("a.pl")));
}

void TestToolkit::realPopupMenuRunsTheChosenItem() {
    QWidget window;
    window.show();
    QMenu menu;
    int ran = 0;
    menu.addAction(QStringLiteral("一"));
    connect(menu.addAction(QStringLiteral("二")), &QAction::triggered, this, [&] { ++ran; });
    // A popup menu is not a modal widget, so whenModal would never find it; a short delay lets the
    // menu open first. The first Down selects 一, the second 二, and Return triggers it.
    QTimer::singleShot(50, this, [&] {
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    popup_menu(&window, &menu);
    // Checked straight after the call, so popup_menu has to block until the menu closes and the
    // action has run.
    QCOMPARE(ran, 1);
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
