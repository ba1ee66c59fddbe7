// Preferences: defaults, storage across a restart, the "首选项" dialog with "恢复默认", and the
// preferences reaching the code editor, a second document, the assistance and the dark scheme.

#include "app/mainwindow.h"
#include "assist/codeassist.h"
#include "editing/applypreferences.h"
#include "editing/editingcontroller.h"
#include "editing/preferencesdialog.h"
#include "editor/editorcontrol.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>

using SB = QsciScintillaBase;
using editing::EditingController;
using editing::Preferences;

namespace {

// Matches on both the widget type and the object name, searching all levels of children, so the
// layout of the dialog may change freely while a renamed control stops the test at the assert.
template <typename T> T *control(QWidget *window, const char *name) {
    T *found = window->findChild<T *>(QString::fromUtf8(name));
    Q_ASSERT(found);
    return found;
}

} // namespace

// Qt Test runs the private slots as test functions, with init() and cleanup() around each. The
// tests share one settings store, and start() is kept out of the slots so that a test can save
// preferences first and build the window afterwards.
class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedValuesAndDefaults();
    void dialogReachesTwoDocumentsAndSurvivesRestart();
    void restoreDefaultsInTheDialog();
    void completionSettingsReachTheAssistance();
    void darkScheme();

private:
    void start();
    // Fetched from m_main by start(), so it has to be fetched again whenever the window is
    // rebuilt.
    EditingController *m_editing = nullptr;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_main;
};

void TestPreferences::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // A default-constructed QSettings finds its store by the organisation name. This has to be set
    // before the first QSettings() in init(), or the clear() there would empty another store.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenTest"));
}

void TestPreferences::init() {
    // Without this a test would see the values saved by the one before it, and the comparison with
    // plain defaults would depend on the order of the tests.
    QSettings().clear();
    m_dialogs = std::make_unique<DialogGuard>();
}

void TestPreferences::cleanup() {
    // The window goes first, so the scripted dialogs are still in place while it is torn down.
    m_main.reset();
    m_dialogs.reset();
    QSettings().clear();
}

// A main window with the editing commands, as the program starts.
void TestPreferences::start() {
    m_main = std::make_unique<app::MainWindow>();
    m_editing = m_main->editing();
    m_main->show();
}

void TestPreferences::storedValuesAndDefaults() {
    // With an empty store, load() has to agree with the member defaults of Preferences, so a
    // default changed in just one of the two places shows up here.
    QCOMPARE(Preferences::load(), Preferences());
    Preferences p;
    p.editorFontSize = 15;
    p.tabWidth = 2;
    p.indentWithSpaces = true;
    p.darkColours = true;
    p.classicIndentation = true;
    p.reviewSeverity = 2;
    p.save();
    QCOMPARE(Preferences::load(), p);
    // The Enter-key assistance reads its own key.
    QCOMPARE(QSettings().value(assist::kClassicIndentKey).toBool(), true);
    // A stored value out of range, or not a number, falls back to its default.
    QSettings().setValue(QStringLiteral("首选项/tabWidth"), 99);
    // Written past save(), as a damaged store would hold it. The text converts to no number, and
    // the size becomes the default 12 rather than the 0 of a failed conversion. In the same way a
    // tab width of 99 gives 4.
    QSettings().setValue(QStringLiteral("首选项/editorFontSize"), QStringLiteral("大"));
    QSettings().setValue(QStringLiteral("首选项/reviewSeverity"), 6);
    QCOMPARE(Preferences::load().reviewSeverity, 4);
    QCOMPARE(Preferences::load().tabWidth, 4);
    QCOMPARE(Preferences::load().editorFontSize, 12);
}

void TestPreferences::dialogReachesTwoDocumentsAndSurvivesRestart() {
    start();
    editor::EditorControl *e = m_main->codeEditor();
    // A second document under the same view, as the tabs of several files keep them.
    const long first = e->send(SB::SCI_GETDOCPOINTER);
    // Switching the view to another document drops the view's reference to the old one. This extra
    // reference keeps the first document alive while the second is shown.
    e->send(SB::SCI_ADDREFDOCUMENT, 0, first);
    // The new document arrives with one reference, held by this test. It is given back by the
    // release further down, after the last switch to it.
    const long second = e->send(SB::SCI_CREATEDOCUMENT);
    QSignalSpy changed(m_editing, &EditingController::preferencesChanged);
    // Scintilla keeps tab width and the use of tabs in the document, not in the view. The handler
    // therefore shows the second document, applies the preferences to it, and puts the first one
    // back. With the editor as context object, the connection ends when the editor is destroyed.
    connect(m_editing, &EditingController::preferencesChanged, e,
            [e, second, first](const Preferences &p) {
                e->send(SB::SCI_SETDOCPOINTER, 0, second);
                editing::apply_preferences(*e, p);
                e->send(SB::SCI_SETDOCPOINTER, 0, first);
            });

    // The trigger has to return with the dialog still open, because the next lines work its
    // controls directly.
    m_editing->action(QStringLiteral("首选项…"))->trigger();
    editing::PreferencesDialog *d = m_editing->preferencesDialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("首选项"));
    control<QSpinBox>(d, "制表符宽度框")->setValue(8);
    control<QCheckBox>(d, "选择框用空格缩进")->setChecked(true);
    control<QCheckBox>(d, "选择框显示空白")->setChecked(true);
    control<QSpinBox>(d, "字号框_代码")->setValue(16);
    QTest::mouseClick(control<QPushButton>(d, "按钮确定"), Qt::LeftButton);
    // Four controls were changed, but listeners hear of it once, on "确定".
    QCOMPARE(changed.count(), 1);

    // The per-document values are read from each document in turn, since a check on the visible
    // one alone would miss a tab that was passed over.
    for (long doc : {first, second}) {
        e->send(SB::SCI_SETDOCPOINTER, 0, doc);
        QCOMPARE(e->send(SB::SCI_GETTABWIDTH), 8L);
        QCOMPARE(e->send(SB::SCI_GETUSETABS), 0L);
    }
    e->send(SB::SCI_SETDOCPOINTER, 0, first);
    e->send(SB::SCI_RELEASEDOCUMENT, 0, second);
    // White space display and style sizes belong to the view, so one look is enough whichever
    // document is shown.
    QCOMPARE(e->send(SB::SCI_GETVIEWWS), long(SB::SCWS_VISIBLEALWAYS));
    QCOMPARE(e->send(SB::SCI_STYLEGETSIZE, SB::STYLE_DEFAULT), 16L);
    QCOMPARE(e->send(SB::SCI_STYLEGETSIZE, 5), 16L); // every style, not only the default

    // A restart: the new window's editor starts with the stored preferences.
    m_main.reset();
    start();
    // The old control went with the old window, so the pointer is taken anew. The store is not
    // cleared in between, which leaves it as the one source of the values below.
    e = m_main->codeEditor();
    QCOMPARE(e->send(SB::SCI_GETTABWIDTH), 8L);
    QCOMPARE(e->send(SB::SCI_GETUSETABS), 0L);
    QCOMPARE(e->send(SB::SCI_STYLEGETSIZE, SB::STYLE_DEFAULT), 16L);
}

void TestPreferences::restoreDefaultsInTheDialog() {
    Preferences p;
    p.tabWidth = 3;
    p.wrapLines = true;
    p.darkColours = true;
    p.reviewSeverity = 2;
    // Saved before start(), so that the dialog has something other than defaults to show and to
    // reset.
    p.save();
    start();
    m_editing->open_preferences();
    editing::PreferencesDialog *d = m_editing->preferencesDialog();
    QCOMPARE(d->preferences().tabWidth, 3);
    QCOMPARE(control<QComboBox>(d, "配色框")->currentText(), QStringLiteral("深色"));
    QCOMPARE(control<QComboBox>(d, "审查严重度框")->currentText(), QStringLiteral("2 严厉"));
    QCOMPARE(d->preferences().reviewSeverity, 2);
    // This resets the controls only. preferences() reads the dialog's current state, which is why
    // it differs from load() until the dialog is confirmed.
    QTest::mouseClick(control<QPushButton>(d, "按钮恢复默认"), Qt::LeftButton);
    QCOMPARE(d->preferences().tabWidth, 4);
    QVERIFY(!d->preferences().wrapLines);
    QVERIFY(!d->preferences().darkColours);
    QCOMPARE(d->preferences().reviewSeverity, 4);
    QCOMPARE(Preferences::load().tabWidth, 3); // nothing stored before "确定"
    QTest::mouseClick(control<QPushButton>(d, "按钮取消"), Qt::LeftButton);
    QCOMPARE(Preferences::load().tabWidth, 3);
}

void TestPreferences::completionSettingsReachTheAssistance() {
    start();
    editor::EditorControl *e = m_main->codeEditor();
    Preferences p;
    p.completionMinLength = 3;
    p.classicIndentation = true;
    // Goes through the controller without the dialog, so this test covers only the way from the
    // preferences to the assistance.
    m_editing->apply_preferences(p);
    QVERIFY(m_main->codeAssist()->classicIndentation());
    e->setDocumentBytes("\n");
    // Position 1 is the start of the empty second line, so the typed letters form a word of their
    // own.
    e->send(SB::SCI_GOTOPOS, 1);
    e->setFocus();
    QTest::keyClicks(e->view(), QStringLiteral("pr"));
    QVERIFY(!e->send(SB::SCI_AUTOCACTIVE)); // two characters: not yet
    QTest::keyClicks(e->view(), QStringLiteral("i"));
    QVERIFY(e->send(SB::SCI_AUTOCACTIVE));
    // The list opened at "pri" is closed first, or it could still be showing at the last check.
    // The word then grows to "prin", longer than the minimum of 3, so only the switched-off
    // completion can keep the list away.
    e->send(SB::SCI_AUTOCCANCEL);
    p.autoCompletion = false;
    m_editing->apply_preferences(p);
    QTest::keyClicks(e->view(), QStringLiteral("n"));
    QVERIFY(!e->send(SB::SCI_AUTOCACTIVE));
}

void TestPreferences::darkScheme() {
    start();
    editor::EditorControl *e = m_main->codeEditor();
    e->setDocumentBytes(
        "#!/usr/bin/perl\n# 注释\nmy $name = \"张三\";\nprint \"$name\\n\" if 1 > 0;\n"
        "sub f {\n\treturn [1, 2];\n}\n");
    Preferences p;
    p.darkColours = true;
    p.highlightCurrentLine = true;
    m_editing->apply_preferences(p);
    m_main->resize(900, 600);
    QTest::qWait(0); // NOTE: a grab paints; the layout must have settled first
    const QImage shot = e->grab().toImage();
    const QString path = QDir::temp().filePath(QStringLiteral("tarvolen-dark-scheme.png"));
    // The picture is for looking at by eye. No check depends on its being written.
    shot.save(path);
    qInfo("dark scheme screenshot: %s", qPrintable(path));
    // The text area's background far right, below the text, is the dark background.
    QCOMPARE(shot.pixelColor(shot.width() - 40, shot.height() - 40), QColor(30, 30, 30));
    // Scintilla packs a colour with red in the lowest byte, then green, then blue, so this is red
    // 45, green 45, blue 48.
    QCOMPARE(e->send(SB::SCI_STYLEGETBACK, SB::STYLE_LINENUMBER), 45L | (45L << 8) | (48L << 16));
    // And back to light.
    p.darkColours = false;
    m_editing->apply_preferences(p);
    // Samples the same point as before. The window keeps its size, so the coordinates from the
    // first picture still fit.
    QCOMPARE(e->grab().toImage().pixelColor(shot.width() - 40, shot.height() - 40),
             QColor(Qt::white));
}

// Widgets need a full QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
