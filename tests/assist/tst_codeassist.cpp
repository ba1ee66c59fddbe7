// Code assistance driven through the real editor with real key events.

#include "app/mainwindow.h"
#include "assist/codeassist.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "editor/lineends.h"
#include "platform/statusbar.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using SB = QsciScintillaBase;
using assist::CodeAssist;
using editor::EditorControl;

namespace {

// Typing a character writes this text to part 2 of the status bar. The tests blank that part
// first, so finding the text there proves that the key just sent put it there.
const QString kUnsaved = QStringLiteral("是否保存：假");

// An editor set up as at start-up, with the given leaf names, and its code assistance.
struct Session {
    // Declared first so that it is destroyed last. The signal spy in offers goes away first, then
    // window deletes the editor and status bar it owns as children, so neither may be deleted by
    // hand.
    QWidget window;
    EditorControl *editor;
    platform::StatusBar *status;
    CodeAssist *assist;
    std::unique_ptr<QSignalSpy> offers; // every popup request

    // Each word in leafNames must be followed by a space, as in "pretty prune other ". With the
    // default empty value the word list holds just the 25 keywords.
    explicit Session(const QByteArray &leafNames = {}) {
        auto *layout = new QVBoxLayout(&window);
        editor = new EditorControl(&window);
        status = new platform::StatusBar(&window);
        layout->addWidget(editor);
        layout->addWidget(status);
        assist = new CodeAssist(editor, status, &window);
        // The spy is attached before the editor is set up and before any key is sent, so
        // offerRequests() counts from zero for each Session.
        offers = std::make_unique<QSignalSpy>(assist, &CodeAssist::completionOffered);
        editor::apply_creation_settings(*editor);
        // assist has to be assigned before this call, because the second callback reaches it
        // through this. The first callback keeps its own copy of leafNames, so it does not depend
        // on the constructor's argument staying alive.
        editor::setup_editor(
            *editor, [leafNames] { return leafNames; },
            [this](const QByteArray &text) { assist->rebuild_word_list(text); });
        window.resize(600, 400);
        window.show();
        editor->setFocus();
    }

    SB *view() const { return editor->view(); }
    // Gives the first argument of the newest signal. The result is empty both when nothing was
    // requested and when the offer itself was empty, so use offerRequests() to tell the two apart.
    QByteArray lastOffer() const {
        return offers->isEmpty() ? QByteArray() : offers->constLast().at(0).toByteArray();
    }
    int offerRequests() const { return static_cast<int>(offers->count()); }
    bool popupActive() const { return editor->send(SB::SCI_AUTOCACTIVE) != 0; }
    QByteArray popupCurrent() const {
        QByteArray buffer(256, '\0');
        // The component fills the buffer and returns the length of the entry, which is then used
        // to cut off the zero bytes behind it.
        const long len =
            editor->view()->SendScintilla(SB::SCI_AUTOCGETCURRENTTEXT, 0UL, buffer.data());
        return buffer.left(len);
    }
    // Types the text; "\n" stands for the Enter key and "\u2193" for the Down key.
    void type(const QString &text, Qt::KeyboardModifiers enterModifiers = Qt::NoModifier) const {
        // Keys go one at a time to the inner Scintilla view, so every character passes through the
        // same event handling as a user's typing. enterModifiers applies to Enter alone, not to
        // letters or Down.
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(view(), Qt::Key_Return, enterModifiers);
            else if (c == QChar(0x2193))
                QTest::keyClick(view(), Qt::Key_Down);
            else
                QTest::keyClicks(view(), QString(c));
        }
    }
    void backspace() const { QTest::keyClick(view(), Qt::Key_Backspace); }
    // The caret is a byte offset, not a character count, and a negative value means the end of the
    // text. The line end mode is set after the text, since it is derived from that text.
    void setDocument(const QByteArray &text, long caret) const {
        editor->setDocumentBytes(text);
        // As "打开" does: the document's first line end decides what Enter inserts.
        editor->send(SB::SCI_SETEOLMODE, static_cast<unsigned long>(editor::detect_eol_mode(text)));
        editor->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(caret < 0 ? text.size() : caret));
    }
};

// Skips the first from words and keeps the order, duplicates and empty entries of the rest. Tests
// pass 25 to skip the keywords, or 26 when one leaf was given too; from must not exceed the size
// of the list.
QByteArrayList wordsAfter(const CodeAssist &a, qsizetype from) {
    const auto &w = a.wordList().words();
    return QByteArrayList(w.begin() + from, w.end());
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once per row of the
// slot with the same name plus _data. The tests build their own Session or main window, so typed
// words and harvested variables do not carry over from one to the next.
class TestCodeAssist : public QObject {
    Q_OBJECT

private slots:
    void startupListIsKeywordsThenLeaves();
    void typicalRequestAndChoosing();
    void harvestedVariableIsOffered();
    void resetAndPunctuation();
    void capitalFirstLetterShowsNoPopup();
    void backspace();
    void chineseCharacters();
    void disableAutoHintFromMenu();
    void enterIndents_data();
    void enterIndents();
    void indentationFollowsCode_data();
    void indentationFollowsCode();
    void classicIndentationIsASetting();
    void enterHarvestsWholeLine_data();
    void enterHarvestsWholeLine();
};

void TestCodeAssist::startupListIsKeywordsThenLeaves() {
    // The two spaces after print stand for an empty leaf between them, while the final space only
    // ends the last word and adds no entry.
    Session s("open file print  中文函数 ");
    const auto &words = s.assist->wordList().words();
    const QByteArrayList keywords = QByteArray(editor::kKeywordSet0).split(' ');
    QCOMPARE(keywords.size(), 25);
    QCOMPARE(QByteArrayList(words.begin(), words.begin() + 25), keywords);
    // A leaf with a space gives two words; an empty leaf gives an empty word.
    QCOMPARE(wordsAfter(*s.assist, 25), (QByteArrayList{"open", "file", "print", "", "中文函数"}));

    // The leading space resets the typed word, so the second call matches "pri" and not "fipri".
    // The offer keeps list order and duplicates: print and printf come from the keywords, the
    // second print from the leaf.
    s.type(" fi");
    QCOMPARE(s.lastOffer(), QByteArray("file "));
    s.type(" pri");
    QCOMPARE(s.lastOffer(), QByteArray("print printf print "));
}

void TestCodeAssist::typicalRequestAndChoosing() {
    // NOTE: the component assumes a sorted list when it selects the typed prefix; leaves that sort
    // after the keywords keep the popup open for p as well as for pr.
    Session s("pretty prune other ");
    s.status->setPartText(2, QString());
    s.type(" p");
    QCOMPARE(s.assist->typedWord(), QByteArray("p"));
    QCOMPARE(s.status->partText(2), kUnsaved);
    QCOMPARE(s.lastOffer(), QByteArray("print printf pack pretty prune "));
    QVERIFY(s.popupActive());

    s.type("r");
    QCOMPARE(s.assist->typedWord(), QByteArray("pr"));
    QCOMPARE(s.lastOffer(), QByteArray("print printf pretty prune "));
    QVERIFY(s.popupActive());
    QCOMPARE(s.popupCurrent(), QByteArray("print"));

    // Choosing printf replaces the two typed bytes; Enter puts in no line break.
    const long lines = s.editor->lineCount();
    // Down moves from print to printf, the next entry of the offer. The line count was taken
    // before this, so comparing it after Enter shows that the key was used up by the popup.
    QTest::keyClick(s.view(), Qt::Key_Down);
    QCOMPARE(s.popupCurrent(), QByteArray("printf"));
    QTest::keyClick(s.view(), Qt::Key_Return);
    QVERIFY(!s.popupActive());
    QCOMPARE(s.editor->lineCount(), lines);
    QVERIFY(s.editor->text().endsWith("\n printf"));
    // Choosing raises no character event: the old prefix stays and the next letter extends it.
    QCOMPARE(s.assist->typedWord(), QByteArray("pr"));
    // The document now reads "printfi" while the typed word is "pri". The offer therefore follows
    // the buffer of typed keys, not the text left of the caret.
    s.type("i");
    QCOMPARE(s.assist->typedWord(), QByteArray("pri"));
    QCOMPARE(s.lastOffer(), QByteArray("print printf "));
}

void TestCodeAssist::harvestedVariableIsOffered() {
    Session s;
    // Enter harvests the line, and of its words just $count is new in the list. It lands directly
    // after the 25 keywords because this Session has no leaves.
    s.type("my $count = 1;\n");
    QVERIFY(s.assist->typedWord().isEmpty()); // "\r" and "\n" reset
    QCOMPARE(wordsAfter(*s.assist, 25), QByteArrayList{"$count"});
    s.type("$c");
    QCOMPARE(s.assist->typedWord(), QByteArray("$c"));
    QCOMPARE(s.lastOffer(), QByteArray("$count "));
    QVERIFY(s.popupActive());
    QCOMPARE(s.popupCurrent(), QByteArray("$count"));
}

void TestCodeAssist::resetAndPunctuation() {
    Session s;
    s.type("print");
    // One request per letter of "print". The count then stays at 5 for "(" and rises to 8 with the
    // three characters of "a;b", which shows that a semicolon extends the word where a bracket
    // ends it.
    QCOMPARE(s.offerRequests(), 5);
    s.type("(");
    QVERIFY(s.assist->typedWord().isEmpty());
    QCOMPARE(s.offerRequests(), 5); // an empty buffer requests nothing
    QVERIFY(!s.popupActive());

    s.type("a;b");
    QCOMPARE(s.assist->typedWord(), QByteArray("a;b"));
    // Requested also with an empty offer; the component then shows nothing.
    QCOMPARE(s.offerRequests(), 8);
    QCOMPARE(s.lastOffer(), QByteArray());
    QVERIFY(!s.popupActive());
    s.type(" ");
    QVERIFY(s.assist->typedWord().isEmpty());
}

void TestCodeAssist::capitalFirstLetterShowsNoPopup() {
    Session s;
    s.type("Pr");
    QCOMPARE(s.assist->typedWord(), QByteArray("Pr"));
    // The offer ignores the case of the typed P and still lists both keywords, so the missing
    // popup is not due to an empty offer.
    QCOMPARE(s.lastOffer(), QByteArray("print printf "));
    // The component selects case-sensitively: no entry begins with "Pr".
    QVERIFY(!s.popupActive());
}

void TestCodeAssist::backspace() {
    Session s;
    // The space leaves the typed word empty, so Backspace has nothing to shorten and must not
    // request an offer.
    s.type(" ");
    s.backspace();
    QVERIFY(s.assist->typedWord().isEmpty());
    QCOMPARE(s.offerRequests(), 0);

    s.type("pri");
    QVERIFY(s.popupActive());
    const int before = s.offerRequests();
    // Blanked after typing, which had filled it, so that the check below can tell whether
    // Backspace writes to it.
    s.status->setPartText(2, QString());
    s.backspace();
    QCOMPARE(s.assist->typedWord(), QByteArray("pr"));
    QCOMPARE(s.offerRequests(), before + 1);
    QCOMPARE(s.lastOffer(), QByteArray("print printf "));
    QVERIFY(s.editor->text().endsWith("pr"));
    // The deletion moves the caret before where that popup opened, which closes it.
    QVERIFY(!s.popupActive());
    QCOMPARE(s.status->partText(2), QString()); // Backspace is no typed character

    // Backspace shortens the buffer whatever lies left of the caret.
    s.editor->send(SB::SCI_GOTOPOS, 0);
    // At position 0 there is nothing to delete, so the change from "pr" to "p" can come from the
    // key press alone.
    s.backspace();
    QCOMPARE(s.assist->typedWord(), QByteArray("p"));
}

void TestCodeAssist::chineseCharacters() {
    Session s("中文函数 中国 ");
    // The key code is 0 and the character travels in the event's text, because QTest::keyClick has
    // no key for it.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("中"));
    QApplication::sendEvent(s.view(), &key);
    QCOMPARE(s.assist->typedWord(), QByteArray("中"));
    QCOMPARE(s.lastOffer(), QByteArray("中文函数 中国 "));
    QVERIFY(s.popupActive());

    // An input method delivers a whole string in one event rather than key by key. Both characters
    // must be appended to the word that the key event began.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("文字"));
    QApplication::sendEvent(s.view(), &commit);
    QCOMPARE(s.assist->typedWord(), QByteArray("中文字"));
    QVERIFY(s.editor->text().endsWith("中文字"));

    // Backspace has to remove a whole character from the byte buffer, not one byte. At "中文" the
    // offer drops 中国, which matched while the word was just "中".
    s.backspace();
    QCOMPARE(s.assist->typedWord(), QByteArray("中文"));
    QCOMPARE(s.lastOffer(), QByteArray("中文函数 "));
    s.backspace();
    QCOMPARE(s.assist->typedWord(), QByteArray("中"));
    QVERIFY(s.editor->text().endsWith("\n中"));
}

void TestCodeAssist::disableAutoHintFromMenu() {
    // Answers any dialog from the script, so the test cannot hang on one. Declared before the
    // window so that it is still installed while the window is destroyed.
    DialogGuard dialogs;
    app::MainWindow w;
    w.show();
    CodeAssist *assist = w.codeAssist();
    EditorControl *e = w.codeEditor();
    QSignalSpy offers(assist, &CodeAssist::completionOffered);
    QAction *item = w.menuAction(QStringLiteral("关闭自动提示"));
    QVERIFY(item);
    // The item works one way: triggering it twice leaves hints off, and it neither gains a check
    // mark nor changes its text.
    item->trigger();
    QVERIFY(assist->autoHintDisabled());
    item->trigger(); // again: no change
    QVERIFY(item->isEnabled());
    QVERIFY(!item->isChecked());
    QCOMPARE(item->text(), QStringLiteral("关闭自动提示"));

    // With hints off, typing must still update the status bar and the typed word; only the
    // requests and the popup are gone.
    w.statusBar3()->setPartText(2, QString());
    e->setFocus();
    QTest::keyClicks(e->view(), "pr");
    QCOMPARE(w.statusBar3()->partText(2), kUnsaved);
    QCOMPARE(assist->typedWord(), QByteArray("pr")); // still kept up to date
    QCOMPARE(offers.count(), 0);
    QVERIFY(!e->send(SB::SCI_AUTOCACTIVE));
    QTest::keyClick(e->view(), Qt::Key_Backspace);
    QCOMPARE(assist->typedWord(), QByteArray("p"));
    QCOMPARE(offers.count(), 0);
    // Enter still harvests.
    QTest::keyClicks(e->view(), " $total");
    QTest::keyClick(e->view(), Qt::Key_Return);
    QVERIFY(assist->wordList().contains("$total"));
}

void TestCodeAssist::enterIndents_data() {
    // Streamed values must have exactly the type of their column, hence -1L for long and int(...)
    // for the modifiers. A bare string literal is stored as a QString, which suits keys, while the
    // byte columns need an explicit QByteArray.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<long>("caret"); // -1: end of the document
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("enterModifiers");
    QTest::addColumn<QByteArray>("expected");

    // Typing at the end only ever looks at the line just above.
    QTest::newRow("sub at the end, two more lines")
        << QByteArray() << -1L << "sub f {\nmy $a;\nprint;\n"
        << 0 << QByteArray("sub f {\n\tmy $a;\nprint;\n");
    QByteArray twenty = "  if (\r\n";
    for (int i = 1; i < 20; ++i)
        twenty += i == 19 ? "a" : "a\r\n";
    const long line5End = 8 + 4 * 3 + 1;
    QTest::newRow("line 5 of 20 reaches line 0")
        << twenty << line5End << "\n"
        << 0 << QByteArray(twenty).replace(line5End - 1, 3, "\t  a\r\n\r\n");
    const long line18End = 8 + 17 * 3 + 1;
    QTest::newRow("line 18 of 20 looks at two lines only")
        << twenty << line18End << "\n"
        << 0 << QByteArray(twenty).insert(line18End, "\r\n");
    QTest::newRow("line 0") << QByteArray("x = 1;\r\n{\r\n") << 6L << "\n"
                            << 0 << QByteArray("x = 1;\r\n\r\n{\r\n");
    // In classic mode a closing brace counts like any other text and ends up one tab deeper than
    // its opening line. The default mode, tested further down, moves it back instead.
    QTest::newRow("closing brace under opening line") << QByteArray("\tsub f {\r\n") << -1L << "}\n"
                                                      << 0 << QByteArray("\tsub f {\r\n\t\t}\r\n");
    // "if (" and its line end take 6 bytes, so 9 lies right behind foo. The line holding foo is
    // indented, and the part moved down keeps its own leading space and nothing more.
    QTest::newRow("middle of a line") << QByteArray("if (\r\nfoo bar") << 9L << "\n"
                                      << 0 << QByteArray("if (\r\n\tfoo\r\n bar");
    // Enter accepts print and inserts no line end, yet the line is still indented under its
    // opening line.
    QTest::newRow("popup open") << QByteArray("if (\r\n") << -1L << "pr\n"
                                << 0 << QByteArray("if (\r\n\tprint");
    // The component would replace the wrong bytes if the line moved under the open popup.
    QTest::newRow("popup open, indentation shrinks") << QByteArray("if (\r\n\t\t") << -1L << "pr\n"
                                                     << 0 << QByteArray("if (\r\n\tprint");
    QTest::newRow("popup open, chosen entry")
        << QByteArray("if (\r\n") << -1L << QStringLiteral("pr\u2193\n") << 0
        << QByteArray("if (\r\n\tprintf");
    // Ctrl+Enter does not accept: the popup closes, so a later Tab cannot accept either.
    QTest::newRow("popup open, ctrl enter")
        << QByteArray("if (\r\n") << -1L << "pr\n\t" << int(Qt::ControlModifier)
        << QByteArray("if (\r\n\tpr\t");
    QTest::newRow("shift enter") << QByteArray("sub f {\r\n") << -1L << "x\n"
                                 << int(Qt::ShiftModifier) << QByteArray("sub f {\r\n\tx\r\n");
    QTest::newRow("LF opening line") << QByteArray("sub f {\n") << -1L << "x\n"
                                     << 0 << QByteArray("sub f {\n\tx\n");
    // The new indentation is a tab placed in front of the opening line's own two spaces, which are
    // copied and not converted.
    QTest::newRow("odd indentation") << QByteArray("  foo(\r\n") << -1L << "x\n"
                                     << 0 << QByteArray("  foo(\r\n\t  x\r\n");
}

void TestCodeAssist::enterIndents() {
    QFETCH(QByteArray, document);
    QFETCH(long, caret);
    QFETCH(QString, keys);
    QFETCH(int, enterModifiers);
    QFETCH(QByteArray, expected);
    Session s;
    // Classic mode indents the line that Enter finishes, looking at lines above it, and starts the
    // new line at column 0. It must be switched on before the keys are sent, since the default
    // mode indents the new line.
    s.assist->set_classic_indentation(true);
    s.setDocument(document, caret);
    s.type(keys, Qt::KeyboardModifiers(enterModifiers));
    QCOMPARE(s.editor->text(), expected);
}

void TestCodeAssist::indentationFollowsCode_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<long>("caret"); // -1: end of the document
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<long>("caretAfter"); // -1: end of the document

    // Enter after "{" starts the next line with a tab, and Enter after "my $a;" repeats it. The
    // closing brace, typed first on its line, takes that tab away again.
    QTest::newRow("block of two lines and its closing brace")
        << QByteArray() << -1L << "sub f {\nmy $a;\nprint;\n}\n"
        << QByteArray("sub f {\n\tmy $a;\n\tprint;\n}\n") << -1L;
    QTest::newRow("after a plain line") << QByteArray("\t\tx = 1;") << -1L << "\n"
                                        << QByteArray("\t\tx = 1;\n\t\t") << -1L;
    // Each opening bracket adds one tab to the indentation of its own line: one tab becomes two
    // after "(", and three after "[".
    QTest::newRow("after ( and [") << QByteArray("\tf(") << -1L << "\n[\n"
                                   << QByteArray("\tf(\n\t\t[\n\t\t\t") << -1L;
    QTest::newRow("CR LF document") << QByteArray("if (1) {\r\n\tx;") << -1L << "\n}"
                                    << QByteArray("if (1) {\r\n\tx;\r\n}") << -1L;
    // The new line first copies the two tabs above it. Typing ")" then replaces them with the two
    // spaces of the line holding the matching "(", not simply with one tab less.
    QTest::newRow("closing bracket goes back to its opening line")
        << QByteArray("  foo(1,\n\t\t2") << -1L << "\n)" << QByteArray("  foo(1,\n\t\t2\n  )")
        << -1L;
    QTest::newRow("closing bracket after text stays")
        << QByteArray("\tif (x) {\n\t\ty;") << -1L << "}" << QByteArray("\tif (x) {\n\t\ty;}")
        << -1L;
    // Offset 8 lies just before the 2. The line end and the copied tab add two bytes, so the caret
    // ends at 10, still before the 2.
    QTest::newRow("Enter inside a line") << QByteArray("\tfoo(1, 2);") << 8L << "\n"
                                         << QByteArray("\tfoo(1, \n\t2);") << 10L;
    // Offset 8 lies between the braces. One Enter makes two lines: an inner one with two tabs, and
    // the brace back at one tab. The caret stays on the inner line at 8 + 1 + 2 = 11.
    QTest::newRow("Enter between braces") << QByteArray("\tsub f {}") << 8L << "\n"
                                          << QByteArray("\tsub f {\n\t\t\n\t}") << 11L;
    QTest::newRow("popup accepted, no line") << QByteArray("if (\n\t") << -1L << "pr\n"
                                             << QByteArray("if (\n\tprint") << -1L;
}

void TestCodeAssist::indentationFollowsCode() {
    QFETCH(QByteArray, document);
    QFETCH(long, caret);
    QFETCH(QString, keys);
    QFETCH(QByteArray, expected);
    QFETCH(long, caretAfter);
    Session s;
    QVERIFY(!s.assist->classicIndentation()); // the default
    s.setDocument(document, caret);
    s.type(keys);
    QCOMPARE(s.editor->text(), expected);
    // The caret is checked as well as the text, because the right text with a misplaced caret
    // would send the next key to the wrong spot.
    QCOMPARE(s.editor->currentPos(), caretAfter < 0 ? s.editor->length() : caretAfter);
}

void TestCodeAssist::classicIndentationIsASetting() {
    QStandardPaths::setTestModeEnabled(true);
    // Written before the Session is built, because the check right after construction expects the
    // new CodeAssist to have picked it up.
    QSettings().setValue(assist::kClassicIndentKey, true);
    {
        Session s;
        QVERIFY(s.assist->classicIndentation());
        s.setDocument("\tx;", -1);
        s.type("\n");
        QCOMPARE(s.editor->text(), QByteArray("\tx;\n")); // column 0, as written
    }
    // Removed once the Session is gone, so that Sessions created later start with the default
    // indentation again.
    QSettings().remove(assist::kClassicIndentKey);
    QStandardPaths::setTestModeEnabled(false);
}

void TestCodeAssist::enterHarvestsWholeLine_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<long>("caret"); // -1: end of the document
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArrayList>("added");
    // The line has no line end behind it, so harvesting must not cut a fixed number of bytes off
    // its end, or $count would come out short.
    QTest::newRow("last line keeps its last character")
        << QByteArray("x\r\nmy $count") << -1L << "\n"
        << QByteArrayList{"$count"};
    // Offset 5 lies right after $a. Enter splits the line there, but $b from the part moved down
    // must be harvested too.
    QTest::newRow("part after the caret") << QByteArray("my $a = $b;\r\nz") << 5L << "\n"
                                          << QByteArrayList{"$a", "$b"};
    // The line as it stands before the component accepts the completion.
    QTest::newRow("popup open") << QByteArray("f($x, ") << -1L << "$na\n"
                                << QByteArrayList{"$x", "$na"};
}

void TestCodeAssist::enterHarvestsWholeLine() {
    QFETCH(QByteArray, document);
    QFETCH(long, caret);
    QFETCH(QString, keys);
    QFETCH(QByteArrayList, added);
    Session s("$nap ");
    s.setDocument(document, caret);
    s.type(keys);
    // 26 skips the 25 keywords and the leaf $nap. In the popup row that leaf is what gets
    // accepted, yet the list must gain the typed $na.
    QCOMPARE(wordsAfter(*s.assist, 26), added);
}

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// a class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestCodeAssist)
#include "tst_codeassist.moc"
