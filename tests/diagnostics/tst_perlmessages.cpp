// Reading perl's output: message forms, continuation lines and hints, quotations over several
// lines, which file and line a message names, and which table entry explains it. The hints are
// also read from what the installed perl prints.

#include "diagnostics/messagematcher.h"
#include "diagnostics/perlmessages.h"

#include <QtTest>

using diagnostics::ItemKind;
using diagnostics::PerlMessage;

// Recorded and live perl output goes through diagnostics::parse_messages here, and the fields of
// each resulting PerlMessage are compared with what a reader of that output would expect. Other
// tests go one step lower: straight to the built-in matcher, to the pattern built from one
// template, or to near_span, which finds a quotation in a line of source. Most tests are table
// driven: a _data function fills named columns and the test of the same name fetches them, once
// per row. No state is shared between tests, and only hintsFromRealPerl starts a process, so it
// needs perl on the path.
Q_DECLARE_METATYPE(diagnostics::ItemKind)

class TestPerlMessages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: a slot ending in _data is not run as a test but supplies the
    // rows for the slot without the suffix, so both must be renamed together.
    void singleMessage_data();
    void singleMessage();
    void hintLinesAreMessagesOfTheirOwn();
    void hintsFromRealPerl_data();
    void hintsFromRealPerl();
    void quotationOverSeveralLines();
    void outputBetweenMessagesIsKept();
    void unknownMessages_data();
    void unknownMessages();
    void mostSpecificTemplateWins_data();
    void mostSpecificTemplateWins();
    void percentSignsThatAreNotPlaceholders();
    void nearSpan_data();
    void nearSpan();
};

void TestPerlMessages::singleMessage_data() {
    QTest::addColumn<QString>("line");
    // This is the name perl was given for the script, "-" when it reads standard input. In the
    // rows below namesScript is true just where the file in the message equals it.
    QTest::addColumn<QString>("scriptName");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<bool>("namesScript");
    QTest::addColumn<QString>("near");
    // A column of this type works because the enum is declared to the meta-type system above.
    QTest::addColumn<ItemKind>("kind");
    // An empty template means that no table entry may explain the message.
    QTest::addColumn<QString>("entryTemplate");

    QTest::newRow("check, full stop")
        << R"(Global symbol "$z" requires explicit package name (did you forget to declare "my $z"?) at - line 7.)"
        << "-"
        << "-" << 7 << true << "" << ItemKind::Error
        << R"(Global symbol "%s" requires explicit package name (did you forget to declare "my %s"?))";
    QTest::newRow("check, near") << R"(syntax error at - line 4, near "print")"
                                 << "-"
                                 << "-" << 4 << true << "print" << ItemKind::Error
                                 << "syntax error";
    // The quotation runs from the first quote after "near" to the last one on the line, so a quote
    // inside it survives: near "" foo" gives the five characters " foo with their leading quote.
    QTest::newRow("near holding quotes")
        << R"(syntax error at - line 3, near "" foo")"
        << "-"
        << "-" << 3 << true << "\" foo" << ItemKind::Error << "syntax error";
    // A tail without a quotation must be cut off as well, or the text would not match its entry;
    // near stays empty.
    QTest::newRow("at end of line")
        << "Missing right curly or square bracket at - line 3, at end of line"
        << "-"
        << "-" << 3 << true << "" << ItemKind::Error << "Missing right curly or square bracket";
    QTest::newRow("at EOF") << "syntax error at - line 3, at EOF"
                            << "-"
                            << "-" << 3 << true << "" << ItemKind::Error << "syntax error";
    // Two line numbers appear, and the script's is the first: 2 is expected, while 1 counts the
    // lines read from STDIN.
    QTest::newRow("run, input line")
        << "Use of uninitialized value $u in addition (+) at _tmp.pl line 2, <STDIN> line 1."
        << "_tmp.pl"
        << "_tmp.pl" << 2 << true << "" << ItemKind::Warning << "Use of uninitialized value%s";
    QTest::newRow("run, chunk of a handle")
        << "Illegal division by zero at _tmp.pl line 9, <$fh> chunk 3."
        << "_tmp.pl"
        << "_tmp.pl" << 9 << true << "" << ItemKind::Error << "Illegal division by zero";
    QTest::newRow("message quoting \" at \" itself")
        << "Can't locate Nope/Mod.pm in @INC (you may need to install the Nope::Mod module) "
           "(@INC contains: /etc/perl /usr/share/perl5 at x) at - line 1."
        << "-"
        << "-" << 1 << true << "" << ItemKind::Error << "Can't locate %s";
    // The path holds a blank, so a file name cannot be taken to end at the first one. File and
    // line are still filled in; only namesScript is false.
    QTest::newRow("module file: listed, no line of the script")
        << "Subroutine f redefined at /usr/share/perl5/My Mod.pm line 12."
        << "-"
        << "/usr/share/perl5/My Mod.pm" << 12 << false << "" << ItemKind::Warning
        << "Subroutine %s redefined";
    QTest::newRow("a run's message is not the check's script")
        << "Died at _tmp.pl line 2."
        << "-"
        << "_tmp.pl" << 2 << false << "" << ItemKind::Error << "Died";
    // Here the place is written as file:line in brackets, ahead of the source text. No entry
    // explains it, and since the call says perl did not fail it counts as a warning.
    QTest::newRow("parenthesised location")
        << "main::(_tmp.pl:12):	print 1;"
        << "_tmp.pl"
        << "_tmp.pl" << 12 << true << "" << ItemKind::Warning << "";
    // The entry is the one for the plain warning; the word "(fatal)" in the text is what raises
    // the kind to Error.
    QTest::newRow("fatal variant of a warning")
        << "Malformed UTF-8 character (fatal) at - line 2."
        << "-"
        << "-" << 2 << true << "" << ItemKind::Error << "Malformed UTF-8 character%s";
    // A summary names no place, so file is empty and line is 0. The leading "-" is the script name
    // and fills the template's %s.
    QTest::newRow("summary of a check")
        << "- had compilation errors."
        << "-"
        << "" << 0 << false << "" << ItemKind::Summary << "%s had compilation errors.";
    // This one is known as a summary although no entry matches it, so the kind cannot come from
    // the table alone.
    QTest::newRow("syntax OK") << "- syntax OK"
                               << "-"
                               << "" << 0 << false << "" << ItemKind::Summary << "";
    // The carriage return stands after the full stop and must not keep the place from being
    // recognised at the end of the line.
    QTest::newRow("carriage return kept off")
        << "Died at _tmp.pl line 5.\r"
        << "_tmp.pl"
        << "_tmp.pl" << 5 << true << "" << ItemKind::Error << "Died";
}

void TestPerlMessages::singleMessage() {
    QFETCH(QString, line);
    QFETCH(QString, scriptName);
    QFETCH(QString, file);
    QFETCH(int, lineNumber);
    QFETCH(bool, namesScript);
    QFETCH(QString, near);
    QFETCH(ItemKind, kind);
    QFETCH(QString, entryTemplate);

    // Passing false for the last argument says perl succeeded, which leaves unexplained messages
    // as warnings. With true, the last of them would become the error, as unknownMessages shows.
    const QList<PerlMessage> items = diagnostics::parse_messages(line + u'\n', scriptName, false);
    QCOMPARE(items.size(), 1);
    const PerlMessage &m = items.at(0);
    QCOMPARE(m.file, file);
    QCOMPARE(m.line, lineNumber);
    QCOMPARE(m.namesScript, namesScript);
    QCOMPARE(m.near, near);
    QCOMPARE(m.kind, kind);
    // The entry pointer is null for an unexplained message; it then counts as an empty template,
    // because a null and an empty QString compare equal.
    QCOMPARE(m.entry ? m.entry->messageTemplate : QString(), entryTemplate);
}

void TestPerlMessages::hintLinesAreMessagesOfTheirOwn() {
    const QString output = QStringLiteral("Bareword found where operator expected at - line 3, "
                                          "near \"\" foo\"\n"
                                          "  (Might be a runaway multi-line \"\" string starting "
                                          "on line 1)\n"
                                          "\t(Missing operator before foo?)\n"
                                          "syntax error at - line 3, near \"\" foo\"\n"
                                          "bad at _tmp.pl line 1.\n"
                                          "\tmain::f() called at _tmp.pl line 4\n"
                                          "\t(an aside no entry explains)\n");
    const QList<PerlMessage> items = diagnostics::parse_messages(output, QStringLiteral("-"), true);
    // Seven lines make five messages: the bareword warning, its two hints, the syntax error, and
    // "bad" together with the two lines after it.
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(0).text.count(u'\n'), 0);
    QCOMPARE(items.at(0).entry->messageTemplate,
             QStringLiteral("%s found where operator expected"));
    QCOMPARE(items.at(0).kind, ItemKind::Warning);
    for (int hint : {1, 2}) {
        QCOMPARE(items.at(hint).line, 3);
        QCOMPARE(items.at(hint).file, QStringLiteral("-"));
        QVERIFY(items.at(hint).namesScript);
        QVERIFY(items.at(hint).entry);
        QCOMPARE(items.at(hint).kind, ItemKind::Warning);
    }
    // The text stays as perl wrote it, so the output panel shows perl's own lines.
    QCOMPARE(items.at(1).text,
             QStringLiteral("  (Might be a runaway multi-line \"\" string starting on line 1)"));
    // This template has no brackets while perl's text has them; the next one includes them. Both
    // ways of writing an entry have to match.
    QCOMPARE(items.at(1).entry->messageTemplate,
             QStringLiteral("Might be a runaway multi-line %s string starting on line %d"));
    QCOMPARE(items.at(2).entry->messageTemplate, QStringLiteral("(Missing operator before %s?)"));
    QCOMPARE(items.at(3).line, 3);
    QCOMPARE(items.at(3).kind, ItemKind::Error);
    // Carp's stack and a bracketed aside the table does not know stay with their message.
    QCOMPARE(items.at(4).text.count(u'\n'), 2);
    QVERIFY(items.at(4).text.contains(QStringLiteral("called at _tmp.pl line 4")));
    QCOMPARE(items.at(4).line, 1);
}

void TestPerlMessages::hintsFromRealPerl_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("messages"); // "template @ line" of each message, in order
    // Appending a digit completes the expected string, so found + u'2' reads "%s found where
    // operator expected @ 2".
    const QString found = QStringLiteral("%s found where operator expected @ ");
    QTest::newRow("missing semicolon")
        << QByteArray("my $x = 1\n$y = 2;\n")
        << QStringList{found + u'2', "(Missing semicolon on previous line?) @ 2",
                       "syntax error @ 2"};
    QTest::newRow("missing operator")
        << QByteArray("print \"a\" $x;\n")
        << QStringList{found + u'1', "(Missing operator before %s?) @ 1", "syntax error @ 1"};
    QTest::newRow("predeclare") << QByteArray("use strict;\nshow \"x\";\nsub show { print @_ }\n")
                                << QStringList{found + u'2', "(Do you need to predeclare %s?) @ 2",
                                               "syntax error @ 2"};
    QTest::newRow("runaway string, two hints under one message")
        << QByteArray("my $s = \"abc;\nprint 1;\n$s = \"x\" if 1 foo;\nprint \"end\";\n")
        << QStringList{found + u'4',
                       "Might be a runaway multi-line %s string starting on line %d @ 4",
                       "(Do you need to predeclare %s?) @ 4",
                       found + u'4',
                       "(Missing semicolon on previous line?) @ 4",
                       "syntax error @ 4",
                       "Can't find string terminator %s anywhere before EOF @ 4"};
    QTest::newRow("name a module does not export")
        << QByteArray("\n\nuse List::Util qw(summ max nosuch);\nprint 1;\n")
        << QStringList{"\"%s\" is not exported by the %s module @ 3",
                       "\"%s\" is not exported by the %s module @ 3",
                       "Can't continue after import errors @ 3",
                       "BEGIN failed--compilation aborted @ 3"};
}

void TestPerlMessages::hintsFromRealPerl() {
    QFETCH(QByteArray, script);
    QFETCH(QStringList, messages);
    QProcess perl;
    // Perl writes its messages to standard error, while readAll() returns standard output by
    // default; without merging, the output would lack them.
    perl.setProcessChannelMode(QProcess::MergedChannels);
    // With "-" perl reads the script from standard input and calls it "-" in its messages, which
    // is the script name handed to the parser below.
    perl.start(QStringLiteral("perl"), {QStringLiteral("-c"), QStringLiteral("-")});
    QVERIFY(perl.waitForStarted());
    perl.write(script);
    // Perl reads until end of file, so without this it would go on waiting and waitForFinished()
    // would time out.
    perl.closeWriteChannel();
    QVERIFY(perl.waitForFinished());
    const QString output = QString::fromUtf8(perl.readAll());
    QStringList seen;
    for (const PerlMessage &m :
         diagnostics::parse_messages(output, QStringLiteral("-"), perl.exitCode() != 0)) {
        // Summaries such as "- had compilation errors." name no line and would fail the check for
        // a place.
        if (m.kind != ItemKind::Error && m.kind != ItemKind::Warning)
            continue;
        // A failed check leaves the function, which also keeps the null entry from being
        // dereferenced two lines down.
        QVERIFY2(m.entry, qPrintable(QStringLiteral("not explained: ") + m.text));
        QVERIFY2(m.namesScript, qPrintable(QStringLiteral("no place: ") + m.text));
        seen << m.entry->messageTemplate + QStringLiteral(" @ ") + QString::number(m.line);
    }
    // Comparing the whole list catches a missing, extra or reordered message, not just a wrong
    // template.
    QCOMPARE(seen, messages);
}

void TestPerlMessages::quotationOverSeveralLines() {
    const QString output = QStringLiteral("syntax error at - line 3, near \") bar\n"
                                          "baz\"\n"
                                          "syntax error at - line 9, near \")\n"
                                          "\n"
                                          "print\"\n"
                                          "- had compilation errors.\n");
    const QList<PerlMessage> items = diagnostics::parse_messages(output, QStringLiteral("-"), true);
    // Six lines make three items: the first message spans two lines, the second three, one of them
    // empty, and the closing quote ends each. The summary after it must not be drawn into the
    // quotation.
    QCOMPARE(items.size(), 3);
    // near leaves out the outer quotes but keeps the line break, while text keeps both.
    QCOMPARE(items.at(0).near, QStringLiteral(") bar\nbaz"));
    QCOMPARE(items.at(0).text, QStringLiteral("syntax error at - line 3, near \") bar\nbaz\""));
    QCOMPARE(items.at(1).near, QStringLiteral(")\n\nprint"));
    QCOMPARE(items.at(1).line, 9);
    QCOMPARE(items.at(2).kind, ItemKind::Summary);
}

void TestPerlMessages::outputBetweenMessagesIsKept() {
    const QString output = QStringLiteral("Hello\n"
                                          "\tindented output\n"
                                          "Use of uninitialized value $x in print at _tmp.pl line "
                                          "2.\n"
                                          "done (really)\n");
    const QList<PerlMessage> items =
        diagnostics::parse_messages(output, QStringLiteral("_tmp.pl"), false);
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).kind, ItemKind::Output);
    QCOMPARE(items.at(1).kind, ItemKind::Output); // no message before it to continue
    QCOMPARE(items.at(1).text, QStringLiteral("\tindented output"));
    QCOMPARE(items.at(2).kind, ItemKind::Warning);
    // A line after a finished message that begins with neither a blank nor a bracket is the
    // program's own output, even with brackets further on.
    QCOMPARE(items.at(3).kind, ItemKind::Output);
    QCOMPARE(items.at(3).text, QStringLiteral("done (really)"));
}

void TestPerlMessages::unknownMessages_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QList<ItemKind>>("kinds");
    // Two messages no entry explains around one the table knows as a warning.
    QTest::newRow("perl failed: its last unknown words are the error")
        << true << QList<ItemKind>{ItemKind::Warning, ItemKind::Warning, ItemKind::Error};
    QTest::newRow("perl succeeded: all are warnings")
        << false << QList<ItemKind>{ItemKind::Warning, ItemKind::Warning, ItemKind::Warning};
}

void TestPerlMessages::unknownMessages() {
    QFETCH(bool, failed);
    QFETCH(QList<ItemKind>, kinds);
    const QString output = QStringLiteral("careful at _tmp.pl line 1.\n"
                                          "Use of uninitialized value in print at _tmp.pl line 2.\n"
                                          "no database at _tmp.pl line 3.\n");
    const QList<PerlMessage> items =
        diagnostics::parse_messages(output, QStringLiteral("_tmp.pl"), failed);
    // The sizes are compared first, so the loop cannot index past the end of items.
    QCOMPARE(items.size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(items.at(i).kind, kinds.at(i));
    // Without an entry, the Warning expected for the first message is the default for unknown
    // text, not a kind found in the table.
    QVERIFY(!items.at(0).entry);
}

void TestPerlMessages::mostSpecificTemplateWins_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entryTemplate");
    // "Can't locate %s", which the table also holds, fits this text too; the template with more
    // fixed words has to win.
    QTest::newRow("method via package, not any file")
        << R"(Can't locate object method "new" via package "Foo" (perhaps you forgot to load "Foo"?))"
        << R"(Can't locate object method "%s" via package "%s" (perhaps you forgot to load "%s"?))";
    QTest::newRow("closed, not unopened, filehandle") << "readline() on closed filehandle $fh"
                                                      << "readline() on closed filehandle %s";
    QTest::newRow("leading placeholder") << "Number found where operator expected"
                                         << "%s found where operator expected";
    QTest::newRow("%d takes digits only")
        << "Too few arguments for subroutine 'main::f' (got 1; expected 2)"
        << "Too few arguments for subroutine '%s' (got %d; expected %d)";
    // "one" is no number, so the template above must not match, and no looser one may step in.
    QTest::newRow("%d refuses words") << "Too few arguments for subroutine 'main::f' (got one; "
                                         "expected 2)"
                                      << "";
    QTest::newRow("no entry: shown without a guess") << "Something odd happened"
                                                     << "";
    // A template has to be matched to its end: this is only the start of "Illegal division by
    // zero".
    QTest::newRow("prefix of a template is not enough") << "Illegal division"
                                                        << "";
}

void TestPerlMessages::mostSpecificTemplateWins() {
    QFETCH(QString, message);
    QFETCH(QString, entryTemplate);
    const diagnostics::DiagnosticEntry *e = diagnostics::builtin_matcher().match(message);
    QCOMPARE(e ? e->messageTemplate : QString(), entryTemplate);
}

void TestPerlMessages::percentSignsThatAreNotPlaceholders() {
    using diagnostics::MessageMatcher;
    // %E is a number format in printf, but here it begins the name of perl's %ENV. The second
    // check makes sure that a number such as 1.5 does not fit in its place.
    const QRegularExpression env(MessageMatcher::template_pattern(
        QStringLiteral("Can't make list assignment to %ENV on this system")));
    QVERIFY(
        env.match(QStringLiteral("Can't make list assignment to %ENV on this system")).hasMatch());
    QVERIFY(!env.match(QStringLiteral("Can't make list assignment to 1.5NV on this system"))
                 .hasMatch());
    // In %%s the first percent sign is literal and the second begins a placeholder, unlike
    // printf's escape: "%a[1]" fits as "%", then "a", then "1" in the brackets.
    const QRegularExpression doubled(MessageMatcher::template_pattern(
        QStringLiteral("%%s[%s] in scalar context better written as $%s[%s]")));
    QVERIFY(doubled.match(QStringLiteral("%a[1] in scalar context better written as $a[1]"))
                .hasMatch());
    // %x takes hexadecimal digits: 1f3a fits and zz does not.
    const QRegularExpression hex(
        MessageMatcher::template_pattern(QStringLiteral("pid %x not a child")));
    QVERIFY(hex.match(QStringLiteral("pid 1f3a not a child")).hasMatch());
    QVERIFY(!hex.match(QStringLiteral("pid zz not a child")).hasMatch());
}

void TestPerlMessages::nearSpan_data() {
    QTest::addColumn<QString>("lineText");
    QTest::addColumn<QString>("near");
    // A start of -1 marks rows where no span may be found.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("whole quotation") << "my $y = $x foo;"
                                     << "$x foo" << 8 << 6;
    // The line does contain "$y " with its blank, yet the span covers only the two characters of
    // $y.
    QTest::newRow("trailing blank of perl's quotation") << "$y = 2;"
                                                        << "$y " << 0 << 2;
    // The full quotation spans two lines and cannot be found in one, so its pieces are tried, and
    // "baz" is on this line.
    QTest::newRow("longest piece on the named line") << "baz;"
                                                     << ") bar\nbaz" << 0 << 3;
    // Positions count UTF-16 units, not bytes: foo starts at 11, where UTF-8 bytes would give 15.
    QTest::newRow("Chinese before the token") << "print \"中文\" foo;"
                                              << "foo" << 11 << 3;
    QTest::newRow("not on the line") << "print 1;"
                                     << "return" << -1 << 0;
    QTest::newRow("nothing quoted") << "print 1;"
                                    << "" << -1 << 0;
}

void TestPerlMessages::nearSpan() {
    QFETCH(QString, lineText);
    QFETCH(QString, near);
    QFETCH(int, start);
    QFETCH(int, length);
    const std::optional<diagnostics::Span> span = diagnostics::near_span(lineText, near);
    // The early return keeps the empty optional from being read below.
    if (start < 0) {
        QVERIFY(!span);
        return;
    }
    QVERIFY(span);
    QCOMPARE(span->start, start);
    QCOMPARE(span->length, length);
}

// No window is needed, so the test runs without a display. The moc file is included afterwards
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPerlMessages)
#include "tst_perlmessages.moc"
