/*
 * Draws findings into a Scintilla editor and keeps their tips matched to the code while it is
 * edited. The constructor defines the look of the margin marker and the squiggle and subscribes to
 * two notifications: modifications, which drop the marks of edited lines, and mouse dwell, which
 * shows the tip. Scintilla moves a marker along with its line, so tips are stored under the
 * marker's handle and the current line is asked for whenever it is needed. The tips in m_shown
 * belong to the document on screen; switch_document must be called on each change of document, or
 * handles would be looked up in the wrong one.
 */
#include "review/reviewmarks.h"

#include "editor/editorcontrol.h"
#include "editor/scintillanames.h"

#include <QImage>
#include <QPainter>

namespace review {

using SB = QsciScintillaBase;

namespace {

constexpr int kPictureSize = 12;
// The same red, green and blue as the diamond's fill in picture() (0x20, 0x60, 0xE0); change the
// two together.
constexpr long kSquiggleColour = editor::bgr(32, 96, 224); // blue, unlike perl's red and orange

// A blue diamond with a white dot: advice, not an error or a warning.
QImage picture() {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners around the diamond must be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x60, 0xE0));
    const double half = kPictureSize / 2.0;
    // Corners sit half a pixel inside the image, at 0.5 and 11.5 for a size of 12, so that the
    // smoothed tips are not cut off at its edge.
    const QPointF diamond[] = {
        {half, 0.5}, {kPictureSize - 0.5, half}, {half, kPictureSize - 0.5}, {0.5, half}};
    p.drawPolygon(diamond, 4);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(half, half), 1.8, 1.8);
    return image;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

ReviewMarks::ReviewMarks(editor::EditorControl *editor, QObject *parent)
    : QObject(parent), m_editor(editor) {
    editor::EditorControl &e = *m_editor;
    // NOTE: QScintilla's port takes a pointer to a QImage, centred by the size set first.
    const QImage image = picture();
    e.send(SB::SCI_RGBAIMAGESETWIDTH, static_cast<unsigned long>(image.width()));
    e.send(SB::SCI_RGBAIMAGESETHEIGHT, static_cast<unsigned long>(image.height()));
    e.send(SB::SCI_MARKERDEFINERGBAIMAGE, kMarker, reinterpret_cast<long>(&image));
    e.send(SB::SCI_INDICSETSTYLE, kSquiggle, SB::INDIC_SQUIGGLE);
    e.send(SB::SCI_INDICSETFORE, kSquiggle, kSquiggleColour);
    // In milliseconds. Scintilla sends no dwell notifications until a time is set, so without this
    // onDwellStart would not run.
    e.send(SB::SCI_SETMOUSEDWELLTIME, 500);
    auto *view = e.view();
    connect(view, &SB::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int linesAdded, int, int, int,
                   int, int) { onModified(position, type, length, linesAdded); });
    connect(view, &SB::SCN_DWELLSTART, this, &ReviewMarks::onDwellStart);
}

// Affects the shown document only; tips stashed for other documents stay. Clearing a range acts on
// the current indicator, so the squiggle is selected first to leave other indicators alone.
void ReviewMarks::clear() {
    editor::EditorControl &e = *m_editor;
    e.send(SB::SCI_MARKERDELETEALL, kMarker);
    e.send(SB::SCI_SETINDICATORCURRENT, kSquiggle);
    e.send(SB::SCI_INDICATORCLEARRANGE, 0, e.length());
    m_shown = DocumentTips();
}

void ReviewMarks::add_marks(const QList<Mark> &marks) {
    const long lines = m_editor->lineCount();
    for (const Mark &mark : marks) {
        // Findings may name lines the text does not have; with 10 lines, only 0 to 9 pass.
        if (mark.line < 0 || mark.line >= lines)
            continue;
        const auto l = static_cast<unsigned long>(mark.line);
        // One marker per line, however many findings it has.
        int handle = m_shown.handleOfLine.value(mark.line, -1);
        if (handle < 0 || !m_shown.tips.contains(handle) ||
            m_editor->send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(handle)) !=
                mark.line) {
            handle = static_cast<int>(m_editor->send(SB::SCI_MARKERADD, l, kMarker));
            m_shown.handleOfLine.insert(mark.line, handle);
        }
        // Creates an empty entry for a new handle. With 12 findings on the line, ten tips are kept
        // and untold becomes 2, yet each finding gets its squiggle.
        LineTips &line = m_shown.tips[handle];
        if (line.tips.size() < kTipFindings)
            line.tips << mark.tip;
        else
            ++line.untold;
        squiggle(mark.line, mark.offset);
    }
}

// Underlines from the offset to the next blank. In "my $x = 1;" offset 3 gives bytes 3 to 5, "$x";
// offset 2 is a blank, so the whole text of the line is underlined instead. An offset past the end
// is clamped to the end and takes the same fallback, and a line of blanks gets nothing.
void ReviewMarks::squiggle(long line, long offset) {
    editor::EditorControl &e = *m_editor;
    QByteArray text = e.lineText(line);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    long from = std::clamp<long>(offset, 0, text.size());
    long to = from;
    while (to < text.size() && !isBlank(text.at(to)))
        ++to;
    if (to == from) { // nothing at the column: under the line's text instead
        from = 0;
        while (from < text.size() && isBlank(text.at(from)))
            ++from;
        to = text.size();
    }
    if (to <= from)
        return;
    // Scintilla positions count bytes, as the offsets into the line do, so the two can be added
    // without converting to characters.
    const long start = e.send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    e.send(SB::SCI_SETINDICATORCURRENT, kSquiggle);
    e.send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start + from), to - from);
}

// Asks Scintilla for the present line of every handle, because the line numbers in handleOfLine
// may be out of date.
QString ReviewMarks::tip_for_line(long line) const {
    QStringList paragraphs;
    for (auto it = m_shown.tips.cbegin(); it != m_shown.tips.cend(); ++it)
        if (m_editor->send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(it.key())) ==
            line) {
            paragraphs << it->tips;
            if (it->untold > 0)
                paragraphs << QStringLiteral("……本行另有 %1 处问题").arg(it->untold);
        }
    return paragraphs.join(QStringLiteral("\n\n"));
}

std::vector<long> ReviewMarks::marked_lines() const {
    std::vector<long> lines;
    // MARKERNEXT includes the line it starts from, so each search begins one line further on; it
    // answers -1 when no marked line is left. The result is in ascending order.
    for (long line = m_editor->send(SB::SCI_MARKERNEXT, 0, kMarkerMask); line >= 0;
         line =
             m_editor->send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), kMarkerMask))
        lines.push_back(line);
    return lines;
}

// Removes tips, marker and squiggle from the lines first to last, both included. Lines without a
// marker are skipped, so a long paste costs one query per line.
void ReviewMarks::clearLines(long first, long last) {
    editor::EditorControl &e = *m_editor;
    for (long line = first; line <= last; ++line) {
        const auto l = static_cast<unsigned long>(line);
        if (!(e.send(SB::SCI_MARKERGET, l) & kMarkerMask))
            continue;
        // Must come before the marker is deleted: a handle whose marker is gone no longer reports
        // a line, and its tips would never be matched here.
        for (auto it = m_shown.tips.begin(); it != m_shown.tips.end();) {
            if (e.send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(it.key())) == line)
                it = m_shown.tips.erase(it);
            else
                ++it;
        }
        e.send(SB::SCI_MARKERDELETE, l, kMarker);
        const long from = e.send(SB::SCI_POSITIONFROMLINE, l);
        const long to = e.send(SB::SCI_GETLINEENDPOSITION, l);
        e.send(SB::SCI_SETINDICATORCURRENT, kSquiggle);
        e.send(SB::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(from), to - from);
    }
}

void ReviewMarks::onModified(int position, int type, int length, int linesAdded) {
    if (m_shown.tips.isEmpty())
        return;
    editor::EditorControl &e = *m_editor;
    // Deleted text: its lines are cleared before they merge. Inserted text: the line it went
    // into and the lines it brought.
    if (type & SB::SC_MOD_BEFOREDELETE)
        clearLines(e.lineFromPosition(position), e.lineFromPosition(position + length));
    else if (type & SB::SC_MOD_INSERTTEXT)
        clearLines(e.lineFromPosition(position), e.lineFromPosition(position) + linesAdded);
}

void ReviewMarks::onDwellStart(int position, int x, int y) {
    editor::EditorControl &e = *m_editor;
    if (position < 0) // over the margin: the point still tells the line
        position =
            static_cast<int>(e.send(SB::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x), y));
    if (position < 0)
        return;
    const long line = e.lineFromPosition(position);
    // Without findings there is no tip at all, so otherTip is not consulted for such a line.
    QString tip = tip_for_line(line);
    if (tip.isEmpty())
        return;
    if (otherTip)
        if (const QString other = otherTip(line); !other.isEmpty())
            tip = other + QStringLiteral("\n\n") + tip;
    const long start = e.send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Anchors the tip at the line's start. When the view is scrolled sideways that start has a
    // negative x, and the position under the mouse is used instead.
    const long at = e.send(SB::SCI_POINTXFROMPOSITION, 0, start) >= 0 ? start : position;
    const QByteArray utf8 = tip.toUtf8();
    e.sendString(SB::SCI_CALLTIPSHOW, static_cast<unsigned long>(at), utf8.constData());
}

// Moves only the tips, since markers and indicators live in the Scintilla document itself. take()
// removes the entry it returns, so a document's tips are either shown or stashed, never both, and
// an unknown document starts with none.
void ReviewMarks::switch_document(const void *from, const void *to) {
    if (from == to)
        return;
    if (!m_shown.tips.isEmpty())
        m_stashed.insert(from, m_shown);
    m_shown = m_stashed.take(to);
}

} // namespace review
