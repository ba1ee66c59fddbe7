// "执行" and "语法检查" through the real window with real perl, the program started from a folder
// other than the script's: a saved script runs as itself in its folder with its settings, the
// check agrees with the run, messages lead to the files they name, bad settings run nothing.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/syntaxcheck.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/statusbar.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "runner/runsettings.h"
#include "runner/scriptrunner.h"
#include "running/runcommands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

using SB = QsciScintillaBase;
using runner::RunSettings;

namespace {

const QByteArray kModule = "package My::Util;\n"
                           "use strict;\n"
                           "sub greet { return 'hi from lib' }\n"
                           "sub boom { die \"boom\" }\n"
                           "1;\n";
// FindBin works out the folder from `$0`, so `lib/My/Util.pm` is found only when perl is given the
// script under its real place and not a copy elsewhere.
const QByteArray kFindBin = "use strict;\n"
                            "use FindBin;\n"
                            "use lib \"$FindBin::Bin/lib\";\n"
                            "use My::Util;\n"
                            "print My::Util::greet(), \"\\n\";\n";

// Makes the parent folders first, so a test can name `lib/My/Util.pm` straight away. An existing
// file is replaced. A failed open or a short write gives false, which callers turn into a test
// failure.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so a comparison with expected content fails instead
// of needing its own check.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test function, and each row of a `_data` table, runs between `init` and `cleanup` and so
// gets a new window and dialog guard. The temporary folders belong to the object and outlive the
// single tests: files written by one test are still there for the next, which is why the tests
// mostly use script names of their own.
class RunCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savedScriptRunsAsItselfInItsFolder_data();
    void savedScriptRunsAsItselfInItsFolder();
    void argumentsArriveExactlyAndNeverMeetAShell();
    void chosenPerlFolderAndEnvironmentServeRunAndCheck();
    void checkAndRunAgree_data();
    void checkAndRunAgree();
    void changedTextIsSavedAndRun();
    void dieInAModuleLinksToItWithItsMark_data();
    void dieInAModuleLinksToItWithItsMark();
    void marksLandInTheDocumentTheyBelongTo();
    void linksOfAnEarlierRunNeverLeadIntoALaterDocument();
    void settingsKeptPerFileAcrossARestart();
    void unsavedDocumentStillRuns();
    void checkInputIsNamed_data();
    void checkInputIsNamed();
    void badInputRunsNothing_data();
    void badInputRunsNothing();

private:
    // The path is not canonical. Where perl or the program reports a resolved path, the tests pass
    // this through `canonicalFilePath()` first, since the temporary folder may be reached through
    // a symbolic link.
    QString project(const QString &name) const { return m_project.filePath(name); }
    void openScript(const QString &path);
    // F5 (or F7) in the editor, and the wait for the end.
    void run();
    void check();
    QString output() const { return m_window->outputBox()->plainText(); }
    QString status() const { return m_window->statusBar3()->partText(0); }
    long diagnosticMarkers(long line) const {
        return m_window->codeEditor()->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) &
               diagnostics::DiagnosticMarks::kMarkerMask;
    }
    long caretLine() const {
        editor::EditorControl *e = m_window->codeEditor();
        return e->lineFromPosition(e->currentPos());
    }
    // A failing QVERIFY in a helper returns from the helper alone. The test is recorded as failed,
    // but its next lines still run; the same goes for `openScript`, `run` and `check`.
    void setSettings(const QString &file, const RunSettings &settings) {
        QVERIFY(settings.save(file));
    }

    QTemporaryDir m_project;   // the scripts' folder
    QTemporaryDir m_elsewhere; // the program's current folder
    // Serves as HOME for the whole run; a document without a file is expected to run here.
    QTemporaryDir m_home;
    // Takes the user-scope QSettings, which keeps the tests away from the settings of whoever runs
    // them.
    QTemporaryDir m_config;
    QString m_originalDir;
    // Scripts the dialogs: `calls` records what was shown, while `messageAnswers` and
    // `fileAnswers` hold replies that must be queued before the action that asks. Optional, so
    // that `init` can build a new one for each test.
    std::optional<DialogGuard> m_dialogs;
    // Declared after the guard and therefore destroyed before it, the same order `cleanup`
    // follows.
    std::unique_ptr<app::MainWindow> m_window;
};

// A default QSettings finds its place from the organization and application names and the path, so
// all three are set before `init` makes the first one. HOME also has to be in place before a
// window exists.
void RunCommandsTest::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_runcommands"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    m_originalDir = QDir::currentPath();
}

// Settings are cleared and the files rewritten before the window is built, so it starts from a
// known state. The dialog guard comes before the window too, and what it recorded during start-up
// is dropped at the end, so a test counts just its own dialogs.
void RunCommandsTest::init() {
    QSettings().clear();
    // With the current folder away from the scripts, a relative path resolved against the
    // program's folder instead of the script's finds nothing, and the test fails.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    QVERIFY(writeFile(project(QStringLiteral("data/input.txt")), "数据第一行\n"));
    QVERIFY(writeFile(project(QStringLiteral("lib/My/Util.pm")), kModule));
    m_dialogs.emplace();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    (*m_dialogs)->calls.clear();
}

// Runs after a failed test too. The window goes while the guard is still in place, so a dialog
// raised on closing would still meet the guard.
void RunCommandsTest::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    QDir::setCurrent(m_originalDir);
}

void RunCommandsTest::openScript(const QString &path) {
    QVERIFY(m_window->open_file(path));
    QCOMPARE(m_window->documents()->currentFile(), path);
}

// The spy is made before the key press so that a quick `finished` is not lost. F5 may first wait
// for an answer about the chosen perl, so that wait is sat out before asking whether a script is
// running. A refused run simply returns here, which `badInputRunsNothing` relies on.
void RunCommandsTest::run() {
    QSignalSpy done(m_window->runner(), &runner::ScriptRunner::finished);
    m_window->codeEditor()->setFocus();
    QTest::keyClick(m_window->codeEditor()->view(), Qt::Key_F5);
    QTRY_VERIFY(!m_window->runCommands()->waitsForPerl());
    // `wait` counts only a signal that arrives after it is called. Calling it once the script has
    // ended would sit for 30 seconds and then fail.
    if (m_window->runner()->isRunning())
        QVERIFY(done.wait(30000));
}

// Follows the same steps as `run`, with F7 and the syntax check's own signal and running state.
void RunCommandsTest::check() {
    QSignalSpy done(m_window->syntaxCheck(), &diagnostics::SyntaxCheck::finished);
    m_window->codeEditor()->setFocus();
    QTest::keyClick(m_window->codeEditor()->view(), Qt::Key_F7);
    QTRY_VERIFY(!m_window->runCommands()->waitsForPerl());
    if (m_window->syntaxCheck()->is_running())
        QVERIFY(done.wait(30000));
}

void RunCommandsTest::savedScriptRunsAsItselfInItsFolder_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data file beside it, $0 and __FILE__")
        << QByteArray("open my $f, '<', 'data/input.txt' or die \"no input: $!\";\n"
                      "print scalar <$f>;\nprint \"$0 \", __FILE__, \"\\n\";\n")
        << QStringLiteral("数据第一行\nscript.pl script.pl\n");
    // Passes only if `$0` leads FindBin to the project folder; the module itself is written there
    // by `init`.
    QTest::newRow("FindBin and use lib with a module under lib/")
        << kFindBin << QStringLiteral("hi from lib\n");
}

void RunCommandsTest::savedScriptRunsAsItselfInItsFolder() {
    QFETCH(QByteArray, script);
    QFETCH(QString, expected);
    const QString file = project(QStringLiteral("script.pl"));
    QVERIFY(writeFile(file, script));
    openScript(file);
    run();
    QCOMPARE(output(), expected);
    QVERIFY((*m_dialogs)->calls.isEmpty());
    // The bare name, because perl is started in the script's folder. This is also what makes `$0`
    // and `__FILE__` print `script.pl`.
    QCOMPARE(m_window->runner()->scriptPath(), QStringLiteral("script.pl"));
    // The header says what ran, outside the output's text.
    const QLabel *header = m_window->runPanel()->header();
    QVERIFY(header->isVisibleTo(m_window.get()));
    QVERIFY2(header->text().contains(QStringLiteral("-- script.pl")) &&
                 header->text().contains(QStringLiteral("工作文件夹：") +
                                         QFileInfo(m_project.path()).canonicalFilePath()) &&
                 header->text().contains(QStringLiteral("perl")),
             qPrintable(header->text()));
    // The program's own folder got nothing.
    QVERIFY(QDir(m_elsewhere.path()).isEmpty());
}

// The script joins its arguments with `|`, so the output shows where each one begins and ends, not
// just their text.
void RunCommandsTest::argumentsArriveExactlyAndNeverMeetAShell() {
    const QString file = project(QStringLiteral("count.pl"));
    QVERIFY(writeFile(file, "print join('|', @ARGV), \"\\n\";\n"));
    RunSettings settings;
    settings.arguments = QStringLiteral(
        R"(genes.txt "two words" 'it''s' "say \"hi\"" 中文 参数\ 二 $HOME `touch pwned` ';rm' >x)");
    setSettings(file, settings);
    openScript(file);
    run();
    QCOMPARE(output(), QStringLiteral("genes.txt|two words|its|say \"hi\"|中文|参数 二|$HOME|"
                                      "`touch|pwned`|;rm|>x\n"));
    // A shell would have run `touch` and opened `x` for the redirection, leaving both files in the
    // working folder, which is the project folder.
    QVERIFY(!QFileInfo::exists(project(QStringLiteral("pwned"))));
    QVERIFY(!QFileInfo::exists(project(QStringLiteral("x"))));
}

void RunCommandsTest::chosenPerlFolderAndEnvironmentServeRunAndCheck() {
    // A perl that records its argv and folder, then hands over to the real one.
    const QString log = m_home.filePath(QStringLiteral("perl.log"));
    const QString wrapper = m_home.filePath(QStringLiteral("myperl"));
    // Asked for its version first, without the run's environment: it records nothing then.
    QVERIFY(writeFile(wrapper, "#!/bin/sh\nif [ -n \"$ARGLOG\" ]; then\n  pwd > \"$ARGLOG\"\n"
                               "  for a in \"$@\"; do echo \"$a\" >> \"$ARGLOG\"; done\nfi\n"
                               "exec perl \"$@\"\n"));
    // `writeFile` sets no execute permission, and the wrapper can't be started without it.
    QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString file = project(QStringLiteral("uses.pl"));
    QVERIFY(writeFile(file, "use My::Util;\nprint My::Util::greet(), \" $ENV{GREETING}\\n\";\n"));
    RunSettings settings;
    settings.perl = wrapper;
    settings.includeFolders = {QStringLiteral("lib")}; // from the working folder, as perl takes it
    // An entry is split at its first `=`: `GREETING=你好 =x` gives the value `你好 =x`. ARGLOG reaches
    // the wrapper by this way alone, so a log that exists also proves that the environment was
    // passed on.
    settings.environment = {QStringLiteral("ARGLOG=") + log, QStringLiteral("GREETING=你好 =x")};
    settings.arguments = QStringLiteral("one");
    setSettings(file, settings);
    openScript(file);

    run();
    QCOMPARE(output(), QStringLiteral("hi from lib 你好 =x\n"));
    const QString folder = QFileInfo(m_project.path()).canonicalFilePath();
    const QString include = QStringLiteral("-I") + folder + QStringLiteral("/lib");
    // The log holds the folder first and then one argument to a line. `--` ends perl's own
    // switches, so the script's name can't be taken for one, and what follows the name belongs to
    // the script.
    QCOMPARE(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
             QStringList({folder, include, QStringLiteral("--"), QStringLiteral("uses.pl"),
                          QStringLiteral("one")}));

    // Removed so that the next read can't see the run's log: if the check bypassed the wrapper,
    // the file would be absent and the comparison would fail.
    QVERIFY(QFile::remove(log));
    check();
    QCOMPARE(status(), QStringLiteral("状态：语法正确"));
    // The same folder and `-I` as in the run, with `-c -w` added. The script's argument `one` is
    // left out.
    QCOMPARE(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
             QStringList({folder, include, QStringLiteral("-c"), QStringLiteral("-w"),
                          QStringLiteral("--"), QStringLiteral("uses.pl")}));
}

void RunCommandsTest::checkAndRunAgree_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("errorLine"); // 1-based; 0 for none
    QTest::newRow("FindBin script") << kFindBin << 0;
    QTest::newRow("syntax error") << QByteArray("my $x = 1\nprint $x;\n") << 2;
}

void RunCommandsTest::checkAndRunAgree() {
    QFETCH(QByteArray, script);
    QFETCH(int, errorLine);
    const QString file = project(QStringLiteral("agree.pl"));
    QVERIFY(writeFile(file, script));
    openScript(file);
    // Built for the row without an error too, where it isn't used.
    const QString named = QStringLiteral("at agree.pl line %1").arg(errorLine);

    check();
    const QString checked = output();
    if (errorLine == 0) {
        QCOMPARE(status(), QStringLiteral("状态：语法正确"));
    } else {
        QVERIFY2(checked.contains(named), qPrintable(checked));
        QCOMPARE(diagnosticMarkers(errorLine - 1),
                 1L << diagnostics::DiagnosticMarks::kErrorMarker);
    }
    // The run follows the check in the same window, so the exact comparison below also shows that
    // the check's text is gone from the output.
    run();
    const QString ran = output();
    if (errorLine == 0) {
        QCOMPARE(ran, QStringLiteral("hi from lib\n"));
    } else {
        QVERIFY2(ran.contains(named), qPrintable(ran));
        QCOMPARE(diagnosticMarkers(errorLine - 1),
                 1L << diagnostics::DiagnosticMarks::kErrorMarker);
    }
    QVERIFY(!checked.contains(QStringLiteral(" - line")) &&
            !ran.contains(QStringLiteral("_tmp.pl")));
}

void RunCommandsTest::changedTextIsSavedAndRun() {
    const QString file = project(QStringLiteral("changed.pl"));
    QVERIFY(writeFile(file, "print \"old\\n\";\n"));
    openScript(file);
    m_window->codeEditor()->setDocumentBytes("#!/usr/bin/perl\nmy $x = 1\nprint $x;\n");
    // Checked as typed, under the file's name, though the file still holds the old text.
    check();
    QVERIFY2(output().contains(QStringLiteral("at changed.pl line 3")), qPrintable(output()));
    QCOMPARE(diagnosticMarkers(2), 1L << diagnostics::DiagnosticMarks::kErrorMarker);

    m_window->codeEditor()->setDocumentBytes("print \"new\\n\";\n");
    // Done by hand instead of through `run`, because the status has to be read right after the key
    // press, before waiting for the end.
    QSignalSpy done(m_window->runner(), &runner::ScriptRunner::finished);
    QTest::keyClick(m_window->codeEditor()->view(), Qt::Key_F5);
    QCOMPARE(status(), QStringLiteral("状态：已保存并运行 changed.pl"));
    QVERIFY(done.wait(30000));
    QCOMPARE(output(), QStringLiteral("new\n"));
    QCOMPARE(readFile(file), QByteArray("print \"new\\n\";\n"));

    // Not saving first runs what the file holds.
    RunSettings settings = RunSettings::load(file);
    // Starts from the loaded settings and changes one field, so the rest are saved back as they
    // were.
    settings.saveBeforeRun = false;
    setSettings(file, settings);
    // The file still holds the `new` text saved by the earlier F5, so `new` in the output means
    // the editor's text was neither saved nor run.
    m_window->codeEditor()->setDocumentBytes("print \"unsaved\\n\";\n");
    run();
    QCOMPARE(output(), QStringLiteral("new\n"));
}

void RunCommandsTest::dieInAModuleLinksToItWithItsMark_data() {
    QTest::addColumn<QByteArray>("libLine"); // how the script finds lib/
    QTest::newRow("absolute, by FindBin")
        << QByteArray("use FindBin; use lib \"$FindBin::Bin/lib\";");
    // Here perl names the module as `lib/My/Util.pm`, which has to be resolved against the working
    // folder to reach the same target as the absolute row.
    QTest::newRow("relative to the script's folder") << QByteArray("use lib 'lib';");
}

void RunCommandsTest::dieInAModuleLinksToItWithItsMark() {
    QFETCH(QByteArray, libLine);
    const QString file = project(QStringLiteral("dies.pl"));
    QVERIFY(
        writeFile(file, libLine + "\nuse My::Util;\nprint \"before\\n\";\nMy::Util::boom();\n"));
    openScript(file);
    run();
    runner::OutputView *out = m_window->outputBox();
    long dieLine = -1;
    for (long l = 0; l < out->lineCount(); ++l)
        if (out->linkedScriptLine(l) == 4)
            dieLine = l;
    QVERIFY2(dieLine >= 0, qPrintable(output()));
    const QString module = QFileInfo(project(QStringLiteral("lib/My/Util.pm"))).canonicalFilePath();
    QCOMPARE(out->linkAt(dieLine)->target, module);

    out->setFocus();
    // Return follows the link under the caret, so the caret is put on it first.
    out->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(out->linkPosition(dieLine)));
    QTest::keyClick(out->view(), Qt::Key_Return);
    QCOMPARE(m_window->documents()->currentFile(), module);
    QCOMPARE(caretLine(), 3L);
    QVERIFY(m_window->codeEditor()->view()->hasFocus());
    // Either kind of mark will do: one from the diagnostics or one from the runner.
    QVERIFY(diagnosticMarkers(3) != 0 || m_window->runner()->errorMarkers()->isMarked(3));
    QVERIFY(m_window->diagnosticMarks()->tip_for_line(3).contains(QStringLiteral("boom")));
    // Back in the script, that line carries nothing.
    QVERIFY(m_window->open_file(file));
    // The script's line with the same number; a mark placed by line number without regard to the
    // file would show up here.
    QCOMPARE(diagnosticMarkers(3), 0L);
}

void RunCommandsTest::marksLandInTheDocumentTheyBelongTo() {
    const QString file = project(QStringLiteral("two.pl"));
    QVERIFY(writeFile(file, "use lib 'lib';\nuse My::Util;\nmy $s = 1;\nMy::Util::boom();\n"));
    const QString module = project(QStringLiteral("lib/My/Util.pm"));
    // The module is opened first and the script second, so the module is an open document in the
    // background when its mark arrives.
    openScript(module);
    openScript(file);
    run();
    // Line 4 of the module died; the script's line 4 is only where it was called from.
    QCOMPARE(diagnosticMarkers(3), 0L);
    QVERIFY(!m_window->runner()->errorMarkers()->isMarked(3));
    QVERIFY(m_window->open_file(module));
    QVERIFY(diagnosticMarkers(3) != 0);
    // Editing the script and running again clears the module's marks.
    QVERIFY(m_window->open_file(file));
    // F5 saves the changed script before running it. The new text no longer loads the module, so
    // the marks must be cleared without any message naming it.
    m_window->codeEditor()->setDocumentBytes("print 1;\n");
    run();
    QVERIFY(m_window->open_file(module));
    QCOMPARE(diagnosticMarkers(3), 0L);
}

void RunCommandsTest::linksOfAnEarlierRunNeverLeadIntoALaterDocument() {
    documents::DocumentSet *set = m_window->documentSet();
    documents::Document *ran = set->current();
    m_window->codeEditor()->setDocumentBytes("print 1;\ndie 'here';\n");
    run();
    runner::OutputView *out = m_window->outputBox();
    // The output ends with a newline, so the last line is empty and the message is the one before
    // it.
    const long dieLine = out->lineCount() - 2;
    QCOMPARE(out->linkedScriptLine(dieLine), 2);
    // Its tab closed unsaved, and new text takes its name.
    const QString other = project(QStringLiteral("other.pl"));
    QVERIFY(writeFile(other, "1;\n"));
    openScript(other);
    (*m_dialogs)->messageAnswers.push_back(platform::Button::Discard);
    // The closed document had changes, hence the Discard queued above. `ran` isn't used after this
    // call.
    QVERIFY(m_window->documents()->close_document(ran));
    m_window->documents()->new_document();
    documents::Document *later = set->current();
    QCOMPARE(later->displayName(), QStringLiteral("未命名1"));
    m_window->codeEditor()->setDocumentBytes("a\nb\nc\n");
    m_window->codeEditor()->send(SB::SCI_GOTOPOS, 0);

    out->setFocus();
    out->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(out->linkPosition(dieLine)));
    QTest::keyClick(out->view(), Qt::Key_Return);
    QCOMPARE(set->current(), later);
    QCOMPARE(caretLine(), 0L);
    QVERIFY(!m_window->runner()->errorMarkers()->isMarked(1));
    QCOMPARE(status(), QStringLiteral("状态：运行的文件已关闭"));
}

void RunCommandsTest::settingsKeptPerFileAcrossARestart() {
    const QString file = project(QStringLiteral("args.pl"));
    const QString other = project(QStringLiteral("other.pl"));
    for (const QString &f : {file, other})
        QVERIFY(writeFile(f, "print join('|', @ARGV), \"\\n\";\n"));
    openScript(file);
    // Through the dialog, reached from the run panel.
    bool filled = false;
    // Opening the dialog blocks inside `click()` below, so the filling-in is queued beforehand and
    // runs in the dialog's own event loop. `filled` stays false if another window, or none, is
    // active, and the check after the click reports it.
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QStringLiteral("窗口_运行设置"))
            return;
        dialog->findChild<QComboBox *>(QStringLiteral("组合框_参数"))
            ->setEditText(QStringLiteral("\"a b\" c"));
        dialog->findChild<QPushButton *>(QStringLiteral("按钮_确定"))->click();
        filled = true;
    });
    m_window->runPanel()->settingsButton()->click();
    QVERIFY(filled);
    QVERIFY((*m_dialogs)->calls.isEmpty());

    // Reset first, so that the old window is gone before the new one is built. Assigning alone
    // would build the second while the first still existed.
    m_window.reset();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    openScript(other);
    run();
    // The other file got no arguments, so `join` gives an empty string and only the newline is
    // printed.
    QCOMPARE(output(), QStringLiteral("\n"));
    openScript(file);
    run();
    QCOMPARE(output(), QStringLiteral("a b|c\n"));
    const RunSettings kept =
        m_window->runCommands()->settings_for(m_window->documentSet()->current());
    // Recent arguments keep the text as typed, quotes included, not the split list.
    QCOMPARE(kept.recentArguments, QStringList{QStringLiteral("\"a b\" c")});
}

void RunCommandsTest::unsavedDocumentStillRuns() {
    m_window->codeEditor()->setDocumentBytes("use Cwd;\nprint getcwd(), \"\\n\";\ndie \"stop\";\n");
    run();
    const QStringList lines = output().split(u'\n');
    // Without a file there is no script folder, so the run takes place in HOME. The path is made
    // canonical because `getcwd` returns the resolved one.
    QCOMPARE(lines.at(0), QFileInfo(m_home.path()).canonicalFilePath());
    // A full path this time, unlike the bare name of a saved script, and the messages of both run
    // and check must carry it.
    const QString copy = m_window->runner()->scriptPath();
    QCOMPARE(QFileInfo(copy).fileName(), runner::kScriptFile);
    QVERIFY2(lines.at(1) == QStringLiteral("stop at %1 line 3.").arg(copy), qPrintable(output()));
    QCOMPARE(diagnosticMarkers(2), 1L << diagnostics::DiagnosticMarks::kErrorMarker);
    // The check names it the same way.
    m_window->codeEditor()->setDocumentBytes("my $x = 1\nprint $x;\n");
    check();
    QVERIFY2(output().contains(QStringLiteral("at %1 line 2").arg(copy)), qPrintable(output()));
    // Its settings, kept in memory, go with it when it is saved as a file.
    RunSettings settings;
    settings.arguments = QStringLiteral("kept");
    // Given by document, since there is no path yet to save them under. Saving as a file must then
    // store them for the new path, where `RunSettings::load` finds them.
    QVERIFY(m_window->runCommands()->set_settings(m_window->documentSet()->current(), settings));
    const QString saved = project(QStringLiteral("saved.pl"));
    (*m_dialogs)->fileAnswers.push_back(saved);
    QVERIFY(m_window->documents()->save_document_as());
    QCOMPARE(RunSettings::load(saved).arguments, QStringLiteral("kept"));
}

void RunCommandsTest::checkInputIsNamed_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("print 1;\n") << "a.pl"
                           << QByteArray("#line 1 \"a.pl\"\nprint 1;\n");
    // perl reads a #! line's switches on the first line only.
    QTest::newRow("#! line stays first")
        << QByteArray("#!/usr/bin/perl -T\nprint 1;\n") << "/p/a b.pl"
        << QByteArray("#!/usr/bin/perl -T\n#line 2 \"/p/a b.pl\"\nprint 1;\n");
    QTest::newRow("Chinese name") << QByteArray("1;") << "脚本.pl"
                                  << QByteArray("#line 1 \"脚本.pl\"\n1;");
    // The directive has no way to escape a quote inside the name, so the text is passed through
    // unchanged.
    QTest::newRow("quote in the name: no directive")
        << QByteArray("1;\n") << "a\"b.pl" << QByteArray("1;\n");
}

void RunCommandsTest::checkInputIsNamed() {
    QFETCH(QByteArray, script);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(running::named_check_input(script, name), expected);
}

void RunCommandsTest::badInputRunsNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // a part of the one error message
    // Characters are counted from 1: in `one "two` the quote comes after three letters and a
    // space, which makes it the fifth.
    QTest::newRow("unbalanced quote") << "arguments"
                                      << "one \"two"
                                      << "第 5 个字符处的引号没有配对";
    QTest::newRow("missing working folder") << "folder"
                                            << "/nonexistent/place"
                                            << "不存在";
    QTest::newRow("working folder is a file") << "folder"
                                              << "FILE"
                                              << "不是文件夹";
    QTest::newRow("perl not executable") << "perl"
                                         << "PLAIN"
                                         << "不可执行";
    QTest::newRow("program that is not perl") << "perl"
                                              << "NOTPERL"
                                              << "不是 Perl";
    QTest::newRow("perl not on PATH") << "perl"
                                      << "no-such-perl-x"
                                      << "找不到";
    QTest::newRow("environment without =") << "environment"
                                           << "JUST_A_NAME"
                                           << "缺少“=”";
    QTest::newRow("script deleted after saving") << "delete"
                                                 << ""
                                                 << "不存在";
    // This row has to stay last. It leaves a folder called `bad.pl` in the project folder, which
    // no row clears away, and a later row could not write its script there.
    QTest::newRow("the save before the run fails") << "saveFails"
                                                   << ""
                                                   << "保存文件";
}

void RunCommandsTest::badInputRunsNothing() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QString file = project(QStringLiteral("bad.pl"));
    // Leaves two traces if it is ever run: a file `ran` in the working folder and a line of
    // output. The end of the test looks for both.
    QVERIFY(writeFile(file, "open my $f, '>', 'ran'; print \"ran\\n\";\n"));
    const QString plain = project(QStringLiteral("plain.txt"));
    QVERIFY(writeFile(plain, "not a program\n"));
    const QString notPerl = project(QStringLiteral("notperl"));
    // Executable and answers any question with `hello`, so it gets past the check for permission
    // and has to be refused by what it says.
    QVERIFY(writeFile(notPerl, "#!/bin/sh\necho hello\n"));
    QVERIFY(QFile::setPermissions(notPerl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    RunSettings settings;
    if (field == QLatin1String("arguments"))
        settings.arguments = value;
    else if (field == QLatin1String("folder"))
        settings.workingFolder = value == QLatin1String("FILE") ? plain : value;
    else if (field == QLatin1String("perl"))
        settings.perl = value == QLatin1String("PLAIN")     ? plain
                        : value == QLatin1String("NOTPERL") ? notPerl
                                                            : value;
    else if (field == QLatin1String("environment"))
        settings.environment = {QStringLiteral("A=1"), value};
    setSettings(file, settings);
    openScript(file);
    // Removed only after opening, so the document is there and unchanged while its file is not.
    if (field == QLatin1String("delete"))
        QVERIFY(QFile::remove(file));
    if (field == QLatin1String("saveFails")) {
        // Changed text, and a folder where its file was: the save cannot replace it.
        m_window->codeEditor()->setDocumentBytes("print \"changed\\n\";\n");
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }
    // Put there to show that a refused run leaves the earlier output as it was, neither cleared
    // nor added to.
    m_window->outputBox()->append_output("earlier output");

    run();
    // A chosen perl is asked for its version first: the refusal may come a moment later.
    QTRY_COMPARE((*m_dialogs)->calls.size(), 1);
    const DialogCall &call = (*m_dialogs)->calls.first();
    QCOMPARE(call.icon, platform::Icon::Error);
    QVERIFY2(call.text.contains(message), qPrintable(call.text));
    QVERIFY(!m_window->runner()->isRunning());
    QCOMPARE(output(), QStringLiteral("earlier output"));
    QVERIFY(!QFileInfo::exists(project(QStringLiteral("ran"))));
}

// Makes a `main` with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(RunCommandsTest)
#include "tst_runcommands.moc"
