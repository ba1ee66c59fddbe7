// The last session comes back: its files, each at its caret and scroll position, the current one
// current, the window's place and size and its splitters.

#include "app/mainwindow.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/toolkit.h"
#include "scripteddialogs.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using SB = QsciScintillaBase;
using platform::Property;

// Two of the tests make a round trip: a first window is arranged, measured and closed, which saves
// the session, and a second one from newWindow(true) must show the same values. The third restores
// with nothing saved. The settings outlive a window and are shared by the tests, so init() and
// cleanup() both clear them. Expected values are copied into locals before the first window goes
// out of scope.
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void documentsComeBackWithTheirCarets();
    void windowAndSplittersComeBack();
    void aFirstStartKeepsTheDefaults();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    std::unique_ptr<app::MainWindow> newWindow(bool restore);
    static int prop(QWidget *w, Property p) { return platform::get_property(w, p).toInt(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
};

void TestSession::init() {
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<DialogGuard>();
}

void TestSession::cleanup() {
    m_dialogs.reset();
    m_dir.reset();
    QSettings().clear();
}

// Ends the run with qFatal because QVERIFY expands to a bare return, which a function that returns
// a value can't use. A short write counts as a failure too.
QString TestSession::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

// The session is restored before show(), so the window first appears with its restored state, and
// the caller gets it only once it is exposed.
std::unique_ptr<app::MainWindow> TestSession::newWindow(bool restore) {
    auto window = std::make_unique<app::MainWindow>();
    if (restore)
        window->restore_session();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("window not shown");
    return window;
}

void TestSession::documentsComeBackWithTheirCarets() {
    QByteArray longText;
    for (int i = 0; i < 300; ++i)
        longText += "print " + QByteArray::number(i) + ";\n";
    // The four high bytes are two Chinese characters in GBK and are not valid UTF-8, so the
    // encoding check after the restore has something to detect.
    const QString a = writeFile(QStringLiteral("a.pl"), "# \xD6\xD0\xCE\xC4\nmy $a = 1;\n");
    const QString b = writeFile(QStringLiteral("b.pl"), longText);
    const QString c = writeFile(QStringLiteral("c.pl"), "sub f {\n  1;\n}\nf();\n");
    const QString gone = writeFile(QStringLiteral("gone.pl"), "1;\n");

    long aAnchor, aCaret, bCaret, bFirstLine, cCaret;
    {
        auto window = newWindow(false);
        documents::DocumentCommands *docs = window->documents();
        editor::EditorControl *e = window->codeEditor();
        QCOMPARE(docs->open_files({a, b, gone, c}), 4);
        docs->new_document(); // a new text has no file to come back to
        // The typed letter modifies the new text, so closing has to ask about it; the Discard
        // answer below is for that question.
        QTest::keyClicks(e->view(), "x");

        documents::DocumentSet *set = window->documentSet();
        set->setCurrent(set->findByPath(a));
        // Positions count bytes of the editor's UTF-8 text: the word starts after "# " at 2 and
        // has two characters of three bytes, so it ends at 2 + 6 = 8.
        e->send(SB::SCI_SETSEL, 2, 8); // a selection over the Chinese word
        aAnchor = e->send(SB::SCI_GETANCHOR);
        aCaret = e->send(SB::SCI_GETCURRENTPOS);
        set->setCurrent(set->findByPath(b));
        e->send(SB::SCI_GOTOLINE, 250);
        // Scrolling comes after the caret move, since going to a line may scroll by itself. The
        // position reached is read back below and not assumed to be 200.
        e->send(SB::SCI_SETFIRSTVISIBLELINE, 200);
        bCaret = e->currentPos();
        bFirstLine = e->send(SB::SCI_GETFIRSTVISIBLELINE);
        // Guards the later comparison: a view that never scrolled would match a restored one
        // trivially.
        QVERIFY(bFirstLine > 100);
        set->setCurrent(set->findByPath(c));
        e->send(SB::SCI_GOTOPOS, 10);
        cCaret = e->currentPos();
        set->setCurrent(set->findByPath(b)); // b is current at the end

        (*m_dialogs)->messageAnswers = {platform::Button::Discard};
        QVERIFY(window->close()); // saves the session
    }
    // Deleted between the two windows, so the saved session names a file that can't be opened.
    QVERIFY(QFile::remove(gone));

    auto window = newWindow(true);
    documents::DocumentSet *set = window->documentSet();
    editor::EditorControl *e = window->codeEditor();
    // The unsaved text and the deleted file are absent; the rest keep their order, so c moves up
    // behind b.
    QCOMPARE(set->count(), 3);
    QCOMPARE(set->at(0)->path(), a);
    QCOMPARE(set->at(1)->path(), b);
    QCOMPARE(set->at(2)->path(), c);
    QCOMPARE(set->current(), set->at(1));
    QCOMPARE(e->currentPos(), bCaret);
    QCOMPARE(e->send(SB::SCI_GETFIRSTVISIBLELINE), bFirstLine);
    set->setCurrent(set->at(0));
    QCOMPARE(e->send(SB::SCI_GETANCHOR), aAnchor);
    QCOMPARE(e->currentPos(), aCaret);
    QCOMPARE(e->encoding(), text::Encoding::Gbk);
    QVERIFY(!e->send(SB::SCI_GETMODIFY));
    set->setCurrent(set->at(2));
    QCOMPARE(e->currentPos(), cCaret);
    QVERIFY(window->statusBar3()->partText(0).contains(QStringLiteral("1 个文件")));
}

void TestSession::windowAndSplittersComeBack() {
    int left, top, width, height, treeWidth, lowerTop;
    {
        auto window = newWindow(false);
        platform::move_control(window.get(), 30, 20, 760, 560);
        // The tree ends up one less wide than the drag target: 260 gives 259.
        window->on_vertical_splitter_dragged(prop(window->verticalSplitter(), Property::Left), 260);
        window->on_lower_splitter_dragged(prop(window->lowerSplitter(), Property::Top), 300);
        left = prop(window.get(), Property::Left);
        top = prop(window.get(), Property::Top);
        width = prop(window.get(), Property::Width);
        height = prop(window.get(), Property::Height);
        treeWidth = prop(window->functionTree(), Property::Width);
        lowerTop = prop(window->lowerSplitter(), Property::Top);
        QCOMPARE(treeWidth, 259);
        QVERIFY(window->close());
    }
    auto window = newWindow(true);
    QCOMPARE(prop(window.get(), Property::Width), width);
    QCOMPARE(prop(window.get(), Property::Height), height);
    QCOMPARE(prop(window.get(), Property::Left), left);
    QCOMPARE(prop(window.get(), Property::Top), top);
    QCOMPARE(prop(window->functionTree(), Property::Width), treeWidth);
    QCOMPARE(prop(window->lowerSplitter(), Property::Top), lowerTop);
    // The restored splitter holds through a resize; once dragged, the layout is the usual one.
    window->resize(window->size() + QSize(0, 10));
    QCOMPARE(prop(window->functionTree(), Property::Width), treeWidth);
    window->on_vertical_splitter_dragged(prop(window->verticalSplitter(), Property::Left), 200);
    window->resize(window->size() + QSize(0, 10));
    // The tree is back at 180, the default that the first-start test expects, and not near the 200
    // just dragged to.
    QCOMPARE(prop(window->functionTree(), Property::Width), 180);
}

void TestSession::aFirstStartKeepsTheDefaults() {
    // This window stays open while the other is built, so it has saved no session for it to find.
    auto plain = newWindow(false);
    auto restored = newWindow(true);
    for (Property p : {Property::Left, Property::Top, Property::Width, Property::Height})
        QCOMPARE(prop(restored.get(), p), prop(plain.get(), p));
    QCOMPARE(prop(restored->functionTree(), Property::Width), 180);
    QCOMPARE(restored->documentSet()->count(), 1);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
