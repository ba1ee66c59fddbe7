// "运行设置…" with real widgets: the fields show the settings, the perl's version is asked with
// real perl, OK refuses bad input beside its field and accepts what would run.

#include "common/scripteddialogs.h"
#include "runner/runsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using runner::RunSettings;
using runner::RunSettingsDialog;

// Operates the run settings dialog as a user would, finding its controls by object name.
// initTestCase prepares a script, a wrapper that hands over to real perl and a program that only
// prints hello, and asks perl for the version string the dialog should show. Each test then builds
// its own dialog from a RunSettings, works the controls and reads the labels, the accepted signal
// and settings(). The dialog gets the version by running the chosen program, so results that
// depend on the answer are awaited with the QTRY macros, which keep the event loop going.
class RunSettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheSettingsWithLabelsAsNames();
    void okRefusesBadInputBesideItsField_data();
    void okRefusesBadInputBesideItsField();
    void perlChosenThroughTheFileDialog();
    void programThatIsNotPerlIsRefused();
    void okWaitsForTheVersionOfATypedPerl();
    void defaultFolderStaysTheDefault();

private:
    // A name that matches no control of type W is logged before null is returned, so the log tells
    // which name was wrong.
    template <typename W> W *child(QWidget &dialog, const char *name) {
        W *w = dialog.findChild<W *>(QString::fromUtf8(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    void clickOk(QWidget &dialog) { child<QPushButton>(dialog, "按钮_确定")->click(); }
    // Typed key by key; a character without a key of its own comes as the text of a key event,
    // as an input method's commit would bring it.
    static void type(QWidget *widget, const QString &text) {
        // Goes by UTF-16 unit: a quote or a letter is below 0x80 and becomes a key click, while 数
        // travels as the event's text. Text typed here has to stay within the Basic Multilingual
        // Plane, as other characters would be sent in two halves.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    QTemporaryDir m_dir;
    QString m_script;
    QString m_wrapper;
    QString m_hello;
    QString m_version;
};

void RunSettingsDialogTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_script = QFileInfo(m_dir.filePath(QStringLiteral("脚本.pl"))).absoluteFilePath();
    QFile script(m_script);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("print 1;\n");
    script.close();
    // Writes a program file and gives its path, or an empty string if it cannot be opened. The
    // caller checks for that, because QVERIFY returns without a value and cannot be used in a
    // lambda that returns a string.
    auto executable = [&](const QString &name, const QByteArray &text) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(text);
        // Closed before use so that the buffered text is in the file when the program is started.
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        return file.fileName();
    };
    // exec puts perl in the shell's place and "$@" passes the arguments on unchanged, so the
    // wrapper answers just as perl does while having a path different from the default "perl".
    m_wrapper = executable(QStringLiteral("fakeperl"), "#!/bin/sh\nexec perl \"$@\"\n");
    m_hello = executable(QStringLiteral("hello"), "#!/bin/sh\necho hello\n");
    QVERIFY(!m_wrapper.isEmpty() && !m_hello.isEmpty());
    QProcess perl;
    // Prints the version without a line end, so it can be compared with the label's text as it is.
    perl.start(QStringLiteral("perl"), {QStringLiteral("-e"), QStringLiteral("print $^V")});
    QVERIFY(perl.waitForFinished(10000));
    m_version = QString::fromLatin1(perl.readAll());
}

void RunSettingsDialogTest::showsTheSettingsWithLabelsAsNames() {
    RunSettings s;
    s.arguments = QStringLiteral("'基因 1.txt' -n");
    s.recentArguments = {s.arguments, QStringLiteral("older")};
    s.perl = m_wrapper;
    s.includeFolders = {QStringLiteral("lib"), QStringLiteral("/opt/lib")};
    s.environment = {QStringLiteral("A=1")};
    s.saveBeforeRun = false;
    RunSettingsDialog dialog(s, m_script);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("运行设置"));

    auto *arguments = child<QComboBox>(dialog, "组合框_参数");
    QVERIFY(arguments && arguments->isEditable());
    QCOMPARE(arguments->currentText(), s.arguments);
    // The current arguments are also the first recent line and must not be listed twice.
    QCOMPARE(arguments->count(), 2);
    QCOMPARE(arguments->itemText(1), QStringLiteral("older"));
    // The working folder was left empty in the settings, so the field shows the script's folder.
    QCOMPARE(child<QLineEdit>(dialog, "编辑框_工作文件夹")->text(), m_dir.path());
    QCOMPARE(child<QLineEdit>(dialog, "编辑框_Perl程序")->text(), m_wrapper);
    QCOMPARE(child<QPlainTextEdit>(dialog, "编辑框_包含文件夹")->toPlainText(),
             QStringLiteral("lib\n/opt/lib"));
    QCOMPARE(child<QPlainTextEdit>(dialog, "编辑框_环境变量")->toPlainText(),
             QStringLiteral("A=1"));
    QVERIFY(!child<QCheckBox>(dialog, "选择框_运行前保存")->isChecked());
    // The label is filled only once the program has answered, hence the wait.
    QTRY_COMPARE(child<QLabel>(dialog, "标签_Perl版本")->text(), m_version);

    // Each field is named, for screen readers, by the label the user sees beside it.
    const QList<std::pair<const char *, QString>> labels{
        {"标签_参数", QStringLiteral("参数")},
        {"标签_工作文件夹", QStringLiteral("工作文件夹")},
        {"标签_Perl程序", QStringLiteral("Perl 程序")},
        {"标签_包含文件夹", QStringLiteral("包含文件夹 (-I)")},
        {"标签_环境变量", QStringLiteral("环境变量 (每行 NAME=VALUE)")}};
    for (const auto &[name, text] : labels) {
        auto *label = child<QLabel>(dialog, name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        // The buddy ties the label to its field; the field's accessible name must equal the
        // label's text.
        QVERIFY(label->buddy());
        QCOMPARE(label->buddy()->accessibleName(), text);
    }
    QCOMPARE(child<QCheckBox>(dialog, "选择框_运行前保存")->text(), QStringLiteral("运行前保存"));

    // Choosing an earlier line puts it in the box.
    arguments->setCurrentIndex(1);
    QCOMPARE(arguments->currentText(), QStringLiteral("older"));
}

void RunSettingsDialogTest::okRefusesBadInputBesideItsField_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("problemLabel");
    QTest::addColumn<QString>("message");

    // The message counts characters from one: 数, 据 and the space come first, so the quote is the
    // 4th. The cursor check in the test uses 3, the position just before it counted from zero.
    QTest::newRow("unbalanced quote")
        << QByteArray("编辑框_参数") << QStringLiteral("数据 \"a b") << QByteArray("标签_参数错误")
        << QStringLiteral("参数中第 4 个字符处的引号没有配对");
    const QString missing = m_dir.filePath(QStringLiteral("没有")); // built once m_dir exists
    QTest::newRow("working folder missing")
        << QByteArray("编辑框_工作文件夹") << missing << QByteArray("标签_工作文件夹错误")
        << QStringLiteral("工作文件夹“%1”不存在").arg(missing);
    QTest::newRow("environment line without =")
        << QByteArray("编辑框_环境变量") << QStringLiteral("LANG")
        << QByteArray("标签_环境变量错误")
        << QStringLiteral("第 1 行环境变量“LANG”缺少“=”，应写作 NAME=VALUE");
    // A relative include folder is looked up from the script's folder here, so the message names
    // the full path below m_dir.
    QTest::newRow("include folder missing")
        << QByteArray("编辑框_包含文件夹") << QStringLiteral("nolib")
        << QByteArray("标签_包含文件夹错误")
        << QStringLiteral("包含文件夹“%1”不存在").arg(m_dir.filePath(QStringLiteral("nolib")));
}

void RunSettingsDialogTest::okRefusesBadInputBesideItsField() {
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(QByteArray, problemLabel);
    QFETCH(QString, message);
    RunSettingsDialog dialog(RunSettings(), m_script);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Looked up as a plain QWidget because the rows name both single-line and multi-line editors.
    QWidget *target = dialog.findChild<QWidget *>(QString::fromUtf8(field));
    QVERIFY(target);
    // A line edit can open with text in it, such as the script's folder, which the typed text
    // would otherwise be added to.
    if (auto *line = qobject_cast<QLineEdit *>(target))
        line->clear();
    target->setFocus();
    type(target, typed);
    clickOk(dialog);

    auto *label = child<QLabel>(dialog, problemLabel.constData());
    QVERIFY(label);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(), message);
    QVERIFY(dialog.isVisible());
    QCOMPARE(accepted.count(), 0);
    if (field == "编辑框_参数")
        QCOMPARE(qobject_cast<QLineEdit *>(target)->cursorPosition(), 3);

    // Mended, OK takes it and the message goes.
    if (auto *line = qobject_cast<QLineEdit *>(target))
        line->setText(field == "编辑框_工作文件夹" ? m_dir.path() : QStringLiteral("a b"));
    else
        qobject_cast<QPlainTextEdit *>(target)->clear();
    clickOk(dialog);
    QTRY_COMPARE(accepted.count(), 1);
    QVERIFY(label->isHidden());
}

void RunSettingsDialogTest::perlChosenThroughTheFileDialog() {
    DialogGuard guard;
    // There is one scripted answer, which the first click uses up. The second click further down
    // finds none left and so acts as a cancelled chooser.
    guard->fileAnswers = {m_wrapper};
    RunSettingsDialog dialog(RunSettings(), m_script);
    dialog.show();
    QTRY_COMPARE(child<QLabel>(dialog, "标签_Perl版本")->text(), m_version);
    child<QPushButton>(dialog, "按钮_选择Perl程序")->click();
    QCOMPARE(guard->calls.size(), 1);
    QCOMPARE(guard->calls.first().kind, DialogCall::File);
    QCOMPARE(guard->calls.first().file.kind, platform::FileDialogKind::Open);
    QCOMPARE(child<QLineEdit>(dialog, "编辑框_Perl程序")->text(), m_wrapper);
    QTRY_COMPARE(child<QLabel>(dialog, "标签_Perl版本")->text(), m_version);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    clickOk(dialog);
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(dialog.settings().perl, m_wrapper);

    // A cancelled chooser changes nothing.
    RunSettingsDialog again(dialog.settings(), m_script);
    child<QPushButton>(again, "按钮_选择Perl程序")->click();
    QCOMPARE(guard->calls.size(), 2);
    // The chooser opens in the folder that holds the current program.
    QCOMPARE(guard->calls.last().file.initialDirectory, m_dir.path());
    QCOMPARE(child<QLineEdit>(again, "编辑框_Perl程序")->text(), m_wrapper);
}

void RunSettingsDialogTest::programThatIsNotPerlIsRefused() {
    RunSettings s;
    // This program starts and ends normally whatever it is asked, so only the text of its answer
    // can show that it is not perl.
    s.perl = m_hello;
    RunSettingsDialog dialog(s, m_script);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    clickOk(dialog);
    auto *problem = child<QLabel>(dialog, "标签_Perl程序错误");
    const QString message =
        QStringLiteral("“%1”不是 Perl 程序：问它版本号时回答“hello”").arg(m_hello);
    QTRY_COMPARE(problem->text(), message);
    QVERIFY(problem->isVisible());
    // An answer that is not a version must not appear as one.
    QVERIFY(child<QLabel>(dialog, "标签_Perl版本")->text().isEmpty());
    // Pressed again, it is still refused and says why.
    clickOk(dialog);
    // Compared without waiting: the reason has to stand right after the second click too.
    QCOMPARE(problem->text(), message);
    QVERIFY(problem->isVisible());
    QCOMPARE(accepted.count(), 0);
}

void RunSettingsDialogTest::okWaitsForTheVersionOfATypedPerl() {
    RunSettings s;
    s.recentArguments = {QStringLiteral("old")};
    RunSettingsDialog dialog(s, m_script);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    auto *perl = child<QLineEdit>(dialog, "编辑框_Perl程序");
    perl->clear();
    type(perl, m_wrapper); // no editing-finished yet: OK has to ask first
    auto *arguments = child<QComboBox>(dialog, "组合框_参数");
    arguments->setEditText(QStringLiteral("新 参数"));
    clickOk(dialog);
    // OK has only started the question at this point. The answer is handled in the event loop that
    // the next line runs, and the dialog is accepted from there.
    QCOMPARE(accepted.count(), 0);
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(child<QLabel>(dialog, "标签_Perl版本")->text(), m_version);
    const RunSettings taken = dialog.settings();
    QCOMPARE(taken.perl, m_wrapper);
    QCOMPARE(taken.arguments, QStringLiteral("新 参数"));
    // Accepting puts the new line in front of the earlier ones.
    QCOMPARE(taken.recentArguments,
             (QStringList{QStringLiteral("新 参数"), QStringLiteral("old")}));
}

void RunSettingsDialogTest::defaultFolderStaysTheDefault() {
    {
        // Without a script path the field shows the home folder. The braces matter: with
        // parentheses this line would declare a function.
        RunSettingsDialog dialog{RunSettings(), QString()};
        QCOMPARE(child<QLineEdit>(dialog, "编辑框_工作文件夹")->text(), QDir::homePath());
    }
    RunSettings s;
    s.workingFolder = QDir::tempPath();
    RunSettingsDialog dialog(s, m_script);
    dialog.show();
    auto *folder = child<QLineEdit>(dialog, "编辑框_工作文件夹");
    QCOMPARE(folder->text(), QDir::tempPath());
    // Choosing the script's own folder, even with a trailing slash, is stored as the empty default
    // rather than as a fixed path.
    folder->setText(m_dir.path() + u'/');
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    clickOk(dialog);
    QTRY_COMPARE(accepted.count(), 1);
    QVERIFY(dialog.settings().workingFolder.isEmpty());
}

QTEST_MAIN(RunSettingsDialogTest)
#include "tst_runsettingsdialog.moc"
