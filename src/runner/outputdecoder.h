#pragma once
// Turns a run's output bytes, in the pieces they arrive in, into the UTF-8 text the output view
// shows.

#include "text/encoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace runner {

// One decoder per run. The text does not depend on how the bytes were split: a character cut
// off at the end of a piece waits for the rest. A NUL becomes U+2400 (a visible NUL sign) and
// each ill-formed sequence one U+FFFD, in both encodings; nothing else is dropped or changed.
class OutputDecoder {
public:
    explicit OutputDecoder(text::Encoding encoding) : m_encoding(encoding) {}

    // UTF-8 text for the next bytes of output.
    QByteArray decode(QByteArrayView bytes);
    // End of the output: a character still cut short shows as U+FFFD.
    QByteArray finish();

    // Bytes held back as the start of a character (at most 3).
    qsizetype pending() const { return m_carry.size(); }

private:
    void decodeUtf8(QByteArrayView bytes, QByteArray &out);
    void decodeGbk(QByteArrayView bytes, QByteArray &out);

    text::Encoding m_encoding;
    QByteArray m_carry;
};

// All of one output at once, as the output view would show it.
QString decode_output(QByteArrayView output, text::Encoding encoding);

} // namespace runner
