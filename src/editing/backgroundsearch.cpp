#include "editing/backgroundsearch.h"

#include "editor/editorcontrol.h"

#include <QSemaphore>

namespace editing {

using SB = QsciScintillaBase;

struct BackgroundSearch::Job {
    std::function<void()> work;
    std::function<void(bool)> finish;
    std::pair<long, quint64> startedOn;
    QSemaphore done;
    bool delivered = false; // GUI thread only
};

BackgroundSearch::BackgroundSearch(editor::EditorControl *editor, QObject *parent)
    : QObject(parent), m_editor(editor) {
    m_pool.setMaxThreadCount(1);
    connect(m_editor->view(), &SB::SCN_MODIFIED, this,
            [this](int, int type, const char *, int, int, int, int, int, int, int) {
                if (type & (SB::SC_MOD_INSERTTEXT | SB::SC_MOD_DELETETEXT))
                    ++m_edits;
            });
}

BackgroundSearch::~BackgroundSearch() {
    // A job still running posts its answer to this object; wait for it before the object goes.
    m_pool.waitForDone();
}

std::pair<long, quint64> BackgroundSearch::documentState() const {
    return {m_editor->send(SB::SCI_GETDOCPOINTER), m_edits};
}

void BackgroundSearch::start(std::function<void()> work, std::function<void(bool)> finish) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->finish = std::move(finish);
    job->startedOn = documentState();
    m_running = job;
    m_pool.start([this, job] {
        job->work();
        job->done.release();
        QMetaObject::invokeMethod(
            this, [this, job] { deliver(job); }, Qt::QueuedConnection);
    });
    if (job->done.tryAcquire(1, kWaitMs))
        deliver(job);
}

void BackgroundSearch::deliver(const std::shared_ptr<Job> &job) {
    if (job->delivered)
        return;
    job->delivered = true;
    if (m_running == job)
        m_running.reset();
    job->finish(documentState() != job->startedOn);
}

} // namespace editing
