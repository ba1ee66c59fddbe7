#pragma once
// Shows perl's messages on the script: a margin picture on each line a message names, a squiggle
// under the token perl quoted (or the line's text), and a call tip with the message and its
// explanation while the mouse rests on the line. A line's marks go when the line is edited.

#include "diagnostics/perlmessages.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace editor {
class EditorControl;
}

namespace diagnostics {

class DiagnosticMarks : public QObject {
    Q_OBJECT
public:
    // Marker and indicator numbers, clear of the bookmark (1) and fold markers (25-31).
    // Clear of the run's error-line marker (20) too.
    static constexpr int kErrorMarker = 22;
    static constexpr int kWarningMarker = 23;
    static constexpr int kErrorSquiggle = 8;
    static constexpr int kWarningSquiggle = 9;
    static constexpr int kMarkerMask = (1 << kErrorMarker) | (1 << kWarningMarker);
    // A run may warn about one line thousands of times: its tip shows this many different
    // messages and counts the rest.
    static constexpr int kTipMessages = 10;

    explicit DiagnosticMarks(editor::EditorControl *editor, QObject *parent = nullptr);

    // Replaces all marks with those of the messages that name a line of the script.
    void show_messages(const QList<PerlMessage> &messages);
    void clear();

    // The editor now shows another document: the tips of the one it showed are kept aside and
    // those of the new one (if it had marks) come back. Keys identify documents.
    void switch_document(const void *from, const void *to);
    // A document is closed: its tips go.
    void forget_document(const void *document) { m_stashed.remove(document); }

    // The next marked line after `line` (or before it, going back), wrapping round; -1 when
    // no line is marked. Lines count from 0, as in the editor.
    long next_marked_line(long line, bool forward) const;
    // perl's messages for the line, each followed by its explanation; empty when unmarked.
    QString tip_for_line(long line) const;

private:
    void onModified(int position, int type, const char *text, int length, int linesAdded);
    void onDwellStart(int position, int x, int y);
    void clearLines(long first, long last);
    void markLine(long line, const QList<const PerlMessage *> &messages);
    void squiggle(long line, const QString &near, bool error);

    editor::EditorControl *m_editor;
    QHash<int, QStringList> m_tips; // marker handle -> tip paragraphs of the messages on its line
    // The tips of documents not shown now (marker handles count per document).
    QHash<const void *, QHash<int, QStringList>> m_stashed;
};

} // namespace diagnostics
