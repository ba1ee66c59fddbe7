#pragma once
// Keeps the unsaved text of every modified document in the recovery folder (every 30 s and when
// the view leaves a modified document), and at start offers what a crashed run left behind.

#include "recovery/recoverystore.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <map>

namespace documents {
class Document;
class DocumentCommands;
} // namespace documents

namespace recovery {

class RecoveryController : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 30000;

    // root: the folder every run of the program keeps its recovery files in.
    RecoveryController(documents::DocumentCommands *commands, const QString &root,
                       QObject *parent = nullptr);
    ~RecoveryController() override;

    // Where problems go that must not interrupt typing (a folder that cannot be written).
    std::function<void(const QString &)> report;

    RecoveryStore &store() { return m_store; }
    // Opens this run's folder and starts keeping copies; false (reported) when it cannot.
    bool start();
    // Writes what changed since the last time now, instead of at the next tick.
    void save_now();
    // Blocks until every queued write and removal is on disk (for an orderly end and for tests).
    void flush();
    // The program ends normally: every modified document was saved or given up by the user.
    void finish();

    // Offers, one question each, what runs that ended without closing left behind; the accepted
    // texts open as modified documents. Returns how many were recovered.
    int offer_recovery();

private:
    struct Tracked {
        int id = 0;
        size_t hash = 0;
        bool written = false;
    };
    void keep(documents::Document *document);
    void forget(documents::Document *document);
    void queueWrite(const QString &file, const RecoveredText &text);
    void queueRemove(const QString &file);
    void onWriteDone(bool ok, const QString &reason);
    // Opens a recovered text beside its file (or as a new text when the file is gone).
    void restore(const RecoveredText &text);

    documents::DocumentCommands *m_commands;
    RecoveryStore m_store;
    QTimer m_timer;
    QThreadPool m_disk; // one thread: writes and removals happen in the order queued
    std::map<documents::Document *, Tracked> m_tracked;
    int m_nextId = 1;
    bool m_failing = false; // the last write failed and was reported
};

} // namespace recovery
