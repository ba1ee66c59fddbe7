// Unsaved text survives a killed program: copies are kept while documents are modified, removed
// once they are saved or given up, and the next start offers what a dead program left behind.

#include "app/mainwindow.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "recovery/recoverycontroller.h"
#include "recovery/recoverystore.h"
#include "scripteddialogs.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <unistd.h>

using SB = QsciScintillaBase;
using recovery::RecoveredText;
using recovery::RecoveryStore;

// Every test row starts with its own temporary folder, dialog guard and main window, made by
// init() and dropped by cleanup(), so no recovery entry carries over from one row to the next. The
// tests work at two levels: some pass bytes straight through encode_entry() and decode_entry(),
// the others drive the window's documents and RecoveryController and then look at the entry files
// below root(). Where copies are being kept, a test calls flush() before it looks at the folder or
// the status bar.
class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entriesRoundTrip_data();
    void entriesRoundTrip();
    void damagedEntriesAreRefused_data();
    void damagedEntriesAreRefused();
    void killedProgramsTextIsOffered_data();
    void killedProgramsTextIsOffered();
    void copiesFollowTheDocuments();
    void unwritableFolderIsReported();
    void failedWriteIsReported();
    void damagedAndForeignEntriesAreSkipped();
    void aRunningProgramsEntriesAreLeftAlone();

private:
    // The name is taken relative to m_dir and its parent folder must already exist, since opening
    // a QFile for writing creates no folders.
    QString writeFile(const QString &name, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    // Every entry file below root.
    QStringList entries() const;
    // Only the path is built here; the folder itself comes from the controller, from the child
    // program or from a test's own mkpath().
    QString root() const { return m_dir->filePath(QStringLiteral("recovery")); }

    // Members are destroyed in reverse order, so the window goes before the guard and the folder
    // it uses, the same order as in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

// Qt Test calls this before each test function and again before each data row. The window is made
// last because it depends on the other two.
void TestRecovery::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first, while its dialogs are still scripted and its files still exist; removing
// the folder first would pull the recovery files away from a live controller.
void TestRecovery::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

// Returns the full path, which the tests pass on to the program. A failure ends the whole test run
// with qFatal(), because QVERIFY needs a function that returns nothing. The QFile closes as it
// leaves scope, so the bytes are on disk for the caller.
QString TestRecovery::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

// The marker text keeps a missing file apart from an empty one, so a comparison with expected
// bytes fails visibly.
QByteArray TestRecovery::readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList TestRecovery::entries() const {
    QStringList found;
    // The iterator gives no fixed order, so callers compare the count, and take the first entry
    // only once they know there is exactly one. A root that does not exist gives an empty list.
    QDirIterator it(root(), {QStringLiteral("*.recovery")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

void TestRecovery::entriesRoundTrip_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    // The length is passed explicitly because a QByteArray built from a bare C string stops at the
    // first NUL, which would keep only the six bytes up to the CR LF.
    QTest::newRow("GBK with NUL and CR LF")
        << QStringLiteral("/tmp/中文 目录/a.pl") << int(text::Encoding::Gbk)
        << QByteArray("# \xD6\xD0\r\n\0x\n\n", 11);
    // A null path stands for a text that has never been saved. QString treats null and empty as
    // equal, so the round trip may return either.
    QTest::newRow("new text, empty") << QString() << int(text::Encoding::Utf8) << QByteArray();
    // The path holds what looks like a size line and the blank line that ends a header, and the
    // text begins the same way. Written unescaped, the path would cut the header short and state a
    // size of 0 instead of 12.
    QTest::newRow("name with a line break")
        << QStringLiteral("/tmp/a\nsize: 0\n\nb.pl") << int(text::Encoding::Utf8)
        << QByteArray("size: 3\n\nabc");
}

void TestRecovery::entriesRoundTrip() {
    QFETCH(QString, path);
    QFETCH(int, encoding);
    QFETCH(QByteArray, bytes);
    // The last member is left empty and is not compared below; only path, name, encoding and bytes
    // must survive.
    const RecoveredText text{path, QStringLiteral("未命名1"), text::Encoding(encoding), bytes, {}};
    QString why;
    const std::optional<RecoveredText> back =
        recovery::decode_entry(recovery::encode_entry(text), &why);
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(back->path, path);
    QCOMPARE(back->name, text.name);
    QCOMPARE(int(back->encoding), encoding);
    QCOMPARE(back->bytes, bytes);
}

void TestRecovery::damagedEntriesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The one sound entry from which most rows are derived. Its text, "print 1;" and a line feed,
    // is 9 bytes long, which is why the last row looks for "size: 9".
    const QByteArray good = recovery::encode_entry(
        {QStringLiteral("/x.pl"), QStringLiteral("x.pl"), text::Encoding::Utf8, "print 1;\n", {}});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another file") << QByteArray("#!/usr/bin/perl\nprint 1;\n");
    // Three bytes fewer leave 6 of the 9 that the header promises; the next row has the opposite
    // mismatch, 10 against 9.
    QTest::newRow("cut short") << good.chopped(3);
    QTest::newRow("longer than said") << good + "x";
    QTest::newRow("header cut") << good.left(30);
    // replace() changes its object in place, so each row works on a copy. If the header spelled
    // the encoding another way, nothing would be replaced, the entry would decode and this row
    // would fail.
    QTest::newRow("unknown encoding") << QByteArray(good).replace("UTF-8", "KOI8");
    QTest::newRow("no size") << QByteArray(good).replace("size: 9\n", "");
}

void TestRecovery::damagedEntriesAreRefused() {
    QFETCH(QByteArray, bytes);
    QString why;
    // Refusal shows as an empty optional, and the reason must be filled in as well, so that there
    // is something to tell the user.
    QVERIFY(!recovery::decode_entry(bytes, &why));
    QVERIFY(!why.isEmpty());
}

void TestRecovery::killedProgramsTextIsOffered_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("recovered") << true;
    QTest::newRow("declined") << false;
}

// A real second process types into two documents and is killed, and then this window takes the
// part of the next start. Both rows share the whole path up to the answer; they part only at what
// the documents look like afterwards.
void TestRecovery::killedProgramsTextIsOffered() {
    QFETCH(bool, accept);
    const QByteArray gbkBytes("# \xD6\xD0\xCE\xC4\nmy $a = 1;\n");
    const QString gbk = writeFile(QStringLiteral("gbk.pl"), gbkBytes);
    const QString plain = writeFile(QStringLiteral("plain.pl"), "print 1;\n");

    QProcess child;
    // The child gets the recovery folder first and then the files. It adds a line of Perl to the
    // end of the first file, leaves the second alone and types into a new text.
    child.start(QStringLiteral(RECOVERY_CHILD), {root(), gbk, plain});
    QVERIFY(child.waitForStarted());
    // The child prints "ready" only after its own flush(), so both copies are on disk by then. If
    // it exits early with an error code, the wait fails and its error output is shown.
    while (!child.readAllStandardOutput().contains("ready"))
        QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.readAllStandardError()));
    // One entry is for gbk.pl and one for the new text; plain.pl was opened but never changed, so
    // it has none.
    QCOMPARE(entries().size(), 2);
    ::kill(pid_t(child.processId()), SIGKILL);
    // Waiting also reaps the child. Until then a killed process keeps its process id and could
    // still pass for a running one.
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // One answer is queued for each text that will be offered.
    const platform::Button answer = accept ? platform::Button::Yes : platform::Button::No;
    (*m_dialogs)->messageAnswers = {answer, answer};
    // The result counts the texts taken back, not those offered, hence 0 when both are declined.
    QCOMPARE(m_window->recovery(root())->offer_recovery(), accept ? 2 : 0);
    const QList<DialogCall> &calls = (*m_dialogs)->calls;
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls[0].text.contains(gbk));
    QVERIFY(calls[1].text.contains(QStringLiteral("未命名1")));
    for (const DialogCall &call : calls) {
        QCOMPARE(call.caption, QStringLiteral("恢复未保存的内容"));
        QCOMPARE(call.buttons, platform::Buttons::YesNoDefaultYes);
    }
    // Answered either way, the copies are gone; the files on disk were never touched.
    QVERIFY(entries().isEmpty());
    QCOMPARE(readFile(gbk), gbkBytes);

    documents::DocumentSet *set = m_window->documentSet();
    editor::EditorControl *e = m_window->codeEditor();
    // After two refusals the window still has just the one unmodified document it started with.
    if (!accept) {
        QCOMPARE(set->count(), 1);
        QVERIFY(!set->isModified(set->current()));
        return;
    }
    // Two and not three: the blank document the window started with does not stay beside the
    // recovered texts.
    QCOMPARE(set->count(), 2);
    documents::Document *recovered = set->findByPath(gbk);
    QVERIFY(recovered);
    // One editor serves all documents and shows the current one, so the document must be made
    // current before e is asked for its text or encoding.
    set->setCurrent(recovered);
    QVERIFY(set->isModified(recovered));
    QCOMPARE(e->encoding(), text::Encoding::Gbk);
    // 改动 in GBK, after the file's own bytes.
    QCOMPARE(text::fromDocument(e->text(), e->encoding()),
             gbkBytes + "print \"\xB8\xC4\xB6\xAF\";");
    // Beside the file on disk: one undo gives its text back.
    e->send(SB::SCI_UNDO);
    // The undo must go back to exactly the text on disk, so the recovered text was put in as a
    // single step on top of the opened file.
    QCOMPARE(text::fromDocument(e->text(), e->encoding()), gbkBytes);
    e->send(SB::SCI_REDO);

    // The order in which the recovered texts were opened is not part of the test, so the other
    // document is found by elimination.
    documents::Document *untitled = set->at(1) == recovered ? set->at(0) : set->at(1);
    set->setCurrent(untitled);
    QVERIFY(untitled->path().isEmpty());
    QVERIFY(set->isModified(untitled));
    QCOMPARE(e->text(), QStringLiteral("my $新 = 1;").toUtf8());
}

// Follows two files through the life of their copies: written on leaving, rewritten by the timer's
// work, removed on saving and on discarding, and finally the folder itself on finish(). The steps
// build on each other, so their order matters.
void TestRecovery::copiesFollowTheDocuments() {
    const QString a = writeFile(QStringLiteral("a.pl"), "print 'a';\n");
    const QString b = writeFile(QStringLiteral("b.pl"), "print 'b';\n");
    documents::DocumentCommands *docs = m_window->documents();
    documents::DocumentSet *set = m_window->documentSet();
    editor::EditorControl *e = m_window->codeEditor();
    recovery::RecoveryController *copies = m_window->recovery(root());
    QVERIFY(copies->start());
    QCOMPARE(docs->open_files({a, b}), 2);

    // Leaving a modified document keeps its copy.
    e->addText("# b\n");
    // Files are opened in order, so b was current and received the text above. Switching to a is
    // what triggers b's copy, without save_now().
    set->setCurrent(set->findByPath(a));
    copies->flush();
    QCOMPARE(entries().size(), 1);
    const auto kept = recovery::decode_entry(readFile(entries().constFirst()), nullptr);
    QVERIFY(kept);
    QCOMPARE(kept->path, b);
    // The caret of a freshly opened file is at its start, so the typed line comes before the
    // file's own text.
    QCOMPARE(kept->bytes, QByteArray("# b\nprint 'b';\n"));

    // The timer's work: the current one's copy, rewritten after each change.
    e->addText("# a\n");
    copies->save_now();
    e->addText("# a2\n");
    // Saving the same document twice must replace its entry: with b's copy the count below is 2,
    // where a new file for each save would give 3.
    copies->save_now();
    copies->flush();
    QCOMPARE(entries().size(), 2);

    // Saved: its copy goes.
    set->setCurrent(set->findByPath(b));
    QVERIFY(docs->save_document());
    copies->flush();
    QCOMPARE(entries().size(), 1);
    const auto left = recovery::decode_entry(readFile(entries().constFirst()), nullptr);
    QVERIFY(left);
    // Only a's copy is left, and it holds both typed lines, which shows that the second save_now()
    // replaced the first one's content.
    QCOMPARE(left->bytes, QByteArray("# a\n# a2\nprint 'a';\n"));

    // Closed without saving: gone too.
    (*m_dialogs)->messageAnswers = {platform::Button::Discard};
    QVERIFY(docs->close_document(set->findByPath(a)));
    copies->flush();
    QVERIFY(entries().isEmpty());

    // An orderly end leaves no folder of this run behind.
    const QString folder = copies->store().folder();
    // With every entry removed, the run's folder still stands; it is finish() that takes it away.
    // The path was fetched beforehand so that it can be checked afterwards.
    QVERIFY(QFileInfo(folder).isDir());
    copies->finish();
    QVERIFY(!QFileInfo::exists(folder));
}

void TestRecovery::unwritableFolderIsReported() {
    // A plain file where the folder should be: refused even for root.
    const QString blocker = writeFile(QStringLiteral("blocker"), "x");
    documents::DocumentCommands *docs = m_window->documents();
    recovery::RecoveryController *copies =
        m_window->recovery(blocker + QStringLiteral("/recovery"));
    // No folder can be made below a plain file, so start() must return false and leave its message
    // in the first part of the status bar.
    QVERIFY(!copies->start());
    QVERIFY(m_window->statusBar3()->partText(0).contains(QStringLiteral("无法建立恢复文件夹")));
    // Editing goes on as before.
    const QString a = writeFile(QStringLiteral("a.pl"), "1;\n");
    QVERIFY(docs->open_file(a));
    m_window->codeEditor()->addText("x");
    // After a failed start both calls must still be harmless, since a modified document would
    // normally be copied here.
    copies->save_now();
    copies->flush();
    QCOMPARE(m_window->documentSet()->current()->path(), a);
}

void TestRecovery::failedWriteIsReported() {
    recovery::RecoveryController *copies = m_window->recovery(root());
    QVERIFY(copies->start());
    // The folder is taken away under the running program.
    const QString folder = copies->store().folder();
    // A plain file then takes the folder's name, so the controller can neither write its entry
    // there nor create the folder again.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    m_window->codeEditor()->addText("x");
    copies->save_now();
    copies->flush();
    // The message may arrive only once the event loop runs, so the check is repeated for a few
    // seconds instead of being made once.
    QTRY_VERIFY(m_window->statusBar3()->partText(0).contains(QStringLiteral("无法写入恢复文件")));
    QVERIFY(m_window->codeEditor()->text().endsWith("x"));
}

void TestRecovery::damagedAndForeignEntriesAreSkipped() {
    // Folders of programs long gone (no such process).
    const QString dead = root() + QStringLiteral("/run-999999999-1-1");
    QVERIFY(QDir().mkpath(dead));
    QByteArray good = recovery::encode_entry(
        {QString(), QStringLiteral("未命名1"), text::Encoding::Utf8, "print 2;\n", {}});
    // Two bytes short of the stated size, so decoding refuses it, while the sound entry beside it
    // must still be offered.
    writeFile(QStringLiteral("recovery/run-999999999-1-1/1.recovery"), good.chopped(2));
    writeFile(QStringLiteral("recovery/run-999999999-1-1/2.recovery"), good);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // Only root can give a folder to another user.
        const QString foreign = root() + QStringLiteral("/run-999999998-1-1");
        QVERIFY(QDir().mkpath(foreign));
        writeFile(QStringLiteral("recovery/run-999999998-1-1/1.recovery"), good);
        QCOMPARE(::chown(foreign.toLocal8Bit().constData(), 65534, 65534), 0);
    }

    (*m_dialogs)->messageAnswers = {platform::Button::Ok, platform::Button::Yes};
    // One text is taken back. The first dialog reports what was skipped and is answered with Ok;
    // the second offers the sound entry.
    QCOMPARE(m_window->recovery(root())->offer_recovery(), 1);
    const QList<DialogCall> &calls = (*m_dialogs)->calls;
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls[0].text.contains(QStringLiteral("已损坏")));
    // Comparing the two flags checks both cases: as root the other user's folder must be named,
    // otherwise it must not be mentioned.
    QCOMPARE(calls[0].text.contains(QStringLiteral("属于其他用户")), asRoot);
    QVERIFY(calls[1].text.contains(QStringLiteral("未命名1")));
    QCOMPARE(m_window->codeEditor()->text(), QByteArray("print 2;\n"));
    // The damaged one is kept under another name and not offered again.
    QCOMPARE(entries().size(), asRoot ? 1 : 0);
    QDirIterator damaged(root(), {QStringLiteral("*.damaged")}, QDir::Files,
                         QDirIterator::Subdirectories);
    QVERIFY(damaged.hasNext());
    (*m_dialogs)->calls.clear();
    QCOMPARE(m_window->recovery(root())->offer_recovery(), 0);
    QCOMPARE((*m_dialogs)->calls.size(), asRoot ? 1 : 0); // the foreign folder is named again
}

void TestRecovery::aRunningProgramsEntriesAreLeftAlone() {
    // Another window of this very process stands for a program that still runs.
    RecoveryStore other(root());
    QVERIFY(other.open(nullptr));
    const QString file = other.entryFile(1);
    QVERIFY(RecoveryStore::write_entry(
        file, {QString(), QStringLiteral("未命名1"), text::Encoding::Utf8, "1;\n", {}}, nullptr));
    // The entry is sound and would be offered if its program were dead. As its process is this
    // one, nothing may be asked, recovered or deleted.
    QCOMPARE(m_window->recovery(root())->offer_recovery(), 0);
    QVERIFY((*m_dialogs)->calls.isEmpty());
    QVERIFY(QFileInfo::exists(file));
}

// The tests show real windows, so this main function creates a full application object, not just a
// core one.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
