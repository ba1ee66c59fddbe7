/*
 * Keeps breakpoints as Scintilla markers and holds what a marker cannot carry, the condition and
 * the enabled and invalid flags, in m_meta by document and marker handle. Changes add or delete a
 * marker together with its m_meta entry and then emit changed(). Readers ask Scintilla for the
 * present line of each handle, so line numbers are not stored here. Work on a given document runs
 * inside withDocument, while toggle and at use the current one.
 */
#include "debugger/breakpointmarks.h"

#include "documents/document.h"
#include "documents/documentset.h"
#include "editor/editorcontrol.h"

#include <QImage>
#include <QPainter>

namespace debugger {

using SB = QsciScintillaBase;

namespace {

// The shapes below use fixed coordinates made for this size: the circle spans 1 to 11, and the
// cross runs from 3.5 to 8.5 around the centre at 6. Another size needs new coordinates for the
// cross and the arrow.
constexpr int kPictureSize = 12;

QImage dot(const QColor &fill, const QColor &rim, bool cross) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rim, 1.2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, kPictureSize - 2, kPictureSize - 2));
    if (cross) {
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 3.5), QPointF(3.5, 8.5));
    }
    return image;
}

QImage arrow() {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xFF, 0xD0, 0x20));
    const QPointF shape[] = {{0.5, 3.5}, {6, 3.5}, {6, 0.5},  {11.5, 6},
                             {6, 11.5},  {6, 8.5}, {0.5, 8.5}};
    p.drawPolygon(shape, 7);
    return image;
}

void define(editor::EditorControl &e, int marker, const QImage &image) {
    // NOTE: QScintilla's port takes a pointer to a QImage, centred by the size set first.
    e.send(SB::SCI_RGBAIMAGESETWIDTH, static_cast<unsigned long>(image.width()));
    e.send(SB::SCI_RGBAIMAGESETHEIGHT, static_cast<unsigned long>(image.height()));
    e.send(SB::SCI_MARKERDEFINERGBAIMAGE, static_cast<unsigned long>(marker),
           reinterpret_cast<long>(&image));
}

} // namespace

// Marker pictures belong to the Scintilla view, not to a document, so defining them once here
// serves each document shown in it.
BreakpointMarks::BreakpointMarks(documents::DocumentSet *set, QObject *parent)
    : QObject(parent), m_set(set) {
    editor::EditorControl &e = *set->view();
    define(e, kBreakpointMarker, dot(QColor(0xD0, 0x20, 0x20), QColor(0x80, 0x00, 0x00), false));
    define(e, kDisabledMarker, dot(Qt::white, QColor(0xD0, 0x20, 0x20), false));
    define(e, kInvalidMarker, dot(QColor(0x90, 0x90, 0x90), QColor(0x50, 0x50, 0x50), true));
    define(e, kCurrentLineMarker, arrow());
    e.send(SB::SCI_MARKERDEFINE, kCurrentBackgroundMarker, SB::SC_MARK_BACKGROUND);
    e.send(SB::SCI_MARKERSETBACK, kCurrentBackgroundMarker, 0x80F0FF); // pale yellow, 0xBBGGRR
    // A tint, not a fill: the text keeps its colours readable on the light and the dark scheme.
    e.send(SB::SCI_MARKERSETALPHA, kCurrentBackgroundMarker, 70);
    // The symbol margin answers clicks: a click there sets or removes a breakpoint.
    e.send(SB::SCI_SETMARGINSENSITIVEN, 1, 1);
    // m_meta is keyed by the bare pointer. Without this removal a later document allocated at the
    // same address would inherit the old entries.
    connect(set, &documents::DocumentSet::documentRemoved, this,
            [this](documents::Document *d) { m_meta.remove(d); });
}

// Invalid wins over the switch: a breakpoint that is both invalid and disabled gets the grey
// crossed dot.
int BreakpointMarks::markerFor(const Meta &meta) {
    return meta.invalid ? kInvalidMarker : meta.enabled ? kBreakpointMarker : kDisabledMarker;
}

// A line outside the document also returns nullopt but leaves *removed untouched, so a caller
// tells this from a removal by presetting it to a value such as -1.
std::optional<BreakpointMarks::Entry> BreakpointMarks::toggle(long line, int *removed) {
    documents::Document *document = m_set->current();
    editor::EditorControl &e = *m_set->view();
    if (line < 0 || line >= e.lineCount())
        return std::nullopt;
    if (const auto found = at(line)) {
        e.send(SB::SCI_MARKERDELETEHANDLE, static_cast<unsigned long>(found->handle));
        m_meta[document].remove(found->handle);
        if (removed)
            *removed = found->handle;
        emit changed();
        return std::nullopt;
    }
    const Meta meta;
    const int handle = static_cast<int>(
        e.send(SB::SCI_MARKERADD, static_cast<unsigned long>(line), markerFor(meta)));
    m_meta[document].insert(handle, meta);
    emit changed();
    return Entry{document, handle, line, {}, true, false};
}

// Goes through in(), so the comparison uses lines read from the markers at this moment.
std::optional<BreakpointMarks::Entry> BreakpointMarks::at(long line) const {
    for (const Entry &entry : in(m_set->current()))
        if (entry.line == line)
            return entry;
    return std::nullopt;
}

QList<BreakpointMarks::Entry> BreakpointMarks::in(documents::Document *document) const {
    QList<Entry> entries;
    const auto meta = m_meta.constFind(document);
    if (meta == m_meta.constEnd() || meta->isEmpty())
        return entries;
    m_set->withDocument(document, [&] {
        editor::EditorControl &e = *m_set->view();
        for (auto it = meta->constBegin(); it != meta->constEnd(); ++it) {
            const long line =
                e.send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(it.key()));
            // Scintilla answers -1 for a handle whose marker no longer exists; such an entry is
            // left out of the list, though its m_meta record stays.
            if (line >= 0)
                entries.append({document, it.key(), line, it->condition, it->enabled, it->invalid});
        }
    });
    // QHash iterates in no useful order, so the list is sorted by line.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.line < b.line; });
    return entries;
}

QList<BreakpointMarks::Entry> BreakpointMarks::all() const {
    QList<Entry> entries;
    for (documents::Document *document : m_set->documents())
        entries += in(document);
    return entries;
}

// Changes a breakpoint by deleting its marker and adding another, since a marker's number, and
// with it the picture, is fixed when it is added. The handle therefore changes, and callers that
// keep handles must take the new one from the result.
std::optional<BreakpointMarks::Entry> BreakpointMarks::replace(documents::Document *document,
                                                               int handle, long line,
                                                               const Meta &meta, int *oldHandle) {
    // value() gives an empty hash for an unknown document, where operator[] would insert one.
    if (!m_set->contains(document) || !m_meta.value(document).contains(handle))
        return std::nullopt;
    std::optional<Entry> result;
    m_set->withDocument(document, [&] {
        editor::EditorControl &e = *m_set->view();
        // The line must be read before the marker is deleted, because the handle leads nowhere
        // afterwards.
        long at = e.send(SB::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(handle));
        if (at < 0)
            return;
        if (line >= 0 && line < e.lineCount())
            at = line;
        e.send(SB::SCI_MARKERDELETEHANDLE, static_cast<unsigned long>(handle));
        m_meta[document].remove(handle);
        const int added = static_cast<int>(
            e.send(SB::SCI_MARKERADD, static_cast<unsigned long>(at), markerFor(meta)));
        m_meta[document].insert(added, meta);
        result = Entry{document, added, at, meta.condition, meta.enabled, meta.invalid};
    });
    if (oldHandle)
        *oldHandle = handle;
    emit changed();
    return result;
}

std::optional<BreakpointMarks::Entry> BreakpointMarks::update(documents::Document *document,
                                                              int handle, const QString &condition,
                                                              bool enabled, bool invalid,
                                                              int *oldHandle) {
    // The line -1 is out of range on purpose, so replace() keeps the marker's present line.
    return replace(document, handle, -1, Meta{condition, enabled, invalid}, oldHandle);
}

std::optional<BreakpointMarks::Entry> BreakpointMarks::move(documents::Document *document,
                                                            int handle, long line, int *oldHandle) {
    // An unknown handle gives a default Meta here, which does no harm because replace() then
    // refuses the handle.
    const Meta meta = m_meta.value(document).value(handle);
    return replace(document, handle, line, meta, oldHandle);
}

// Adds to the markers already present without looking for duplicates, so calling it twice with the
// same entries doubles them.
void BreakpointMarks::restore(documents::Document *document, const QList<Entry> &entries) {
    m_set->withDocument(document, [&] {
        editor::EditorControl &e = *m_set->view();
        for (const Entry &entry : entries) {
            if (entry.line < 0 || entry.line >= e.lineCount())
                continue;
            // The invalid flag is not carried over, so a restored breakpoint starts without the
            // cross.
            const Meta meta{entry.condition, entry.enabled, false};
            const int handle = static_cast<int>(
                e.send(SB::SCI_MARKERADD, static_cast<unsigned long>(entry.line), markerFor(meta)));
            m_meta[document].insert(handle, meta);
        }
    });
    emit changed();
}

} // namespace debugger
