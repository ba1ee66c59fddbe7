// Finding one's way through the real window: the outline page of a fixture whose heredoc, POD,
// strings and data section hold false definitions; clicking it and the caret following it; F12
// to subs in the same file, another open document, a module under lib/ found through FindBin's
// `use lib` and a core module found through perl's @INC; method candidates; variables by scope;
// back and forward across documents; the uses of a name; search in files opening its results.

#include "app/mainwindow.h"
#include "common/scripteddialogs.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "navigation/filesearch.h"
#include "navigation/navigationcontroller.h"
#include "navigation/outlineview.h"
#include "navigation/resultsview.h"
#include "navigation/searchwindow.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "text/encoding.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using SB = QsciScintillaBase;
using navigation::OutlineEntry;
using navigation::OutlineKind;

namespace {

// Every false "sub" and "package" is in a heredoc, POD, a comment, a string or after __END__.
const QByteArray kOutlineFixture = "#!/usr/bin/perl\n"                     // 1
                                   "use strict;\n"                         // 2
                                   "use File::Basename qw(basename);\n"    // 3
                                   "BEGIN { our $started = 1 }\n"          // 4
                                   "my $doc = <<'END_TEXT';\n"             // 5
                                   "sub fake_heredoc { 1 }\n"              // 6
                                   "package Fake::Heredoc;\n"              // 7
                                   "END_TEXT\n"                            // 8
                                   "package My::First;\n"                  // 9
                                   "sub greet ($self, $name = 'x') {\n"    // 10
                                   "    return \"hi $name\";\n"            // 11
                                   "}\n"                                   // 12
                                   "sub proto($$) { return 1 }\n"          // 13
                                   "\n"                                    // 14
                                   "=head1 NAME\n"                         // 15
                                   "\n"                                    // 16
                                   "sub fake_in_pod { }\n"                 // 17
                                   "\n"                                    // 18
                                   "=head2 Usage\n"                        // 19
                                   "\n"                                    // 20
                                   "=cut\n"                                // 21
                                   "\n"                                    // 22
                                   "package My::Second;\n"                 // 23
                                   "# sub fake_in_comment { }\n"           // 24
                                   "my $s = \"sub fake_in_string { }\";\n" // 25
                                   "sub greet { return 'second' }\n"       // 26
                                   "END { print \"bye\\n\" }\n"            // 27
                                   "__END__\n"                             // 28
                                   "sub fake_after_end { }\n"              // 29
                                   "package Fake::AfterEnd;\n";            // 30

// Written in the form describe() produces: two leading spaces mean the entry has a parent, and the
// number after @ is the line counted from 1. The position in this list is also the entry index
// used by the click test, so 5 is proto, 9 the second greet and 10 the END block. Adding a line to
// the fixture or an entry here shifts those numbers.
const QStringList kOutlineExpected = {
    "use strict @2",
    "use File::Basename @3",
    "block BEGIN @4",
    "package My::First @9",
    "  sub greet ($self, $name = 'x') @10",
    "  sub proto ($$) @13",
    "  pod head1 NAME @15",
    "  pod head2 Usage @19",
    "package My::Second @23",
    "  sub greet @26",
    "  block END @27",
    "  data __END__ @28",
};

const QByteArray kModule = "package My::Util;\n"
                           "use strict;\n"
                           "\n"
                           "sub greet { return 'hi from lib' }\n"
                           "1;\n";

// Makes missing parent folders, replaces an existing file and reports a short write as failure.
// The file is closed on return, so the window can open it at once.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Turns one entry into a line of text so that a failed comparison shows something readable. A sub
// with a detail becomes "  sub proto ($$) @13": indent, kind, name, signature or prototype, line.
QString describe(const std::vector<OutlineEntry> &entries, size_t i) {
    const OutlineEntry &e = entries[i];
    QString kind;
    switch (e.kind) {
    case OutlineKind::Package:
        kind = QStringLiteral("package");
        break;
    case OutlineKind::Sub:
        kind = QStringLiteral("sub");
        break;
    // For modules the detail holds the keyword itself, such as "use", so it takes the place of a
    // fixed word.
    case OutlineKind::Module:
        kind = e.detail;
        break;
    case OutlineKind::Block:
        kind = QStringLiteral("block");
        break;
    case OutlineKind::Data:
        kind = QStringLiteral("data");
        break;
    case OutlineKind::Heading:
        kind = QStringLiteral("pod ") + e.detail;
        break;
    }
    QString text = kind + QLatin1Char(' ') + e.name;
    if (e.kind == OutlineKind::Sub && !e.detail.isEmpty())
        text += QLatin1Char(' ') + e.detail;
    // Entries count lines from 0 and the expected texts from 1.
    text += QStringLiteral(" @%1").arg(e.line + 1);
    // One step of indent whatever the depth: it tells only whether there is a parent, not which
    // one. The tree checks in the outline test cover the actual nesting.
    return (e.parent >= 0 ? QStringLiteral("  ") : QString()) + text;
}

QStringList describe(const std::vector<OutlineEntry> &entries) {
    QStringList all;
    for (size_t i = 0; i < entries.size(); ++i)
        all << describe(entries, i);
    return all;
}

} // namespace

// Each test, and each data row, gets a new window and cleared settings, but the project folder is
// shared by the whole run. Files written by one test are still there for the next, so tests use
// names of their own.
class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outlineListsWhatTheLexerSeesAsCode();
    void outlineClickMovesTheCaretAndFollowsIt();
    void outlineFollowsTypingAndSurvivesBrokenCode_data();
    void outlineFollowsTypingAndSurvivesBrokenCode();
    void functionTreeKeepsItsPlace();
    void definitionInTheSameFile();
    void definitionInAnotherOpenDocument();
    void definitionInAModuleUnderLibThroughFindBin_data();
    void definitionInAModuleUnderLibThroughFindBin();
    void definitionInACoreModuleThroughInc();
    void methodCallOffersTheCandidates();
    void variableDeclarationChosenByScope_data();
    void variableDeclarationChosenByScope();
    void missingDefinitionIsReported();
    void ctrlClickGoesToTheDefinition();
    void backAndForwardAcrossDocuments();
    void goToLineIsAJumpToo();
    void occurrencesListEveryUseAsLinks();
    void searchInFilesStreamsResultsThatOpenAtTheLine();
    void stopEndsASearch();

private:
    // Gives an absolute path inside the shared temporary project folder. Nothing is created by
    // asking for it.
    QString project(const QString &name) const { return m_project.filePath(name); }
    editor::EditorControl *editor() const { return m_window->codeEditor(); }
    navigation::NavigationController *nav() const { return m_window->navigator(); }
    void open(const QString &path, const QByteArray &bytes);
    void putCaret(const QByteArray &at, int offset = 0);
    long caretLine() const { return editor()->lineFromPosition(editor()->currentPos()); }
    QString currentFile() const { return m_window->documents()->currentFile(); }
    QString status() const { return m_window->statusBar3()->partText(0); }
    QByteArray currentLineText() const { return editor()->lineText(caretLine()).trimmed(); }
    // Focus is set first because clicks on the outline, the results or the search window may have
    // moved it, and the shortcuts are meant to be pressed in the editor.
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        editor()->view()->setFocus();
        QTest::keyClick(editor()->view(), static_cast<Qt::Key>(k), mods);
    }

    QTemporaryDir m_project;
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    // Optional so that init() and cleanup() can build and drop a guard for each test. It records
    // the dialogs and menus shown and plays back the answers a test has queued.
    std::optional<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
};

// Runs once, before any window exists. Settings and HOME are pointed at temporary folders so that
// a run neither reads nor changes the user's own. The names must be set before the first default
// QSettings, which uses them to find its file.
void NavigationTest::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvolen"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_navigation"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

// The order matters: settings are cleared before the window can read them, and the guard is in
// place before the window can ask anything. Calls made during start-up are then forgotten, so a
// test can expect exactly one call after one action.
void NavigationTest::init() {
    QSettings().clear();
    m_dialogs.emplace();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    // Later checks use visibility, focus and mouse positions, which mean little until the window
    // is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    (*m_dialogs)->calls.clear();
}

// The window goes first, while the guard is still there to meet anything it asks on closing.
void NavigationTest::cleanup() {
    m_window.reset();
    m_dialogs.reset();
}

// Writes the file and opens it through the window, then checks that it became the current one. A
// failed check in a helper returns only from the helper: the test is marked failed but its next
// lines still run.
void NavigationTest::open(const QString &path, const QByteArray &bytes) {
    QVERIFY(writeFile(path, bytes));
    QVERIFY(m_window->open_file(path));
    QCOMPARE(currentFile(), path);
}

// Finds the first occurrence only, so the text has to be chosen to miss earlier ones: "helper()"
// skips "sub helper {". The offset moves into the match; "&helper" with 3 puts the caret after
// "&he". Index and Scintilla position agree because both count bytes.
void NavigationTest::putCaret(const QByteArray &at, int offset) {
    const qsizetype p = editor()->text().indexOf(at);
    QVERIFY2(p >= 0, at.constData());
    editor()->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(p + offset));
}

void NavigationTest::outlineListsWhatTheLexerSeesAsCode() {
    open(project("outline.pl"), kOutlineFixture);
    // Tab 1 is the outline and tab 0 the function library. The outline is hidden until its tab is
    // chosen.
    m_window->navigator()->leftTabs()->setCurrentIndex(1);
    navigation::OutlineView *outline = nav()->outline();
    QVERIFY(outline->isVisible());
    QCOMPARE(describe(outline->entries()), kOutlineExpected);
    // The tree shows them under their packages.
    QCOMPARE(outline->topLevelItemCount(), 5);
    // Top level holds the two modules, BEGIN and the two packages. Item 4 is My::Second, with
    // greet, the END block and the data section below it.
    QCOMPARE(outline->topLevelItem(4)->childCount(), 3);
    QCOMPARE(outline->topLevelItem(3)->child(0)->text(0),
             QStringLiteral("greet ($self, $name = 'x')"));
}

void NavigationTest::outlineClickMovesTheCaretAndFollowsIt() {
    open(project("outline.pl"), kOutlineFixture);
    nav()->leftTabs()->setCurrentIndex(1);
    navigation::OutlineView *outline = nav()->outline();
    QTreeWidgetItem *secondGreet = outline->itemFor(9);
    QVERIFY(secondGreet);
    // The click needs a rectangle inside the viewport, so the item is scrolled into view first.
    outline->scrollToItem(secondGreet);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      outline->visualItemRect(secondGreet).center());
    QCOMPARE(caretLine(), 25L);
    // After the click typing must go on in the editor, so focus may not stay in the outline.
    QVERIFY(editor()->hasFocus() || editor()->view()->hasFocus());
    QCOMPARE(outline->selectedEntry(), 9);
    // The caret moved by keys: the entry it is in is selected.
    putCaret("return 1 }");
    QTRY_COMPARE(outline->selectedEntry(), 5);
    putCaret("print \"bye");
    QTRY_COMPARE(outline->selectedEntry(), 10);
    putCaret("#!/usr");
    QTRY_COMPARE(outline->selectedEntry(), -1);
    // The click was a jump: back returns to the caret before it.
    editor()->send(SB::SCI_GOTOPOS, 0);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      outline->visualItemRect(secondGreet).center());
    QCOMPARE(caretLine(), 25L);
    // The caret was put at 0 just before the second click, so Alt+Left has to bring it back to
    // exactly 0 and not to where the first click landed.
    key(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(editor()->currentPos(), 0L);
}

void NavigationTest::outlineFollowsTypingAndSurvivesBrokenCode_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    // The open braces do not hide the next sub or nest it: two stays a child of the package,
    // beside one.
    QTest::newRow("unclosed brace")
        << QByteArray("package A;\nsub one {\n  if (1) {\nsub two { }\n")
        << QStringList{"package A @1", "  sub one @2", "  sub two @4"};
    // Without EOT the heredoc runs to the end of the text, so the sub inside it is string content
    // and is not listed.
    QTest::newRow("heredoc without its end")
        << QByteArray("sub before { }\nprint <<EOT;\nsub inside { }\n")
        << QStringList{"sub before @1"};
    // The sub is kept but its unfinished signature is left out.
    QTest::newRow("unclosed signature")
        << QByteArray("sub open ($a, $b {\n") << QStringList{"sub open @1"};
    // The closing brace ends the package, so out has no parent. With "package A;" in the first row
    // the package lasts to the end.
    QTest::newRow("package block ends the package")
        << QByteArray("package Inner {\n  sub in { }\n}\nsub out { }\n")
        << QStringList{"package Inner @1", "  sub in @2", "sub out @4"};
    QTest::newRow("name on the line after its keyword")
        << QByteArray("sub\nfirst { }\npackage\nB;\nuse\nstrict;\nsub last { }\n")
        << QStringList{"sub first @1", "package B @3", "  use strict @5", "  sub last @7"};
}

void NavigationTest::outlineFollowsTypingAndSurvivesBrokenCode() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    open(project("broken.pl"), "");
    nav()->leftTabs()->setCurrentIndex(1);
    QCOMPARE(nav()->outline()->entries().size(), size_t(0));
    // Typed text: the outline comes after the pause.
    editor()->addText(text);
    // Checked before the event loop runs again, this proves that typing does not rebuild the
    // outline on the spot. Anything that handles events between the two lines could make it fail.
    QCOMPARE(nav()->outline()->entries().size(), size_t(0));
    QTRY_COMPARE(describe(nav()->outline()->entries()), expected);
}

void NavigationTest::functionTreeKeepsItsPlace() {
    library::FunctionTreeView *tree = m_window->functionTree();
    QCOMPARE(tree->objectName(), QStringLiteral("树型框1"));
    // The tabs must not move or shrink the tree. They take their room from the inside, by pushing
    // the tree's viewport down.
    QCOMPARE(tree->geometry(), QRect(1, 35, 180, 426));
    QTabBar *tabs = nav()->leftTabs();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("函数库"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("本文件"));
    QVERIFY(tabs->isVisible());
    // The tree's items begin below the tabs.
    QVERIFY(tree->viewport()->geometry().top() >= tabs->height());
    QVERIFY(!nav()->outline()->isVisible());
    tabs->setCurrentIndex(1);
    QVERIFY(nav()->outline()->isVisible());
    QCOMPARE(nav()->outline()->geometry().width(), tree->width());
    // Dragging the splitter changes the tree's width, and the outline that covers it has to follow
    // even while it is the one shown.
    m_window->on_vertical_splitter_dragged(181, 250);
    QCOMPARE(nav()->outline()->width(), tree->width());
    tabs->setCurrentIndex(0);
    QVERIFY(!nav()->outline()->isVisible());
}

void NavigationTest::definitionInTheSameFile() {
    open(project("same.pl"),
         "use strict;\n\nsub helper {\n    return 42;\n}\n\nprint helper(), &helper;\n");
    putCaret("helper()");
    key(Qt::Key_F12);
    QCOMPARE(caretLine(), 2L);
    // The & form of a call has to lead to the same sub as the plain one. The caret is back on the
    // last line first, so the check cannot pass on the earlier jump.
    putCaret("&helper", 3);
    key(Qt::Key_F12);
    QCOMPARE(caretLine(), 2L);
}

void NavigationTest::definitionInAnotherOpenDocument() {
    open(project("util.pl"), "use strict;\n\nsub shared_util { 1 }\n1;\n");
    documents::Document *util = m_window->documentSet()->current();
    open(project("main.pl"), "require './util.pl';\nshared_util();\n");
    putCaret("shared_util()", 2);
    key(Qt::Key_F12);
    // Compares document pointers: the jump has to switch to the document already open, not load
    // the file a second time.
    QCOMPARE(m_window->documentSet()->current(), util);
    QCOMPARE(caretLine(), 2L);
}

void NavigationTest::definitionInAModuleUnderLibThroughFindBin_data() {
    // "at" is the text in run.pl where the caret goes, "line" the start of the line the jump must
    // reach in the module.
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("qualified sub") << QByteArray("greet(") << QByteArray("sub greet");
    QTest::newRow("module name in use")
        << QByteArray("My::Util;") << QByteArray("package My::Util;");
    // greet2 is called without a package name, so it can be found only by looking through the
    // modules the script uses.
    QTest::newRow("sub of a used module") << QByteArray("greet2") << QByteArray("sub greet2");
}

void NavigationTest::definitionInAModuleUnderLibThroughFindBin() {
    QFETCH(QByteArray, at);
    QFETCH(QByteArray, line);
    // The module lies in a folder only the script's `use lib` names.
    QVERIFY(writeFile(project("app/modules/My/Util.pm"), kModule + "sub greet2 { return 2 }\n"));
    // The script is in app/bin, so its `use lib` works out to app/bin/../modules, that is
    // app/modules.
    open(project("app/bin/run.pl"),
         "use strict;\nuse FindBin;\nuse lib \"$FindBin::Bin/../modules\";\n"
         "use My::Util;\nprint My::Util::greet(), greet2();\n");
    putCaret(at, 2);
    key(Qt::Key_F12);
    QTRY_COMPARE(QFileInfo(currentFile()).fileName(), QStringLiteral("Util.pm"));
    // Canonical paths are compared because the folder may be reached through ".." or a linked
    // temporary directory, and the same file could then have two spellings.
    QCOMPARE(QFileInfo(currentFile()).canonicalFilePath(),
             QFileInfo(project("app/modules/My/Util.pm")).canonicalFilePath());
    QVERIFY2(currentLineText().startsWith(line), currentLineText().constData());
}

// Needs a perl on the machine with its core modules, since File::Basename is not part of the
// fixture.
void NavigationTest::definitionInACoreModuleThroughInc() {
    open(project("core.pl"), "use File::Basename;\nprint File::Basename::basename($0);\n");
    putCaret("basename(", 2);
    key(Qt::Key_F12);
    // The first jump may land only after perl has answered, so it is waited for. On failure the
    // message shows the file and the status text.
    QTRY_VERIFY2(currentFile().endsWith(QStringLiteral("/File/Basename.pm")),
                 qPrintable(currentFile() + QLatin1Char(' ') + status()));
    QVERIFY2(currentLineText().startsWith("sub basename"), currentLineText().constData());
    // Asked once: the second jump needs no new question to perl and lands at once.
    key(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(QFileInfo(currentFile()).fileName(), QStringLiteral("core.pl"));
    key(Qt::Key_F12);
    // A plain check on purpose: a retrying one would also pass if perl were asked again.
    QVERIFY(currentFile().endsWith(QStringLiteral("/File/Basename.pm")));
}

void NavigationTest::methodCallOffersTheCandidates() {
    open(project("pets.pl"), "package Dog;\nsub speak { 'woof' }\n"
                             "package Cat;\nsub speak { 'meow' }\n"
                             "package main;\nmy $obj = Cat->new;\n$obj->speak;\n");
    (*m_dialogs)->popupAnswers.push_back(QStringLiteral("Cat::speak    pets.pl:4"));
    putCaret("speak;", 1);
    key(Qt::Key_F12);
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    // Both subs are offered in the order of the source, although $obj is made by Cat->new: the
    // class of the object is not worked out. Each entry shows the qualified name, the file and the
    // line counted from 1, and the queued answer has to match such an entry to the letter.
    QCOMPARE((*m_dialogs)->calls[0].menuItems,
             QStringList({"Dog::speak    pets.pl:2", "Cat::speak    pets.pl:4"}));
    QCOMPARE(caretLine(), 3L);
    // Nothing chosen: the caret stays.
    putCaret("speak;", 1);
    const long before = editor()->currentPos();
    // No answer is queued this time, which stands for a menu closed without a choice.
    key(Qt::Key_F12);
    QCOMPARE(editor()->currentPos(), before);
}

void NavigationTest::variableDeclarationChosenByScope_data() {
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<int>("declaredLine");
    QTest::newRow("inner block") << QByteArray("$x + 10") << 3;
    QTest::newRow("outer after the block closed") << QByteArray("$x + 20") << 1;
    QTest::newRow("list declaration") << QByteArray("$b + 30") << 6;
    QTest::newRow("element of an array") << QByteArray("$x[0]") << 8;
    QTest::newRow("element of a hash") << QByteArray("$x{k}") << 9;
    QTest::newRow("our in a sub") << QByteArray("$count++") << 11;
}

void NavigationTest::variableDeclarationChosenByScope() {
    QFETCH(QByteArray, at);
    QFETCH(int, declaredLine);
    open(project("scope.pl"), "my $x = 1;\n"                       // 1
                              "sub f {\n"                          // 2
                              "    my $x = 2;\n"                   // 3
                              "    print $x + 10;\n"               // 4
                              "}\n"                                // 5
                              "my ($a, $b) = (1, 2);\n"            // 6
                              "print $x + 20, $b + 30;\n"          // 7
                              "my @x = (1);\n"                     // 8
                              "my %x = (k => 1);\n"                // 9
                              "print $x[0], $x{k};\n"              // 10
                              "sub g { our $count; $count++ }\n"); // 11
    // Offset 1 puts the caret just behind the sigil, between it and the name.
    putCaret(at, 1);
    key(Qt::Key_F12);
    // The rows count lines from 1 like the numbers beside the script, the caret from 0.
    QCOMPARE(caretLine() + 1, long(declaredLine));
}

void NavigationTest::missingDefinitionIsReported() {
    open(project("none.pl"), "nosuch();\nprint $undeclared;\n");
    putCaret("nosuch", 1);
    key(Qt::Key_F12);
    // The message for a sub may come late, so it is waited for. The one for a variable below is
    // expected at once.
    QTRY_COMPARE(status(), QStringLiteral("找不到“nosuch”的定义"));
    QCOMPARE(caretLine(), 0L);
    putCaret("$undeclared", 2);
    key(Qt::Key_F12);
    // The name is reported with its sigil, and the text differs from the first message, so an old
    // status cannot pass for the new one.
    QCOMPARE(status(), QStringLiteral("找不到“$undeclared”的定义"));
}

void NavigationTest::ctrlClickGoesToTheDefinition() {
    open(project("click.pl"), "sub target { 1 }\n\n\ntarget();\n");
    editor()->send(SB::SCI_GOTOPOS, 0);
    const long at = editor()->text().indexOf("target()") + 2;
    // Asks Scintilla where the character is drawn instead of guessing from font sizes. The y value
    // is the top of the line, so 3 pixels are added to hit inside it.
    const QPoint point(static_cast<int>(editor()->send(SB::SCI_POINTXFROMPOSITION, 0, at)),
                       static_cast<int>(editor()->send(SB::SCI_POINTYFROMPOSITION, 0, at)) + 3);
    QTest::mouseClick(editor()->view()->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    QCOMPARE(caretLine(), 0L);
    // Only one selection: the click did not add a caret.
    QCOMPARE(editor()->send(SB::SCI_GETSELECTIONS), 1L);
}

void NavigationTest::backAndForwardAcrossDocuments() {
    open(project("lib.pl"), "\n\nsub far_away { 1 }\n");
    documents::Document *lib = m_window->documentSet()->current();
    open(project("user.pl"), "# caller\nfar_away();\n");
    documents::Document *user = m_window->documentSet()->current();
    putCaret("far_away", 3);
    const long from = editor()->currentPos();
    key(Qt::Key_F12);
    QCOMPARE(m_window->documentSet()->current(), lib);
    QCOMPARE(caretLine(), 2L);
    key(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(m_window->documentSet()->current(), user);
    // Back restores the exact position inside the name, not just the document or the line.
    QCOMPARE(editor()->currentPos(), from);
    key(Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(m_window->documentSet()->current(), lib);
    QCOMPARE(caretLine(), 2L);
    // The file of a closed document is opened again.
    key(Qt::Key_Left, Qt::AltModifier);
    // The user script is current when lib is closed, so going forward has to reopen the file. The
    // old pointer is not used after this, and the checks below go by file name.
    QVERIFY(m_window->documents()->close_document(lib));
    key(Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(QFileInfo(currentFile()).fileName(), QStringLiteral("lib.pl"));
    QCOMPARE(caretLine(), 2L);
}

void NavigationTest::goToLineIsAJumpToo() {
    QByteArray lines;
    for (int i = 1; i <= 50; ++i)
        lines += "print " + QByteArray::number(i) + ";\n";
    open(project("lines.pl"), lines);
    putCaret("print 7;");
    const long from = editor()->currentPos();
    (*m_dialogs)->inputAnswers.push_back(QStringLiteral("40"));
    m_window->menuAction(QStringLiteral("转到行…"))->trigger();
    // The answer 40 was queued before the menu action and counts from 1, so the caret line is 39.
    QCOMPARE(caretLine(), 39L);
    key(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(editor()->currentPos(), from);
}

void NavigationTest::occurrencesListEveryUseAsLinks() {
    open(project("uses.pl"), "my $n = 1;\n"
                             "sub bump { $n++ }\n"
                             "bump(); # bump in a comment\n"
                             "print \"bump\", $n;\n"
                             "{ my $n = 5; print $n }\n"
                             "main::bump();\n");
    putCaret("bump()");
    key(Qt::Key_F12, Qt::ShiftModifier);
    navigation::ResultsView *results = nav()->results();
    QCOMPARE(m_window->tabControl()->currentPage(), 3);
    QCOMPARE(m_window->tabControl()->tabBar()->tabText(3), QStringLiteral("查找结果"));
    QCOMPARE(results->resultCount(), 3); // definition, call, qualified call
    QVERIFY(results->toPlainText().contains(QStringLiteral("  6: main::bump();")));
    // The outer $n: not the one of the inner block.
    putCaret("$n++");
    key(Qt::Key_F12, Qt::ShiftModifier);
    QCOMPARE(results->resultCount(), 3);
    QVERIFY(!results->toPlainText().contains(QStringLiteral("  5:")));
    // A line leads to its place.
    results->activateLine(2);
    QCOMPARE(caretLine(), 1L);
    // The jump goes to the use itself, at "$n++", and not to the start of its line.
    QCOMPARE(editor()->currentPos(), editor()->text().indexOf("$n++"));
}

void NavigationTest::searchInFilesStreamsResultsThatOpenAtTheLine() {
    QVERIFY(writeFile(project("tree/a_utf8.pl"), "# 中文\nmy $needle = 1;\n"));
    QVERIFY(writeFile(project("tree/b_gbk.pm"),
                      text::encodeGbk(QStringLiteral("# 中文注释\n\nprint '查找 needle';\n"))));
    // The length 9 keeps the bytes after the zero, which are what make this file binary. It
    // contains the word, so leaving it out is a decision of the search.
    QVERIFY(writeFile(project("tree/c_binary.pl"), QByteArray("needle\0\1\2", 9)));
    QVERIFY(writeFile(project("tree/sub/d.t"), "1;\n2;\nneedle();\n"));
    QVERIFY(writeFile(project("tree/notes.txt"), "needle\n"));
    QVERIFY(writeFile(project("tree/.git/config.pl"), "needle\n"));
    open(project("tree/a_utf8.pl"), "# 中文\nmy $needle = 1;\n");
    putCaret("needle");
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    navigation::SearchWindow *window = nav()->searchWindow();
    QVERIFY(window && window->isVisible());
    // Opened with the caret in $needle, the window takes the word without its sigil as the pattern
    // and the folder of the current document as the place to search.
    QCOMPARE(window->patternEdit()->text(), QStringLiteral("needle"));
    QCOMPARE(QDir::fromNativeSeparators(window->folderEdit()->text()), project("tree"));
    QCOMPARE(window->filesEdit()->text(), QStringLiteral("*.pl *.pm *.t *.cgi *.psgi"));
    // Set up before the click, as the search may finish soon after it starts.
    QSignalSpy done(nav()->fileSearch(), &navigation::FileSearch::finished);
    QTest::mouseClick(window->findButton(), Qt::LeftButton);
    QVERIFY(done.wait(10000));
    const QString text = nav()->results()->toPlainText();
    // Headings count as results here: three of them plus three matching lines.
    QCOMPARE(nav()->results()->resultCount(), 6); // three files, each with a heading
    QVERIFY2(text.contains(QStringLiteral("b_gbk.pm （1 处）\n  3: print '查找 needle';")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("c_binary")) && !text.contains(QStringLiteral(".git")) &&
            !text.contains(QStringLiteral("notes.txt")));
    // The number of files searched is 3 as well: the binary file, the .txt file and the one under
    // .git are not counted.
    QVERIFY(text.endsWith(QStringLiteral("共 3 处，在 3 个文件中（查找了 3 个文件）")));
    // The GBK file opens at its line, as GBK.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // activateLine() takes the index of a line in the shown text, so the index found by splitting
    // that text can be passed on directly.
    nav()->results()->activateLine(
        static_cast<int>(lines.indexOf(QStringLiteral("  3: print '查找 needle';"))));
    QCOMPARE(QFileInfo(currentFile()).fileName(), QStringLiteral("b_gbk.pm"));
    QCOMPARE(caretLine(), 2L);
    QCOMPARE(m_window->documentSet()->current()->encoding, text::Encoding::Gbk);
    // The editor holds UTF-8 even for a GBK file, so the distance is counted in UTF-8 bytes: 7 for
    // print, the space and the quote, 6 for the two Chinese characters and 1 for the space, 14 in
    // all. In GBK the same text would take 12.
    QCOMPARE(editor()->currentPos() - editor()->send(SB::SCI_POSITIONFROMLINE, 2),
             long(QByteArray("print '查找 ").size()));
    // A faulty pattern is refused before anything is searched.
    window->regexBox()->setChecked(true);
    window->patternEdit()->setText(QStringLiteral("need(le"));
    QTest::mouseClick(window->findButton(), Qt::LeftButton);
    // The only dialog of the whole test, so the earlier search must not have shown one.
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QVERIFY((*m_dialogs)->calls[0].text.startsWith(QStringLiteral("正则表达式有误")));
}

void NavigationTest::stopEndsASearch() {
    // Enough files for the search to be under way when 停止 comes.
    for (int i = 0; i < 400; ++i)
        QVERIFY(writeFile(project(QStringLiteral("many/f%1.pl").arg(i)),
                          QByteArray(20000, 'x') + "\nneedle\n"));
    nav()->show_search_window();
    nav()->searchWindow()->folderEdit()->setText(project("many"));
    nav()->searchWindow()->patternEdit()->setText(QStringLiteral("needle"));
    QSignalSpy done(nav()->fileSearch(), &navigation::FileSearch::finished);
    QTest::mouseClick(nav()->searchWindow()->findButton(), Qt::LeftButton);
    QAction *stop = m_window->menuAction(QStringLiteral("停止"));
    // The action has to be enabled as soon as the click returns, without a turn of the event loop.
    QVERIFY(stop->isEnabled());
    stop->trigger();
    QVERIFY(done.wait(10000));
    const auto summary = done.at(0).at(0).value<navigation::FileSearchSummary>();
    // On a fast machine the search may be through before the stop takes effect. Then all 400 files
    // must have been searched, so an early end that is not marked as cancelled still fails.
    QVERIFY(summary.cancelled || summary.filesSearched == 400);
    // The action may be switched off a little after the summary arrives, so this is retried.
    QTRY_VERIFY(!stop->isEnabled());
    QVERIFY(!nav()->isSearching());
}

// Unlike the search tests this needs a full widget application, because real windows are shown,
// clicked and typed into.
QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
