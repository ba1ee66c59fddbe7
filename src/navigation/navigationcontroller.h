#pragma once
// Finding one's way in the code: the outline page beside the function tree, go to definition
// (F12, Ctrl+click), back and forward through the jumps (Alt+Left / Alt+Right), the uses of a
// name (Shift+F12) and search in files (Ctrl+Shift+F), whose results go to "查找结果".

#include "navigation/filesearch.h"
#include "navigation/jumphistory.h"
#include "navigation/outline.h"
#include "navigation/resultsview.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAction;
class QTabBar;
class QTreeView;

namespace platform {
class StatusBar;
}
namespace editor {
class EditorControl;
}
namespace documents {
class Document;
class DocumentCommands;
class DocumentSet;
} // namespace documents
namespace running {
class RunCommands;
}

namespace navigation {

class IncPaths;
class OutlineView;
class SearchWindow;
struct StyledText;

// The styled text of the document the editor shows, styled to its end first.
StyledText snapshot(editor::EditorControl &editor);

class NavigationController : public QObject {
    Q_OBJECT
public:
    static constexpr int kOutlineDelayMs = 300;

    // showResults brings the "查找结果" page to the front.
    NavigationController(documents::DocumentCommands *documents, running::RunCommands *run,
                         platform::StatusBar *status, std::function<void()> showResults,
                         QWidget *window);
    ~NavigationController() override;

    struct Actions {
        QAction *goToDefinition, *back, *forward, *occurrences, *searchInFiles;
    };
    const Actions &actions() const { return m_actions; }

    // The "函数库" / "本文件" tabs go into the function tree's header row; the outline page lies
    // over the tree while "本文件" is chosen. The tree keeps its place, size and behaviour.
    void attachLeftPanel(QTreeView *functionTree);
    QTabBar *leftTabs() const { return m_leftTabs; }
    OutlineView *outline() const { return m_outline; }
    ResultsView *results() const { return m_results; }
    SearchWindow *searchWindow() const { return m_searchWindow; }
    FileSearch *fileSearch() const { return m_search; }
    IncPaths *incPaths() const { return m_inc; }
    bool isSearching() const { return m_search->isRunning(); }
    const JumpHistory &history() const { return m_history; }

public slots:
    void go_to_definition();
    void go_to_definition_at(long position);
    void go_back();
    void go_forward();
    void find_occurrences();
    void show_search_window();
    void stop_search();
    // Remembers where the caret is before another feature moves it far away.
    void record_jump();
    void refresh_outline();

signals:
    void searchingChanged(bool searching);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Candidate {
        QPointer<documents::Document> document;
        QString path;
        long position = -1; // in the document
        long line = -1;     // in the file, when not open
        QString label;
    };

    editor::EditorControl *editor() const;
    Place currentPlace() const;
    bool goToPlace(const Place &place);
    void jumpTo(const Candidate &candidate);
    void showPosition(long position);
    void chooseAmong(const std::vector<Candidate> &candidates, long caret);
    void notFound(const QString &name);
    // The folders modules are looked in for the current document; nullopt while perl is being
    // asked for its @INC (the lookup is then run again once it answers).
    std::optional<QStringList> moduleFolders(const StyledText &doc, long position);
    void followCaret();
    void searchFiles(const FileSearchRequest &request);
    void onFound(const QList<FileMatches> &batch);
    void onSearchFinished(const FileSearchSummary &summary);
    void openResult(const ResultTarget &target);
    void showStatus(const QString &text);

    documents::DocumentCommands *m_documents;
    documents::DocumentSet *m_set;
    running::RunCommands *m_run;
    platform::StatusBar *m_status;
    std::function<void()> m_showResults;
    QWidget *m_window;
    Actions m_actions{};
    OutlineView *m_outline;
    ResultsView *m_results;
    SearchWindow *m_searchWindow = nullptr;
    FileSearch *m_search;
    IncPaths *m_inc;
    QTabBar *m_leftTabs = nullptr;
    QPointer<QTreeView> m_tree;
    QTimer m_outlineTimer;
    JumpHistory m_history;
    bool m_inOtherDocument = false; // a snapshot of a document not shown is being taken
    bool m_ctrlClick = false;       // the press of a Ctrl+click was taken; its release too
    // A definition waiting for perl's @INC.
    QPointer<documents::Document> m_pendingDocument;
    long m_pendingPosition = -1;
    FileSearchRequest m_lastSearch;
};

} // namespace navigation
