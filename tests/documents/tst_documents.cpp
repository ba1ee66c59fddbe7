// Several documents in the one window: switching keeps each one's text and state, a file opens
// once, closing and quitting ask about every modified one, bad files are refused.

#include "app/mainwindow.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "documents/documenttabs.h"
#include "editor/editorcontrol.h"
#include "platform/statusbar.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

using SB = QsciScintillaBase;
using documents::Document;

class TestDocuments : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchingKeepsEachDocumentsState();
    void aFileOpensOnce();
    void newAndOpenUseTabs();
    void closingAsksWhenModified();
    void quittingListsEveryModifiedDocument();
    void failedSaveKeepsTheWindowOpen();
    void outsideChangesReloadOrAsk();
    void badFilesAreRefused_data();
    void badFilesAreRefused();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    Document *current() const { return m_window->documentSet()->current(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_window;
    editor::EditorControl *m_editor = nullptr;
    documents::DocumentCommands *m_docs = nullptr;
};

void TestDocuments::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<DialogGuard>();
    m_window = std::make_unique<app::MainWindow>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_editor = m_window->codeEditor();
    m_docs = m_window->documents();
    m_editor->setFocus();
}

void TestDocuments::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestDocuments::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

QByteArray TestDocuments::readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestDocuments::key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(m_editor->view(), Qt::Key(key), modifiers);
}

void TestDocuments::switchingKeepsEachDocumentsState() {
    // One GBK file with CR LF, one UTF-8 file with LF; each edited, caret placed, one line
    // bookmarked, one folded.
    const QString gbk = writeFile(QStringLiteral("gbk.pl"),
                                  "# \xD6\xD0\xCE\xC4\r\nsub f {\r\n  1;\r\n}\r\nprint 2;\r\n");
    const QString utf8 = writeFile(QStringLiteral("utf8.pl"), "# 中文\nmy $x = 1;\nprint $x;\n");
    QVERIFY(m_docs->open_file(gbk));
    Document *a = current();
    m_editor->send(SB::SCI_GOTOPOS, 0);
    QTest::keyClicks(m_editor->view(), "A");
    m_editor->send(SB::SCI_MARKERADD, 4, 1); // bookmark on "print 2;"
    m_editor->send(SB::SCI_COLOURISE, 0, -1);
    m_editor->send(SB::SCI_FOLDLINE, 1, SB::SC_FOLDACTION_CONTRACT);
    m_editor->send(SB::SCI_GOTOLINE, 4);
    const QByteArray aText = m_editor->text();

    QVERIFY(m_docs->open_file(utf8));
    Document *b = current();
    QVERIFY(a != b);
    QCOMPARE(m_window->documentSet()->count(), 2);
    QVERIFY(m_window->documentTabs()->isVisible());
    m_editor->send(SB::SCI_GOTOLINE, 2);
    QTest::keyClicks(m_editor->view(), "B");
    const long bCaret = m_editor->currentPos();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarvolen 1.0    ") + utf8);
    QCOMPARE(m_window->formatLabel()->text(), QStringLiteral("UTF-8  LF"));

    // Ctrl+Tab back to the GBK file.
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(current(), a);
    QCOMPARE(m_editor->text(), aText);
    QCOMPARE(m_editor->lineFromPosition(m_editor->currentPos()), 4L);
    QCOMPARE(m_editor->encoding(), text::Encoding::Gbk);
    QCOMPARE(m_editor->send(SB::SCI_GETEOLMODE), long(SB::SC_EOL_CRLF));
    QVERIFY(m_editor->send(SB::SCI_GETMODIFY));
    QVERIFY(m_editor->send(SB::SCI_MARKERGET, 4) & 2);
    QVERIFY(!m_editor->send(SB::SCI_GETFOLDEXPANDED, 1));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarvolen 1.0    ") + gbk);
    QCOMPARE(m_window->formatLabel()->text(), QStringLiteral("GBK  CR LF"));
    QCOMPARE(m_window->statusBar3()->partText(2), QStringLiteral("是否保存：假"));
    // Undo belongs to the document: it takes back this document's own edit only.
    m_window->menuAction(QStringLiteral("撤销"))->trigger();
    QVERIFY(!m_editor->send(SB::SCI_GETMODIFY));

    // Ctrl+PageDown to the UTF-8 one: its own state.
    key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(current(), b);
    QCOMPARE(m_editor->text(), QByteArray("# 中文\nmy $x = 1;\nBprint $x;\n"));
    QCOMPARE(m_editor->currentPos(), bCaret);
    QCOMPARE(m_editor->encoding(), text::Encoding::Utf8);
    QCOMPARE(m_editor->send(SB::SCI_GETEOLMODE), long(SB::SC_EOL_LF));
    QCOMPARE(m_editor->send(SB::SCI_MARKERGET, 4), 0L);
    // The tabs say which one is modified.
    QCOMPARE(m_window->documentTabs()->tabText(0), QStringLiteral("gbk.pl"));
    QCOMPARE(m_window->documentTabs()->tabText(1), QStringLiteral("utf8.pl *"));
    // Each saves to its own file, in its own encoding.
    QVERIFY(m_docs->save(a));
    QVERIFY(m_docs->save(b));
    QCOMPARE(readFile(gbk),
             QByteArray("# \xD6\xD0\xCE\xC4\r\nsub f {\r\n  1;\r\n}\r\nprint 2;\r\n"));
    QCOMPARE(readFile(utf8), QByteArray("# 中文\nmy $x = 1;\nBprint $x;\n"));
    QCOMPARE(current(), b);
}

void TestDocuments::aFileOpensOnce() {
    const QString path = writeFile(QStringLiteral("once.pl"), "print 1;\n");
    QVERIFY(QFile::link(path, m_dir->filePath(QStringLiteral("link.pl"))));
    QVERIFY(m_docs->open_file(path));
    m_editor->addText("# edited\n");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(m_docs->open_file(m_dir->filePath(QStringLiteral("./sub/../once.pl"))));
    QVERIFY(m_docs->open_file(m_dir->filePath(QStringLiteral("link.pl"))));
    QVERIFY(m_docs->open_file(path));
    QCOMPARE(m_window->documentSet()->count(), 1);
    // The edit is still there: the file was switched to, not read again.
    QVERIFY(m_editor->text().startsWith("# edited\n"));
}

void TestDocuments::newAndOpenUseTabs() {
    auto &d = **m_dialogs;
    // The start-up text is untouched: the first file opened takes its tab.
    QVERIFY(!m_window->documentTabs()->isVisible());
    const QString one = writeFile(QStringLiteral("one.pl"), "1;\n");
    const QString two = writeFile(QStringLiteral("two.pl"), "2;\n");
    d.fileListAnswers = {QStringList{one, two}};
    m_window->menuAction(QStringLiteral("打开"))->trigger();
    QCOMPARE(m_window->documentSet()->count(), 2);
    QCOMPARE(m_window->documentSet()->at(0)->path(), one);
    QCOMPARE(current()->path(), two);
    // "新建" adds an empty tab and asks nothing.
    d.calls.clear();
    m_window->menuAction(QStringLiteral("新建"))->trigger();
    QVERIFY(d.calls.isEmpty());
    QCOMPARE(m_window->documentSet()->count(), 3);
    QCOMPARE(m_editor->length(), 0L);
    QCOMPARE(m_window->windowTitle(), app::kMainTitle);
    QCOMPARE(m_window->documentTabs()->tabText(2), QStringLiteral("未命名1"));
    // That untouched new one gives way to the next file opened.
    const QString three = writeFile(QStringLiteral("three.pl"), "3;\n");
    QVERIFY(m_docs->open_file(three));
    QCOMPARE(m_window->documentSet()->count(), 3);
    QCOMPARE(m_window->documentTabs()->tabText(2), QStringLiteral("three.pl"));
    // Tabs dragged to another place keep the documents' order in step.
    m_window->documentTabs()->moveTab(2, 0);
    QCOMPARE(m_window->documentSet()->at(0)->path(), three);
    QCOMPARE(current()->path(), three);
}

void TestDocuments::closingAsksWhenModified() {
    auto &d = **m_dialogs;
    const QString path = writeFile(QStringLiteral("c.pl"), "1;\n");
    QVERIFY(m_docs->open_file(path));
    m_window->menuAction(QStringLiteral("新建"))->trigger();
    QTest::keyClicks(m_editor->view(), "x");
    // Ctrl+W on a modified text: 取消 keeps it, 不保存 closes it.
    d.messageAnswers = {platform::Button::Cancel};
    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_window->documentSet()->count(), 2);
    QCOMPARE(d.calls.last().buttons, platform::Buttons::SaveDiscardCancel);
    d.messageAnswers = {platform::Button::Discard};
    key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_window->documentSet()->count(), 1);
    QCOMPARE(current()->path(), path);
    QVERIFY(!m_window->documentTabs()->isVisible());
    // Closing the last one leaves a new empty text.
    d.calls.clear();
    key(Qt::Key_W, Qt::ControlModifier);
    QVERIFY(d.calls.isEmpty());
    QCOMPARE(m_window->documentSet()->count(), 1);
    QVERIFY(current()->path().isEmpty());
    QCOMPARE(m_editor->length(), 0L);
}

void TestDocuments::quittingListsEveryModifiedDocument() {
    auto &d = **m_dialogs;
    const QString a = writeFile(QStringLiteral("a.pl"), "a;\n");
    const QString b = writeFile(QStringLiteral("b.pl"), "b;\n");
    const QString c = writeFile(QStringLiteral("c.pl"), "c;\n");
    QVERIFY(m_docs->open_files({a, b, c}) == 3);
    for (Document *document : m_window->documentSet()->documents())
        if (document->path() != c) {
            m_window->documentSet()->setCurrent(document);
            m_editor->send(SB::SCI_DOCUMENTEND);
            m_editor->addText("# more\n");
        }
    // 取消: nothing happens; 全部保存: both are written and the window closes.
    d.messageAnswers = {platform::Button::Cancel};
    QVERIFY(!m_window->close());
    QCOMPARE(d.calls.size(), 1);
    const DialogCall question = d.calls.first();
    QCOMPARE(question.buttons, platform::Buttons::SaveAllDiscardCancel);
    QVERIFY(question.text.contains(a) && question.text.contains(b));
    QVERIFY(!question.text.contains(c));
    d.messageAnswers = {platform::Button::Save};
    QVERIFY(m_window->close());
    QCOMPARE(readFile(a), QByteArray("a;\n# more\n"));
    QCOMPARE(readFile(b), QByteArray("b;\n# more\n"));
    QCOMPARE(readFile(c), QByteArray("c;\n"));
}

void TestDocuments::failedSaveKeepsTheWindowOpen() {
    auto &d = **m_dialogs;
    const QString a = writeFile(QStringLiteral("a.pl"), "a;\n");
    QVERIFY(m_docs->open_file(a));
    m_editor->addText("# more\n");
    m_window->menuAction(QStringLiteral("新建"))->trigger();
    m_editor->addText("new\n");
    // The new text needs a name; the dialog is cancelled, so the close is too, and says which.
    d.messageAnswers = {platform::Button::Save};
    QVERIFY(!m_window->close());
    QVERIFY(d.calls.last().text.contains(QStringLiteral("未命名")));
    QCOMPARE(d.calls.last().icon, platform::Icon::Error);
    QCOMPARE(m_window->documentSet()->count(), 2);
    QCOMPARE(readFile(a), QByteArray("# more\na;\n")); // the one that could be saved was
}

void TestDocuments::outsideChangesReloadOrAsk() {
    auto &d = **m_dialogs;
    const QString path = writeFile(QStringLiteral("w.pl"), "line 1\nline 2\nline 3\n");
    const QString other = writeFile(QStringLiteral("o.pl"), "other\n");
    QVERIFY(m_docs->open_files({path, other}) == 2);
    m_window->documentSet()->setCurrent(m_window->documentSet()->findByPath(path));
    m_editor->send(SB::SCI_GOTOPOS, 9); // line 1, column 2
    // Unmodified: read again at once, caret kept, nothing asked.
    const auto rewrite = [](const QString &file, const QByteArray &bytes) {
        QSaveFile f(file); // as editors do: a new file renamed into place
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        QVERIFY(f.commit());
    };
    rewrite(path, "LINE 1\nLINE 2 changed\nline 3\n");
    QTRY_COMPARE(m_editor->text(), QByteArray("LINE 1\nLINE 2 changed\nline 3\n"));
    QCOMPARE(m_editor->currentPos(), 9L);
    QVERIFY(!m_docs->is_modified());
    QVERIFY(d.calls.isEmpty());
    // Modified: asked; 否 keeps the user's text, and the same change is not asked again.
    m_editor->addText("mine ");
    rewrite(path, "third\n");
    QTRY_COMPARE(d.calls.size(), 1);
    QCOMPARE(d.calls[0].text, QStringLiteral("文件已被其他程序修改，是否重新载入？"));
    QVERIFY(m_editor->text().contains("mine "));
    m_docs->check_files_on_disk();
    QCOMPARE(d.calls.size(), 1);
    // 是 reads it.
    d.messageAnswers = {platform::Button::Yes};
    rewrite(path, "fourth\n");
    QTRY_COMPARE(m_editor->text(), QByteArray("fourth\n"));
    QCOMPARE(d.calls.size(), 2);
    // A document not shown waits until it is.
    rewrite(other, "other changed\n");
    m_docs->check_files_on_disk();
    QCOMPARE(m_editor->text(), QByteArray("fourth\n"));
    m_window->documentSet()->setCurrent(m_window->documentSet()->findByPath(other));
    QTRY_COMPARE(m_editor->text(), QByteArray("other changed\n"));
    // Deleted: the tab says so, the document stays, and 保存 writes the file again.
    QVERIFY(QFile::remove(other));
    QTRY_VERIFY(m_window->documentTabs()->tabText(1).contains(QStringLiteral("已删除")));
    QCOMPARE(m_window->documentSet()->count(), 2);
    QVERIFY(m_docs->save_document());
    QCOMPARE(readFile(other), QByteArray("other changed\n"));
    QTRY_VERIFY(!m_window->documentTabs()->tabText(1).contains(QStringLiteral("已删除")));
}

void TestDocuments::badFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("vanished") << QStringLiteral("vanished");
    QTest::newRow("unreadable") << QStringLiteral("unreadable");
    QTest::newRow("300 MB, declined") << QStringLiteral("large");
}

void TestDocuments::badFilesAreRefused() {
    QFETCH(QString, kind);
    auto &d = **m_dialogs;
    const QString kept = writeFile(QStringLiteral("kept.pl"), "kept;\n");
    QVERIFY(m_docs->open_file(kept));
    m_editor->addText("# unsaved\n");
    QString path;
    if (kind == QLatin1String("folder")) {
        path = m_dir->path();
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("vanished")) {
        path = m_dir->filePath(QStringLiteral("gone.pl"));
    } else if (kind == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        path = writeFile(QStringLiteral("locked.pl"), "1;\n");
        QFile::setPermissions(path, QFile::WriteOwner);
    } else {
        path = m_dir->filePath(QStringLiteral("large.pl"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(300LL * 1024 * 1024)); // sparse: no disk is used
    }
    d.calls.clear();
    QVERIFY(!m_docs->open_file(path));
    QCOMPARE(d.calls.size(), 1);
    QVERIFY2(d.calls.first().text.contains(path), qPrintable(d.calls.first().text));
    if (kind == QLatin1String("large"))
        QCOMPARE(d.calls.first().buttons, platform::Buttons::YesNo);
    else
        QCOMPARE(d.calls.first().icon, platform::Icon::Error);
    // Nothing already open is lost.
    QCOMPARE(m_window->documentSet()->count(), 1);
    QCOMPARE(m_editor->text(), QByteArray("# unsaved\nkept;\n"));
    QCOMPARE(current()->path(), kept);
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
