#pragma once
// Breakpoints as markers of the documents they are set in: Scintilla moves a marker with its line
// when lines are inserted or removed above it, so the markers are where the line numbers come
// from. A breakpoint's condition and switch are kept beside its marker's handle.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace documents {
class Document;
class DocumentSet;
} // namespace documents

namespace debugger {

class BreakpointMarks : public QObject {
    Q_OBJECT
public:
    // Free marker numbers (see linemarks): one picture per state, and the current line's arrow
    // and background.
    static constexpr int kBreakpointMarker = 10;
    static constexpr int kDisabledMarker = 11;
    static constexpr int kInvalidMarker = 12;
    static constexpr int kCurrentLineMarker = 13;
    static constexpr int kCurrentBackgroundMarker = 14;
    static constexpr unsigned kMask =
        (1u << kBreakpointMarker) | (1u << kDisabledMarker) | (1u << kInvalidMarker);

    struct Entry {
        QPointer<documents::Document> document;
        int handle = -1;
        long line = -1; // 0-based
        QString condition;
        bool enabled = true;
        bool invalid = false;
    };

    explicit BreakpointMarks(documents::DocumentSet *set, QObject *parent = nullptr);

    // On a 0-based line of the current document: adds a breakpoint or removes the one there.
    // Returns the breakpoint added, or nullopt when one was removed (its handle in *removed).
    std::optional<Entry> toggle(long line, int *removed = nullptr);
    std::optional<Entry> at(long line) const; // current document
    // Replaces the breakpoint's condition or switch; returns it (its marker may have a new handle,
    // the old one in *oldHandle).
    std::optional<Entry> update(documents::Document *document, int handle, const QString &condition,
                                bool enabled, bool invalid, int *oldHandle = nullptr);
    // Moves a breakpoint to the 0-based line perl placed it on.
    std::optional<Entry> move(documents::Document *document, int handle, long line,
                              int *oldHandle = nullptr);
    // Every breakpoint of a document (its lines read from the markers now).
    QList<Entry> in(documents::Document *document) const;
    QList<Entry> all() const;
    // Puts breakpoints into a document (a session restored).
    void restore(documents::Document *document, const QList<Entry> &entries);

signals:
    void changed();

private:
    struct Meta {
        QString condition;
        bool enabled = true;
        bool invalid = false;
    };
    static int markerFor(const Meta &meta);
    std::optional<Entry> replace(documents::Document *document, int handle, long line,
                                 const Meta &meta, int *oldHandle);

    documents::DocumentSet *m_set;
    QHash<const documents::Document *, QHash<int, Meta>> m_meta;
};

} // namespace debugger
