#pragma once
// Margin markers that tools put on lines of the code editor (the lines a run's error messages
// name; later the results of a syntax check), and stepping the caret from one marked line to
// the next.

#include <QObject>
#include <QPointer>
#include <vector>

namespace editor {
class EditorControl;
}

namespace linemarks {

// One kind of marker, drawn in the symbol margin. A marked line loses its marker as soon as
// it is edited; clear() removes them all. Marker numbers 0-24 are free for this (25-31 are
// the fold markers, 1 the bookmark): each kind takes its own.
class LineMarkers : public QObject {
    Q_OBJECT
public:
    // symbol: an SC_MARK_ value; colours 0xBBGGRR.
    LineMarkers(editor::EditorControl *editor, int marker, int symbol, long foreground,
                long background, QObject *parent = nullptr);

    int marker() const { return m_marker; }
    unsigned mask() const { return 1u << m_marker; }

    // Marks a 0-based line; a line past the end marks the last one. Marking twice is harmless.
    void mark(long line);
    // Markers that say more about a line than this one: a line carrying any of them is left
    // unmarked, so it shows one picture.
    void yield_to(unsigned markerMask) { m_yieldsTo = markerMask; }
    void clear();
    bool isMarked(long line) const;
    // The marked lines, in order.
    std::vector<long> lines() const;

private:
    void onModified(int position, int modificationType);

    QPointer<editor::EditorControl> m_editor;
    int m_marker;
    unsigned m_yieldsTo = 0;
};

// Moves the caret to the next or previous line that carries any of the markers added to it,
// wrapping around at the end of the document, and scrolls that line into view.
class MarkStepper {
public:
    explicit MarkStepper(editor::EditorControl *editor) : m_editor(editor) {}

    void add(const LineMarkers &markers) { m_mask |= markers.mask(); }
    // Markers kept by others (a mask of marker numbers).
    void add_mask(unsigned mask) { m_mask |= mask; }

    // The line moved to, or -1 when no line is marked (the caret then stays).
    long step_to_next();
    long step_to_previous();

private:
    long step(bool forward);

    QPointer<editor::EditorControl> m_editor;
    unsigned m_mask = 0;
};

// Puts the caret at the start of a 0-based line (clamped to the document), unfolds and scrolls
// it into view.
void go_to_line(editor::EditorControl &editor, long line);

} // namespace linemarks
