// The search routine against the installed Scintilla: both directions, each flag, UTF-8 text.

#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "search/editorsearch.h"

#include <QtTest>

using SB = QsciScintillaBase;
using search::MatchRange;

namespace {

// Line 0 starts with a match; a match straddles position 20 (see the backward rows).
const QByteArray kDoc = "print 1;\r\n"          // 0
                        "my $p = 'print';\r\n"  // 10
                        "# 打印中文 print\r\n"; // 28

// Gives the byte offset of the first occurrence, so the needle must be long enough to pick the
// right one: "print'" gives 19, while plain "print" would give 0.
long at(const QByteArray &needle) {
    return kDoc.indexOf(needle);
}

} // namespace

class TestEditorSearch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void flags_data();
    void flags();
    void ranges_data();
    void ranges();

private:
    std::unique_ptr<editor::EditorControl> m_editor;
};

// Runs before each data row, so each search starts on a new control holding kDoc and nothing
// carries over from the row before.
void TestEditorSearch::init() {
    m_editor = std::make_unique<editor::EditorControl>();
    editor::apply_creation_settings(*m_editor);
    m_editor->setDocumentBytes(kDoc);
}

void TestEditorSearch::cleanup() {
    m_editor.reset();
}

void TestEditorSearch::flags_data() {
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("flags");
    QTest::newRow("neither: whole word") << false << false << int(SB::SCFIND_WHOLEWORD);
    QTest::newRow("case") << true << false << int(SB::SCFIND_MATCHCASE);
    QTest::newRow("regex") << false << true << int(SB::SCFIND_REGEXP);
    // With both arguments true the expected value is SCFIND_MATCHCASE alone, so the pattern is
    // then taken literally.
    QTest::newRow("both: case wins") << true << true << int(SB::SCFIND_MATCHCASE);
}

void TestEditorSearch::flags() {
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(int, flags);
    QCOMPARE(search::search_flags(matchCase, regex), flags);
}

// from > to searches backwards: the nearest match that lies wholly before `from`.
void TestEditorSearch::ranges_data() {
    // QtTest checks the type of each streamed value against its column, hence the L suffixes
    // below: a plain 0 is an int and does not fit a long column.
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<long>("from");
    QTest::addColumn<long>("to");
    QTest::addColumn<long>("start"); // -1: not found
    QTest::addColumn<long>("end");

    const int word = SB::SCFIND_WHOLEWORD, regexp = SB::SCFIND_REGEXP;
    const long len = kDoc.size();
    // kDoc is 50 bytes long, with "print" at 0, at 19 (quoted) and at 43 (last).
    const long quoted = at("print'"), last = kDoc.lastIndexOf("print");
    QTest::newRow("forward from 1 skips position 0")
        << QByteArray("print") << word << 1L << len << quoted << quoted + 5;
    QTest::newRow("backward from the end finds the last")
        << QByteArray("print") << word << len << 0L << last << last + 5;
    QTest::newRow("backward reaches position 0")
        << QByteArray("print") << word << quoted << 0L << 0L << 5L;
    // Position 22 lies inside the match at 19 to 24, so the one at 0 to 5 is expected.
    QTest::newRow("backward skips a match straddling the start")
        << QByteArray("print") << word << quoted + 3 << 0L << 0L << 5L;
    QTest::newRow("regex backward finds the nearest")
        << QByteArray("pr[a-z]nt") << regexp << len << 0L << last << last + 5;
    QTest::newRow("regex backward reaches position 0")
        << QByteArray("PR[A-Z]NT") << regexp << quoted << 0L << 0L << 5L;
    // Going from 20 down to 10 there are two one-letter matches, at 14 in "$p" and at 19. A search
    // that returned the first hit counted from the low end would give 14.
    QTest::newRow("regex backward on one line takes the later match")
        << QByteArray("p") << regexp << quoted + 1 << at("my") << quoted << quoted + 1;
    QTest::newRow("whole word sees UTF-8 words")
        << QByteArray("打印中文") << word << 0L << len << at("打印") << at(" print\r\n");
    // "." matches one byte: Scintilla widens the match's end to a whole character, not its start.
    QTest::newRow("byte-wise regex widened to whole characters")
        << QByteArray(".文") << regexp << 0L << len << at("中") << at(" print\r\n");
    // The dot can take only byte 38, the last of 中, in front of 文 at 39. The range expected in
    // both directions is still 36 to 42, two whole characters.
    QTest::newRow("byte-wise regex widened, backwards")
        << QByteArray(".文") << regexp << len << 0L << at("中") << at(" print\r\n");
    QTest::newRow("empty pattern") << QByteArray() << word << 0L << len << -1L << -1L;
    QTest::newRow("invalid regex: open bracket")
        << QByteArray("pr[a-z") << regexp << 0L << len << -1L << -1L;
    QTest::newRow("invalid regex: open group")
        << QByteArray("\\(print") << regexp << 0L << len << -1L << -1L;
    QTest::newRow("empty range") << QByteArray("print") << word << len << len << -1L << -1L;
}

void TestEditorSearch::ranges() {
    QFETCH(QByteArray, pattern);
    QFETCH(int, flags);
    QFETCH(long, from);
    QFETCH(long, to);
    QFETCH(long, start);
    QFETCH(long, end);
    const MatchRange m = search::find_in_editor(*m_editor, pattern, flags, from, to);
    // QCOMPARE leaves the function on a mismatch, so the range is compared only once both sides
    // agree that there is a match. A row with start -1 does not check which range comes back.
    QCOMPARE(m.found(), start >= 0);
    if (m.found())
        QCOMPARE(m, (MatchRange{start, end}));
}

QTEST_MAIN(TestEditorSearch)
#include "tst_editorsearch.moc"
