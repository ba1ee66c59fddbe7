/*
 * Writes the window's state to QSettings and reads it back at the next start. restore_session()
 * moves the window first, then loads the splitter positions into members, and only then runs the
 * layout, which applies them through applySessionSplitters(). Open files and breakpoints are
 * stored outside the window group, so both directions handle them while no group is open. The
 * recovery controller is separate from this and is created when first asked for.
 */
#include "app/mainwindow.h"

// What the window keeps between two runs: its place and size, the splitters, the open files; and
// the copies of unsaved text that survive a crash.

#include "debugger/debugcontroller.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "documents/session.h"
#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/splitterbar.h"
#include "platform/toolkit.h"
#include "recovery/recoverycontroller.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

namespace app {

using platform::Property;

namespace {
const QString kWindowGroup = QStringLiteral("window");

int prop(QWidget *w, Property p) {
    return platform::get_property(w, p).toInt();
}
} // namespace

void MainWindow::save_session() {
    QSettings settings;
    // Done before beginGroup(), which would otherwise put the window prefix on these keys.
    documents::write_session(settings, documents::capture_session(*m_documentSet));
    m_debugger->save_breakpoints(settings);
    settings.beginGroup(kWindowGroup);
    const bool maximized = isMaximized();
    settings.setValue(QStringLiteral("maximized"), maximized);
    // A maximized or minimized window has no useful rectangle of its own, so the last normal one
    // stays in the settings.
    if (!maximized && !isMinimized())
        settings.setValue(QStringLiteral("rect"),
                          QRect(prop(this, Property::Left), prop(this, Property::Top),
                                prop(this, Property::Width), prop(this, Property::Height)));
    // A hidden tree leaves the earlier width in place. isHidden() reports an explicit hide, so it
    // does not depend on the window itself being on screen.
    if (!m_functionTree->isHidden())
        settings.setValue(QStringLiteral("treeWidth"), prop(m_functionTree, Property::Width));
    settings.setValue(QStringLiteral("lowerSplitterTop"), prop(m_lowerSplitter, Property::Top));
    settings.endGroup();
}

int MainWindow::restore_session() {
    QSettings settings;
    settings.beginGroup(kWindowGroup);
    const QRect rect = settings.value(QStringLiteral("rect")).toRect();
    // A screen unplugged since: the window starts where a first start puts it.
    const QScreen *screen = rect.isValid() ? QGuiApplication::screenAt(rect.center()) : nullptr;
    // A rectangle whose centre lies on no screen, or that is under 200 pixels either way, is
    // ignored. The maximized state is applied afterwards, on top of the normal size.
    if (screen && rect.width() >= 200 && rect.height() >= 200)
        platform::move_control(this, rect.x(), rect.y(), rect.width(), rect.height());
    if (settings.value(QStringLiteral("maximized")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    bool ok = false;
    // A missing key gives ok = false, so the member stays empty and the default layout applies.
    if (const int width = settings.value(QStringLiteral("treeWidth")).toInt(&ok); ok && width > 0)
        m_sessionTreeWidth = width;
    if (const int top = settings.value(QStringLiteral("lowerSplitterTop")).toInt(&ok);
        ok && top > 0)
        m_sessionLowerTop = top;
    settings.endGroup();
    // Needs the window's final rectangle and both remembered positions, so it follows all the
    // reads above.
    layout_main_window();

    QStringList skipped;
    const int opened =
        documents::restore_session(*m_documents, documents::read_session(settings), &skipped);
    // Breakpoints are read back after the files have been opened.
    m_debugger->restore_breakpoints(settings);
    if (!skipped.isEmpty())
        set_status(0, QStringLiteral("状态：上次打开的 %1 个文件已不存在或无法读取，没有打开")
                          .arg(skipped.size()));
    return opened;
}

void MainWindow::applySessionSplitters() {
    // The splitters where the user left them last time, until they are dragged again.
    if (m_sessionTreeWidth && !m_functionTree->isHidden()) {
        // The handler makes the tree one pixel narrower than the splitter's left edge, hence the +
        // 1: a saved 250 moves the splitter to 251 and the tree is 250 wide again. If the limits
        // cut the value, the remembered one is kept, so a later layout in a larger window can
        // still reach it.
        const int at = prop(m_verticalSplitter, Property::Left);
        on_vertical_splitter_dragged(at, *m_sessionTreeWidth + 1);
    }
    if (m_sessionLowerTop) {
        // This handler works with the distance moved, so it needs the real top that the layout has
        // just set.
        const int at = prop(m_lowerSplitter, Property::Top);
        on_lower_splitter_dragged(at, *m_sessionLowerTop);
    }
}

recovery::RecoveryController *MainWindow::recovery(const QString &root) {
    // root counts on the first call only; later calls return the same controller whatever they
    // pass.
    if (!m_recovery) {
        const QString folder =
            root.isEmpty()
                ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                      .filePath(QStringLiteral("recovery"))
                : root;
        // The window is the parent, so Qt deletes the controller with it.
        m_recovery = new recovery::RecoveryController(m_documents, folder, this);
        m_recovery->report = [this](const QString &text) {
            set_status(0, QStringLiteral("状态：") + text);
        };
    }
    return m_recovery;
}

} // namespace app
