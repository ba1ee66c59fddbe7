#pragma once
// Shows a review's findings on the code: a margin picture of their own on each line a finding
// names (apart from perl's error and warning pictures), a squiggle from the finding's column to
// the end of its token, and a call tip with the findings and their explanations while the mouse
// rests on the line. A line's marks go when the line is edited.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace editor {
class EditorControl;
}

namespace review {

class ReviewMarks : public QObject {
    Q_OBJECT
public:
    // Clear of the bookmark (1), the run's arrow (20), perl's pictures (22, 23) and the fold
    // markers (25-31); the squiggle clear of perl's (8, 9) and the search's (10, 11).
    static constexpr int kMarker = 24;
    static constexpr int kSquiggle = 12;
    static constexpr unsigned kMarkerMask = 1u << kMarker;
    // The tip of a line with many findings shows this many and counts the rest.
    static constexpr int kTipFindings = 10;

    struct Mark {
        long line = 0;   // 0-based
        long offset = 0; // 0-based byte offset of the finding in the line's UTF-8 text
        QString tip;     // the finding and its explanation
    };

    explicit ReviewMarks(editor::EditorControl *editor, QObject *parent = nullptr);

    // Adds marks to those the shown document has, so that many findings can be placed a part
    // at a time; a line keeps one marker whichever part its findings come in.
    void add_marks(const QList<Mark> &marks);
    void clear();

    // The editor now shows another document: the tips of the old one are kept aside and those
    // of the new one come back. Keys identify documents.
    void switch_document(const void *from, const void *to);
    void forget_document(const void *document) { m_stashed.remove(document); }

    // The findings on the line, each followed by its explanation; empty when unmarked.
    QString tip_for_line(long line) const;
    std::vector<long> marked_lines() const;

    // What other marks say about a line, shown above the findings in the same tip (another
    // tip would replace it).
    std::function<QString(long line)> otherTip;

private:
    void onModified(int position, int type, int length, int linesAdded);
    void onDwellStart(int position, int x, int y);
    void clearLines(long first, long last);
    void squiggle(long line, long offset);

    struct LineTips {
        QStringList tips; // the first kTipFindings findings on the line
        int untold = 0;   // and how many more there are
    };
    // A document's marks: marker handle -> its line's tips, and each marked line's marker (to
    // find it again when more marks come; checked before use, since lines move).
    struct DocumentTips {
        QHash<int, LineTips> tips;
        QHash<long, int> handleOfLine;
    };

    editor::EditorControl *m_editor;
    DocumentTips m_shown;
    QHash<const void *, DocumentTips> m_stashed;
};

} // namespace review
