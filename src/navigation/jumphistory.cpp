/*
 * Keeps one list of places with a cursor in it, m_index. record cuts the list at the cursor and
 * appends; back and forward write the current place into the slot they leave, then move the cursor
 * one step.
 */
#include "navigation/jumphistory.h"

#include <algorithm>

namespace navigation {

void JumpHistory::record(const Place &from) {
    m_places.resize(m_index);
    if (m_places.empty() || !(m_places.back() == from))
        m_places.push_back(from);
    if (m_places.size() > kMaxPlaces)
        m_places.erase(m_places.begin());
    m_index = m_places.size();
}

Place JumpHistory::back(const Place &current) {
    if (!canGoBack())
        return current;
    // With {A, B} and m_index 2, back from C stores {A, B, C}, sets m_index to 1 and returns B;
    // forward then returns C.
    if (m_index == m_places.size())
        m_places.push_back(current); // the place to come forward to
    else
        m_places[m_index] = current;
    return m_places[--m_index];
}

Place JumpHistory::forward(const Place &current) {
    if (m_index + 1 >= m_places.size())
        return current;
    m_places[m_index] = current;
    return m_places[++m_index];
}

void JumpHistory::forget(const void *document) {
    for (size_t i = 0; i < m_places.size();) {
        if (m_places[i].document != document) {
            ++i;
            continue;
        }
        if (!m_places[i].path.isEmpty()) {
            m_places[i].document = nullptr;
            ++i;
            continue;
        }
        m_places.erase(m_places.begin() + static_cast<long>(i));
        // Erasing a place before the cursor shifts the rest down, so the cursor follows.
        if (m_index > i)
            --m_index;
    }
    m_index = std::min(m_index, m_places.size());
}

} // namespace navigation
