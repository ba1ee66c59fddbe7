// The program on a Linux desktop: command line, the installed program and its library, Qt's
// Chinese texts, sharp icons, dropped and recent files, questions before unsaved work is lost, line
// ends and encodings kept on disk, fitted line numbers, input methods and accessible names.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "assist/codeassist.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editing/editingcontroller.h"
#include "editor/editorcontrol.h"
#include "library/descriptionstore.h"
#include "library/functiontreemodel.h"
#include "library/functiontreeview.h"
#include "library/recordstore.h"
#include "library/treeindexfile.h"
#include "mail/sendwindow.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "runner/outputview.h"
#include "scripteddialogs.h"
#include "search/findcontroller.h"

#include <QAccessible>
#include <QAction>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QSocketNotifier>
#include <QTabBar>
#include <QToolBar>
#include <QtTest>
#include <clocale>
#include <sys/inotify.h>
#include <unistd.h>

using SB = QsciScintillaBase;
using platform::Button;

namespace {
const QString kSaveQuestion = QStringLiteral("是否保存对当前文件的修改？");

// A file that cannot be opened gives a marker text, so a comparison fails visibly and a missing
// file is not taken for an empty one.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Which files of some folders are opened, and closed again after reading, by any process: how
// the test sees what a program it started (and cannot drive) reads.
class FileAccessWatch {
public:
    // Non-blocking, so that the read loop in drain() ends when no event is left instead of hanging
    // the test. A folder that cannot be watched is entered under the key -1, which isValid() looks
    // for.
    explicit FileAccessWatch(const QStringList &folders) : m_fd(inotify_init1(IN_NONBLOCK)) {
        for (const QString &folder : folders)
            m_folders.insert(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                               IN_OPEN | IN_CLOSE_NOWRITE),
                             folder);
        // Events are collected only while the event loop runs, as it does inside the QTRY macros;
        // opened() and read() know nothing newer than that.
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { drain(); });
    }
    ~FileAccessWatch() {
        // The notifier has to go before the descriptor it listens on is closed.
        m_notifier.reset();
        ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0 && !m_folders.contains(-1); }
    bool opened(const QString &path) const { return m_opened.contains(path); }
    // True once the file was closed by someone who had it open without write access. A file the
    // program keeps open shows up in opened() only.
    bool read(const QString &path) const { return m_readAndClosed.contains(path); }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            // One read can deliver several events of different size: each is a fixed header
            // followed by len bytes of name, so the next one is found by adding both.
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                at += sizeof(inotify_event) + event->len;
                // An event without a name concerns the watched folder itself; neither that nor a
                // subfolder is a file being read.
                if (event->len == 0 || (event->mask & IN_ISDIR))
                    continue;
                const QString path =
                    m_folders.value(event->wd) + QLatin1Char('/') + QFile::decodeName(event->name);
                if (event->mask & IN_OPEN)
                    m_opened.insert(path);
                if (event->mask & IN_CLOSE_NOWRITE)
                    m_readAndClosed.insert(path);
            }
        }
    }

    int m_fd;
    // Watch descriptor to folder: an event carries only the descriptor and the bare file name, and
    // drain() joins the two into a full path.
    QHash<int, QString> m_folders;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QSet<QString> m_opened, m_readAndClosed;
};

// Sets environment variables for its lifetime.
class EnvironmentGuard {
public:
    // The old value is noted before it is overwritten, with nullopt for a variable that was not
    // set, which differs from one set to nothing. Only the pointer to the name is kept, so pass
    // string literals.
    void set(const char *name, const QString &value) {
        m_saved.append({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentGuard() {
        // Undone from the last to the first: for a variable set twice, the value from before the
        // first call is the one that remains.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    QList<QPair<const char *, std::optional<QByteArray>>> m_saved;
};

// Text as an input method commits it (QTest types Latin-1 only).
void commitText(QWidget *target, const QString &text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(target, &commit);
}

// Items the tree view's model shows, all levels.
int shownItems(const QAbstractItemModel *model, const QModelIndex &parent = {}) {
    // Each row counts as one plus everything below it, so a category with two functions gives 3.
    // Collapsed branches count too, since the model is asked and not the view.
    int count = 0;
    for (int row = 0; row < model->rowCount(parent); ++row)
        count += 1 + shownItems(model, model->index(row, 0, parent));
    return count;
}
} // namespace

// Each private slot is a test that Qt Test calls by itself, and a slot ending in _data supplies
// the rows for the test of that name. init() and cleanup() run around every row, so each row
// starts with cleared settings, an empty scratch folder, a fresh record of dialogs and a new main
// window. Tests therefore do not depend on each other's order.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void helpAndVersionNeedNoWindow_data();
    void helpAndVersionNeedNoWindow();
    void fileFromTheCommandLine();
    void installedProgramFindsItsLibrary();
    void qtTextsAreChinese();
    void iconsAreSharpAtDoubleScale();
    void droppedFileOpens();
    void recentFiles();
    void unsavedWorkIsAskedAbout_data();
    void unsavedWorkIsAskedAbout();
    void lineEndsAreKept_data();
    void lineEndsAreKept();
    void newDocumentFollowsTheLocale_data();
    void newDocumentFollowsTheLocale();
    void encodingMenuConverts_data();
    void encodingMenuConverts();
    void lineNumbersFit();
    void inputMethodCommitInsertsOnce();
    void accessibleNames_data();
    void accessibleNames();
    void noControlIsReadByItsInternalName();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Find, 替换, 首选项 and the Send window, shown beside the main window.
    void openEveryWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DialogGuard> m_dialogs;
    std::unique_ptr<app::MainWindow> m_w;
};

void TestDesktop::initTestCase() {
    // Settings (recent files) go to a scratch folder, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings made without arguments finds its store by these two names, so they must be set
    // before init() makes the first one.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolenTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvolenTest"));
}

void TestDesktop::init() {
    // Cleared before the window is made, so that it cannot pick up the recent files of an earlier
    // test.
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<DialogGuard>();
    m_w = std::make_unique<app::MainWindow>();
}

void TestDesktop::cleanup() {
    // Taken down in the reverse order of init(): the window goes while the dialog guard and the
    // folder of its files still exist.
    m_w.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestDesktop::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // A fixture written only in part would make the test's result meaningless, so the whole run is
    // aborted.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

void TestDesktop::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exitNow");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("printed"); // part of output or error
    // The first argument is the program's own name and must not turn up among the files. An empty
    // "printed" is contained in any text, so such rows check nothing there.
    QTest::newRow("none") << QStringList{"tarvolen"} << false << 0 << QStringList() << QString();
    QTest::newRow("file") << QStringList{"tarvolen", "a b.pl"} << false << 0
                          << QStringList{"a b.pl"} << QString();
    QTest::newRow("help") << QStringList{"tarvolen", "--help"} << true << 0 << QStringList()
                          << "--version";
    QTest::newRow("version") << QStringList{"tarvolen", "--version"} << true << 0 << QStringList()
                             << "tarvolen ";
    QTest::newRow("two files") << QStringList{"tarvolen", "a.pl", "lib/B.pm"} << false << 0
                               << QStringList{"a.pl", "lib/B.pm"} << QString();
    // A usage error has exit code 2, and the message has to name the option that was not
    // understood.
    QTest::newRow("unknown option")
        << QStringList{"tarvolen", "--nope"} << true << 2 << QStringList() << "nope";
}

void TestDesktop::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, exitNow);
    QFETCH(int, exitCode);
    QFETCH(QStringList, files);
    QFETCH(QString, printed);
    const app::CommandLine c = app::parse_command_line(arguments);
    QCOMPARE(c.exitNow, exitNow);
    QCOMPARE(c.exitCode, exitCode);
    QCOMPARE(c.files, files);
    QVERIFY2((c.output + c.error).contains(printed), qPrintable(c.output + c.error));
    // Errors go to standard error, help and version to standard output.
    QCOMPARE(c.error.isEmpty(), exitCode == 0);
}

void TestDesktop::helpAndVersionNeedNoWindow_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("printed");
    // The help text is recognised by its mention of the other option.
    QTest::newRow("help") << "--help"
                          << "--version";
    QTest::newRow("version") << "--version"
                             << "tarvolen 1.0";
}

void TestDesktop::helpAndVersionNeedNoWindow() {
    QFETCH(QString, option);
    QFETCH(QString, printed);
    QProcess p;
    // No display at all: the program would abort if it made a window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Naming xcb overrides whatever platform the test itself runs on, for example offscreen, which
    // would need no display and prove nothing.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("TARVOLEN_BUILD_DIR") + QStringLiteral("/tarvolen"), {option});
    QVERIFY(p.waitForFinished(30000));
    // Asked before the exit code, which means something only after a normal exit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(printed));
}

void TestDesktop::fileFromTheCommandLine() {
    const QString path = writeFile(QStringLiteral("given.pl"), "print 1;\n");
    QVERIFY(m_w->open_file(path));
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("print 1;\n"));
    QCOMPARE(m_w->documents()->currentFile(), path);
    // A missing file: the open error box, then the new document as it was.
    app::MainWindow fresh;
    // Taken from the new window before the failed open, since a window starts with a text of its
    // own that has to survive.
    const QByteArray startText = fresh.codeEditor()->text();
    QVERIFY(!fresh.open_file(m_dir->filePath(QStringLiteral("missing.pl"))));
    // The dialog record covers the whole test, so a single call also shows that opening the
    // existing file raised no box.
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QCOMPARE((*m_dialogs)->calls[0].caption, QStringLiteral("打开文件："));
    QVERIFY((*m_dialogs)->calls[0].text.contains(QStringLiteral("missing.pl")));
    QCOMPARE(fresh.codeEditor()->text(), startText);
    QVERIFY(fresh.documents()->currentFile().isEmpty());
}

// Runs in three stages that build on each other. The installed program is started and must read
// the installed files; then windows in this process edit a description and save it, which makes
// the user's copies; then the installed program is started again and must read those copies
// instead.
void TestDesktop::installedProgramFindsItsLibrary() {
    // Installed into a scratch prefix and started from a folder without data/, with a home of its
    // own: it must find the library through the system data folders (XDG_DATA_DIRS).
    const QString build = qEnvironmentVariable("TARVOLEN_BUILD_DIR");
    QTemporaryDir prefix, home, work;
    QProcess install;
    install.start(QStringLiteral(TARVOLEN_CMAKE),
                  {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(300000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QString program = prefix.filePath(QStringLiteral("bin/tarvolen"));
    const QString installed = prefix.filePath(QStringLiteral("share/tarvolen"));
    const QString userData = home.filePath(QStringLiteral("share"));
    const QString userCopies = userData + QStringLiteral("/Tarvolen");
    const QString treeFile = installed + QStringLiteral("/perl.edi");
    const QString installedStore = installed + QStringLiteral("/perl.edb");
    // Kept from before any program has run, to show later that saving left the installed store as
    // it was.
    const QByteArray installedStoreBytes = readFile(installedStore);

    // The full tree: as many items as the build generated.
    library::FunctionTree built, found;
    library::read_tree_index(readFile(build + QStringLiteral("/data/perl.edi")), built);
    library::read_tree_index(readFile(treeFile), found);
    // Two trees that failed to load would both be empty and compare equal; this makes sure there
    // is something to compare.
    QVERIFY(built.tree_count() > 100);
    QCOMPARE(found.tree_count(), built.tree_count());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Home and settings point into an empty scratch folder, so on the first start there are no
    // copies of the user's that could be found ahead of the installed files.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), userData);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), prefix.filePath(QStringLiteral("share")));
    // NOTE: the installed program is another process that no test can click in; what it reads
    // is seen through inotify on the library's folders. It is ended once it has read them.
    auto startProgram = [&](QProcess &p) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(program, QStringList());
    };
    // A failed QVERIFY returns from the lambda only: the test is marked as failed, but its next
    // lines still run.
    auto endProgram = [](QProcess &p) {
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
    };
    {
        // Must exist before the program starts, because inotify reports only what happens after
        // the watch was set.
        FileAccessWatch watch({installed});
        QVERIFY(watch.isValid());
        QProcess p;
        startProgram(p);
        // The wait also ends when the program has stopped, so a crash shows at once and not after
        // a minute; the check below tells the two cases apart. The tree file must be read and
        // closed, while for the store being opened is enough.
        QTRY_VERIFY_WITH_TIMEOUT((watch.read(treeFile) && watch.opened(installedStore)) ||
                                     p.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        endProgram(p);
    }

    // The same search in this process: the window shows every item, and an edited description
    // goes to the user's copy of the store, the installed one untouched.
    EnvironmentGuard guard;
    // These have to be in place before the windows below are made, as the library is looked up
    // through them.
    guard.set("HOME", home.path());
    guard.set("XDG_DATA_HOME", userData);
    guard.set("XDG_DATA_DIRS", prefix.filePath(QStringLiteral("share")));
    // In test mode Qt puts the user's data folder under ~/.qttest whatever XDG_DATA_HOME says, so
    // the mode is off for this part.
    QStandardPaths::setTestModeEnabled(false);
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(work.path());
    // A failing QVERIFY leaves the function at once; the scope guard puts folder and test mode
    // back on that path too, or the following tests would run with the wrong ones.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(previousDir);
        QStandardPaths::setTestModeEnabled(true);
    });
    QVERIFY2(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/data")),
             "a data/ folder beside the test would be found first");
    // The first function of the first category.
    int item = 0;
    while (found.tree_has_children(item))
        ++item;
    const QByteArray name = found.tree_text(item);
    const QString typed = QStringLiteral("（已修改）");
    // Selects the function as a user would. Its ancestors are expanded up to the root, whose
    // parent is negative, because an item in a closed branch has no rectangle to click in. The
    // click lands 8 pixels from the item's left edge at half its height, and the description then
    // shown is returned.
    auto selectItem = [&](app::MainWindow &w) {
        library::FunctionTreeView *tree = w.functionTree();
        for (int a = tree->tree_parent(item); a >= 0; a = tree->tree_parent(a))
            tree->tree_expand(a);
        tree->scrollTo(tree->modelIndexOf(item));
        const QRect r = tree->itemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          r.topLeft() + QPoint(8, r.height() / 2));
        return w.descriptionBox()->toPlainText();
    };
    {
        app::MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(shownItems(w.functionTree()->model()), built.tree_count());
        // The description begins with the function's name on a line of its own, which shows that
        // the click hit the intended item.
        QVERIFY(selectItem(w).startsWith(QString::fromUtf8(name) + QLatin1Char('\n')));
        // The text has to go in at the very end, since the later checks ask whether the
        // description ends with it.
        w.descriptionBox()->moveCursor(QTextCursor::End);
        commitText(w.descriptionBox(), typed);
        w.menuAction(QStringLiteral("保存修改后的函数列表"))->trigger();
        QVERIFY((*m_dialogs)->calls.isEmpty());
    }
    library::RecordStore copy;
    QVERIFY(copy.store_open(userCopies + QStringLiteral("/perl.edb")));
    // The lookup picks the record, and store_read() then returns a field of it; without the lookup
    // there would be no telling whose description is read.
    QVERIFY(library::lookup_description(copy, name));
    QVERIFY(QString::fromUtf8(copy.store_read(library::RecordStore::kDescriptionField))
                .endsWith(typed));
    QCOMPARE(readFile(installedStore), installedStoreBytes);
    {
        app::MainWindow again; // a restart
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(selectItem(again).endsWith(typed));
    }

    // Saving wrote the tree to the user's folder too, every item kept.
    library::FunctionTree saved;
    library::read_tree_index(readFile(userCopies + QStringLiteral("/perl.edi")), saved);
    QCOMPARE(saved.tree_count(), built.tree_count());

    // Started again, the installed program reads the user's copies, not the installed files.
    FileAccessWatch watch({installed, userCopies});
    QVERIFY(watch.isValid());
    QProcess p;
    startProgram(p);
    QTRY_VERIFY_WITH_TIMEOUT((watch.read(userCopies + QStringLiteral("/perl.edi")) &&
                              watch.opened(userCopies + QStringLiteral("/perl.edb"))) ||
                                 p.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
    QVERIFY(!watch.opened(treeFile) && !watch.opened(installedStore));
    endProgram(p);
}

void TestDesktop::qtTextsAreChinese() {
    // The menu of a bare QLineEdit has only Qt's own texts, so "复制" can appear there only if Qt's
    // translation was loaded.
    QVERIFY(app::install_qt_translations(*QCoreApplication::instance()));
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("复制")),
             qPrintable(texts.join(' ')));
}

void TestDesktop::iconsAreSharpAtDoubleScale() {
    // Drawn at 32 x 32 device pixels from the vector source, not a 16 x 16 picture blown up.
    for (QAction *a : m_w->toolBar()->actions()) {
        if (a->isSeparator())
            continue;
        // Asks for 16 x 16 logical pixels at scale 2, which is 32 x 32 on the device. QIcon does
        // not enlarge a plain picture beyond its size, so an icon that has only 16 x 16 pixels
        // would fail the size check.
        const QPixmap pm = a->icon().pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pm.size(), QSize(32, 32));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QVERIFY(!pm.toImage().isNull());
    }
    const QPixmap big = app::icons::programIcon().pixmap(QSize(64, 64), 2.0);
    QCOMPARE(big.size(), QSize(128, 128));
    // The tree's pictures: a function shows the category picture while selected, as drawn.
    library::FunctionTree tree;
    // The first item has no parent (-1) and gets number 0; the second hangs below it as number 1.
    tree.tree_add(-1, "category");
    tree.tree_add(0, "function");
    tree.tree_set_image(0, library::FunctionTree::kCategoryPicture);
    tree.tree_set_image(1, library::FunctionTree::kFunctionPicture);
    library::FunctionTreeModel model;
    model.resetTree(std::move(tree));
    const QModelIndex category = model.modelIndex(0), function = model.modelIndex(1);
    // Gives an empty image when the size or the scale is wrong, so the isNull() checks below cover
    // both as well.
    auto picture = [](const QModelIndex &item, QIcon::Mode mode) {
        const QPixmap pm =
            item.data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(16, 16), 2.0, mode);
        return pm.size() == QSize(32, 32) && pm.devicePixelRatio() == 2.0 ? pm.toImage() : QImage();
    };
    const QImage categoryImage = picture(category, QIcon::Normal);
    const QImage functionImage = picture(function, QIcon::Normal);
    QVERIFY(!categoryImage.isNull() && !functionImage.isNull());
    // If the two pictures were the same, the comparison for the selected function would hold
    // without any swap.
    QVERIFY(categoryImage != functionImage);
    QCOMPARE(picture(function, QIcon::Selected), categoryImage);
    QCOMPARE(picture(category, QIcon::Selected), categoryImage);
}

void TestDesktop::droppedFileOpens() {
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString path = writeFile(QStringLiteral("dropped.pl"), "my $d;\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QWidget *target = m_w->codeEditor()->view()->viewport();
    const QPoint at(20, 20);
    // A drop is only taken after the drag has entered and been accepted, so both events are sent
    // in that order. They refer to the same mime data, which has to outlive them.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("my $d;\n"));
    QCOMPARE(m_w->documents()->currentFile(), path);
}

void TestDesktop::recentFiles() {
    QStringList paths;
    // One file more than the list holds: r0 is pushed out, which leaves paths[1] as the last
    // entry. Each file contains its own number, so the editor's text tells which one is open.
    for (int i = 0; i < 11; ++i) {
        paths << writeFile(QStringLiteral("r%1.pl").arg(i), QByteArray::number(i));
        QVERIFY(m_w->open_file(paths.last()));
    }
    QMenu *menu = m_w->recentMenu();
    // Stands for the user opening the menu; the entries are looked at only after this signal, here
    // and after each change below.
    emit menu->aboutToShow();
    // The ten newest, newest first.
    QCOMPARE(menu->actions().size(), 10);
    QCOMPARE(menu->actions().first()->text(), paths[10]);
    QCOMPARE(menu->actions().last()->text(), paths[1]);
    // Choosing one opens it, and it moves to the top.
    menu->actions()[3]->trigger();
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("7"));
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().first()->text(), paths[7]);
    // A file gone since: a message, and it leaves the list; the document stays.
    QFile::remove(paths[5]);
    emit menu->aboutToShow();
    QAction *gone = nullptr;
    // Looked up by its text, because the entry's place has shifted since another file moved to the
    // top.
    for (QAction *a : menu->actions())
        if (a->text() == paths[5])
            gone = a;
    QVERIFY(gone);
    gone->trigger();
    QCOMPARE((*m_dialogs)->calls.size(), 1);
    QVERIFY((*m_dialogs)->calls[0].text.contains(paths[5]));
    QCOMPARE(m_w->codeEditor()->text(), QByteArray("7"));
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 9);
    // Kept across runs.
    app::MainWindow again;
    emit again.recentMenu()->aboutToShow();
    QCOMPARE(again.recentMenu()->actions().size(), 9);
}

void TestDesktop::unsavedWorkIsAskedAbout_data() {
    QTest::addColumn<QString>("path"); // close, 退出, 打开, 新建
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("goesOn"); // the window closes / the command goes ahead
    // Both ways of leaving the program get the same four answers. Only cancelling and a save that
    // fails may keep the window open: going on after a failed save would lose the text.
    for (const char *path : {"close", "退出"}) {
        const QString p = QString::fromUtf8(path);
        QTest::addRow("%s cancel", path) << p << int(Button::Cancel) << false << false;
        QTest::addRow("%s discard", path) << p << int(Button::Discard) << false << true;
        QTest::addRow("%s save", path) << p << int(Button::Save) << false << true;
        QTest::addRow("%s save fails", path) << p << int(Button::Save) << true << false;
    }
    // Nothing is closed by these any more: they ask nothing and the text stays in its tab.
    QTest::addRow("打开") << QStringLiteral("打开") << int(Button::Cancel) << false << true;
    QTest::addRow("新建") << QStringLiteral("新建") << int(Button::Cancel) << false << true;
}

void TestDesktop::unsavedWorkIsAskedAbout() {
    QFETCH(QString, path);
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, goesOn);
    auto &d = **m_dialogs;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString file = writeFile(QStringLiteral("work.pl"), "old\n");
    QVERIFY(m_w->open_file(file));
    // Unchanged: no question on any path.
    QVERIFY(!m_w->documents()->is_modified());
    // The caret is at the start of the freshly opened file, so the text becomes "new old", which
    // the saved file is compared with below.
    QTest::keyClicks(m_w->codeEditor()->view(), "new ");
    QVERIFY(m_w->documents()->is_modified());
    QCOMPARE(m_w->statusBar3()->partText(2), QStringLiteral("是否保存：假"));
    // Without its folder the file cannot be written by anyone, root included, whereas root would
    // get past a mere write protection.
    if (saveFails) // the file's folder has gone
        QVERIFY(QDir(m_dir->path()).removeRecursively());
    // Laid down before the command, since the question comes up and must be answered while the
    // command is still running.
    d.messageAnswers = {Button(answer)};
    d.fileAnswers = {std::nullopt}; // 打开's dialog, when reached: cancelled
    bool wentOn = false;
    if (path == QStringLiteral("close")) {
        wentOn = m_w->close();
    } else if (path == QStringLiteral("退出")) {
        m_w->menuAction(path)->trigger();
        // A triggered action returns nothing, so whether the program went on is read from the
        // window having disappeared.
        wentOn = !m_w->isVisible();
    } else {
        m_w->menuAction(path)->trigger();
        // 打开 may show its file dialog but no question; 新建 may show nothing. The modified document
        // must still be in the set with its text and its modified state, and the checks about the
        // question further down do not apply.
        QVERIFY(d.calls.isEmpty() || d.calls.first().kind == DialogCall::File);
        QCOMPARE(m_w->documentSet()->findByPath(file) != nullptr, true);
        m_w->documentSet()->setCurrent(m_w->documentSet()->findByPath(file));
        QCOMPARE(m_w->codeEditor()->text(), QByteArray("new old\n"));
        QVERIFY(m_w->documents()->is_modified());
        return;
    }
    // One question naming the modified file, with 全部保存 / 不保存 / 取消.
    QVERIFY2(d.calls.first().text.contains(file), qPrintable(d.calls.first().text));
    QCOMPARE(d.calls.first().buttons, platform::Buttons::SaveAllDiscardCancel);
    QCOMPARE(wentOn, goesOn);
    if (answer == int(Button::Save) && !saveFails)
        QCOMPARE(readFile(file), QByteArray("new old\n"));
    // The question came first, so the error about the failed save is the last box.
    if (saveFails)
        QCOMPARE(d.calls.last().icon, platform::Icon::Error);
}

void TestDesktop::lineEndsAreKept_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QString>("shown"); // in the status bar
    QTest::newRow("LF") << QByteArray("\n") << "LF";
    QTest::newRow("CR LF") << QByteArray("\r\n") << "CR LF";
    QTest::newRow("CR") << QByteArray("\r") << "CR";
}

void TestDesktop::lineEndsAreKept() {
    QFETCH(QByteArray, eol);
    QFETCH(QString, shown);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString path = writeFile(QStringLiteral("eol.pl"), "print 1;" + eol + "print 2;" + eol);
    QVERIFY(m_w->open_file(path));
    QVERIFY(m_w->formatLabel()->text().endsWith(QStringLiteral("  ") + shown));
    editor::EditorControl *e = m_w->codeEditor();
    e->setFocus();
    // Puts the caret behind "print 1;" but before its line end, so that Enter opens a new second
    // line and "print 2;" moves down.
    e->send(SB::SCI_GOTOPOS, static_cast<unsigned long>(e->send(SB::SCI_GETLINEENDPOSITION, 0)));
    QTest::keyClick(e->view(), Qt::Key_Return);
    m_w->menuAction(QStringLiteral("插入当前时间"))->trigger();
    QTest::keyClicks(e->view(), "my $x;");
    m_w->menuAction(QStringLiteral("保存"))->trigger();
    QVERIFY((*m_dialogs)->calls.isEmpty());

    // The file's own line end everywhere, and no other kind.
    QByteArray bytes = readFile(path);
    // The expected line end is replaced as a unit, so every CR or LF still left is of another
    // kind; in a CR LF file that includes a lone LF.
    bytes.replace(eol, "|");
    QVERIFY2(!bytes.contains('\r') && !bytes.contains('\n'), bytes.constData());
    const QList<QByteArray> lines = bytes.split('|');
    // The lines are "print 1;", the inserted time as a comment, "my $x;", "print 2;" and the empty
    // rest after the last line end. The time brings its own line end, which is why the typed text
    // stands on the line after it.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QByteArray("print 1;"));
    QVERIFY2(lines[1].startsWith('#') && lines[1].count('/') == 2, lines[1].constData());
    QCOMPARE(lines[2], QByteArray("my $x;"));
    QCOMPARE(lines[3], QByteArray("print 2;"));
    QCOMPARE(lines[4], QByteArray());
}

void TestDesktop::newDocumentFollowsTheLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("shown"); // in the status bar
    QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8") << QByteArray("# 你好\n") << "UTF-8  LF";
    // The same text as in the row above, in its GBK bytes.
    QTest::newRow("GBK locale") << QByteArray("zh_CN.GBK") << QByteArray("# \xC4\xE3\xBA\xC3\n")
                                << "GBK  LF";
}

void TestDesktop::newDocumentFollowsTheLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, saved);
    QFETCH(QString, shown);
    auto &d = **m_dialogs;
    // The codeset is the C library's, read when a document is made.
    const QByteArray previous = std::setlocale(LC_CTYPE, nullptr);
    const auto restore = qScopeGuard([&] { std::setlocale(LC_CTYPE, previous.constData()); });
    // setlocale() returns null for a locale the system does not have; that says nothing about the
    // program, so the row is skipped and not failed.
    if (!std::setlocale(LC_CTYPE, locale.constData()))
        QSKIP("locale not installed (scripts/deps.sh generates it)");
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    d.messageAnswers = {Button::Ok}; // 新建 closes the start-up text
    m_w->menuAction(QStringLiteral("新建"))->trigger();
    // The new document has to be empty, or the saved bytes would contain more than what is typed
    // here.
    QCOMPARE(m_w->codeEditor()->length(), 0L);
    QCOMPARE(m_w->formatLabel()->text(), shown);
    m_w->codeEditor()->setFocus();
    QTest::keyClicks(m_w->codeEditor()->view(), "# ");
    commitText(m_w->codeEditor()->view(), QStringLiteral("你好"));
    QTest::keyClick(m_w->codeEditor()->view(), Qt::Key_Return);
    const QString path = m_dir->filePath(QStringLiteral("new.pl"));
    // The document has no path yet, so 保存 asks for one and gets this answer.
    d.fileAnswers = {path};
    m_w->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(readFile(path), saved);
}

void TestDesktop::encodingMenuConverts_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("gbk");  // empty: GBK cannot hold the text
    QTest::addColumn<QString>("refusal"); // a part of the refusal's text
    QTest::newRow("chinese") << QByteArray("print \"你好\";\n")
                             << QByteArray("print \"\xC4\xE3\xBA\xC3\";\n") << QString();
    // GBK has no emoji.
    QTest::newRow("emoji refused") << QByteArray("# 你好 😀 \xF0\x9F\x98\x81\n") << QByteArray()
                                   << QString::fromUtf8("字符“😀”(U+1F600)无法用 GBK 编码保存");
}

void TestDesktop::encodingMenuConverts() {
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, gbk);
    QFETCH(QString, refusal);
    auto &d = **m_dialogs;
    const QString path = writeFile(QStringLiteral("convert.pl"), utf8);
    QVERIFY(m_w->open_file(path));
    QCOMPARE(m_w->formatLabel()->text(), QStringLiteral("UTF-8  LF"));
    m_w->menuAction(QStringLiteral("GBK"))->trigger();
    m_w->menuAction(QStringLiteral("保存"))->trigger();
    // Both commands have run by now. A single recorded box means the refusal came once and saving
    // added no second one.
    if (gbk.isEmpty()) {
        // Refused with a message naming the first such character; the document stays UTF-8.
        QCOMPARE(d.calls.size(), 1);
        QVERIFY2(d.calls[0].text.contains(refusal), qPrintable(d.calls[0].text));
        QCOMPARE(d.calls[0].icon, platform::Icon::Error);
        QCOMPARE(m_w->codeEditor()->text(), utf8);
        QCOMPARE(m_w->formatLabel()->text(), QStringLiteral("UTF-8  LF"));
        // The user did click GBK, so the menu's mark has to be put back to the encoding that is
        // still in force.
        QVERIFY(m_w->menuAction(QStringLiteral("UTF-8"))->isChecked());
        QVERIFY(!m_w->menuAction(QStringLiteral("GBK"))->isChecked());
        QCOMPARE(readFile(path), utf8);
        return;
    }
    QVERIFY(d.calls.isEmpty());
    QCOMPARE(readFile(path), gbk);
    QCOMPARE(m_w->formatLabel()->text(), QStringLiteral("GBK  LF"));
    // Opened again it is read as GBK, and converts back to the same UTF-8 bytes.
    QVERIFY(m_w->open_file(path));
    QCOMPARE(m_w->formatLabel()->text(), QStringLiteral("GBK  LF"));
    m_w->menuAction(QStringLiteral("UTF-8"))->trigger();
    m_w->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(readFile(path), utf8);
    QVERIFY(d.calls.isEmpty());
}

void TestDesktop::lineNumbersFit() {
    editor::EditorControl *e = m_w->codeEditor();
    const long small = e->send(SB::SCI_GETMARGINWIDTHN, 0);
    QCOMPARE(small, 30L); // a short script keeps the narrowest width
    QByteArray text;
    // 9999 line ends make 10000 lines, because the empty rest after the last one counts as a line.
    for (int i = 1; i < 10000; ++i)
        text += "x\n";
    e->setDocumentBytes(text);
    QCOMPARE(e->lineCount(), 10000L);
    const long digits = e->sendString(SB::SCI_TEXTWIDTH, SB::STYLE_LINENUMBER, "10000");
    // If five digits fitted into the narrowest width, the next check would pass even with a margin
    // that never grows.
    QVERIFY(digits > 30);
    QVERIFY(e->send(SB::SCI_GETMARGINWIDTHN, 0) > digits);
    // Shrinks back with the document.
    e->setDocumentBytes("x\n");
    QCOMPARE(e->send(SB::SCI_GETMARGINWIDTHN, 0), 30L);
}

void TestDesktop::inputMethodCommitInsertsOnce() {
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    editor::EditorControl *e = m_w->codeEditor();
    e->setFocus();
    QTest::keyClicks(e->view(), "my $");
    // The candidate text first, then the choice committed.
    QInputMethodEvent preedit(QStringLiteral("zhongwen"), {});
    QApplication::sendEvent(e->view(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文变量"));
    QApplication::sendEvent(e->view(), &commit);
    QVERIFY(e->text().endsWith("my $中文变量"));
    QCOMPARE(e->text().count("中文变量"), 1);
    // The word is made up of the "$" typed by key and the characters committed at once, so both
    // ways of input must feed the same word.
    QCOMPARE(m_w->codeAssist()->typedWord(), QByteArray("$中文变量"));
    // A whole line committed at once is harvested on Enter like a typed one.
    QTest::keyClick(e->view(), Qt::Key_Return);
    QInputMethodEvent line;
    line.setCommitString(QStringLiteral("my $imeTotal = 1;"));
    QApplication::sendEvent(e->view(), &line);
    QCOMPARE(e->text().count("$imeTotal"), 1);
    QTest::keyClick(e->view(), Qt::Key_Return);
    QVERIFY(m_w->codeAssist()->wordList().contains("$imeTotal"));
    // Completion works on committed text: its start offers the harvested word.
    QSignalSpy offers(m_w->codeAssist(), &assist::CodeAssist::completionOffered);
    QInputMethodEvent start;
    start.setCommitString(QStringLiteral("$imeT"));
    QApplication::sendEvent(e->view(), &start);
    QVERIFY(!offers.isEmpty());
    QVERIFY(offers.last().first().toByteArray().contains("$imeTotal"));
}

namespace {

// What a screen reader reads for a widget: its name through the accessibility interface.
QString spokenName(QWidget *w) {
    // A widget without an accessibility interface gives an empty name, the same as one that has an
    // interface but no name.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The visible controls of window that a screen reader would read by a name nobody sees (the
// control's internal Chinese name) or by no name although they take the focus.
QStringList misnamedControls(QWidget *window) {
    QStringList bad;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren() leaves out the window itself, which needs a name as well.
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        const QString object = w->objectName();
        // Visibility is asked relative to the window, so controls on a tab page that is not in
        // front are passed over; the caller has to bring up each page in turn. Widgets without an
        // object name or with a "qt_" name are inner parts of Qt's own controls.
        if (!w->isVisibleTo(window) || object.isEmpty() || object.startsWith(QLatin1String("qt_")))
            continue;
        const QString name = spokenName(w);
        if (name == object)
            bad << object + QStringLiteral(" 读作其内部名称");
        // A label is read by what it shows, nothing while it shows nothing.
        else if (name.isEmpty() && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel *>(w))
            bad << object + QStringLiteral(" 没有名称");
    }
    return bad;
}

QWidget *shownWindow(const QString &title) {
    // Hidden windows with the same title are passed over; nullptr means that none is showing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

} // namespace

void TestDesktop::accessibleNames_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const QString main = QStringLiteral("main");
    // An empty expected name means that the window's own title is expected; accessibleNames() puts
    // it in.
    QTest::newRow("main window") << main << "窗口_启动窗口" << QString(); // its title
    QTest::newRow("code editor") << main << "编辑框_代码"
                                 << "代码编辑框";
    QTest::newRow("output") << main << "编辑框_输出"
                            << "运行输出";
    QTest::newRow("input line") << main << "编辑框_输入"
                                << "程序输入";
    QTest::newRow("description") << main << "编辑框_注释"
                                 << "函数说明内容";
    // This control has no name of its own: the Find window makes its label the buddy of the text
    // box, and a screen reader reads the label's text.
    QTest::newRow("find box") << "查找："
                              << "编辑框1"
                              << "查找内容(N)：";
    QTest::newRow("find button") << "查找："
                                 << "按钮查找下一个"
                                 << "查找下一个";
    QTest::newRow("replace box") << "替换"
                                 << "编辑框替换为"
                                 << "替换为：";
    QTest::newRow("sender") << "发送设置："
                            << "编辑框发件人"
                            << "发信人：";
    QTest::newRow("send button") << "发送设置："
                                 << "按钮发送"
                                 << "开始发送";
    QTest::newRow("preferences field") << "首选项"
                                       << "制表符宽度框"
                                       << "制表符宽度：";
}

void TestDesktop::accessibleNames() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    m_w->show();
    QWidget *top = m_w.get();
    if (window != QStringLiteral("main")) {
        openEveryWindow();
        top = shownWindow(window);
        QVERIFY2(top, qPrintable(window));
    }
    // In the first row the control is the main window itself, which findChild() would not return.
    QWidget *w = top->objectName() == control ? top : top->findChild<QWidget *>(control);
    QVERIFY2(w, qPrintable(control));
    QCOMPARE(spokenName(w), name.isEmpty() ? w->windowTitle() : name);
    // Needed besides the comparison, which would also pass if the title and the spoken name were
    // both empty.
    QVERIFY(!spokenName(w).isEmpty());
}

void TestDesktop::noControlIsReadByItsInternalName() {
    m_w->show();
    openEveryWindow();
    // The page tabs and the box below them must not sound alike.
    QTabBar *pageTabs = m_w->tabControl()->findChild<QTabBar *>();
    QVERIFY(pageTabs);
    QCOMPARE(pageTabs->tabText(0), QStringLiteral("函数说明"));
    QVERIFY(spokenName(m_w->descriptionBox()) != pageTabs->tabText(0));
    // Checked once for each tab page, since misnamedControls() skips what is not visible. The
    // findings are collected and reported together at the end, so that one run names every control
    // at fault.
    QStringList bad = misnamedControls(m_w.get());
    m_w->tabControl()->setCurrentPage(1); // the run panel's controls
    bad += misnamedControls(m_w.get());
    m_w->tabControl()->setCurrentPage(2); // the debug page's, made when it is first shown
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    QTRY_VERIFY(
        m_w->findChild<QWidget *>(QStringLiteral("编辑框_求值结果"))->isVisibleTo(m_w.get()));
    bad += misnamedControls(m_w.get());
    for (const QString &title : {QStringLiteral("查找："), QStringLiteral("替换"),
                                 QStringLiteral("发送设置："), QStringLiteral("首选项")}) {
        QWidget *top = shownWindow(title);
        QVERIFY2(top, qPrintable(title));
        bad += misnamedControls(top);
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    // The painted status bar is readable: its texts are the accessible description.
    m_w->set_status(0, QStringLiteral("状态：测试"));
    QVERIFY(m_w->statusBar3()->accessibleDescription().contains(QStringLiteral("状态：测试")));
    QCOMPARE(m_w->formatLabel()->text(), m_w->documents()->format_text());
}

void TestDesktop::openEveryWindow() {
    // The find text can be empty, as these tests read only the names of the controls.
    m_w->finder()->open_find_window_with(QString());
    m_w->editing()->open_replace_window();
    m_w->editing()->open_preferences();
    // "发送代码" shows it modally; the same window, shown without waiting.
    (new mail::SendWindow(m_w.get()))->show();
}

// Supplies main(), which makes the application object and runs the slots of the class. Since the
// class is declared in a source file and has Q_OBJECT, its moc output has to be included at the
// end.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
