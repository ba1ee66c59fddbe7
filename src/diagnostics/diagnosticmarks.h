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
    static constexpr int kErrorMarker = 20;
    static constexpr int kWarningMarker = 21;
    static constexpr int kErrorSquiggle = 8;
    static constexpr int kWarningSquiggle = 9;
    static constexpr int kMarkerMask = (1 << kErrorMarker) | (1 << kWarningMarker);

    explicit DiagnosticMarks(editor::EditorControl *editor, QObject *parent = nullptr);

    // Replaces all marks with those of the messages that name a line of the script.
    void show_messages(const QList<PerlMessage> &messages);
    void clear();

    // The next marked line after `line` (or before it, going back), wrapping round; -1 when
    // no line is marked. Lines count from 0, as in the editor.
    long next_marked_line(long line, bool forward) const;
    // perl's messages for the line, each followed by its explanation; empty when unmarked.
    QString tip_for_line(long line) const;

private:
    void onModified(int position, int type, const char *text, int length, int linesAdded);
    void onDwellStart(int position, int x, int y);
    void clearLines(long first, long last);
    void markLine(long line, const PerlMessage &message);

    editor::EditorControl *m_editor;
    QHash<int, QStringList> m_tips; // marker handle -> tip paragraphs of the messages on its line
};

} // namespace diagnostics
