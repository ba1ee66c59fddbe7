/*
 * Works out pixel positions for the function tree, the editor, the splitters and the bottom tabs.
 * layout_main_window() derives a default arrangement from the window size, then runs the drag
 * handlers to put the splitters back where the last run left them. The handlers shift the
 * neighbouring controls by the distance moved, so they depend on the current sizes being right.
 * The panel switches trade space with the editor in the same way.
 */
#include "app/mainwindow.h"

// Where the main window's controls go: the start-up layout, the splitter drags and the panel
// switches.

#include "editor/editorcontrol.h"
#include "library/functiontreeview.h"
#include "platform/splitterbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/runpanel.h"

#include <QAction>
#include <QPlainTextEdit>
#include <algorithm>

namespace app {

using platform::move_control;
using platform::Property;

namespace {
constexpr int kMinimumTreeWidth = 20;
constexpr int kMinimumEditorSize = 100;

int trunc(double v) {
    return static_cast<int>(v);
}
// A property that does not hold a number reads as 0.
int prop(QWidget *w, Property p) {
    return platform::get_property(w, p).toInt();
}
} // namespace

// At a height of 640 the tree gets trunc(426.67) = 426, the lower splitter starts at 35 + 426 + 1
// = 462, and the tabs start at 468 with a height of trunc(83.33) = 83. The order matters: the
// splitter's place is read back from the tree, and the tabs' place from the splitter.
void MainWindow::layout_main_window() {
    const int W = prop(this, Property::Width);
    const int H = prop(this, Property::Height);
    move_control(m_functionTree, 1, 35, 180, trunc(H * 2 / 3.0));
    move_control(m_verticalSplitter, 181, 35, 5, trunc(H * 2 / 3.0));
    move_control(m_topSeparator, 1, prop(m_functionTree, Property::Top) - 5, W - 2, 5);
    move_control(m_lowerSplitter, 1,
                 prop(m_functionTree, Property::Top) + prop(m_functionTree, Property::Height) + 1,
                 W - 2, 5);
    move_control(m_codeEditor, 187, 35, W - 190, trunc(H * 2 / 3.0));
    move_control(m_tabControl, 1,
                 prop(m_lowerSplitter, Property::Top) + prop(m_lowerSplitter, Property::Height) + 1,
                 W - 5, trunc(H / 3.0 - 130));
    placePages();
    // The drag handlers forget the remembered positions unless this flag is set. Without it, the
    // first layout would clear them and the next would fall back to the defaults. A nested call
    // skips this step.
    if (!m_applyingSession) {
        m_applyingSession = true;
        applySessionSplitters();
        m_applyingSession = false;
    }
    platform::set_focus(m_codeEditor);
}

void MainWindow::placePages() {
    for (QWidget *page : m_tabControl->pages())
        move_control(page, 1, platform::TabControl::kTabRowHeight,
                     platform::client_width(m_tabControl) - 2, pageHeight());
}

int MainWindow::pageHeight() const {
    // The pages start below the tab row and end at the control's lower border; the client height
    // alone would run them past it, hiding their last lines (and the run panel's input line).
    return std::max(0, platform::client_height(m_tabControl) - platform::TabControl::kTabRowHeight -
                           1);
}

void MainWindow::on_vertical_splitter_dragged(int, int d) {
    if (!m_applyingSession)
        m_sessionTreeWidth.reset();
    // With W = 1000, d is held between 21 and 895, which leaves the tree 20 pixels or the editor
    // 100. In a very narrow window the tree's minimum wins, because max is applied last.
    const int W = prop(this, Property::Width);
    // A splitter dragged past an edge stops where it can still be grabbed again.
    d = std::max(kMinimumTreeWidth + 1, std::min(d, W - 5 - kMinimumEditorSize));
    move_control(m_verticalSplitter, d);
    platform::set_property(m_functionTree, Property::Width, d - 1);
    move_control(m_codeEditor, d + 6, std::nullopt, W - d - 5);
}

void MainWindow::on_lower_splitter_dragged(int a, int b) {
    if (!m_applyingSession)
        m_sessionLowerTop.reset();
    // a is the splitter's old top and b the wanted one. At the upper limit the editor is down to
    // 100 pixels; at the lower one the tab control is down to its tab row plus 2.
    const int highest = a - (prop(m_codeEditor, Property::Height) - kMinimumEditorSize);
    const int lowest =
        a + prop(m_tabControl, Property::Height) - (platform::TabControl::kTabRowHeight + 2);
    b = std::min(std::max(b, highest), lowest); // the bottom panel keeps its tab row first
    move_control(m_lowerSplitter, std::nullopt, b);
    // What the upper controls gain, the tabs lose. Moving from 462 to 400 takes an editor of 426
    // to 364 and tabs of 83 to 145.
    for (QWidget *w :
         {static_cast<QWidget *>(m_verticalSplitter), static_cast<QWidget *>(m_functionTree),
          static_cast<QWidget *>(m_codeEditor)})
        platform::set_property(w, Property::Height, prop(w, Property::Height) + b - a);
    platform::set_property(m_tabControl, Property::Top, b + 6);
    platform::set_property(m_tabControl, Property::Height,
                           prop(m_tabControl, Property::Height) + a - b);
    placePages();
}

void MainWindow::grow_bottom_panel(int height) {
    if (!m_commands.bottomPanel->isChecked())
        toggle_bottom_panel();
    // Measured after the panel is shown. A panel that is already high enough is left alone, not
    // shrunk.
    const int missing = height - pageHeight();
    if (missing <= 0)
        return;
    const int top = prop(m_lowerSplitter, Property::Top);
    on_lower_splitter_dragged(top, top - missing); // as if dragged: the same limits apply
}

void MainWindow::toggle_function_panel() {
    // The widths are read before anything changes. Hiding a tree of 180 and a splitter of 5 widens
    // an editor of 810 to 997; showing them takes the same 187 off again.
    const int wd = prop(m_codeEditor, Property::Width);
    const int wt = prop(m_functionTree, Property::Width);
    const int ws = prop(m_verticalSplitter, Property::Width);
    const bool shown = m_commands.functionPanel->isChecked();
    m_commands.functionPanel->setChecked(!shown);
    m_functionTree->setVisible(!shown);
    m_verticalSplitter->setVisible(!shown);
    if (shown)
        move_control(m_codeEditor, 1, std::nullopt, wd + wt + ws + 2);
    else
        move_control(m_codeEditor, 187, std::nullopt, wd - wt - ws - 2);
}

void MainWindow::toggle_bottom_panel() {
    const int p = prop(m_tabControl, Property::Height);
    const int q = prop(m_lowerSplitter, Property::Height);
    const bool shown = m_commands.bottomPanel->isChecked();
    m_commands.bottomPanel->setChecked(!shown);
    m_lowerSplitter->setVisible(!shown);
    m_tabControl->setVisible(!shown);
    // The 2 stands for the one-pixel gaps above and below the splitter. With tabs of 83 and a
    // splitter of 5, the upper controls gain 90 pixels, and lose the same 90 when the panel
    // returns.
    const int delta = shown ? p + q + 2 : -(p + q + 2);
    for (QWidget *w :
         {static_cast<QWidget *>(m_functionTree), static_cast<QWidget *>(m_verticalSplitter),
          static_cast<QWidget *>(m_codeEditor)})
        platform::set_property(w, Property::Height, prop(w, Property::Height) + delta);
}

} // namespace app
