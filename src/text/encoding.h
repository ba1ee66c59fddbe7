#pragma once
// Byte-exact conversions between files (GBK or UTF-8) and the editor document (UTF-8).
// Bytes that are valid in neither encoding travel through unchanged in both directions.

#include <QByteArray>
#include <QString>

namespace text {

enum class Encoding { Gbk, Utf8 };

// What a UTF-8 lead byte announces: the sequence's length (0: the byte leads none; ASCII is 1)
// and the range its second byte must lie in (which rules out overlong forms and surrogates).
struct Utf8Lead {
    int length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};
Utf8Lead utf8Lead(unsigned char b0);

// Length of the valid UTF-8 sequence starting at data[i], or 0 when the byte there does not start
// one.
int utf8SequenceLength(const char *data, qsizetype size, qsizetype i);
bool isValidUtf8(const QByteArray &bytes);

// UTF-8 when every byte is valid UTF-8, otherwise GBK.
Encoding detectEncoding(const QByteArray &fileBytes);

// File bytes in the given encoding -> document bytes (UTF-8, invalid bytes kept raw).
QByteArray toDocument(const QByteArray &fileBytes, Encoding encoding);
// Document bytes -> file bytes in the given encoding; raw bytes are written back as they were.
QByteArray fromDocument(const QByteArray &documentBytes, Encoding encoding);

// Plain text conversions (GB18030 codec, a superset of GBK with the same bytes for GBK characters).
QString decodeGbk(const QByteArray &gbk);
QByteArray encodeGbk(const QString &text);

// Folds only A-Z to a-z. Safe on UTF-8, where no byte of a multi-byte character is ASCII.
constexpr unsigned char asciiLowerByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
QByteArray asciiLower(QByteArray bytes);

} // namespace text
