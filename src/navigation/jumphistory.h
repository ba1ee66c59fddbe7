#pragma once
// Where the caret was before each jump, for back and forward across documents. A place names
// its document by an opaque key (the owner's pointer) and by its file, so a place in a closed
// document can still lead to its file.

#include <QString>
#include <vector>

namespace navigation {

struct Place {
    const void *document = nullptr;
    QString path;
    long position = 0;
    friend bool operator==(const Place &, const Place &) = default;
};

class JumpHistory {
public:
    static constexpr size_t kMaxPlaces = 100;

    // Before a jump: the place it leaves. Drops the forward places; a place equal to the last one
    // is not kept twice.
    void record(const Place &from);
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < m_places.size(); }
    // The place to go back to; current is kept so forward can return to it.
    Place back(const Place &current);
    Place forward(const Place &current);
    // A document was closed: its places keep the file (or are dropped when it had none).
    void forget(const void *document);

private:
    std::vector<Place> m_places;
    size_t m_index = 0; // places before it are back, from it on forward
};

} // namespace navigation
