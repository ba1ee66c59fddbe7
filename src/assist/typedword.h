#pragma once
// The typed-word buffer: the characters typed since the last reset character. It follows the
// reported keystrokes, not the text around the caret.

#include <QByteArray>

namespace assist {

// True when the whole text is "(", "{" or one white-space character.
bool is_reset_character(const QByteArray &utf8);

class TypedWord {
public:
    const QByteArray &bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // One typed character (its UTF-8 bytes): a reset character empties the buffer, any other is
    // appended.
    void add_character(const QByteArray &utf8);
    // Removes the last whole UTF-8 character; an empty buffer stays empty.
    void remove_last_character();
    void clear() { m_bytes.clear(); }

private:
    QByteArray m_bytes;
};

} // namespace assist
