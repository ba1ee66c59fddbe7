#pragma once
// "格式化代码" (perltidy) and "代码审查" (perlcritic) on the current document: their actions and
// handlers, the findings marked on the code and listed with their explanations on the output
// page. The main window only places the actions in its menus.

#include "review/criticrunner.h"
#include "review/tidyrunner.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <utility>

class QAction;
class QWidget;
namespace editor {
class EditorControl;
}
namespace documents {
class Document;
class DocumentSet;
} // namespace documents
namespace platform {
class StatusBar;
}
namespace runner {
class OutputView;
}

namespace review {

class ReviewMarks;

class ReviewController : public QObject {
    Q_OBJECT
public:
    // showOutput: brings the output page to the front.
    ReviewController(documents::DocumentSet *documents, runner::OutputView *output,
                     platform::StatusBar *status, std::function<void()> showOutput,
                     QObject *parent = nullptr);
    ~ReviewController() override;

    QAction *formatAction() const { return m_formatAction; } // "格式化代码", for "编辑器"
    QAction *reviewAction() const { return m_reviewAction; } // "代码审查", for "运行"

    TidyRunner *tidy() { return &m_tidy; }
    CriticRunner *critic() { return &m_critic; }
    ReviewMarks *marks() const { return m_marks; }

    // A tool runs, or a review's findings are still being placed.
    bool is_busy() const {
        return m_tidy.is_running() || m_critic.is_running() || m_presentation.active;
    }

    // Parts of at most this many findings, one per turn of the event loop, instead of parts
    // cut by time; 0 returns to parts by time. Lets tests act between two parts.
    void set_findings_per_part(qsizetype findings) { m_findingsPerPart = findings; }

    void format_code();
    void review_code();
    // "停止": ends a formatting or a review under way (also while its findings are being
    // placed); the text stays as it was.
    void stop();

signals:
    // A tool started or ended: "停止" has something to stop.
    void busyChanged(bool busy);
    // The result has been applied to the document and the output page.
    void formatFinished(const review::TidyResult &result);
    void reviewFinished(const review::CriticResult &result);

private:
    // What a run started from, to put its result back in the same place.
    struct Snapshot {
        QPointer<documents::Document> document;
        QByteArray text;   // the document's UTF-8 text when the tool started
        int firstLine = 0; // the lines handed to the tool (formatting)
        int lastLine = 0;
        long caretLine = 0; // (formatting) where the caret was, and how far down the screen
        long caretRow = 0;
        QByteArray toolBytes; // the bytes the tool read, in the document's encoding
        text::Encoding encoding = text::Encoding::Utf8;
    };

    bool refuseWhileBusy();
    // The current document as the tool will read it: the selection's whole lines, or all.
    void takeSnapshot(bool selectionOnly);
    void onTidied(const TidyResult &result);
    void onReviewed(const CriticResult &result);
    bool textChangedMeanwhile() const;
    void applyFormatted(const TidyResult &result);
    void showTidyErrors(const TidyResult &result);
    // Findings are listed and marked a part per turn of the event loop, so that thousands of
    // them do not hold the window up; reviewFinished follows the last part.
    void beginPresentation(const CriticResult &result);
    void presentPart();
    // Ends it before the last finding, taking every mark away: stopped, or the text changed.
    void endPresentation(const QString &statusText, bool stopped);
    void finishPresentation();
    // change() acts on the marks of the reviewed document, whichever document is shown.
    void changeReviewedMarks(const std::function<void()> &change);
    // A finding's policy explained, made once per policy and reused for every finding of it.
    struct Explained {
        QByteArray page; // indented lines for the output page, each ending in '\n'
        long lines = 0;
        QString tip;      // '\n' and the explanation's lines, for the mark's tip
        QByteArray again; // the line that stands for it after its first time on the page
    };
    const Explained &explained(const QString &policy);
    // The output page is written whole by flushOutput(), after beginOutput() and the add*()s.
    void beginOutput(const QString &heading);
    void addLine(const QString &text);
    // A line that, when clicked, shows line (0-based) of the snapshot's document.
    void addLinked(const QString &text, long line);
    // Explanation lines already in the page's form: lines of them, each ending in '\n'.
    void addExplanationLines(const QByteArray &utf8, long lines);
    // findLinks false: the page's lines are not looked at for file references (findings carry
    // links of their own, and thousands of lines take long to look at).
    void flushOutput(bool findLinks = true);
    void onOutputClicked(int position);
    void status(const QString &text);
    void tellMissing(const QString &summary);

    documents::DocumentSet *m_documents;
    editor::EditorControl *m_editor;
    runner::OutputView *m_output;
    platform::StatusBar *m_status;
    std::function<void()> m_showOutput;
    QAction *m_formatAction;
    QAction *m_reviewAction;
    TidyRunner m_tidy;
    CriticRunner m_critic;
    ReviewMarks *m_marks;
    Snapshot m_snapshot;
    // Output lines this controller linked, and the document line each leads to; valid while
    // the output page still shows them.
    QHash<long, std::pair<long, QString>> m_links; // output line -> (line, its text)
    QPointer<documents::Document> m_linkDocument;
    // The page being written.
    struct Page {
        struct Link {
            qsizetype offset, length; // bytes in text
            long outputLine;          // counted from the page's first line
            long line;                // in the document
            QString text;
        };
        QByteArray text;
        long lines = 0;
        QList<std::pair<qsizetype, qsizetype>> explanations; // offset, length
        QList<Link> links;
    };
    Page m_page;
    documents::Document *m_switchingFrom = nullptr;
    // A review's findings being listed and marked.
    struct Presentation {
        bool active = false;
        CriticResult result;
        qsizetype next = 0;              // the first finding not yet shown
        QList<QByteArray> toolLines;     // the text as perlcritic read it, by line
        QSet<QString> explainedPolicies; // explained on the page already
    };
    Presentation m_presentation;
    qsizetype m_findingsPerPart = 0;
    QHash<QString, Explained> m_explained;
};

} // namespace review
