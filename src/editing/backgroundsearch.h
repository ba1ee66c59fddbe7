#pragma once
// Runs a search over a copy of the document's bytes in a worker thread. An ordinary search ends
// within a short wait and is answered at once, as if it had run in place; one that takes longer
// (a pattern that backtracks for seconds before Boost's match limits stop it) finishes in the
// background while the window keeps answering, and its answer is marked stale when the document
// changed in the meantime.

#include <QByteArray>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace editor {
class EditorControl;
}

namespace editing {

class BackgroundSearch : public QObject {
    Q_OBJECT
public:
    // Long enough for a search over 10 MB on a busy machine, short enough not to be felt.
    static constexpr int kWaitMs = 100;

    explicit BackgroundSearch(editor::EditorControl *editor, QObject *parent = nullptr);
    ~BackgroundSearch() override;

    // True while a search runs in the background.
    bool busy() const { return static_cast<bool>(m_running); }

    // Runs job(bytes) in the worker and then done(result, stale) on the GUI thread: before run()
    // returns when the job ends within kWaitMs, else later. stale is true when the document was
    // edited or another one was shown while the job ran. Only one job runs at a time: the caller
    // asks busy() first.
    template <class R>
    void run(QByteArray bytes, std::function<R(std::string_view)> job,
             std::function<void(R, bool stale)> done) {
        auto result = std::make_shared<std::optional<R>>();
        start(
            [bytes = std::move(bytes), job = std::move(job), result] {
                result->emplace(
                    job(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
            },
            [done = std::move(done), result](bool stale) { done(std::move(**result), stale); });
    }

private:
    struct Job;
    void start(std::function<void()> work, std::function<void(bool stale)> finish);
    void deliver(const std::shared_ptr<Job> &job);
    // Which document and how many edits of it: a result is stale when either moved on.
    std::pair<long, quint64> documentState() const;

    editor::EditorControl *m_editor;
    QThreadPool m_pool;
    std::shared_ptr<Job> m_running;
    quint64 m_edits = 0;
};

} // namespace editing
