/*
 * Copies the text of modified documents to disk while the program runs, and at start offers the
 * copies an ended run left. Timer ticks and document switches lead to keep, which decides whether
 * a new copy is needed and queues the file work on one worker thread; write results return through
 * the event queue to onWriteDone. m_tracked ties a document to the id of its entry file and the
 * hash last queued. Copies are kept only after start succeeds, and without finish the folder stays
 * for a later start to offer.
 */
#include "recovery/recoverycontroller.h"

#include "documents/document.h"
#include "documents/documentcommands.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <functional>

namespace recovery {

using documents::Document;

RecoveryController::RecoveryController(documents::DocumentCommands *commands, const QString &root,
                                       QObject *parent)
    : QObject(parent), m_commands(commands), m_store(root) {
    // With one worker, a removal queued after a write of the same entry also runs after it; with
    // two, the write could end last and bring the file back.
    m_disk.setMaxThreadCount(1);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryController::save_now);
    documents::DocumentSet *set = commands->set();
    // Leaving a document: its text cannot change until it is shown again.
    connect(set, &documents::DocumentSet::aboutToSwitch, this, [this](Document *from) {
        if (m_store.isOpen() && m_commands->set()->contains(from))
            keep(from);
    });
    connect(set, &documents::DocumentSet::documentRemoved, this, &RecoveryController::forget);
    connect(commands, &documents::DocumentCommands::documentSettled, this,
            &RecoveryController::forget);
}

RecoveryController::~RecoveryController() {
    m_disk.waitForDone();
}

bool RecoveryController::start() {
    QString reason;
    if (!m_store.open(&reason)) {
        if (report)
            report(reason + QStringLiteral("；程序意外结束时未保存的内容将无法恢复。"));
        return false;
    }
    m_timer.start();
    return true;
}

void RecoveryController::save_now() {
    if (!m_store.isOpen())
        return;
    for (Document *document : m_commands->set()->documents())
        keep(document);
}

void RecoveryController::keep(Document *document) {
    documents::DocumentSet *set = m_commands->set();
    auto it = m_tracked.find(document);
    if (!set->isModified(document)) {
        // Undone back to the saved text: nothing left to recover.
        if (it != m_tracked.end() && it->second.written) {
            // The map entry stays, so later edits use the same file name; the cleared flag lets
            // the next copy go out whatever its hash.
            queueRemove(m_store.entryFile(it->second.id));
            it->second.written = false;
            it->second.hash = 0;
        }
        return;
    }
    // A document not shown cannot have changed since it was last kept.
    if (document != set->current() && it != m_tracked.end() && it->second.written)
        return;
    RecoveredText text;
    text.path = document->path();
    text.name = document->displayName();
    set->withDocument(document, [&] {
        editor::EditorControl *view = set->view();
        text.encoding = view->encoding();
        text.bytes = text::fromDocument(view->text(), text.encoding);
    });
    // Ids count up from 1 and are not reused, so sorting the entry files by number gives the order
    // in which documents were first kept.
    if (it == m_tracked.end())
        it = m_tracked.emplace(document, Tracked{m_nextId++, 0, false}).first;
    // Path and encoding count too: choosing another encoding for the shown document leads to a new
    // copy even when the bytes are equal.
    const size_t hash = qHash(text.bytes) ^ (qHash(text.path) << 1) ^ size_t(text.encoding);
    if (it->second.written && it->second.hash == hash)
        return;
    it->second.hash = hash;
    it->second.written = true;
    queueWrite(m_store.entryFile(it->second.id), text);
}

// The pointer serves only as a map key and is not followed. A later document could get the same
// address, and without the erase it would inherit the old id and hash.
void RecoveryController::forget(Document *document) {
    const auto it = m_tracked.find(document);
    if (it == m_tracked.end())
        return;
    if (it->second.written)
        queueRemove(m_store.entryFile(it->second.id));
    m_tracked.erase(it);
}

void RecoveryController::queueWrite(const QString &file, const RecoveredText &text) {
    QPointer<RecoveryController> self(this);
    m_disk.start([self, file, text] {
        QString reason;
        const bool ok = RecoveryStore::write_entry(file, text, &reason);
        // Posted to qApp so that onWriteDone runs on the application's thread and not on the
        // worker. A result that arrives after the controller is destroyed finds self null and is
        // dropped.
        QMetaObject::invokeMethod(
            qApp,
            [self, ok, reason] {
                if (self)
                    self->onWriteDone(ok, reason);
            },
            Qt::QueuedConnection);
    });
}

void RecoveryController::queueRemove(const QString &file) {
    m_disk.start([file] { RecoveryStore::remove_entry(file); });
}

void RecoveryController::onWriteDone(bool ok, const QString &reason) {
    // Said once, not every 30 s; said again after writes worked for a while.
    if (ok || m_failing) {
        // A first failure is reported and sets the flag, a second stays silent, a single success
        // clears it, and the next failure is reported again.
        m_failing = !ok && m_failing;
        return;
    }
    m_failing = true;
    if (report)
        report(QStringLiteral("无法写入恢复文件：%1；程序意外结束时未保存的内容将无法恢复。")
                   .arg(reason));
}

void RecoveryController::flush() {
    m_disk.waitForDone();
}

void RecoveryController::finish() {
    // The timer stops first so that no tick queues more work, and the wait comes before close so
    // that no write is under way when the folder is removed.
    m_timer.stop();
    m_disk.waitForDone();
    m_tracked.clear();
    m_store.close();
}

int RecoveryController::offer_recovery() {
    const RecoveryStore::Found found = m_store.collect_orphans();
    if (!found.problems.isEmpty())
        platform::message_box(found.problems.join(QLatin1Char('\n')), platform::Buttons::Ok,
                              platform::Icon::None, QStringLiteral("恢复未保存的内容"));
    int recovered = 0;
    for (const RecoveredText &text : found.texts) {
        const QString what = text.path.isEmpty() ? text.name : QDir::toNativeSeparators(text.path);
        const platform::Button answer = platform::message_box(
            QStringLiteral("上次程序没有正常结束，“%1”有未保存的修改。\n是否恢复未保存的内容？")
                .arg(what),
            platform::Buttons::YesNoDefaultYes, platform::Icon::None,
            QStringLiteral("恢复未保存的内容"));
        if (answer == platform::Button::Yes) {
            restore(text);
            ++recovered;
        }
        // Runs after a refusal as well as after a recovery, so each text is asked about once.
        RecoveryStore::discard(text);
    }
    return recovered;
}

void RecoveryController::restore(const RecoveredText &text) {
    documents::DocumentSet *set = m_commands->set();
    Document *target = nullptr;
    // Beside the file on disk: its document shows the recovered text, one undo away from it.
    if (!text.path.isEmpty() && QFileInfo(text.path).isFile() && m_commands->open_file(text.path))
        target = set->current();
    if (!target) {
        // An untouched current document is reused only for a text without a path; a text that has
        // one gets a new document.
        target = set->isUntouched(set->current()) && text.path.isEmpty() ? set->current()
                                                                         : set->create();
        if (!text.path.isEmpty()) {
            target->setPath(QFileInfo(text.path).absoluteFilePath());
            target->deletedOnDisk = true; // the file is gone; saving writes it again
        }
    }
    set->withDocument(target, [&] {
        editor::EditorControl *view = set->view();
        view->setDocumentBytes(text::toDocument(text.bytes, text.encoding));
        view->setEncoding(text.encoding);
    });
    set->notifyChanged(target);
    set->setCurrent(target);
}

} // namespace recovery
