/*
 * Answers help requests for a name and feeds the help index from the function library.
 * show_help_for() lets the library browser display the entry and brings its page to the front, or
 * reports in the status bar. refresh_help_index() hands over the names together with a callback
 * that fetches a description on demand. Both work on the browser's own library, so the callback
 * has to put the record position back.
 */
#include "app/mainwindow.h"

// The window's part in the tools: help at the caret and its index of the library.

#include "app/icons.h"
#include "app/settings.h"
#include "assist/codeassist.h"
#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/explainedoutput.h"
#include "diagnostics/syntaxcheck.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "documents/documenttabs.h"
#include "editing/applypreferences.h"
#include "editing/editingcontroller.h"
#include "editor/editorcontrol.h"
#include "editor/editorsetup.h"
#include "editor/linenumbermargin.h"
#include "help/calltips.h"
#include "library/descriptionstore.h"
#include "library/functiontreeview.h"
#include "library/librarybrowser.h"
#include "library/recordstore.h"
#include "linemarks/linemarkers.h"
#include "mail/mailcontroller.h"
#include "platform/outersize.h"
#include "platform/splitterbar.h"
#include "platform/statusbar.h"
#include "platform/tabcontrol.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/runpanel.h"
#include "runner/scriptrunner.h"
#include "search/findcontroller.h"
#include "text/localeencoding.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace app {

namespace {
constexpr int kDescriptionPage = 0; // "函数说明"
} // namespace

void MainWindow::show_help_for(const QByteArray &name) {
    // An exact entry is tried first and suggestions only if there is none. An empty name skips the
    // library and gets its own message. The page changes only on success, so a miss leaves the
    // user's current page in view.
    if (!name.isEmpty() && (m_library->show_function(name) || m_library->show_suggestions(name))) {
        m_tabControl->setCurrentPage(kDescriptionPage);
        return;
    }
    set_status(0, name.isEmpty()
                      ? QStringLiteral("状态：光标处没有函数名")
                      : QStringLiteral("状态：函数库中没有“%1”").arg(QString::fromUtf8(name)));
}

void MainWindow::refresh_help_index() {
    std::vector<QByteArray> names;
    // The names arrive as one string separated by spaces. Two spaces in a row, or an empty
    // library, would yield empty names, which are dropped.
    for (const QByteArray &name : m_library->leaf_names().split(' '))
        if (!name.isEmpty())
            names.push_back(name);
    // The descriptions are not read here but when the index calls back. The callback uses this
    // window's library, so it must not be called after the window is gone. A name without an entry
    // gives nullopt.
    m_helpIndex->reset(names, [this](const QByteArray &name) -> std::optional<QByteArray> {
        library::RecordStore &store = m_library->store();
        // The browser's current record stays where it was.
        const int position = store.position();
        std::optional<QByteArray> description;
        // The lookup moves the store to the record it finds, so the description must be read
        // before the position is restored below.
        if (library::lookup_description(store, name))
            description = store.store_read(library::RecordStore::kDescriptionField);
        // Goes back by counting from the first record: the predicate turns true on call number
        // position + 1. For position 3 it rejects 0, 1 and 2 and stops at the fourth record.
        store.store_first();
        int i = 0;
        store.store_find([&i, position] { return i++ == position; });
        return description;
    });
}

} // namespace app
