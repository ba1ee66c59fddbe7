#include "app/mainwindow.h"

// The window's part in the tools: the syntax check and the run's messages marked in the document
// they came from, and help at the caret.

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
#include "platform/accessibility.h"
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
constexpr int kOutputPage = 1;      // "调试输出"
// perl's messages are looked for in at most this much of the end of a run's output, from a line
// start: the window waits while they are read, marked and explained (some 0.1 s for 2 MiB of
// nothing but messages), a run may print hundreds of megabytes, and the messages that ended it
// come last.
constexpr long kRunMessagesBytes = 2L * 1024 * 1024;
} // namespace

void MainWindow::run_syntax_check() {
    if (m_runner->isRunning() || m_syntaxCheck->is_running()) {
        platform::message_box(
            QStringLiteral("脚本正在运行或检查，请等它结束，或用“停止”（Shift+F5）结束它。"));
        return;
    }
    const QString file = m_documents->currentFile();
    const QString directory = file.isEmpty() ? QDir::currentPath() : QFileInfo(file).absolutePath();
    const text::Encoding encoding = m_codeEditor->encoding();
    // A check replaces the marks of the last run or check.
    clearToolMarks();
    m_checkDocument = m_documentSet->current();
    m_outputBox->clear();
    m_tabControl->setCurrentPage(kOutputPage);
    set_status(0, QStringLiteral("状态：正在检查语法"));
    m_commands.stop->setEnabled(true);
    m_syntaxCheck->start(text::fromDocument(m_codeEditor->text(), encoding), encoding, directory);
}

void MainWindow::on_syntax_checked(const diagnostics::CheckResult &result) {
    m_commands.stop->setEnabled(m_runner->isRunning());
    showMessagesIn(m_checkDocument, result.messages);
    for (const diagnostics::OutputLine &line : diagnostics::explained_output(result.messages)) {
        const QByteArray text = line.text.toUtf8() + '\n';
        if (line.role == diagnostics::LineRole::Explanation)
            m_outputBox->append_explanation(text);
        else
            m_outputBox->append_output(text);
    }
    m_outputBox->end_of_output();
    set_status(0, QStringLiteral("状态：") + result.status_text());
}

void MainWindow::on_run_finished(bool failed) {
    // The output stays exactly what the script printed: explanations go beside it, as notes.
    long firstLine = 0;
    const QString tail = m_outputBox->tail_text(kRunMessagesBytes, &firstLine);
    const QList<diagnostics::PerlMessage> messages =
        diagnostics::parse_messages(tail, m_runner->scriptPath(), failed);
    showMessagesIn(m_runDocument, messages);
    QList<runner::OutputView::Note> notes;
    for (const diagnostics::ExplanationNote &note : diagnostics::explanation_notes(messages))
        notes.append({firstLine + note.line, note.text});
    m_outputBox->annotate(notes);
}

void MainWindow::showMessagesIn(documents::Document *document,
                                const QList<diagnostics::PerlMessage> &messages) {
    documents::Document *shown = m_documentSet->current();
    m_documentSet->withDocument(document, [&] {
        m_diagnosticMarks->switch_document(shown, document);
        m_diagnosticMarks->show_messages(messages);
        m_diagnosticMarks->switch_document(document, shown);
    });
}

void MainWindow::clearToolMarks() {
    documents::Document *shown = m_documentSet->current();
    for (documents::Document *document : {m_runDocument.data(), m_checkDocument.data(), shown})
        m_documentSet->withDocument(document, [&] {
            m_diagnosticMarks->switch_document(shown, document);
            m_diagnosticMarks->clear();
            m_diagnosticMarks->switch_document(document, shown);
            m_runner->errorMarkers()->clear();
        });
}

void MainWindow::show_help_at_caret() {
    const QByteArray name = m_callTips->name_at(m_codeEditor->currentPos());
    if (!name.isEmpty() && m_library->show_function(name)) {
        m_tabControl->setCurrentPage(kDescriptionPage);
        return;
    }
    set_status(0, name.isEmpty()
                      ? QStringLiteral("状态：光标处没有函数名")
                      : QStringLiteral("状态：函数库中没有“%1”").arg(QString::fromUtf8(name)));
}

void MainWindow::refresh_help_index() {
    std::vector<QByteArray> names;
    for (const QByteArray &name : m_library->leaf_names().split(' '))
        if (!name.isEmpty())
            names.push_back(name);
    m_helpIndex->reset(names, [this](const QByteArray &name) -> std::optional<QByteArray> {
        library::RecordStore &store = m_library->store();
        // The browser's current record stays where it was.
        const int position = store.position();
        std::optional<QByteArray> description;
        if (library::lookup_description(store, name))
            description = store.store_read(library::RecordStore::kDescriptionField);
        store.store_first();
        int i = 0;
        store.store_find([&i, position] { return i++ == position; });
        return description;
    });
}

} // namespace app
