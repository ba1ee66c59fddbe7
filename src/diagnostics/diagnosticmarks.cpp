/*
 * Turns perl's errors and warnings into marks on the editor's text and drops them again as that
 * text is edited. Messages are grouped by line, and each group gets one margin marker, whose
 * handle from Scintilla becomes the key of that line's tip in m_tips. Scintilla moves a marker
 * along with its line, so lookups ask where a handle is now and no line numbers are stored.
 * Handles count per document, so switch_document() has to be called when the editor changes
 * documents, or the tips would be matched against another document's markers.
 */
#include "diagnostics/diagnosticmarks.h"

#include "editor/editorcontrol.h"
#include "editor/scintillanames.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>

namespace diagnostics {

using SB = QsciScintillaBase;

namespace {

constexpr int kPictureSize = 12;
constexpr long kErrorColour = editor::bgr(224, 0, 0);
constexpr long kWarningColour = editor::bgr(240, 144, 0); // orange

QImage picture(bool error) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area around the shape must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (error) {
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        // The half-pixel inset keeps the antialiased rim inside the image: the circle spans 0.5 to
        // 11.5 of 12 pixels. The cross runs from 3.5 to 8.5, so both are centred on 6.
        p.drawEllipse(QRectF(0.5, 0.5, kPictureSize - 1, kPictureSize - 1));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 3.5), QPointF(3.5, 8.5));
    } else {
        QPainterPath triangle;
        triangle.moveTo(kPictureSize / 2.0, 0.5);
        triangle.lineTo(kPictureSize - 0.5, kPictureSize - 0.5);
        triangle.lineTo(0.5, kPictureSize - 0.5);
        triangle.closeSubpath();
        p.setBrush(QColor(0xF0, 0x90, 0x00));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(QPointF(6, 4), QPointF(6, 7.5));
        p.drawPoint(QPointF(6, 9.7));
    }
    return image;
}

void definePicture(editor::EditorControl &e, int marker, bool error) {
    // NOTE: QScintilla's port takes a pointer to a QImage here, not Scintilla's raw RGBA bytes.
    // It still centres the picture by the size set with SCI_RGBAIMAGESETWIDTH/HEIGHT: without
    // it the picture's corner, not its centre, lands on the middle of the margin.
    const QImage image = picture(error);
    e.send(SB::SCI_RGBAIMAGESETWIDTH, static_cast<unsigned long>(image.width()));
    e.send(SB::SCI_RGBAIMAGESETHEIGHT, static_cast<unsigned long>(image.height()));
    e.send(SB::SCI_MARKERDEFINERGBAIMAGE, static_cast<unsigned long>(marker),
           reinterpret_cast<long>(&image));
}

// This text is also what markLine() compares to find duplicates, so messages with the same wording
// and explanation share one paragraph.
QString tipParagraph(const PerlMessage &message) {
    QString tip = message.text;
    if (message.entry)
        tip += u'\n' + explanation_lines(*message.entry).join(u'\n');
    return tip;
}

} // namespace

DiagnosticMarks::DiagnosticMarks(editor::EditorControl *editor, QObject *parent)
    : QObject(parent), m_editor(editor) {
    editor::EditorControl &e = *m_editor;
    definePicture(e, kErrorMarker, true);
    definePicture(e, kWarningMarker, false);
    for (const auto &[indicator, colour] :
         {std::pair{kErrorSquiggle, kErrorColour}, std::pair{kWarningSquiggle, kWarningColour}}) {
        e.send(SB::SCI_INDICSETSTYLE, static_cast<unsigned long>(indicator), SB::INDIC_SQUIGGLE);
        e.send(SB::SCI_INDICSETFORE, static_cast<unsigned long>(indicator), colour);
    }
    e.send(SB::SCI_SETMOUSEDWELLTIME, 500);
    auto *view = e.view();
    // The marks added here raise SCN_MODIFIED too, but with neither of the flags onModified()
    // tests, so adding marks does not clear them.
    connect(view, &SB::SCN_MODIFIED, this,
            [this](int position, int type, const char *text, int length, int linesAdded, int, int,
                   int, int, int) { onModified(position, type, text, length, linesAdded); });
    connect(view, &SB::SCN_DWELLSTART, this, &DiagnosticMarks::onDwellStart);
    connect(view, &SB::SCN_DWELLEND, this, [this] { m_editor->send(SB::SCI_CALLTIPCANCEL); });
}

// Affects the document now shown; tips stashed for others stay. Markers are deleted by number,
// which leaves bookmarks and fold markers alone.
void DiagnosticMarks::clear() {
    editor::EditorControl &e = *m_editor;
    e.send(SB::SCI_MARKERDELETEALL, kErrorMarker);
    e.send(SB::SCI_MARKERDELETEALL, kWarningMarker);
    for (int indicator : {kErrorSquiggle, kWarningSquiggle}) {
        // SCI_INDICATORCLEARRANGE takes no indicator number: it works on the current one, so this
        // must come first.
        e.send(SB::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
        e.send(SB::SCI_INDICATORCLEARRANGE, 0, e.length());
    }
    e.send(SB::SCI_CALLTIPCANCEL);
    m_tips.clear();
}

void DiagnosticMarks::show_messages(const QList<PerlMessage> &messages) {
    clear();
    // Gathered by line first, so that each line is marked once however often it is named.
    QMap<long, QList<const PerlMessage *>> byLine;
    for (const PerlMessage &m : messages) {
        if (!m.namesScript || (m.kind != ItemKind::Error && m.kind != ItemKind::Warning))
            continue;
        const long line = m.line - 1;
        if (line >= 0 && line < m_editor->lineCount())
            byLine[line].append(&m);
    }
    for (auto it = byLine.cbegin(); it != byLine.cend(); ++it)
        markLine(it.key(), it.value());
}

void DiagnosticMarks::markLine(long line, const QList<const PerlMessage *> &messages) {
    // One picture per line, the error one winning; the tip gathers the line's messages.
    const bool error = std::any_of(messages.begin(), messages.end(),
                                   [](const PerlMessage *m) { return m->kind == ItemKind::Error; });
    // The caller has checked that the line exists and cleared the old markers, so the line gets a
    // single marker and a handle of its own.
    const int handle =
        static_cast<int>(m_editor->send(SB::SCI_MARKERADD, static_cast<unsigned long>(line),
                                        error ? kErrorMarker : kWarningMarker));
    // The reference stays valid through the loop because nothing below inserts into m_tips.
    QStringList &tips = m_tips[handle];
    int untold = 0;
    QSet<std::pair<QString, bool>> squiggles;
    for (const PerlMessage *m : messages) {
        const QString paragraph = tipParagraph(*m);
        // A repeat of a listed paragraph is neither added nor counted. With twelve different
        // messages, ten are listed and untold ends at 2.
        if (!tips.contains(paragraph)) {
            if (tips.size() < kTipMessages)
                tips.append(paragraph);
            else
                ++untold;
        }
        const bool isError = m->kind == ItemKind::Error;
        // The same token at the same severity is underlined once, however many messages quote it.
        // An error and a warning on one token use different indicators, so both are drawn.
        if (!squiggles.contains({m->near, isError})) {
            squiggles.insert({m->near, isError});
            squiggle(line, m->near, isError);
        }
    }
    if (untold > 0)
        tips.append(QStringLiteral("……本行另有 %1 条消息").arg(untold));
}

void DiagnosticMarks::squiggle(long line, const QString &near, bool error) {
    editor::EditorControl &e = *m_editor;
    const auto l = static_cast<unsigned long>(line);
    // Under perl's quoted token when it stands on the line, else under the line's text.
    const QByteArray bytes = e.lineText(line);
    QString lineText = QString::fromUtf8(bytes);
    // The line end is cut off so that the squiggle stops at the last character of text.
    while (lineText.endsWith(u'\n') || lineText.endsWith(u'\r'))
        lineText.chop(1);
    qsizetype start = 0;
    qsizetype length = lineText.size();
    if (const std::optional<Span> span = near_span(lineText, near)) {
        start = span->start;
        length = span->length;
    } else {
        while (start < length && lineText.at(start).isSpace())
            ++start;
        // Without a token, "   die;" has size 7 and start 3, leaving length 4. On a blank line
        // start reaches the end, length becomes 0 and nothing is drawn.
        length -= start;
    }
    if (length <= 0)
        return;
    const long lineStart = e.send(SB::SCI_POSITIONFROMLINE, l);
    // The span counts UTF-16 units while Scintilla counts bytes, so both parts are measured again
    // as UTF-8. In "$é = foo" the token foo starts at unit 5 but at byte 6, since é takes two
    // bytes.
    const long from = lineStart + static_cast<long>(lineText.left(start).toUtf8().size());
    const long bytesLong = static_cast<long>(lineText.mid(start, length).toUtf8().size());
    e.send(SB::SCI_SETINDICATORCURRENT,
           static_cast<unsigned long>(error ? kErrorSquiggle : kWarningSquiggle));
    e.send(SB::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), bytesLong);
}

long DiagnosticMarks::next_marked_line(long line, bool forward) const {
    editor::EditorControl &e = *m_editor;
    if (m_tips.isEmpty())
        return -1;
    const long count = e.lineCount();
    // Starting one line beyond `line` keeps the search from finding the current line again at
    // once.
    long found =
        forward ? e.send(SB::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), kMarkerMask)
                : e.send(SB::SCI_MARKERPREVIOUS, static_cast<unsigned long>(line - 1), kMarkerMask);
    if (found < 0) // wrap round
        found = forward ? e.send(SB::SCI_MARKERNEXT, 0, kMarkerMask)
                        : e.send(SB::SCI_MARKERPREVIOUS, static_cast<unsigned long>(count - 1),
                                 kMarkerMask);
    return found;
}

QString DiagnosticMarks::tip_for_line(long line) const {
    QStringList paragraphs;
    // m_tips is keyed by handle, not by line, so each handle is asked for its present line.
    for (auto it = m_tips.cbegin(); it != m_tips.cend(); ++it)
        if (m_editor->send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(it.key())) ==
            line)
            paragraphs << it.value();
    return paragraphs.join(QStringLiteral("\n\n"));
}

void DiagnosticMarks::clearLines(long first, long last) {
    editor::EditorControl &e = *m_editor;
    for (long line = first; line <= last; ++line) {
        const auto l = static_cast<unsigned long>(line);
        // Unmarked lines are skipped early, which keeps large edits cheap.
        if (!(e.send(SB::SCI_MARKERGET, l) & kMarkerMask))
            continue;
        // Tips go before the markers: once a marker is deleted, its handle no longer leads to a
        // line and the entry could not be found.
        for (auto it = m_tips.begin(); it != m_tips.end();) {
            if (e.send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(it.key())) == line)
                it = m_tips.erase(it);
            else
                ++it;
        }
        e.send(SB::SCI_MARKERDELETE, l, kErrorMarker);
        e.send(SB::SCI_MARKERDELETE, l, kWarningMarker);
        const long from = e.send(SB::SCI_POSITIONFROMLINE, l);
        const long to = e.send(SB::SCI_GETLINEENDPOSITION, l);
        for (int indicator : {kErrorSquiggle, kWarningSquiggle}) {
            e.send(SB::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
            e.send(SB::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(from), to - from);
        }
    }
}

void DiagnosticMarks::onModified(int position, int type, const char *, int length, int linesAdded) {
    if (m_tips.isEmpty())
        return;
    editor::EditorControl &e = *m_editor;
    // Deleted text: its lines are cleared before they merge. Inserted text: the line it went
    // into and the lines it brought.
    if (type & SB::SC_MOD_BEFOREDELETE)
        clearLines(e.lineFromPosition(position), e.lineFromPosition(position + length));
    else if (type & SB::SC_MOD_INSERTTEXT)
        clearLines(e.lineFromPosition(position), e.lineFromPosition(position) + linesAdded);
}

void DiagnosticMarks::onDwellStart(int position, int x, int y) {
    editor::EditorControl &e = *m_editor;
    // Over the margin there is no text position; the point still tells the line.
    if (position < 0)
        position =
            static_cast<int>(e.send(SB::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x), y));
    if (position < 0)
        return;
    const long line = e.lineFromPosition(position);
    const QString tip = tip_for_line(line);
    if (tip.isEmpty())
        return;
    // Under the start of the line, not under the pointer: a long message then has the editor's
    // width before it reaches the screen's edge.
    const long start = e.send(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // A negative x means the line's start is scrolled out of sight to the left; the tip then goes
    // to the position under the mouse.
    const long at = e.send(SB::SCI_POINTXFROMPOSITION, 0, start) >= 0 ? start : position;
    const QByteArray utf8 = tip.toUtf8();
    e.sendString(SB::SCI_CALLTIPSHOW, static_cast<unsigned long>(at), utf8.constData());
}

void DiagnosticMarks::switch_document(const void *from, const void *to) {
    if (from == to)
        return;
    // Nothing is lost by skipping empty tips: take() removed this document's entry when it was
    // shown, so no older one remains.
    if (!m_tips.isEmpty())
        m_stashed.insert(from, m_tips);
    // A document without stashed tips gets an empty hash, which also makes onModified() and
    // next_marked_line() return early.
    m_tips = m_stashed.take(to);
}

} // namespace diagnostics
