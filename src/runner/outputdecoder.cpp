#include "runner/outputdecoder.h"

#include <cstdint>
#include <cstring>

namespace runner {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr char kNulSign[] = "\xE2\x90\x80";     // U+2400

// Copies plain ASCII, turning NUL into its visible sign.
void appendAscii(QByteArray &out, const char *data, qsizetype size) {
    const char *end = data + size;
    while (data < end) {
        const char *nul = static_cast<const char *>(std::memchr(data, 0, size_t(end - data)));
        const char *stop = nul ? nul : end;
        out.append(data, stop - data);
        if (!nul)
            break;
        out.append(kNulSign, 3);
        data = nul + 1;
    }
}

// Length of the ASCII stretch starting at data[i].
qsizetype asciiRun(const unsigned char *d, qsizetype n, qsizetype i) {
    qsizetype j = i;
    while (j + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, d + j, 8);
        if (word & 0x8080808080808080ULL)
            break;
        j += 8;
    }
    while (j < n && d[j] < 0x80)
        ++j;
    return j - i;
}

enum class Unit { Complete, Invalid, CutShort };

// The UTF-8 sequence at d[i]: its length when complete and well formed; otherwise the length of
// its maximal well-formed prefix (at least 1), which is either ill-formed or cut short by the
// end of the bytes.
Unit utf8Unit(const unsigned char *d, qsizetype n, qsizetype i, qsizetype &length) {
    const text::Utf8Lead lead = text::utf8Lead(d[i]);
    if (lead.length < 2) {
        length = 1;
        return Unit::Invalid;
    }
    const int need = lead.length - 1;
    unsigned char lo = lead.secondLow, hi = lead.secondHigh;
    length = 1;
    for (int k = 0; k < need; ++k, lo = 0x80, hi = 0xBF) {
        if (i + length >= n)
            return Unit::CutShort;
        const unsigned char b = d[i + length];
        if (b < lo || b > hi)
            return Unit::Invalid;
        ++length;
    }
    return Unit::Complete;
}

// The GBK / GB18030 sequence at d[i] (d[i] >= 0x80): 2 or 4 bytes when structurally valid, 1
// for a byte that starts none.
Unit gbUnit(const unsigned char *d, qsizetype n, qsizetype i, qsizetype &length) {
    length = 1;
    const unsigned char b0 = d[i];
    if (b0 == 0x80 || b0 == 0xFF)
        return Unit::Invalid;
    if (i + 1 >= n)
        return Unit::CutShort;
    const unsigned char b1 = d[i + 1];
    if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)) {
        length = 2;
        return Unit::Complete;
    }
    if (b1 < 0x30 || b1 > 0x39)
        return Unit::Invalid;
    if (i + 2 >= n)
        return Unit::CutShort;
    const unsigned char b2 = d[i + 2];
    if (b2 < 0x81 || b2 > 0xFE)
        return Unit::Invalid;
    if (i + 3 >= n)
        return Unit::CutShort;
    const unsigned char b3 = d[i + 3];
    if (b3 < 0x30 || b3 > 0x39)
        return Unit::Invalid;
    length = 4;
    return Unit::Complete;
}

// A stretch of whole GB18030 sequences through the codec, NUL made visible.
void appendGbRun(QByteArray &out, const char *data, qsizetype size) {
    if (size == 0)
        return;
    QByteArray utf8 = text::decodeGbk(QByteArray::fromRawData(data, size)).toUtf8();
    if (utf8.contains('\0'))
        utf8.replace(QByteArrayView("\0", 1), QByteArrayView(kNulSign, 3));
    out += utf8;
}

} // namespace

QByteArray OutputDecoder::decode(QByteArrayView bytes) {
    QByteArray out;
    if (bytes.isEmpty())
        return out;
    QByteArray joined; // a held-back start of a character, then the new bytes
    if (!m_carry.isEmpty()) {
        joined = m_carry;
        joined.append(bytes);
        m_carry.clear();
        bytes = joined;
    }
    out.reserve(bytes.size() + bytes.size() / 2 + 8);
    if (m_encoding == text::Encoding::Utf8)
        decodeUtf8(bytes, out);
    else
        decodeGbk(bytes, out);
    return out;
}

QByteArray OutputDecoder::finish() {
    if (m_carry.isEmpty())
        return {};
    m_carry.clear();
    // What is held back is always the well-formed start of one character.
    return QByteArray(kReplacement, 3);
}

void OutputDecoder::decodeUtf8(QByteArrayView bytes, QByteArray &out) {
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype copyFrom = 0; // start of well-formed text not yet copied
    auto flushCopy = [&](qsizetype end) {
        if (end > copyFrom)
            appendAscii(out, bytes.data() + copyFrom, end - copyFrom); // NUL is the only change
        copyFrom = end;
    };
    while (i < n) {
        i += asciiRun(d, n, i);
        if (i >= n)
            break;
        qsizetype length = 0;
        switch (utf8Unit(d, n, i, length)) {
        case Unit::Complete:
            i += length;
            break;
        case Unit::Invalid:
            flushCopy(i);
            out.append(kReplacement, 3);
            i += length;
            copyFrom = i;
            break;
        case Unit::CutShort:
            flushCopy(i);
            m_carry = QByteArray(bytes.data() + i, n - i);
            return;
        }
    }
    flushCopy(n);
}

void OutputDecoder::decodeGbk(QByteArrayView bytes, QByteArray &out) {
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype runStart = 0; // start of whole sequences not yet decoded
    bool runHasMultibyte = false;
    auto flushRun = [&](qsizetype end) {
        if (runHasMultibyte)
            appendGbRun(out, bytes.data() + runStart, end - runStart);
        else
            appendAscii(out, bytes.data() + runStart, end - runStart);
        runStart = end;
        runHasMultibyte = false;
    };
    while (i < n) {
        i += asciiRun(d, n, i);
        if (i >= n)
            break;
        qsizetype length = 0;
        switch (gbUnit(d, n, i, length)) {
        case Unit::Complete:
            runHasMultibyte = true;
            i += length;
            break;
        case Unit::Invalid:
            flushRun(i);
            out.append(kReplacement, 3);
            i += length;
            runStart = i;
            break;
        case Unit::CutShort:
            flushRun(i);
            m_carry = QByteArray(bytes.data() + i, n - i);
            return;
        }
    }
    flushRun(n);
}

QString decode_output(QByteArrayView output, text::Encoding encoding) {
    OutputDecoder decoder(encoding);
    QByteArray text = decoder.decode(output);
    text += decoder.finish();
    return QString::fromUtf8(text);
}

} // namespace runner
