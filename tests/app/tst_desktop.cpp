// The program on a Linux desktop: command line, Qt's Chinese texts, sharp icons, dropped and
// recent files, questions before unsaved work is lost, fitted line numbers, input methods and
// accessible names.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "assist/codeassist.h"
#include "editor/documentcommands.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "runner/outputview.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QToolBar>
#include <QtTest>

using SB = QsciScintillaBase;
using platform::Button;

namespace {
const QString kSaveQuestion = QStringLiteral("是否保存对当前文件的修改？");

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void helpAndVersionNeedNoWindow_data();
    void helpAndVersionNeedNoWindow();
    void fileFromTheCommandLine();
    void qtTextsAreChinese();
    void iconsAreSharpAtDoubleScale();
    void droppedFileOpens();
    void recentFiles();
    void unsavedWorkIsAskedAbout_data();
    void unsavedWorkIsAskedAbout();
    void lineNumbersFit();
    void inputMethodCommitInsertsOnce();
    void accessibleNames();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_w;
};

void TestDesktop::initTestCase() {
    // Settings (recent files) go to a scratch folder, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvolenTest"));
}

void TestDesktop::init() {
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<app::MainWindow>();
}

void TestDesktop::cleanup() {
    m_w.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestDesktop::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

void TestDesktop::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exitNow");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("printed"); // part of output or error
    QTest::newRow("none") << QStringList{"tarvolen"} << false << 0 << QString() << QString();
    QTest::newRow("file") << QStringList{"tarvolen", "a b.pl"} << false << 0 << "a b.pl"
                          << QString();
    QTest::newRow("help") << QStringList{"tarvolen", "--help"} << true << 0 << QString()
                          << "--version";
    QTest::newRow("version") << QStringList{"tarvolen", "--version"} << true << 0 << QString()
                             << "tarvolen ";
    QTest::newRow("two files") << QStringList{"tarvolen", "a.pl", "b.pl"} << true << 2 << QString()
                               << "b.pl";
    QTest::newRow("unknown option")
        << QStringList{"tarvolen", "--nope"} << true << 2 << QString() << "nope";
}

void TestDesktop::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, exitNow);
    QFETCH(int, exitCode);
    QFETCH(QString, file);
    QFETCH(QString, printed);
    const app::CommandLine c = app::parse_command_line(arguments);
    QCOMPARE(c.exitNow, exitNow);
    QCOMPARE(c.exitCode, exitCode);
    QCOMPARE(c.file, file);
    QVERIFY2((c.output + c.error).contains(printed), qPrintable(c.output + c.error));
    // Errors go to standard error, help and version to standard output.
    QCOMPARE(c.error.isEmpty(), exitCode == 0);
}

void TestDesktop::helpAndVersionNeedNoWindow_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("printed");
    QTest::newRow("help") << "--help"
                          << "--version";
    QTest::newRow("version") << "--version"
                             << "tarvolen 1.0";
}

void TestDesktop::helpAndVersionNeedNoWindow() {
    QFETCH(QString, option);
    QFETCH(QString, printed);
    QProcess p;
    // No display at all: the program would abort if it made a window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TARVOLEN_BUILD_DIR") + QStringLiteral("/tarvolen"), {option});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(printed));
}

void TestDesktop::fileFromTheCommandLine() {
    const QString path = writeFile(QStringLiteral("given.pl"), "print 1;\n");
    QVERIFY(m_w->open_file(path));
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("print 1;\n"));
    QCOMPARE(m_w->documents()->currentFile(), path);
    // A missing file: the open error box, then the new document as it was.
    app::MainWindow fresh;
    const QByteArray startText = fresh.codeEditor()->text();
    QVERIFY(!fresh.open_file(m_dir->filePath(QStringLiteral("missing.pl"))));
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls[0].caption, QStringLiteral("打开文件："));
    QVERIFY((*m_dialogs)->calls[0].text.contains(QStringLiteral("missing.pl")));
    QCOMPARE(fresh.codeEditor()->text(), startText);
    QVERIFY(fresh.documents()->currentFile().isEmpty());
}

void TestDesktop::qtTextsAreChinese() {
    QVERIFY(app::install_qt_translations(*QCoreApplication::instance()));
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("复制")),
             qPrintable(texts.join(' ')));
}

void TestDesktop::iconsAreSharpAtDoubleScale() {
    // Drawn at 32 x 32 device pixels from the vector source, not a 16 x 16 picture blown up.
    for (QAction *a : m_w->toolBar()->actions()) {
        if (a->isSeparator())
            continue;
        const QPixmap pm = a->icon().pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pm.size(), QSize(32, 32));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QVERIFY(!pm.toImage().isNull());
    }
    const QPixmap big = app::icons::programIcon().pixmap(QSize(64, 64), 2.0);
    QCOMPARE(big.size(), QSize(128, 128));
}

void TestDesktop::droppedFileOpens() {
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString path = writeFile(QStringLiteral("dropped.pl"), "my $d;\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QWidget *target = m_w->codeEditor()->view()->viewport();
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("my $d;\n"));
    QCOMPARE(m_w->documents()->currentFile(), path);
}

void TestDesktop::recentFiles() {
    QStringList paths;
    for (int i = 0; i < 11; ++i) {
        paths << writeFile(QStringLiteral("r%1.pl").arg(i), QByteArray::number(i));
        QVERIFY(m_w->open_file(paths.last()));
    }
    QMenu *menu = m_w->recentMenu();
    emit menu->aboutToShow();
    // The ten newest, newest first.
    QCOMPARE(menu->actions().size(), 10);
    QCOMPARE(menu->actions().first()->text(), paths[10]);
    QCOMPARE(menu->actions().last()->text(), paths[1]);
    // Choosing one opens it, and it moves to the top.
    menu->actions()[3]->trigger();
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("7"));
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().first()->text(), paths[7]);
    // A file gone since: a message, and it leaves the list; the document stays.
    QFile::remove(paths[5]);
    emit menu->aboutToShow();
    QAction *gone = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == paths[5])
            gone = a;
    QVERIFY(gone);
    gone->trigger();
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QVERIFY((*m_dialogs)->calls[0].text.contains(paths[5]));
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("7"));
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 9);
    // Kept across runs.
    app::MainWindow again;
    emit again.recentMenu()->aboutToShow();
    QCOMPARE(again.recentMenu()->actions().size(), 9);
}

void TestDesktop::unsavedWorkIsAskedAbout_data() {
    QTest::addColumn<QString>("path"); // close, 退出, 打开, 新建
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("goesOn"); // the window closes / the command goes ahead
    for (const char *path : {"close", "退出", "打开", "新建"}) {
        const QString p = QString::fromUtf8(path);
        QTest::addRow("%s cancel", path) << p << int(Button::Cancel) << false << false;
        QTest::addRow("%s discard", path) << p << int(Button::Discard) << false << true;
        QTest::addRow("%s save", path) << p << int(Button::Save) << false << true;
        QTest::addRow("%s save fails", path) << p << int(Button::Save) << true << false;
    }
}

void TestDesktop::unsavedWorkIsAskedAbout() {
    QFETCH(QString, path);
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, goesOn);
    auto &d = **m_dialogs;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString file = writeFile(QStringLiteral("work.pl"), "old\n");
    QVERIFY(m_w->open_file(file));
    // Unchanged: no question on any path.
    QVERIFY(!m_w->documents()->is_modified());
    QTest::keyClicks(m_w->codeEditor()->view(), "new ");
    QVERIFY(m_w->documents()->is_modified());
    QCOMPARE(m_w->statusBar3()->partText(2), QStringLiteral("是否保存：假"));
    if (saveFails) // the file's folder has gone
        QVERIFY(QDir(m_dir->path()).removeRecursively());
    d.messageAnswers = {Button(answer)};
    d.fileAnswers = {std::nullopt}; // 打开's dialog, when reached: cancelled
    bool wentOn = false;
    if (path == QStringLiteral("close")) {
        wentOn = m_w->close();
    } else if (path == QStringLiteral("退出")) {
        m_w->menuAction(path)->trigger();
        wentOn = !m_w->isVisible();
    } else {
        const QByteArray before = m_w->codeEditor()->text();
        m_w->menuAction(path)->trigger();
        wentOn = path == QStringLiteral("新建") ? m_w->codeEditor()->length() == 0
                                                : d.calls.last().kind == DialogCall::File;
        QVERIFY(wentOn || m_w->codeEditor()->text() == before);
    }
    QCOMPARE(d.calls.first().text, kSaveQuestion);
    QCOMPARE(d.calls.first().buttons, platform::Buttons::SaveDiscardCancel);
    // Asked once, never followed by 新建's own close question.
    for (const DialogCall &c : d.calls)
        QVERIFY(c.text != QStringLiteral("是否要关闭当前文件？"));
    QCOMPARE(wentOn, goesOn);
    if (answer == int(Button::Save) && !saveFails)
        QCOMPARE(readFile(file), QByteArray("new old\n"));
    if (saveFails)
        QCOMPARE(d.calls[1].icon, platform::Icon::Error);
}

void TestDesktop::lineNumbersFit() {
    editor::EditorControl *e = m_w->codeEditor();
    const long small = e->send(SB::SCI_GETMARGINWIDTHN, 0);
    QCOMPARE(small, 30L); // a short script keeps the narrowest width
    QByteArray text;
    for (int i = 1; i < 10000; ++i)
        text += "x\n";
    e->setDocumentBytes(text);
    QCOMPARE(e->lineCount(), 10000L);
    const long digits = e->sendString(SB::SCI_TEXTWIDTH, SB::STYLE_LINENUMBER, "10000");
    QVERIFY(digits > 30);
    QVERIFY(e->send(SB::SCI_GETMARGINWIDTHN, 0) > digits);
    // Shrinks back with the document.
    e->setDocumentBytes("x\n");
    QCOMPARE(e->send(SB::SCI_GETMARGINWIDTHN, 0), 30L);
}

void TestDesktop::inputMethodCommitInsertsOnce() {
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    editor::EditorControl *e = m_w->codeEditor();
    e->setFocus();
    QTest::keyClicks(e->view(), "my $");
    // The candidate text first, then the choice committed.
    QInputMethodEvent preedit(QStringLiteral("zhongwen"), {});
    QApplication::sendEvent(e->view(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文变量"));
    QApplication::sendEvent(e->view(), &commit);
    QVERIFY(e->text().endsWith("my $中文变量"));
    QCOMPARE(e->text().count("中文变量"), 1);
    QCOMPARE(m_w->codeAssist()->typedWord(), QByteArray("$中文变量"));
    // A whole line committed at once is harvested on Enter like a typed one.
    QTest::keyClick(e->view(), Qt::Key_Return);
    QInputMethodEvent line;
    line.setCommitString(QStringLiteral("my $imeTotal = 1;"));
    QApplication::sendEvent(e->view(), &line);
    QCOMPARE(e->text().count("$imeTotal"), 1);
    QTest::keyClick(e->view(), Qt::Key_Return);
    QVERIFY(m_w->codeAssist()->wordList().contains("$imeTotal"));
    // Completion works on committed text: its start offers the harvested word.
    QSignalSpy offers(m_w->codeAssist(), &assist::CodeAssist::completionOffered);
    QInputMethodEvent start;
    start.setCommitString(QStringLiteral("$imeT"));
    QApplication::sendEvent(e->view(), &start);
    QVERIFY(!offers.isEmpty());
    QVERIFY(offers.last().first().toByteArray().contains("$imeTotal"));
}

void TestDesktop::accessibleNames() {
    const QList<QWidget *> controls = {m_w->toolBar(),    m_w->functionTree(),   m_w->codeEditor(),
                                       m_w->tabControl(), m_w->descriptionBox(), m_w->outputBox(),
                                       m_w->statusBar3(), m_w->formatLabel()};
    for (QWidget *w : controls)
        QCOMPARE(w->accessibleName(), w->objectName());
    // The painted status bar is readable: its texts are the accessible description.
    m_w->set_status(0, QStringLiteral("状态：测试"));
    QVERIFY(m_w->statusBar3()->accessibleDescription().contains(QStringLiteral("状态：测试")));
    QCOMPARE(m_w->formatLabel()->text(), m_w->documents()->format_text());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
