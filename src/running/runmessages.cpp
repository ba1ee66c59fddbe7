#include "running/runcommands.h"

// Where the output of a run or check leads: the files its messages and links name, resolved
// from the folder it ran in, and the marks in the documents those files are open in.

#include "diagnostics/diagnosticmarks.h"
#include "diagnostics/explainedoutput.h"
#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "linemarks/linemarkers.h"
#include "platform/toolkit.h"
#include "runner/outputview.h"
#include "runner/runcommand.h"
#include "runner/scriptrunner.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace running {

namespace {

// perl's messages are looked for in at most this much of the end of a run's output, from a line
// start: the window waits while they are read, marked and explained (some 0.1 s for 2 MiB of
// nothing but messages), a run may print hundreds of megabytes, and the messages that ended it
// come last.
constexpr long kRunMessagesBytes = 2L * 1024 * 1024;

QString canonicalFile(const QString &path) {
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
}

} // namespace

void RunCommands::beginOrigin(documents::Document *document, const runner::RunCommand &command,
                              const QStringList &extraNames) {
    m_origin = Origin{};
    m_origin.document = document;
    m_origin.documentPath = document->path();
    m_origin.workingFolder = command.workingFolder;
    const QString script = QDir(command.workingFolder).absoluteFilePath(command.script);
    // A saved script is its file; new text is its private copy, which no other document is.
    m_origin.scriptTarget = canonicalFile(document->path().isEmpty() ? script : document->path());
    m_origin.scriptNames << command.script << script << canonicalFile(script) << extraNames;
    m_lastMessages.clear();
}

std::optional<QString> RunCommands::resolve(const QByteArray &file) {
    // A flood of messages names the same few files again and again.
    if (const auto known = m_origin.resolved.constFind(file); known != m_origin.resolved.cend())
        return *known;
    std::optional<QString> target;
    const QString name = QString::fromUtf8(file);
    if (m_origin.scriptNames.contains(name)) {
        target = m_origin.scriptTarget;
    } else if (!m_origin.workingFolder.isEmpty() && !name.isEmpty()) {
        // Relative names are perl's, from the folder it ran in; "(eval 3)" and "-e" are no files.
        const QFileInfo info(QDir(m_origin.workingFolder).absoluteFilePath(name));
        if (info.isFile())
            target = info.canonicalFilePath();
    }
    if (m_origin.resolved.size() < 10000)
        m_origin.resolved.insert(file, target);
    return target;
}

documents::Document *RunCommands::documentFor(const QString &target) const {
    if (target == m_origin.scriptTarget) {
        documents::Document *document = m_origin.document;
        if (!m_set->contains(document))
            return m_origin.documentPath.isEmpty() ? nullptr
                                                   : m_set->findByPath(m_origin.documentPath);
        // New text run as its copy: only while it is still that new text. A saved script: the
        // document while it still holds that file.
        const bool same = m_origin.documentPath.isEmpty()
                              ? document->path().isEmpty()
                              : canonicalFile(document->path()) == m_origin.scriptTarget;
        if (same)
            return document;
        return m_origin.documentPath.isEmpty() ? nullptr : m_set->findByPath(m_origin.documentPath);
    }
    return m_set->findByPath(target);
}

void RunCommands::onRunFinished(bool failed) {
    // The output stays exactly what the script printed: explanations go beside it, as notes.
    long firstLine = 0;
    const QString tail = m_output->tail_text(kRunMessagesBytes, &firstLine);
    const QList<diagnostics::PerlMessage> messages =
        diagnostics::parse_messages(tail, m_runner->scriptPath(), failed);
    showMessages(messages);
    QList<runner::OutputView::Note> notes;
    for (const diagnostics::ExplanationNote &note : diagnostics::explanation_notes(messages))
        notes.append({firstLine + note.line, note.text});
    m_output->annotate(notes);
    // Every line the output links to gets the run's arrow, in the document it belongs to.
    QHash<documents::Document *, QList<int>> arrows;
    for (const runner::OutputView::Link &link : m_output->references())
        if (documents::Document *document = documentFor(link.target))
            arrows[document].append(link.line);
    for (auto it = arrows.cbegin(); it != arrows.cend(); ++it) {
        m_set->withDocument(it.key(), [&] {
            for (int line : it.value())
                m_runner->errorMarkers()->mark(line - 1);
        });
        if (!m_markedDocuments.contains(it.key()))
            m_markedDocuments.append(it.key());
    }
}

void RunCommands::showMessages(const QList<diagnostics::PerlMessage> &messages) {
    m_lastMessages = messages;
    QHash<documents::Document *, QList<diagnostics::PerlMessage>> byDocument;
    for (const diagnostics::PerlMessage &message : messages) {
        if (message.line <= 0 || message.file.isEmpty())
            continue;
        const std::optional<QString> target = resolve(message.file.toUtf8());
        documents::Document *document = target ? documentFor(*target) : nullptr;
        if (!document)
            continue;
        diagnostics::PerlMessage mine = message;
        mine.namesScript = true; // names this document
        byDocument[document].append(mine);
    }
    for (auto it = byDocument.cbegin(); it != byDocument.cend(); ++it)
        showMessagesIn(it.key(), it.value());
}

void RunCommands::showMessagesIn(documents::Document *document,
                                 const QList<diagnostics::PerlMessage> &messages) {
    documents::Document *shown = m_set->current();
    m_set->withDocument(document, [&] {
        m_marks->switch_document(shown, document);
        m_marks->show_messages(messages);
        m_marks->switch_document(document, shown);
    });
    if (!m_markedDocuments.contains(document))
        m_markedDocuments.append(document);
}

void RunCommands::clearToolMarks() {
    documents::Document *shown = m_set->current();
    QList<documents::Document *> targets{m_origin.document.data(), shown};
    for (const QPointer<documents::Document> &marked : std::as_const(m_markedDocuments))
        if (marked && !targets.contains(marked.data()))
            targets.append(marked.data());
    for (documents::Document *document : targets)
        m_set->withDocument(document, [&] {
            m_marks->switch_document(shown, document);
            m_marks->clear();
            m_marks->switch_document(document, shown);
            m_runner->errorMarkers()->clear();
        });
    m_markedDocuments.clear();
}

void RunCommands::follow_link(const QString &target, int line) {
    m_editor->announce_jump();
    documents::Document *document = documentFor(target);
    if (!document) {
        if (target == m_origin.scriptTarget && m_origin.documentPath.isEmpty()) {
            showStatus(QStringLiteral("状态：运行的文件已关闭"));
            return;
        }
        // Another file the output names: opened in a tab of its own, with its messages marked.
        const QString file = target == m_origin.scriptTarget ? m_origin.documentPath : target;
        if (!m_documents->open_file(file))
            return;
        document = m_set->current();
        QList<diagnostics::PerlMessage> mine;
        for (const diagnostics::PerlMessage &message : std::as_const(m_lastMessages)) {
            const std::optional<QString> named =
                message.line > 0 ? resolve(message.file.toUtf8()) : std::nullopt;
            if (named && documentFor(*named) == document) {
                mine.append(message);
                mine.last().namesScript = true;
            }
        }
        if (!mine.isEmpty())
            showMessagesIn(document, mine);
    }
    m_set->setCurrent(document);
    linemarks::go_to_line(*m_editor, line - 1);
    m_runner->errorMarkers()->mark(m_editor->lineFromPosition(m_editor->currentPos()));
    if (!m_markedDocuments.contains(document))
        m_markedDocuments.append(document);
    platform::set_focus(m_editor);
}

} // namespace running
