// perl's messages through the real main window with real perl: a table of small scripts, each
// checked with F7 (or run with F5, for run-time errors), marks the named line and shows the
// expected entry's explanation on the output page; a run keeps its output as printed and
// explains it beside it; the explanations' colour; edits, F4 and the check's time-out.

#include "app/mainwindow.h"
#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/diagnostictable.h"
#include "diagnostics/explainedoutput.h"
#include "diagnostics/syntaxcheck.h"
#include "editor/editorcontrol.h"
#include "editor/scintillanames.h"
#include "linemarks/linemarkers.h"
#include "platform/statusbar.h"
#include "runner/outputview.h"
#include "runner/runfolder.h"
#include "runner/scriptrunner.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using diagnostics::DiagnosticMarks;
using runner::OutputView;
using SB = QsciScintillaBase;

namespace {

// Matches the template character for character and returns the table's own entry, or null when
// there is none. A table row whose template is misspelt is then reported by the QVERIFY2 in
// scriptShowsItsEntry, which prints the template, before the entry is used.
const diagnostics::DiagnosticEntry *entryWithTemplate(const QString &messageTemplate) {
    for (const diagnostics::DiagnosticEntry &e : diagnostics::builtin_table())
        if (e.messageTemplate == messageTemplate)
            return &e;
    return nullptr;
}

// The first explanation line with its indent, just as the output page shows it, so it can be
// compared with whole lines there. Tips are searched for the trimmed text instead. The entry needs
// at least one explanation line, or at(0) asserts.
QString meaningOf(const diagnostics::DiagnosticEntry &entry) {
    return diagnostics::kExplanationIndent + diagnostics::explanation_lines(entry).at(0);
}

} // namespace

// Qt Test calls the private slots by itself: initTestCase and cleanupTestCase once around
// everything, init and cleanup around each test and also around each data row. The helpers further
// down are plain private methods so that they are not run as tests.
class TestCheckWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void scriptShowsItsEntry_data();
    void scriptShowsItsEntry();
    void checkExplanationsInTheirOwnColour();
    void pictureSitsInTheMiddleOfItsMargin();
    void cleanScriptIsCorrect();
    void editingTheLineClearsItsMark();
    void longBeginBlockIsStopped();
    void runKeepsItsOutputAndExplainsBesideIt();
    void endOfAFloodIsStillRead();

private:
    // Both helpers replace the whole text, press the key and come back once the process has
    // finished. A failed QVERIFY inside them returns from the helper alone, and the calling test
    // goes on to its next statement.
    void check(const QByteArray &script);
    void run(const QByteArray &script);
    // Takes a 0-based line and returns a bit set, so a result is compared with 1L << marker
    // number. The mask drops markers that are not the diagnostics' own, such as the run's arrow.
    long markersOn(long line) const {
        return m_w->codeEditor()->send(SB::SCI_MARKERGET, static_cast<unsigned long>(line)) &
               DiagnosticMarks::kMarkerMask;
    }
    // The search includes the line it starts from and gives -1 when no diagnostic marker follows.
    // It does not wrap, unlike F4.
    long nextMarkedLine(long from) const {
        return m_w->codeEditor()->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(from),
                                       DiagnosticMarks::kMarkerMask);
    }
    long caretLine() const {
        return m_w->codeEditor()->lineFromPosition(m_w->codeEditor()->currentPos());
    }
    // Looks at the first character of the line alone; checkExplanationsInTheirOwnColour is the
    // test that proves the colour covers the whole block.
    bool coloured(long outputLine) const {
        OutputView *out = m_w->outputBox();
        return out->send(SB::SCI_INDICATORVALUEAT, OutputView::kExplanationIndicator,
                         out->send(SB::SCI_POSITIONFROMLINE,
                                   static_cast<unsigned long>(outputLine))) != 0;
    }
    // As the view counts them (a CR alone ends a line too), without their line ends.
    QStringList outputLines() const {
        // Index i here is line i of the view, so the same number can be passed to annotation() and
        // coloured(). Splitting the plain text at '\n' would break that as soon as the output
        // holds a lone CR.
        QStringList lines;
        for (long i = 0; i < m_w->outputBox()->lineCount(); ++i) {
            QString line = QString::fromUtf8(m_w->outputBox()->lineText(i));
            while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                line.chop(1);
            lines << line;
        }
        return lines;
    }
    QString status() const { return m_w->statusBar3()->partText(0); }
    // The path perl names in its messages when the text has never been saved, so expected
    // locations are built from it.
    static QString privateCopy() {
        return runner::private_run_folder().path + u'/' + runner::kScriptFile;
    }

    QString m_originalDir;
    QByteArray m_home;
    // Optional so that the folder is made in initTestCase and removed at a chosen moment in
    // cleanupTestCase, after the process has left it.
    std::optional<QTemporaryDir> m_dir;
    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first and the guard would outlive it.
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_w;
};

void TestCheckWindow::initTestCase() {
    // Scripts run in the current directory.
    m_originalDir = QDir::currentPath();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // New text runs in the home folder: here, the test's own.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
}

// Order matters: the current directory goes back first, because the temporary folder is deleted by
// the reset and should not be the current one by then.
void TestCheckWindow::cleanupTestCase() {
    QDir::setCurrent(m_originalDir);
    qputenv("HOME", m_home);
    m_dir.reset();
}

// Each data row gets a new window, so marks, notes and output of one script cannot satisfy the
// checks of the next.
void TestCheckWindow::init() {
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<app::MainWindow>();
    m_w->show();
    // The tests send real key clicks and one of them grabs pixels, so the window has to be on
    // screen before they begin.
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
}

void TestCheckWindow::cleanup() {
    // The window goes first, so that the guard is still in place for whatever closing it may bring
    // up.
    m_w.reset();
    m_dialogs.reset();
}

void TestCheckWindow::check(const QByteArray &script) {
    m_w->codeEditor()->setEncoding(text::Encoding::Utf8);
    m_w->codeEditor()->setDocumentBytes(script);
    // The spy has to exist before the key is pressed. wait() counts only signals that arrive after
    // it is called, so this relies on the check finishing later from the event loop and not inside
    // the key click.
    QSignalSpy done(m_w->syntaxCheck(), &diagnostics::SyntaxCheck::finished);
    m_w->codeEditor()->setFocus();
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F7);
    QVERIFY(done.wait(30000));
}

// The same steps as check(), but with F5 and the runner's signal. It returns when perl has ended,
// whether the script succeeded or died.
void TestCheckWindow::run(const QByteArray &script) {
    m_w->codeEditor()->setEncoding(text::Encoding::Utf8);
    m_w->codeEditor()->setDocumentBytes(script);
    QSignalSpy done(m_w->runner(), &runner::ScriptRunner::finished);
    m_w->codeEditor()->setFocus();
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F5);
    QVERIFY(done.wait(30000));
}

// Each row is one script, the line perl names and the template of the entry that must be shown,
// which has to equal a template in the built-in table exactly. Nothing is run here: the rows are
// only recorded, and scriptShowsItsEntry plays them one by one.
void TestCheckWindow::scriptShowsItsEntry_data() {
    QTest::addColumn<bool>("run"); // false: "语法检查" (F7); true: "执行" (F5)
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("line"); // 1-based
    QTest::addColumn<QString>("entryTemplate");
    // A warning's line shows the error picture when an error shares it.
    QTest::addColumn<bool>("besideAnError");

    // This lambda and the run lambda below hide the member functions of the same names within this
    // function, so the rows can read like calls while they only add data.
    auto check = [](const char *name, const char *script, int line, const char *templ) {
        QTest::newRow(name) << false << QByteArray(script) << line << QString::fromUtf8(templ)
                            << false;
    };
    auto checkBesideAnError = [](const char *name, const char *script, int line,
                                 const char *templ) {
        QTest::newRow(name) << false << QByteArray(script) << line << QString::fromUtf8(templ)
                            << true;
    };
    auto run = [](const char *name, const char *script, int line, const char *templ) {
        QTest::newRow(name) << true << QByteArray(script) << line << QString::fromUtf8(templ)
                            << false;
    };

    check(
        "undeclared variable", "use strict;\nmy $x = 1;\nprint $y;\n", 3,
        R"(Global symbol "%s" requires explicit package name (did you forget to declare "my %s"?))");
    check("missing semicolon", "my $x = 1\nprint $x;\n", 2, "syntax error");
    check("missing right curly", "sub f {\n  print 1;\n", 2,
          "Missing right curly or square bracket");
    check("extra right curly", "print 1;\n}\n", 2, "Unmatched right %s bracket");
    check("module not installed", "use strict;\nuse No::Such::ModuleX;\n", 2, "Can't locate %s");
    check("use that failed", "\nuse No::Such::ModuleY;\n", 2, "BEGIN failed--compilation aborted");
    check("bareword under strict", "use strict;\nmy $x = foo;\n", 2,
          R"(Bareword "%s" not allowed while "strict subs" in use)");
    check("unterminated string", "my $x = 1;\nprint \"abc;\n", 2,
          "Can't find string terminator %s anywhere before EOF");
    check("unterminated pattern", "my $x = 'a';\n$x =~ /abc;\n", 2,
          "Search pattern not terminated");
    check("unterminated substitution", "$_ = 1;\ns/abc;\n", 2,
          "Substitution pattern not terminated");
    check("unterminated replacement", "$_ = 1;\ns/a/b;\n", 2,
          "Substitution replacement not terminated");
    check("assignment to a constant", "my $x;\n1 = $x;\n", 2, "Can't modify %s in %s");
    // In the script the prototype reads \@, which demands a real array; the constant 1 does not
    // fit it.
    check("prototype wants an array", "sub f(\\@) { }\nf(1);\n", 2,
          "Type of arg %d to %s must be %s (not %s)");
    check("too few arguments", "my $x = substr('a');\n", 1, "Not enough arguments for %s");
    check("too many arguments", "my $x = lc('a', 'b');\n", 1, "Too many arguments for %s");
    check("comma after filehandle", "print STDOUT, \"x\";\n", 1, "No comma allowed after %s");
    check("push on a reference", "my $r = [];\npush $r, 1;\n", 2,
          "Experimental %s on scalar is now forbidden");
    check("my on a global", "my $_;\n", 1, "Can't use global %s in %s");
    check("my with a package name", "my $Foo::x;\n", 1,
          R"("my" variable %s can't be in a package)");
    check("my on an element", "my %h;\nmy ($x, $h{a});\n", 2, R"(Can't declare %s in "%s")");
    check("loop variable without $", "foreach my x (1) { }\n", 1, "Missing $ on loop variable");
    // The semicolon in this script is the full-width U+FF1B, not the ASCII one. Typing it over
    // with a normal semicolon would make the script correct and the row fail.
    check("full-width semicolon", "my $x = 1；\n", 1,
          "Unrecognized character %s; marked by <-- HERE after %s near column %d");
    check("quantifier first in a pattern", "my $x = 'a';\n$x =~ /*a/;\n", 2,
          "Quantifier follows nothing in regex; marked by <-- HERE in m/%s/");
    check("unmatched parenthesis in a pattern", "'a' =~ /(a/;\n", 1,
          "Unmatched ( in regex; marked by <-- HERE in m/%s/");
    // The entry is a warning, but the same line also has the syntax error that follows from it, so
    // the error picture is expected there.
    checkBesideAnError("elseif", "if (1) {\n} elseif (2) {\n}\n", 2, "elseif should be elsif");
    // From here on the check rows expect optional warnings although their scripts never say "use
    // warnings", so they hold only while the check turns warnings on itself. The F5 rows for
    // warnings ask for them in the script.
    check("assignment in a condition", "my $x;\nif ($x = 1) { }\n", 2,
          "Found = in conditional, should be ==");
    check("array slice of one element", "my @a = (1);\nmy $y = @a[0];\n", 2,
          "Scalar value @%s[%s] better written as $%s[%s]");
    check("hash slice of one element", "my %h;\nmy $y = @h{a};\n", 2,
          "Scalar value @%s{%s} better written as $%s{%s}");
    check("comparison as a statement", "my $x = 1;\n$x == 2;\n", 2,
          "Useless use of %s in void context");
    check("global used once", "\n$foo = 1;\n", 2, R"(Name "%s::%s" used only once: possible typo)");
    check("unquoted word", "my $x = foo;\n", 1,
          R"(Unquoted string "%s" may clash with future reserved word)");
    check("commas in qw", "my @a = qw(a, b);\n", 1,
          "Possible attempt to separate words with commas");
    check("comment in qw", "my @a = qw(a #b\nc);\n", 2,
          "Possible attempt to put comments in qw() list");
    check("mail address in a string", "my $m = \"a@example.com\";\n", 1,
          "Possible unintended interpolation of %s in string");
    check("my list without parentheses", "my $p, $q;\n", 1,
          R"(Parentheses missing around "%s" list)");
    check("underscore at the end of a number", "my $x = 10_;\n", 1, "Misplaced _ in number");
    check("octal with a nine", "my $x = 09;\n", 1, "Illegal octal digit '%c'");
    check("sub defined twice", "sub f { 1 }\nsub f { 2 }\n", 2, "Subroutine %s redefined");
    check("our twice", "our $x;\nour $x;\n", 2, R"("our" variable %s redeclared)");
    check("my twice", "my $x;\nmy $x;\n", 2,
          R"("%s" variable %s masks earlier declaration in same %s)");
    // A check compiles the script without running its main code, so exec never replaces the
    // process here.
    check("code after exec", "exec 'true';\nprint 1;\n", 2, "Statement unlikely to be reached");
    checkBesideAnError("word where an operator belongs", "my $x = 1;\nmy $y = $x foo;\n", 2,
                       "%s found where operator expected");
    check("comma subscript", "my @a;\nmy $v = $a[1,2];\n", 2,
          "Multidimensional syntax %s not supported");
    // The raw string needs the delimiter x because the template itself contains )" after
    // scalar(%s, which would end a plain R"( string too early.
    check("length of an array", "my @a;\nmy $n = length(@a);\n", 2,
          R"x(length() used on %s (did you mean "scalar(%s)"?))x");
    check("signature without the feature", "sub f($x, $y) { }\n", 1,
          "Illegal character in prototype for %s : %s");
    // The same message again, perl's "(fatal)" variant, ends the compile.
    checkBesideAnError("use utf8 in a GBK script", "use utf8;\nmy $x = \"\xd6\xd0\";\n", 2,
                       "Malformed UTF-8 character%s");
    check("my $a in a sort", "my $a;\nmy @s = sort { $a <=> $b } (2, 1);\n", 2,
          R"("my %s" used in sort comparison)");

    // The scripts from here on compile, and their message appears only when the line is executed,
    // hence F5.
    run("division by zero", "my $x = 0;\nprint 1 / $x;\n", 2, "Illegal division by zero");
    run("modulus zero", "my $x = 0;\nprint 1 % $x;\n", 2, "Illegal modulus zero");
    run("method on undef", "my $o;\n$o->foo;\n", 2,
        R"(Can't call method "%s" on an undefined value)");
    run("method on a plain hash", "my $o = {};\n$o->foo;\n", 2,
        R"(Can't call method "%s" on unblessed reference)");
    run("class never loaded", "\nFoo::Bar->new;\n", 2,
        R"(Can't locate object method "%s" via package "%s" (perhaps you forgot to load "%s"?))");
    run("hash used as array", "my $r = {};\nmy @a = @$r;\n", 2, "Not an ARRAY reference");
    run("array used as hash", "my $r = [];\nmy %h = %$r;\n", 2, "Not a HASH reference");
    run("array called as code", "my $r = [];\n$r->();\n", 2, "Not a CODE reference");
    run("undef as a reference", "use strict;\nmy $r;\nmy @a = @$r;\n", 3,
        "Can't use an undefined value as %s reference");
    run("string as a reference", "use strict;\nmy $r = 'abc';\nmy $v = $r->{x};\n", 3,
        R"(Can't use string ("%s") as %s ref while "strict refs" in use)");
    run("missing sub", "\nnosuch();\n", 2, "Undefined subroutine &%s called");
    // The loop variable is an alias of the literal 1, so ++ tries to change the constant itself.
    run("constant changed in a loop", "for my $x (1) {\n  $x++;\n}\n", 2,
        "Modification of a read-only value attempted");
    run("die without words", "\ndie;\n", 2, "Died");
    run("last in a sub", "sub f { last }\nf();\n", 1, R"(Can't "last" outside a loop block)");
    run("undef in a string", "use warnings;\nmy $x;\nprint \"$x\\n\";\n", 3,
        "Use of uninitialized value%s");
    run("word in a sum", "use warnings;\nmy $w = 'abc';\nmy $n = $w + 1;\n", 3,
        R"(Argument "%s" isn't numeric%s)");
    run("odd hash list", "use warnings;\nmy %h = (1);\n", 2,
        "Odd number of elements in hash assignment");
    run("braces for a hash", "use warnings;\nmy %h = {};\n", 2,
        "Reference found where even-sized list expected");
    run("reading a file that did not open",
        "use warnings;\nopen(my $fh, '<', '/nonexistent/x');\nmy $l = <$fh>;\n", 3,
        "readline() on closed filehandle %s");
    run("printing to a closed handle",
        "use warnings;\nopen(my $fh, '>', '/dev/null');\nclose $fh;\nprint $fh 1;\n", 4,
        "print() on closed filehandle %s");
    // The doubled backslashes leave perl an escape, \x{4e2d}, so the script is pure ASCII and the
    // wide character first appears when it is printed to a handle without an encoding layer.
    run("Chinese printed without a layer", "use warnings;\nprint \"\\x{4e2d}\\n\";\n", 2,
        "Wide character in %s");
    run("deep recursion",
        "use warnings;\nsub f { my $n = shift; return $n ? f($n - 1) : 0 }\nf(200);\n", 2,
        R"(Deep recursion on subroutine "%s")");
    run("substr past the end", "use warnings;\nmy $s = substr('abc', 10, 1);\n", 2,
        "substr outside of string");
    run("printf short of arguments", "use warnings;\nprintf(\"%s %s\\n\", 1);\n", 2,
        "Missing argument in %s");
    run("sprintf with a spare argument", "use warnings;\nmy $s = sprintf('%s', 1, 2);\n", 2,
        "Redundant argument in %s");
    // Perl gives this warning only when the file test fails, so no file of that name may exist
    // where the script runs.
    run("file name ending in newline", "use warnings;\nmy $f = \"a\\n\";\nprint -e $f;\n", 3,
        "Unsuccessful %s on filename containing newline");
    run("last leaving a sub", "use warnings;\nfor (1) { f() }\nsub f { last }\n", 3,
        "Exiting subroutine via %s");
}

// Plays one row and checks four things in turn: the picture on the named line, its tip, the
// explanation next to the right message on the output page, and that F4 gets there.
void TestCheckWindow::scriptShowsItsEntry() {
    QFETCH(bool, run);
    QFETCH(QByteArray, script);
    QFETCH(int, line);
    QFETCH(QString, entryTemplate);
    QFETCH(bool, besideAnError);
    const diagnostics::DiagnosticEntry *entry = entryWithTemplate(entryTemplate);
    QVERIFY2(entry, qPrintable(entryTemplate));
    const QString meaning = meaningOf(*entry);
    // The rows count lines from 1 as perl does, Scintilla from 0.
    const long scriptLine = line - 1;

    // The fetched bool hides the member function run, hence this->.
    if (run)
        this->run(script);
    else
        check(script);
    const QStringList lines = outputLines();
    const QString output = m_w->outputBox()->plainText();

    // The named line carries the picture of the entry's kind; its tip explains it.
    const long expected = entry->severity() == diagnostics::Severity::Error || besideAnError
                              ? 1L << DiagnosticMarks::kErrorMarker
                              : 1L << DiagnosticMarks::kWarningMarker;
    // Equality, not a bit test: a line carrying both the warning and the error picture would fail
    // too.
    QVERIFY2(markersOn(scriptLine) == expected, qPrintable(output));
    QVERIFY2(m_w->diagnosticMarks()->tip_for_line(scriptLine).contains(meaning.trimmed()),
             qPrintable(m_w->diagnosticMarks()->tip_for_line(scriptLine)));

    // perl's message, then the explanation: for a check, the next lines of the text, in their
    // own colour; for a run, a note on the message's last line, the text left as printed.
    // New text is checked, as it is run, as its private copy.
    const QString location = QStringLiteral("at %1 line %2").arg(privateCopy()).arg(line);
    bool shown = false;
    for (long i = 0; i < lines.size() && !shown; ++i) {
        long last = i; // the message's last line
        if (run) {
            // The note must hold the meaning as one complete line. Lines without it are passed
            // over, since other messages may come before the wanted one.
            if (!m_w->outputBox()->annotation(i).split(u'\n').contains(meaning))
                continue;
            QVERIFY(!lines.contains(meaning));
        } else {
            // Only the first line of an explanation block counts, so the line above must be
            // uncoloured; with i == 0 there could be no message above at all.
            if (lines.at(i) != meaning || i == 0 || coloured(i - 1))
                continue;
            QVERIFY(coloured(i));
            last = i - 1;
        }
        // Back over perl's indented continuation lines to the line that names the script's.
        long j = last;
        while (j > 0 && (lines.at(j).startsWith(u'\t') || lines.at(j).startsWith(u' ')))
            --j;
        // When this occurrence belongs to another script line, shown stays false and the search
        // goes on with the next one.
        shown = lines.at(j).contains(location);
    }
    QVERIFY2(shown, qPrintable(output));

    // F4 from the line above reaches it.
    const long above = scriptLine > 0 ? scriptLine - 1 : m_w->codeEditor()->lineCount() - 1;
    m_w->codeEditor()->send(SB::SCI_GOTOLINE, static_cast<unsigned long>(above));
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), scriptLine);
}

void TestCheckWindow::checkExplanationsInTheirOwnColour() {
    check("use strict;\nprint $y;\n");
    OutputView *out = m_w->outputBox();
    // This indicator style recolours the letters themselves instead of drawing an underline or
    // box.
    QCOMPARE(out->send(SB::SCI_INDICGETSTYLE, OutputView::kExplanationIndicator),
             long(SB::INDIC_TEXTFORE));
    QCOMPARE(out->send(SB::SCI_INDICGETFORE, OutputView::kExplanationIndicator),
             editor::colour::Amber);
    const QStringList lines = outputLines();
    const auto *entry = entryWithTemplate(QStringLiteral(
        R"(Global symbol "%s" requires explicit package name (did you forget to declare "my %s"?))"));
    QVERIFY(entry);
    const qsizetype explanation = diagnostics::explanation_lines(*entry).size();
    QVERIFY2(lines.size() > explanation + 1, qPrintable(out->plainText()));
    QVERIFY(lines.at(0).contains(QStringLiteral("at %1 line 2").arg(privateCopy())));
    QVERIFY(!coloured(0));
    // Every character of the explanation lines, and nothing after them.
    const long first = out->send(SB::SCI_POSITIONFROMLINE, 1);
    const long after =
        out->send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(explanation + 1));
    QCOMPARE(out->send(SB::SCI_INDICATORSTART, OutputView::kExplanationIndicator, first), first);
    // The end is the first position of the line after the block, so the line end of the last
    // explanation line is coloured as well.
    QCOMPARE(out->send(SB::SCI_INDICATOREND, OutputView::kExplanationIndicator, first), after);
    QVERIFY(!coloured(explanation + 1));
    for (long line = 1; line <= explanation; ++line)
        QVERIFY(lines.at(line).startsWith(diagnostics::kExplanationIndent));
    // They are text: they can be selected and copied.
    out->send(SB::SCI_SETSEL, first, out->send(SB::SCI_GETLINEENDPOSITION, 1));
    // One byte more than the reported length leaves room for the terminating NUL. The text is read
    // back up to the first NUL, so a spare byte does not matter.
    QByteArray selected(out->send(SB::SCI_GETSELTEXT) + 1, '\0');
    out->send(SB::SCI_GETSELTEXT, 0, reinterpret_cast<long>(selected.data()));
    QCOMPARE(QString::fromUtf8(selected.constData()), lines.at(1));
}

void TestCheckWindow::pictureSitsInTheMiddleOfItsMargin() {
    check("use strict;\n\nprint $y;\n");
    QCOMPARE(markersOn(2), 1L << DiagnosticMarks::kErrorMarker);
    editor::EditorControl *code = m_w->codeEditor();
    const QImage shot = code->view()->viewport()->grab().toImage();
    // Scintilla measures in logical pixels but the image holds device pixels, so each coordinate
    // is multiplied when it is read: at a ratio of 2, logical x 10 is image column 20.
    const qreal ratio = shot.devicePixelRatio();
    // The cell of margin 1 on line 3.
    const long left = code->send(SB::SCI_GETMARGINWIDTHN, 0);
    const long width = code->send(SB::SCI_GETMARGINWIDTHN, 1);
    const long top =
        code->send(SB::SCI_POINTYFROMPOSITION, 0, code->send(SB::SCI_POSITIONFROMLINE, 2));
    const long height = code->send(SB::SCI_TEXTHEIGHT, 2);
    // The red of the error picture, looked for over all three margins and lines 2 to 4.
    QRect red;
    for (int y = int(top - height); y < int(top + 2 * height); ++y)
        for (int x = 0; x < int(left + width + code->send(SB::SCI_GETMARGINWIDTHN, 2)); ++x) {
            const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
            // A threshold rather than one exact colour, since smoothed edges blend with the
            // background. The rectangle grows to the bounding box of all matching pixels, in
            // logical coordinates.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                red |= QRect(x, y, 1, 1);
        }
    QVERIFY(!red.isEmpty());
    const QRect cell{int(left), int(top), int(width), int(height)};
    QVERIFY2(cell.contains(red),
             qPrintable(QStringLiteral("picture at %1,%2 %3x%4; cell %5,%6 %7x%8")
                            .arg(red.x())
                            .arg(red.y())
                            .arg(red.width())
                            .arg(red.height())
                            .arg(cell.x())
                            .arg(cell.y())
                            .arg(cell.width())
                            .arg(cell.height())));
    // QRect::center() rounds to whole pixels, so an even and an odd size can differ by one even
    // when the picture is centred.
    QVERIFY(std::abs(red.center().x() - cell.center().x()) <= 1);
    QVERIFY(std::abs(red.center().y() - cell.center().y()) <= 1);
}

void TestCheckWindow::cleanScriptIsCorrect() {
    check("use strict;\nuse warnings;\nmy $x = 1;\nprint \"$x\\n\";\n");
    QCOMPARE(status(), QStringLiteral("状态：语法正确"));
    QCOMPARE(nextMarkedLine(0), -1L);
}

void TestCheckWindow::editingTheLineClearsItsMark() {
    check("use strict;\nmy $x = 1;\nprint $y;\n");
    // Index 2 is the third line, the one with the undeclared $y.
    QCOMPARE(nextMarkedLine(0), 2L);
    m_w->codeEditor()->send(SB::SCI_GOTOLINE, 2);
    QTest::keyClicks(m_w->codeEditor()->view(), "x");
    // Asked right after the keystroke, with no new check in between: the edit itself must remove
    // the mark.
    QCOMPARE(nextMarkedLine(0), -1L);
}

// Perl runs BEGIN blocks while compiling, so even a check would sleep for 60 seconds. check()
// waits 30 at most, so it succeeds only if the 500 ms limit stops perl and finished is still
// emitted.
void TestCheckWindow::longBeginBlockIsStopped() {
    m_w->syntaxCheck()->set_timeout(500);
    check("BEGIN { sleep 60 }\n");
    QVERIFY2(status().contains(QStringLiteral("超时")), qPrintable(status()));
    QCOMPARE(nextMarkedLine(0), -1L);
}

void TestCheckWindow::runKeepsItsOutputAndExplainsBesideIt() {
    // A warning on line 5, then a fatal error on line 7. A progress line rewritten with CRs
    // comes first: the view counts each CR as a line end, which the notes must follow.
    const QByteArray script = "use warnings;\n"
                              "$| = 1;\n"
                              "print \"10%\\r20%\\r\", \"done\\n\";\n"
                              "my $x;\n"
                              "my $s = \"v\" . $x;\n"
                              "my $zero = 0;\n"
                              "print 1 / $zero;\n";
    // Done by hand instead of with run(), because this test starts the script from the menu action
    // and reads the argument of the finished signal.
    m_w->codeEditor()->setDocumentBytes(script);
    QSignalSpy done(m_w->runner(), &runner::ScriptRunner::finished);
    m_w->menuAction(QStringLiteral("执行"))->trigger();
    QVERIFY(done.wait(30000));
    QCOMPARE(done.at(0).at(0).toBool(), true); // perl died

    // What perl itself prints for the same copy of the script.
    QProcess perl;
    // The script sets $| so that its own output is not held back; merged with the error channel,
    // both then arrive in the order perl wrote them and can be compared with the page as one text.
    perl.setProcessChannelMode(QProcess::MergedChannels);
    // The very file the runner used, so that the path and line in perl's messages are identical to
    // those on the page.
    perl.start(QStringLiteral("perl"), {m_w->runner()->scriptPath()});
    QVERIFY(perl.waitForFinished(30000));
    const QString printed = QString::fromUtf8(perl.readAll());
    QVERIFY(printed.contains(QStringLiteral("line 7.")));

    OutputView *out = m_w->outputBox();
    QCOMPARE(out->plainText(), printed);
    QCOMPARE(markersOn(4), 1L << DiagnosticMarks::kWarningMarker);
    QCOMPARE(markersOn(6), 1L << DiagnosticMarks::kErrorMarker);
    // One picture per line: the run's own arrow gives way to them.
    QVERIFY(!m_w->runner()->errorMarkers()->isMarked(4));
    QVERIFY(!m_w->runner()->errorMarkers()->isMarked(6));
    QCOMPARE(nextMarkedLine(0), 4L);
    QCOMPARE(nextMarkedLine(5), 6L);
    // The notes sit on the messages' lines (the CRs make "done" line 2), in their own style.
    const auto *uninitialized = entryWithTemplate(QStringLiteral("Use of uninitialized value%s"));
    const auto *division = entryWithTemplate(QStringLiteral("Illegal division by zero"));
    QVERIFY(uninitialized && division);
    const QStringList lines = outputLines();
    QVERIFY2(lines.at(3).contains(QStringLiteral("at %1 line 5.").arg(m_w->runner()->scriptPath())),
             qPrintable(printed));
    QVERIFY2(lines.at(4).contains(QStringLiteral("at %1 line 7.").arg(m_w->runner()->scriptPath())),
             qPrintable(printed));
    const QString indent = diagnostics::kExplanationIndent;
    // The indent goes before the first line and, through the separator, before each later one.
    QCOMPARE(out->annotation(3),
             indent + diagnostics::explanation_lines(*uninitialized).join(u'\n' + indent));
    QCOMPARE(out->annotation(4),
             indent + diagnostics::explanation_lines(*division).join(u'\n' + indent));
    for (long line : {0L, 1L, 2L, 5L})
        QCOMPARE(out->annotation(line), QString());
    QCOMPARE(out->send(SB::SCI_ANNOTATIONGETSTYLE, 3), long(OutputView::kExplanationStyle));
    QCOMPARE(out->send(SB::SCI_STYLEGETFORE, OutputView::kExplanationStyle), editor::colour::Amber);
    // The hover tip holds perl's message and its explanation.
    const QString tip = m_w->diagnosticMarks()->tip_for_line(6);
    QVERIFY2(tip.startsWith(QStringLiteral("Illegal division by zero at %1 line 7.")
                                .arg(m_w->runner()->scriptPath())),
             qPrintable(tip));
    QVERIFY(tip.contains(meaningOf(*division).trimmed()));

    // F4 and Shift+F4 step through both, wrapping round.
    editor::EditorControl *code = m_w->codeEditor();
    code->setFocus();
    code->send(SB::SCI_GOTOLINE, 0);
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 4L);
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 6L);
    QTest::keyClick(code->view(), Qt::Key_F4);
    QCOMPARE(caretLine(), 4L);
    QTest::keyClick(code->view(), Qt::Key_F4, Qt::ShiftModifier);
    QCOMPARE(caretLine(), 6L);

    // Following the link of the die to line 7 adds no arrow over its picture.
    long dieLine = -1;
    // linkedScriptLine() counts from 1, so 7 here is the line the caret checks below call 6.
    // Without a match dieLine stays -1 and the test stops at the QVERIFY.
    for (long l = 0; l < out->lineCount(); ++l)
        if (out->linkedScriptLine(l) == 7)
            dieLine = l;
    QVERIFY(dieLine >= 0);
    out->setFocus();
    // Return follows the link under the caret, so the caret is put on the link itself first.
    out->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(out->linkPosition(dieLine)));
    QTest::keyClick(out->view(), Qt::Key_Return);
    QCOMPARE(caretLine(), 6L);
    QVERIFY(!m_w->runner()->errorMarkers()->isMarked(6));
    QCOMPARE(markersOn(6), 1L << DiagnosticMarks::kErrorMarker);

    // Typing on line 5 clears its marks; line 7 keeps its own.
    code->send(SB::SCI_GOTOLINE, 4);
    QTest::keyClicks(code->view(), "#");
    QCOMPARE(markersOn(4), 0L);
    QVERIFY(m_w->diagnosticMarks()->tip_for_line(4).isEmpty());
    QCOMPARE(markersOn(6), 1L << DiagnosticMarks::kErrorMarker);

    // The next run replaces everything.
    run("print \"fine\\n\";\n");
    QCOMPARE(out->plainText(), QStringLiteral("fine\n"));
    QCOMPARE(nextMarkedLine(0), -1L);
    // The six lines of the earlier output, to show that none of its notes is left behind.
    for (long line = 0; line < 6; ++line)
        QCOMPARE(out->annotation(line), QString());
}

void TestCheckWindow::endOfAFloodIsStillRead() {
    // 6 MB of output, then the error that ended the run: still marked, its note on its line.
    run("print 'x' x 1023, \"\\n\" for 1 .. 6144;\nmy $zero = 0;\nprint 1 / $zero;\n");
    OutputView *out = m_w->outputBox();
    const long last = out->lineCount() - 2; // the text ends with a line end
    QVERIFY2(out->plainText().endsWith(QStringLiteral("Illegal division by zero at %1 line 3.\n")
                                           .arg(m_w->runner()->scriptPath())),
             qPrintable(out->plainText().right(200)));
    QCOMPARE(last, 6144L);
    QCOMPARE(markersOn(2), 1L << DiagnosticMarks::kErrorMarker);
    QVERIFY(out->annotation(last).startsWith(
        meaningOf(*entryWithTemplate(QStringLiteral("Illegal division by zero")))));
    // The line before belongs to the flood and must have no note, so the note is not one line too
    // high.
    QCOMPARE(out->annotation(last - 1), QString());
}

// The class is declared in this .cpp, so the output of moc has to be included here for its slots
// and meta-object to be compiled in.
QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
