// The "执行" command through the real main window, with real perl: what the output box holds
// when a run ends.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "editor/editorcontrol.h"
#include "platform/tabcontrol.h"
#include "runner/outputview.h"
#include "runner/scriptrunner.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

using text::Encoding;

// Triggers the run command in a real main window and checks the output text, the dialogs, the
// current page and the script copy on disk. init gives each test a temporary folder that serves as
// current and home folder, a guard that records dialogs, and a new window; cleanup takes them down
// with the window first. run() loads the editor, triggers the command, waits until the runner is
// idle and returns the output box's text. Scripts and tests signal each other through files with
// relative names in that folder, and tests that change PATH or the temporary folders restore them
// before checking results.
class ScriptRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyEditorEmptiesAndShowsOutputPage();
    void output_data();
    void output();
    void diagnostics_data();
    void diagnostics();
    void leftoverScriptFileIsReplaced_data();
    void leftoverScriptFileIsReplaced();
    void unwritableScriptFileIsReported();
    void perlNotOnThePathIsReported();
    void usersTmpFileIsNeverTouched();
    void privateFolderCannotBeMade();
    void backgroundChildDoesNotHoldRun();
    void windowWorksWhileScriptRuns();
    void outputIsReplacedNotAppended();

private:
    QString run(const QByteArray &source, Encoding encoding = Encoding::Utf8);
    QByteArray readFile(const QString &path);

    QString m_originalDir;
    QByteArray m_home;
    QByteArray m_runtimeDir;
    // Optional so that each test can have a fresh folder: init fills it and cleanup removes it.
    std::optional<QTemporaryDir> m_dir;
    std::optional<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

void ScriptRunnerTest::init() {
    // Scripts run in the current directory.
    m_originalDir = QDir::currentPath();
    // Kept for privateFolderCannotBeMade, which changes this variable and has to put it back.
    m_runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // New text runs in the home folder: here, the test's own.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    // Installed before the window is made, so that dialogs shown during its construction are
    // caught too.
    m_dialogs.emplace();
    m_window = std::make_unique<app::MainWindow>();
    (*m_dialogs)->calls.clear(); // only what the runner shows counts
}

void ScriptRunnerTest::cleanup() {
    // The window goes before the guard, so a dialog shown while it closes is still caught.
    m_window.reset();
    m_dialogs.reset();
    // The current folder is left before m_dir deletes it.
    QDir::setCurrent(m_originalDir);
    qputenv("HOME", m_home);
    m_dir.reset();
}

QString ScriptRunnerTest::run(const QByteArray &source, Encoding encoding) {
    // Set before the bytes, which are UTF-8 in the test data whatever encoding a row names.
    m_window->codeEditor()->setEncoding(encoding);
    m_window->codeEditor()->setDocumentBytes(source);
    // If the command refuses to run, the runner is idle already and the wait below ends at once.
    // That wait sits in a lambda because the QTRY macro returns without a value, which a function
    // returning a string cannot do. After a timeout the test is marked as failed, but run() still
    // returns the text so far.
    m_window->menuAction(QStringLiteral("执行"))->trigger();
    // A run goes on after the command returns; the output is complete when it has ended.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_window->runner()->isRunning(), 60000); }();
    return m_window->outputBox()->plainText();
}

QByteArray ScriptRunnerTest::readFile(const QString &path) {
    QFile f(path);
    // The marker tells a file that cannot be opened from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void ScriptRunnerTest::emptyEditorEmptiesAndShowsOutputPage() {
    runner::OutputView *box = m_window->outputBox();
    box->append_output("上一次的输出");
    // Starts on the other page, so that the switch to the output page can be seen.
    m_window->tabControl()->setCurrentPage(0);

    QCOMPARE(run(QByteArray()), QString());
    QCOMPARE(m_window->tabControl()->currentPage(), 1);
    QCOMPARE(m_window->focusWidget(), box->view());
    QVERIFY((*m_dialogs)->calls.isEmpty());

    // The copy lives in the program's own folder, which nobody else may enter.
    const QFileInfo script(m_window->runner()->scriptPath());
    QCOMPARE(script.fileName(), runner::kScriptFile);
    QVERIFY(script.exists());
    // An empty editor still writes a copy, with no bytes in it.
    QCOMPARE(script.size(), 0);
    // Qt reports the owner's rights and the current user's rights separately, and here they are
    // the same person. Exact equality also means that group and others have no rights.
    QCOMPARE(script.permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFileInfo(script.absolutePath()).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                                 QFile::ExeOwner | QFile::ReadUser |
                                                                 QFile::WriteUser | QFile::ExeUser);
    // Nothing with the copy's name may appear in the folder the script runs in.
    QVERIFY(!QFileInfo::exists(runner::kScriptFile));
}

void ScriptRunnerTest::usersTmpFileIsNeverTouched() {
    // A file of the user's with the copy's name, in the folder the script runs in.
    const QByteArray mine("# my own _tmp.pl\nprint \"mine\\n\";\n");
    {
        QFile f(runner::kScriptFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mine);
    }
    const QByteArray source(
        "use Cwd; print \"ran in \", getcwd(), \"\\n\";\ndie \"boom\\n\" if 0;\n"
        "warn \"careful\";\n");
    // The second and third runs meet the copy left by the one before.
    for (int i = 0; i < 3; ++i) {
        const QString out = run(source);
        // Still run in the current folder, with perl's message naming the copy.
        QVERIFY2(out.startsWith(QStringLiteral("ran in ") + QDir::currentPath() + u'\n'),
                 qPrintable(out));
        QVERIFY2(out.contains(m_window->runner()->scriptPath() + QStringLiteral(" line 3.")),
                 qPrintable(out));
    }
    QCOMPARE(readFile(runner::kScriptFile), mine);
    // The message is a link back to the script's line, and the line carries its mark.
    const std::vector<runner::OutputView::Link> links = m_window->outputBox()->references();
    // One link after three runs: the links of earlier runs went away with their output.
    QCOMPARE(links.size(), size_t(1));
    QCOMPARE(links.front().line, 3);
    QVERIFY(m_window->codeEditor()->send(QsciScintillaBase::SCI_MARKERGET, 2) != 0);
}

void ScriptRunnerTest::privateFolderCannotBeMade() {
    // The folder made by an earlier run is gone, and neither the runtime folder nor the
    // temporary folder can take a new one (both name a plain file).
    run("1;\n");
    // Without this the folder from the first run would still be there to use.
    QVERIFY(QDir(QFileInfo(m_window->runner()->scriptPath()).absolutePath()).removeRecursively());
    {
        QFile plain(QStringLiteral("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString plain = QDir::current().absoluteFilePath(QStringLiteral("plain"));
    // Both variables now name a plain file, and no folder can be made below a file.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(plain));
    qputenv("TMPDIR", QFile::encodeName(plain));
    (*m_dialogs)->calls.clear();
    // The script would leave a file named "ran" behind, so its absence shows that perl never
    // started.
    run("open my $f, '>', 'ran' or die; print \"should not run\\n\";\n");
    // The environment is put back before the checks, because a failing check leaves the function
    // at once.
    qunsetenv("TMPDIR");
    // qgetenv gives an empty value for an unset variable, so empty is restored by unsetting it.
    if (m_runtimeDir.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_runtimeDir);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QCOMPARE(call.icon, platform::Icon::Error);
    QVERIFY2(call.text.contains(QStringLiteral("临时文件夹")) && call.text.contains(plain),
             qPrintable(call.text));
    QVERIFY(!QFileInfo::exists(QStringLiteral("ran")));
    // Once a folder can be made again, runs work again.
    QCOMPARE(run("print \"again\\n\";\n"), QStringLiteral("again\n"));
}

void ScriptRunnerTest::output_data() {
    // The row with a raw NUL passes its length, 15, because the constructor would otherwise stop
    // after the first 8 bytes.
    QTest::addColumn<QByteArray>("source"); // document bytes (UTF-8)
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("expected");

    QString interleaved;
    for (int i = 1; i <= 20; ++i)
        interleaved += QStringLiteral("out%1\nerr%1\n").arg(i);
    // Setting $| makes perl flush after each print. Without it the standard output lines could be
    // held back behind the error lines.
    QTest::newRow("stdout and stderr in the order written")
        << QByteArray(
               "$| = 1;\nfor my $i (1..20) { print \"out$i\\n\"; print STDERR \"err$i\\n\"; }\n")
        << Encoding::Gbk << interleaved;
    // Unix keeps only the low eight bits of an exit status, so 259 arrives as 259 - 256 = 3. What
    // counts here is that the run ends and its output is whole.
    QTest::newRow("exit status 259 ends the run")
        << QByteArray("print \"before exit\\n\";\nexit 259;\n") << Encoding::Gbk
        << QStringLiteral("before exit\n");
    // Without "use utf8" perl passes the string's bytes through untouched, so the output comes in
    // the script's own encoding and has to be decoded as that. The next row does the same in
    // UTF-8.
    QTest::newRow("GBK script prints Chinese")
        << QByteArray("print \"中文输出：你好\\n\";\n") << Encoding::Gbk
        << QStringLiteral("中文输出：你好\n");
    QTest::newRow("UTF-8 script prints Chinese")
        << QByteArray("print \"中文输出：你好\\n\";\n") << Encoding::Utf8
        << QStringLiteral("中文输出：你好\n");
    // One ASCII byte first puts the pipe's 64 KiB boundaries inside double-byte characters.
    QTest::newRow("GBK characters split across reads")
        << QByteArray("$| = 1;\nprint \"a\", \"中\" x 70000;\n") << Encoding::Gbk
        << QStringLiteral("a") + QStringLiteral("中").repeated(70000);
    // More than the view takes at a time, most of it still unshown when perl has ended.
    QString numbered;
    // Comes to 2,688,895 characters: 2,288,895 digits and 400,000 line ends.
    for (int i = 1; i <= 400000; ++i)
        numbered += QString::number(i) + u'\n';
    QTest::newRow("megabytes written at once arrive whole and in order")
        << QByteArray("print \"$_\\n\" for 1 .. 400000;\n") << Encoding::Utf8 << numbered;
    // A NUL is shown as the visible symbol U+2400, so it neither ends the text nor vanishes from
    // it.
    QTest::newRow("NUL in the output keeps what follows")
        << QByteArray("print \"before\\0after\\n\", \"next line\\n\";\n") << Encoding::Gbk
        << QStringLiteral("before\u2400after\nnext line\n");
    // The raw NUL sits in the script itself: writing only up to it would cut the script short.
    QTest::newRow("NUL in the script text is written too")
        << QByteArray("print \"x\0y\\n\";\n", 15) << Encoding::Utf8 << QStringLiteral("x\u2400y\n");
}

void ScriptRunnerTest::output() {
    QFETCH(QByteArray, source);
    QFETCH(Encoding, encoding);
    QFETCH(QString, expected);

    QCOMPARE(run(source, encoding), expected);
    QCOMPARE(m_window->tabControl()->currentPage(), 1);
    QVERIFY((*m_dialogs)->calls.isEmpty());
}

void ScriptRunnerTest::diagnostics_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("path"); // PATH for the run; empty keeps the test's own
    QTest::addColumn<QStringList>("expected");

    // Only fragments are compared, since the folder in front of the copy's name differs from place
    // to place.
    QTest::newRow("syntax error") << QByteArray("print \"a\" +;\n") << QString()
                                  << QStringList{QStringLiteral("syntax error at "),
                                                 QStringLiteral("/_tmp.pl line 1")};
    // A die message that ends in a line end gets no file and line added. The text printed before
    // it must be kept although the script fails.
    QTest::newRow("die with Chinese text")
        << QByteArray("print \"partial\\n\";\ndie \"出错了\\n\";\n") << QString()
        << QStringList{QStringLiteral("partial\n"), QStringLiteral("出错了")};
}

void ScriptRunnerTest::diagnostics() {
    QFETCH(QByteArray, source);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    const QByteArray savedPath = qgetenv("PATH");
    if (!path.isEmpty())
        qputenv("PATH", path.toLocal8Bit());
    const QString output = run(source);
    // Restored before the checks, which may leave the function early.
    qputenv("PATH", savedPath);

    for (const QString &part : expected)
        QVERIFY2(output.contains(part), qPrintable(output));
    QCOMPARE(m_window->tabControl()->currentPage(), 1);
}

void ScriptRunnerTest::leftoverScriptFileIsReplaced_data() {
    QTest::addColumn<QString>("kind");
    // Such a file cannot be opened for writing, but it can be removed, as its folder is writable.
    QTest::newRow("read-only file") << QStringLiteral("readonly");
    // Writing through the link would overwrite the file it points to.
    QTest::newRow("symbolic link to another file") << QStringLiteral("link");
    // Writing through this link would create its missing target.
    QTest::newRow("dangling symbolic link") << QStringLiteral("dangling");
}

void ScriptRunnerTest::leftoverScriptFileIsReplaced() {
    QFETCH(QString, kind);
    // The copy's place in the private folder, known after a first run.
    run("1;\n");
    const QString copy = m_window->runner()->scriptPath();
    // Makes room for the leftover, since QFile::link does not replace an existing file.
    QVERIFY(QFile::remove(copy));
    const QByteArray victimText("must stay as it is\n");
    const QString victimPath = QDir::current().absoluteFilePath(QStringLiteral("victim.txt"));
    {
        QFile victim(victimPath);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write(victimText);
    }
    const QString gone = QDir::current().absoluteFilePath(QStringLiteral("gone"));
    if (kind == QLatin1String("readonly")) {
        QFile old(copy);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("print \"old\\n\";\n");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner));
    } else {
        QVERIFY(QFile::link(kind == QLatin1String("link") ? victimPath : gone, copy));
    }

    const QByteArray source("print \"new\\n\";\n");
    QCOMPARE(run(source), QStringLiteral("new\n"));

    const QFileInfo script(copy);
    QVERIFY(!script.isSymLink());
    QCOMPARE(readFile(copy), source);
    // The mask picks the rights that must all be off: reading and writing for group and others,
    // and execution for the owner.
    QCOMPARE(script.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                     QFile::WriteOther | QFile::ExeOwner),
             QFile::Permissions());
    // Whatever stood at the copy's place, the other file keeps its text and the dangling link's
    // target is not created.
    QCOMPARE(readFile(victimPath), victimText);
    QVERIFY(!QFileInfo::exists(gone));
}

void ScriptRunnerTest::unwritableScriptFileIsReported() {
    run("1;\n");
    const QString copy = m_window->runner()->scriptPath();
    // A directory in the way cannot be unlinked, and the exclusive create then fails.
    QVERIFY(QFile::remove(copy));
    QVERIFY(QDir().mkdir(copy));
    runner::OutputView *box = m_window->outputBox();
    box->clear();
    // This text and page 0 have to survive, because a run that cannot start must not touch the
    // output box or the page.
    box->append_output("上一次的输出");
    m_window->tabControl()->setCurrentPage(0);
    (*m_dialogs)->calls.clear();

    run("print \"should not run\\n\";\n");
    // Removed before the checks, so that a failing one does not leave the directory in the copy's
    // way.
    QVERIFY(QDir().rmdir(copy));

    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QCOMPARE(call.kind, DialogCall::Message);
    QCOMPARE(call.icon, platform::Icon::Error);
    QVERIFY2(call.text.startsWith(QStringLiteral("无法写入临时脚本文件")), qPrintable(call.text));
    QVERIFY2(call.text.contains(copy), qPrintable(call.text));
    QCOMPARE(box->plainText(), QStringLiteral("上一次的输出"));
    QCOMPARE(m_window->tabControl()->currentPage(), 0);
    QVERIFY(!m_window->runner()->isRunning());
}

void ScriptRunnerTest::perlNotOnThePathIsReported() {
    const QByteArray savedPath = qgetenv("PATH");
    // No program can be found in a folder that does not exist, so the lookup of "perl" has to
    // fail.
    qputenv("PATH", "/nonexistent");
    run("open my $f, '>', 'ran'; print 1;\n");
    qputenv("PATH", savedPath);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QCOMPARE(call.icon, platform::Icon::Error);
    QVERIFY2(call.text.contains(QStringLiteral("在 PATH 中找不到 Perl 程序“perl”")),
             qPrintable(call.text));
    // The script's first act would be to create this file, so it was never started.
    QVERIFY(!QFileInfo::exists(QStringLiteral("ran")));
}

void ScriptRunnerTest::backgroundChildDoesNotHoldRun() {
    // The child inherits the output pipe and sleeps; the run must end with the shell anyway.
    const QByteArray source = "$| = 1;\n"
                              "my $pid = fork();\n"
                              "if ($pid == 0) { sleep 60; exit 0; }\n"
                              "open my $f, '>', 'child.pid' or die;\n"
                              "print $f $pid;\n"
                              "close $f;\n"
                              "print \"parent done\\n\";\n";
    // The child sleeps for 60 s, so a runner that waited for the pipe to close would not be done
    // before then.
    QCOMPARE(run(source), QStringLiteral("parent done\n"));

    bool ok = false;
    const pid_t child = readFile(QStringLiteral("child.pid")).toInt(&ok);
    // Has to hold before the kill calls: zero or a negative number would address a whole process
    // group. An unreadable file fails here too, as its marker text is not a number.
    QVERIFY(ok && child > 0);
    // Signal 0 is not delivered; the call only tells whether the process exists.
    const bool stillAlive = ::kill(child, 0) == 0;
    ::kill(child, SIGKILL);
    // Checked after the child has been killed, so that a failure leaves no sleeper behind.
    QVERIFY2(stillAlive, "the run waited for the background child");
}

void ScriptRunnerTest::windowWorksWhileScriptRuns() {
    // The script waits for a file that only a handler running during the run creates (it gives
    // up after 30 s so that a broken runner fails instead of hanging).
    const QByteArray source =
        "$| = 1;\n"
        "print \"started\\n\";\n"
        "my $n = 0;\n"
        "until (-e 'go' or ++$n > 1500) { select(undef, undef, undef, 0.02); }\n"
        "print -e 'go' ? \"released\\n\" : \"timed out\\n\";\n";
    QAction *bottomPanel = m_window->menuAction(QStringLiteral("注释及输出窗口"));
    QVERIFY(bottomPanel->isChecked());

    // The handler only notes what it sees, and the checks follow after the run. A failing check
    // inside the handler would leave it before "go" is created, and the script would wait out its
    // full time.
    bool timerFired = false;
    bool runningSeen = false;
    bool panelToggled = false;
    // Starts at -1 so that a handler that never ran differs from a run that was not refused.
    qsizetype refusals = -1;
    QByteArray scriptDuringRun;
    bool released = false;
    // Fires from the event loop that run() turns while it waits, so it acts in the middle of the
    // run. The variables it refers to outlive that call.
    QTimer::singleShot(50, this, [&] {
        timerFired = true;
        runningSeen = m_window->runner()->isRunning();
        bottomPanel->trigger();
        panelToggled =
            !bottomPanel->isChecked() && !m_window->tabControl()->isVisibleTo(m_window.get());
        m_window->codeEditor()->setDocumentBytes("print \"second\\n\";\n");
        // The second attempt comes while the first script is still waiting, so it must be refused
        // with one message.
        m_window->menuAction(QStringLiteral("执行"))->trigger();
        refusals = (*m_dialogs)->calls.size();
        scriptDuringRun = readFile(m_window->runner()->scriptPath());
        QFile go(QStringLiteral("go"));
        // Creating "go" comes last: it releases the script, and everything above has to happen
        // before the script can end.
        released = go.open(QIODevice::WriteOnly);
    });

    QCOMPARE(run(source), QStringLiteral("started\nreleased\n"));
    QVERIFY(timerFired);
    QVERIFY(released);
    QVERIFY(runningSeen);
    QVERIFY(panelToggled);
    QCOMPARE(refusals, 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QCOMPARE(call.kind, DialogCall::Message);
    QCOMPARE(call.text, runner::kBusyMessage);
    // The refused run left the running script's file alone.
    QCOMPARE(scriptDuringRun, source);
    QVERIFY(!m_window->runner()->isRunning());
}

void ScriptRunnerTest::outputIsReplacedNotAppended() {
    QCOMPARE(run("print \"first\\n\";\n"), QStringLiteral("first\n"));
    m_window->codeEditor()->setDocumentBytes("print \"second\\n\";\n");
    // The second run starts from the toolbar instead of the menu, without run(), so the wait for
    // its end is written out here.
    m_window->toolbarSlot(22)->trigger();
    QTRY_VERIFY(!m_window->runner()->isRunning());
    QCOMPARE(m_window->outputBox()->plainText(), QStringLiteral("second\n"));
}

QTEST_MAIN(ScriptRunnerTest)
#include "tst_scriptrunner.moc"
