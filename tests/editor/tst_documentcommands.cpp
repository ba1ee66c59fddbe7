// New, open, save and save as through the dialog seam, with byte-exact files.

#include "app/mainwindow.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "scripteddialogs.h"

#include <QSettings>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using SB = QsciScintillaBase;

// Every byte of a literal, NULs included.
template <std::size_t N> QByteArray bytesOf(const char (&s)[N]) {
    // N counts the closing NUL of the literal, hence the minus one. Passing the size matters,
    // because without it QByteArray would stop at the first NUL: "a\x00b" has to give three bytes,
    // not one.
    return QByteArray(s, N - 1);
}

// Each test works a real main window, while the dialogs are answered from a script. The tests
// queue paths in fileAnswers and buttons in messageAnswers, and read in calls what was asked and
// in which order. A file dialog with no answer left counts as cancelled, which many tests use on
// purpose.
class TestDocumentCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newDocument();
    void saveWithoutFileAsksForName();
    void saveAsMakesTheFileCurrentAndKeepsTheDialogPath();
    void openThenSaveWritesBackWithoutDialog();
    void newForgetsTheCurrentFile();
    void unreadableFileIsReported();
    void failedWriteIsReportedAndOldFileKept();
    void roundTrip_data();
    void roundTrip();
    void lineJumpsAndTimeStamp();
    void undoNeverCrossesAnOpen();
    void firstUndoKeepsTheInitialText();
    void replacingAFileIsAsked();
    void newDocumentNeverTakesTheOpenedFilesName();
    void dialogsStartWhereTheUserWorks();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);

    // Members are destroyed in reverse order, so the window goes before the dialogs and the
    // folder, the same order as in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
    // One control shows whichever document is current, so this pointer stays good when tabs
    // change. Like m_docs it is taken from m_window and ends with it.
    editor::EditorControl *m_editor = nullptr;
    documents::DocumentCommands *m_docs = nullptr;
};

void TestDocumentCommands::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Installed before the window is built, so that no real dialog can open and block the run.
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_editor = m_window->codeEditor();
    m_docs = m_window->documents();
}

void TestDocumentCommands::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestDocumentCommands::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // A QVERIFY returns without a value and so cannot be used in a function that returns a path. A
    // fixture that cannot be written ends the whole run instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

QByteArray TestDocumentCommands::readFile(const QString &path) {
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
    // fails with a readable reason.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestDocumentCommands::newDocument() {
    auto &d = **m_dialogs;
    // "新建" closes nothing, so it asks nothing: the start-up text stays in its own tab.
    const QByteArray before = m_editor->text();
    m_docs->new_document();
    QVERIFY(d.calls.isEmpty());
    QCOMPARE(m_editor->length(), 0L);
    // The new document starts with an empty undo history, so undo cannot bring in text from
    // elsewhere.
    QVERIFY(!m_editor->send(SB::SCI_CANUNDO));
    QCOMPARE(m_window->documentSet()->count(), 2);
    m_docs->previous_document();
    QCOMPARE(m_editor->text(), before);
}

void TestDocumentCommands::saveWithoutFileAsksForName() {
    auto &d = **m_dialogs;
    m_docs->save_document(); // cancelled
    // Exactly one call means that cancelling ends the command, with no second question and no
    // error box.
    QCOMPARE(d.calls.size(), 1);
    const DialogCall &call = d.calls[0];
    QCOMPARE(call.kind, DialogCall::File);
    QCOMPARE(call.file.kind, platform::FileDialogKind::Save);
    QCOMPARE(call.file.filter,
             QStringLiteral("Perl代码文件(*.pl *.pm *.t *.cgi *.psgi)|*.pl *.pm *.t *.cgi *.psgi|"
                            "所有文件(*)|*"));
    QVERIFY(call.file.fileName.isEmpty());
    // Nothing follows the label, because no save has succeeded or failed yet.
    QCOMPARE(m_window->statusBar3()->partText(2), QStringLiteral("是否保存："));
}

void TestDocumentCommands::saveAsMakesTheFileCurrentAndKeepsTheDialogPath() {
    auto &d = **m_dialogs;
    const QString path = m_dir->filePath(QStringLiteral("a b.pl"));
    m_editor->setDocumentBytes("print 1;\r\n");
    // One answer is queued. The save takes it, so the open dialog further down finds none and is
    // cancelled, leaving the current file as it was.
    d.fileAnswers = {path};
    m_docs->save_document_as();
    QCOMPARE(readFile(path), QByteArray("print 1;\r\n"));
    QCOMPARE(m_window->statusBar3()->partText(2), QStringLiteral("是否保存：真"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarvolen 1.0    ") + path);
    QCOMPARE(m_docs->currentFile(), path);
    // The next dialog, an open one, starts in that file's folder.
    m_docs->open_document();
    QCOMPARE(d.calls.last().file.kind, platform::FileDialogKind::Open);
    QCOMPARE(d.calls.last().file.initialDirectory, m_dir->path());
    // "保存" now writes there without a dialog.
    m_editor->setDocumentBytes("print 2;\r\n");
    m_docs->save_document();
    // The two calls are the earlier save and the cancelled open. The plain save added none.
    QCOMPARE(d.calls.size(), 2);
    QCOMPARE(readFile(path), QByteArray("print 2;\r\n"));
}

void TestDocumentCommands::openThenSaveWritesBackWithoutDialog() {
    auto &d = **m_dialogs;
    // A path holding the caption prefix and blanks is kept exactly.
    const QString path = writeFile(QStringLiteral(" Tarvolen 1.0 x.pl "), "my $a = 1;\r\n");
    d.fileAnswers = {path};
    m_docs->open_document();
    QCOMPARE(m_editor->text(), QByteArray("my $a = 1;\r\n"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarvolen 1.0    ") + path);
    QCOMPARE(m_window->statusBar3()->partText(2), QStringLiteral("是否保存：真")); // the save point
    // After opening, the caret is at position 0, so the new text lands in front of the first line.
    m_editor->addText("#x");
    m_docs->save_document();
    QCOMPARE(d.calls.size(), 1);
    QCOMPARE(readFile(path), QByteArray("#xmy $a = 1;\r\n"));
    // The undo history starts at the opened text.
    m_editor->send(SB::SCI_UNDO);
    // The first undo takes "#x" back and the second has nothing left to undo. Were loading the
    // file itself a step in the history, this one would remove the file's text.
    m_editor->send(SB::SCI_UNDO);
    QCOMPARE(m_editor->text(), QByteArray("my $a = 1;\r\n"));
}

void TestDocumentCommands::newForgetsTheCurrentFile() {
    auto &d = **m_dialogs;
    const QString path = writeFile(QStringLiteral("old.pl"), "old\r\n");
    d.fileAnswers = {path};
    m_docs->open_document();
    d.messageAnswers = {platform::Button::Ok};
    m_docs->new_document();
    // The caption loses the path together with the document, which shows that the new text belongs
    // to no file.
    QCOMPARE(m_window->windowTitle(), app::kMainTitle);
    m_editor->addText("new text");
    m_docs->save_document(); // asks for a name (cancelled) instead of overwriting old.pl
    QCOMPARE(d.calls.last().kind, DialogCall::File);
    QCOMPARE(d.calls.last().file.kind, platform::FileDialogKind::Save);
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
}

void TestDocumentCommands::unreadableFileIsReported() {
    auto &d = **m_dialogs;
    const QByteArray before = m_editor->text();
    const QString missing = m_dir->filePath(QStringLiteral("nope.pl"));
    d.fileAnswers = {missing, m_dir->path()}; // a missing file, then a folder
    // In both rounds the open fails after a path was chosen. The user gets an error box naming
    // that path, and neither the text nor the caption may change.
    for (int i = 0; i < 2; ++i) {
        m_docs->open_document();
        const DialogCall &box = d.calls.last();
        QCOMPARE(box.kind, DialogCall::Message);
        QCOMPARE(box.icon, platform::Icon::Error);
        QVERIFY(box.text.contains(i == 0 ? missing : m_dir->path()));
        QCOMPARE(m_editor->text(), before);
        QCOMPARE(m_window->windowTitle(), app::kMainTitle);
    }
}

void TestDocumentCommands::failedWriteIsReportedAndOldFileKept() {
    auto &d = **m_dialogs;
    const QString path = writeFile(QStringLiteral("keep.pl"), "old content\r\n");
    d.fileAnswers = {path};
    m_docs->open_document();
    // Far more than the 4096 bytes allowed below, so the write is sure to hit the limit.
    m_editor->setDocumentBytes(QByteArray(100000, 'x'));
    // A file size limit makes the write fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    m_docs->save_document();
    // Restored before the first check, because a failing QCOMPARE returns at once and would leave
    // the limit on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    const DialogCall &box = d.calls.last();
    QCOMPARE(box.kind, DialogCall::Message);
    QCOMPARE(box.icon, platform::Icon::Error);
    QVERIFY(box.text.contains(path));
    // The old bytes must still be complete, so a failed save may not have emptied or partly
    // overwritten the file.
    QCOMPARE(readFile(path), QByteArray("old content\r\n"));
    QCOMPARE(m_window->statusBar3()->partText(2), QStringLiteral("是否保存：假")); // not "真"
    // A folder that does not exist.
    d.fileAnswers = {m_dir->filePath(QStringLiteral("no/such/dir/x.pl"))};
    m_docs->save_document_as();
    QCOMPARE(d.calls.last().kind, DialogCall::Message);
    // A failed save under a new name does not change the current file, so the next plain save
    // still goes to the old path.
    QCOMPARE(m_docs->currentFile(), path);
}

void TestDocumentCommands::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // a piece of the document as the user sees it
    // The document has to be shown as readable Chinese, yet be written back in the bytes it came
    // in, without a change of encoding.
    const QByteArray gbk("print \"\xC4\xE3\xBA\xC3\";\r\n# \xD6\xD0\xCE\xC4\r\n");
    QTest::newRow("gbk") << gbk << QStringLiteral("你好");
    QTest::newRow("utf8") << QStringLiteral("print \"你好\";\n# 中文\n").toUtf8()
                          << QStringLiteral("中文");
    // A readable character sits between bytes that form no valid text, with NULs in the middle and
    // at the very end. None of them may be dropped, replaced or taken for the end of the text.
    QTest::newRow("invalid bytes and NUL")
        << bytesOf("a\x00b\xFF\x80\xC4\xE3\x81 z\r\n\x00") << QStringLiteral("你");
    QTest::newRow("binary") << QByteArray::fromHex("00ff10fe8081c0c1f5f8ffff0d0a") << QString();
}

void TestDocumentCommands::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    auto &d = **m_dialogs;
    const QString in = writeFile(QStringLiteral("in.pl"), bytes);
    const QString out = m_dir->filePath(QStringLiteral("out.pl"));
    // The answers are used in order: the open dialog gets the first path and the save dialog the
    // second.
    d.fileAnswers = {in, out};
    m_docs->open_document();
    // The editor holds its text as UTF-8 whatever the encoding of the file, so the check decodes
    // it as such.
    QVERIFY(QString::fromUtf8(m_editor->text()).contains(shown));
    m_docs->save_document_as();
    QCOMPARE(readFile(out), bytes);
    // The second save needs no dialog. It shows that the first one did not disturb what is needed
    // to write the original bytes again.
    m_docs->save_document();
    QCOMPARE(readFile(out), bytes);
}

void TestDocumentCommands::lineJumpsAndTimeStamp() {
    m_editor->setDocumentBytes("one\r\ntwo\r\nlast");
    m_docs->go_to_last_line();
    QCOMPARE(m_editor->currentPos(), m_editor->length());
    m_docs->go_to_first_line();
    QCOMPARE(m_editor->currentPos(), 0L);
    m_docs->insert_time_stamp();
    QVERIFY(m_editor->text().startsWith('#'));
    QCOMPARE(m_editor->lineFromPosition(m_editor->currentPos()), 1L);
    QCOMPARE(m_editor->lineText(1), QByteArray("one\r\n"));
    // A single undo removes the whole stamp, so the insertion has to be one step in the history.
    m_docs->undo();
    QCOMPARE(m_editor->text(), QByteArray("one\r\ntwo\r\nlast"));
    m_docs->redo();
    QVERIFY(m_editor->text().startsWith('#'));
}

void TestDocumentCommands::undoNeverCrossesAnOpen() {
    auto &d = **m_dialogs;
    const QString a = writeFile(QStringLiteral("a.pl"), "print 'A';\n");
    const QString b = writeFile(QStringLiteral("b.pl"), "print 'B';\n");
    d.fileAnswers = {a, b};
    m_docs->open_document();
    m_docs->open_document();
    QCOMPARE(m_editor->text(), QByteArray("print 'B';\n"));
    // Goes through the menu entry, as a user would. With B just opened there is nothing to undo,
    // and the text of A must not come back.
    m_window->menuAction(QStringLiteral("撤销"))->trigger();
    QCOMPARE(m_editor->text(), QByteArray("print 'B';\n"));
    // So "保存" writes B's own text back into B.
    m_docs->save_document();
    // Had undo brought back A's text, this save would have written it into B's file.
    QCOMPARE(readFile(b), QByteArray("print 'B';\n"));
    // "新建" is a tab of its own: B's text stays in B's, undo there cannot reach it.
    m_docs->new_document();
    QCOMPARE(m_editor->text(), QByteArray());
    m_docs->undo();
    QCOMPARE(m_editor->text(), QByteArray());
    m_docs->previous_document();
    QCOMPARE(m_editor->text(), QByteArray("print 'B';\n"));
}

void TestDocumentCommands::firstUndoKeepsTheInitialText() {
    m_window->show();
    const QByteArray initial = m_editor->text();
    QVERIFY(initial.startsWith("#!/usr/bin/perl"));
    QVERIFY(!m_editor->send(SB::SCI_GETMODIFY)); // the initial text is the save point
    m_editor->setFocus();
    QTest::keyClicks(m_editor->view(), "my");
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_editor->text(), initial);
    // The first Ctrl+Z took back the typing. This one finds an empty history and must not go on to
    // clear the text the window started with.
    QTest::keyClick(m_editor->view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_editor->text(), initial);
}

void TestDocumentCommands::replacingAFileIsAsked() {
    auto &d = **m_dialogs;
    const QString existing = writeFile(QStringLiteral("keep.pl"), "old bytes\n");
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.pl"));
    m_editor->setDocumentBytes("new text\n");
    // 否 goes back to the dialog, which now offers the same name; the user then picks another.
    d.fileAnswers = {existing, fresh};
    d.messageAnswers = {platform::Button::No};
    QVERIFY(m_docs->save_document_as());
    // File dialog, question, file dialog again: a "否" leads back to choosing a name instead of
    // ending the command.
    QCOMPARE(d.calls.size(), 3);
    QCOMPARE(d.calls[1].kind, DialogCall::Message);
    QCOMPARE(d.calls[1].text, QStringLiteral("文件已存在，是否替换？"));
    QCOMPARE(d.calls[1].buttons, platform::Buttons::YesNo);
    QCOMPARE(d.calls[2].kind, DialogCall::File);
    QCOMPARE(d.calls[2].file.fileName, existing);
    QCOMPARE(readFile(existing), QByteArray("old bytes\n"));
    QCOMPARE(readFile(fresh), QByteArray("new text\n"));
    QCOMPARE(m_docs->currentFile(), fresh);
    // 是 replaces it.
    d.calls.clear();
    d.fileAnswers = {existing};
    d.messageAnswers = {platform::Button::Yes};
    QVERIFY(m_docs->save_document_as());
    QCOMPARE(d.calls.size(), 2);
    QCOMPARE(readFile(existing), QByteArray("new text\n"));
    // Closing the question (or Esc) is 否; cancelling the dialog then writes nothing.
    d.calls.clear();
    m_editor->setDocumentBytes("third\n");
    d.fileAnswers = {fresh};
    // No button is queued, so the question counts as closed. The dialog then opens once more,
    // finds no path either and is cancelled, which makes the command return false.
    QVERIFY(!m_docs->save_document_as());
    // Still the text of the first save, not "third".
    QCOMPARE(readFile(fresh), QByteArray("new text\n"));
}

void TestDocumentCommands::newDocumentNeverTakesTheOpenedFilesName() {
    auto &d = **m_dialogs;
    QByteArray module;
    for (int i = 0; i < 1643; ++i)
        module += "sub f" + QByteArray::number(i) + " { 1 }\n";
    const QString pm = writeFile(QStringLiteral("Simple.pm"), module);
    d.fileAnswers = {pm};
    m_docs->open_document();
    d.messageAnswers = {platform::Button::Ok};
    m_docs->new_document();
    m_window->show();
    m_window->activateWindow();
    // Shortcuts such as Ctrl+S reach only an active window, so the keys have to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_editor->setFocus();
    QTest::keyClicks(m_editor->view(), "print 1;");
    // Ctrl+S: the dialog opens in the module's folder with no name filled in; the user takes the
    // module's name anyway and presses Enter on the question, whose default is 否.
    d.calls.clear();
    // The answer is built from the folder the dialog was opened with, which is known only once the
    // call arrives. It is given for the first dialog alone, so the one that follows the refusal is
    // cancelled and the command comes to an end.
    d.onCall = [&](const DialogCall &call) {
        if (call.kind == DialogCall::File && d.fileAnswers.empty() && d.calls.size() == 1)
            d.fileAnswers = {call.file.initialDirectory + QStringLiteral("/Simple.pm")};
    };
    QTest::keyClick(m_editor->view(), Qt::Key_S, Qt::ControlModifier);
    // The function holds references to locals of this test, so it is taken out before they go.
    d.onCall = nullptr;
    QVERIFY(d.calls.size() >= 2);
    QCOMPARE(d.calls[0].kind, DialogCall::File);
    QCOMPARE(d.calls[0].file.initialDirectory, m_dir->path());
    QVERIFY(d.calls[0].file.fileName.isEmpty());
    QCOMPARE(d.calls[1].text, QStringLiteral("文件已存在，是否替换？"));
    // Every byte of the module is compared, so even a partial overwrite would be noticed.
    QCOMPARE(readFile(pm), module);
}

void TestDocumentCommands::dialogsStartWhereTheUserWorks() {
    auto &d = **m_dialogs;
    // Unlike the folder and the window, the settings are not renewed in init(), so a folder
    // remembered by an earlier test has to be removed here.
    QSettings().remove(QStringLiteral("files/lastFolder"));
    // Nothing chosen yet: home.
    m_docs->open_document();
    QCOMPARE(d.calls.last().file.initialDirectory, QDir::homePath());
    // A file chosen: its folder, for the save dialog of a new document too, and after a restart.
    QTemporaryDir other;
    const QString path = other.filePath(QStringLiteral("x.pl"));
    {
        // The inner block closes the file before it is opened through the window.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    d.fileAnswers = {path};
    m_docs->open_document();
    d.messageAnswers = {platform::Button::Ok};
    m_docs->new_document();
    // Cancelled for want of an answer. Only the folder in which the dialog started matters here.
    m_docs->save_document();
    QCOMPARE(d.calls.last().file.initialDirectory, other.path());
    // The new window is built before the old one is destroyed, and it can know the folder only
    // from the settings. Pointers into the old window end here, so m_docs is fetched again.
    m_window = std::make_unique<app::MainWindow>();
    m_docs = m_window->documents();
    m_docs->open_document();
    QCOMPARE(d.calls.last().file.initialDirectory, other.path());
    // The current file's folder comes first.
    const QString mine = writeFile(QStringLiteral("mine.pl"), "1;\n");
    d.fileAnswers = {mine};
    m_docs->open_document();
    m_docs->save_document_as();
    QCOMPARE(d.calls.last().file.initialDirectory, m_dir->path());
    QCOMPARE(d.calls.last().file.fileName, mine);
    // The remembered folder is gone: home again.
    QSettings().setValue(QStringLiteral("files/lastFolder"), other.path());
    other.remove();
    d.messageAnswers = {platform::Button::Ok};
    // The new document has no file whose folder would come first, so the search goes to the stored
    // folder. That one no longer exists, which leaves home.
    m_docs->new_document();
    m_docs->open_document();
    QCOMPARE(d.calls.last().file.initialDirectory, QDir::homePath());
}

// Real windows and key events need a full QApplication, which this macro sets up.
QTEST_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
