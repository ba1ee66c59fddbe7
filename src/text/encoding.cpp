#include "text/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace text {

// Bytes 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5
// upwards would pass U+10FFFF; they all get length 0. The narrowed second-byte ranges after E0, F0
// and F4 keep the same limits.
Utf8Lead utf8Lead(unsigned char b0) {
    if (b0 < 0x80)
        return {1, 0, 0};
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b0 >= 0xE0 && b0 <= 0xEF)
        return {3, static_cast<unsigned char>(b0 == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b0 == 0xED ? 0x9F : 0xBF)}; // no surrogates
    if (b0 >= 0xF0 && b0 <= 0xF4)
        return {4, static_cast<unsigned char>(b0 == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b0 == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// The index i must be below size. A sequence cut off by the end of the data gives 0, like a
// malformed one.
int utf8SequenceLength(const char *data, qsizetype size, qsizetype i) {
    const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(data[i]));
    if (lead.length <= 1)
        return lead.length;
    if (i + lead.length > size)
        return 0;
    const auto b1 = static_cast<unsigned char>(data[i + 1]);
    if (b1 < lead.secondLow || b1 > lead.secondHigh)
        return 0;
    for (int k = 2; k < lead.length; ++k) {
        const auto b = static_cast<unsigned char>(data[i + k]);
        if (b < 0x80 || b > 0xBF)
            return 0;
    }
    return lead.length;
}

bool isValidUtf8(const QByteArray &bytes) {
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (static_cast<unsigned char>(d[i]) < 0x80) {
            ++i;
            continue;
        }
        const int len = utf8SequenceLength(d, n, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// Empty and pure ASCII content is valid UTF-8 and so counts as UTF-8.
Encoding detectEncoding(const QByteArray &fileBytes) {
    return isValidUtf8(fileBytes) ? Encoding::Utf8 : Encoding::Gbk;
}

QString decodeGbk(const QByteArray &gbk) {
    QStringDecoder decoder("GB18030");
    return decoder.decode(gbk);
}

QByteArray encodeGbk(const QString &text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

namespace {

// Length of the structurally valid GB18030 sequence at bytes[i], or 0 for a byte valid in none.
int gbSequenceLength(const unsigned char *d, qsizetype n, qsizetype i) {
    const unsigned char b0 = d[i];
    if (b0 < 0x80)
        return 1;
    if (b0 == 0x80 || b0 == 0xFF || i + 1 >= n)
        return 0;
    const unsigned char b1 = d[i + 1];
    if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE))
        return 2;
    // The second byte alone tells the length: a digit, 30 to 39, never occurs as the second byte
    // of a two-byte code, so it announces a four-byte one.
    if (b1 >= 0x30 && b1 <= 0x39 && i + 3 < n) {
        const unsigned char b2 = d[i + 2], b3 = d[i + 3];
        if (b2 >= 0x81 && b2 <= 0xFE && b3 >= 0x30 && b3 <= 0x39)
            return 4;
    }
    return 0;
}

// Decodes one run of structurally valid GB18030 and appends its UTF-8. A sequence that does not
// survive decode + encode unchanged is kept as raw bytes, so saving gives back the same file.
void appendGbRun(QByteArray &out, const QByteArray &run) {
    const QString decoded = decodeGbk(run);
    // The whole run is tried at once; only when it does not come back identical is it split, so
    // that the sequences at fault stay raw and their neighbours are still decoded.
    if (encodeGbk(decoded) == run && !decoded.contains(QChar::ReplacementCharacter)) {
        out += decoded.toUtf8();
        return;
    }
    const auto *d = reinterpret_cast<const unsigned char *>(run.constData());
    const qsizetype n = run.size();
    for (qsizetype i = 0; i < n;) {
        // Runs are cut at sequence borders, so len is never 0 here; a 0 would keep the loop from
        // advancing.
        const int len = gbSequenceLength(d, n, i);
        const QByteArray piece = run.mid(i, len);
        const QString one = decodeGbk(piece);
        if (len > 1 && encodeGbk(one) == piece && !one.contains(QChar::ReplacementCharacter))
            out += one.toUtf8();
        else
            out += piece;
        i += len;
    }
}

QByteArray gbkToDocument(const QByteArray &bytes) {
    QByteArray out;
    // A two-byte GBK character usually takes three bytes in UTF-8, hence half as much again.
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            appendGbRun(out, bytes.mid(runStart, end - runStart));
    };
    while (i < n) {
        if (d[i] < 0x80) { // fast path for ASCII inside a run
            ++i;
            continue;
        }
        const int len = gbSequenceLength(d, n, i);
        if (len == 0) {
            // The run before the raw byte must be written first to keep the order; the next run
            // starts behind that byte.
            flush(i);
            out += char(d[i]);
            ++i;
            runStart = i;
        } else {
            i += len;
        }
    }
    flush(n);
    return out;
}

QByteArray documentToGbk(const QByteArray &doc) {
    QByteArray out;
    out.reserve(doc.size());
    const char *d = doc.constData();
    const qsizetype n = doc.size();
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += encodeGbk(QString::fromUtf8(d + runStart, end - runStart));
    };
    for (qsizetype i = 0; i < n;) {
        if (static_cast<unsigned char>(d[i]) < 0x80) {
            ++i;
            continue;
        }
        const int len = utf8SequenceLength(d, n, i);
        if (len == 0) {
            flush(i);
            out += d[i];
            ++i;
            runStart = i;
        } else {
            i += len;
        }
    }
    flush(n);
    return out;
}

} // namespace

QByteArray toDocument(const QByteArray &fileBytes, Encoding encoding) {
    return encoding == Encoding::Utf8 ? fileBytes : gbkToDocument(fileBytes);
}

QByteArray fromDocument(const QByteArray &documentBytes, Encoding encoding) {
    return encoding == Encoding::Utf8 ? documentBytes : documentToGbk(documentBytes);
}

QByteArray asciiLower(QByteArray bytes) {
    for (char &c : bytes)
        c = static_cast<char>(asciiLowerByte(static_cast<unsigned char>(c)));
    return bytes;
}

} // namespace text
