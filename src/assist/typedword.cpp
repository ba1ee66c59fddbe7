#include "assist/typedword.h"

#include "text/encoding.h"

#include <boost/regex.hpp>

namespace assist {

bool is_reset_character(const QByteArray &utf8) {
    // Compiled once; matching a const pattern has no side effects, so this equals a fresh one.
    static const boost::regex reset("[({\\s]", boost::regex::perl | boost::regex::icase);
    return boost::regex_match(utf8.constBegin(), utf8.constEnd(), reset);
}

void TypedWord::add_character(const QByteArray &utf8) {
    if (is_reset_character(utf8))
        m_bytes.clear();
    else
        m_bytes.append(utf8);
}

void TypedWord::remove_last_character() {
    if (m_bytes.isEmpty())
        return;
    const qsizetype size = m_bytes.size();
    qsizetype start = size - 1;
    while (start > 0 && size - start < 4 &&
           (static_cast<unsigned char>(m_bytes[start]) & 0xC0) == 0x80)
        --start;
    // A stray byte that starts no complete character goes alone.
    if (text::utf8SequenceLength(m_bytes.constData(), size, start) != size - start)
        start = size - 1;
    m_bytes.truncate(start);
}

} // namespace assist
