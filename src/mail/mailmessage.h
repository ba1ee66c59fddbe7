#pragma once
// Builds the bytes of an outgoing mail: address lists, header words, Base64 bodies and the
// MIME layout the recipients see.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace mail {

struct MailAddress {
    QString name; // empty when only an address was given
    QString address;
};

struct MailAttachment {
    QString fileName; // without directory
    QByteArray content;
};

// Splits at every "," and ";"; each piece is "name <address>" or a bare address. Pieces with an
// empty address are skipped. nullopt when a piece has "<" without a ">" after it.
std::optional<QList<MailAddress>> parseAddressList(const QString &list);

// Base64 broken into lines of 76 characters, each ending in CR LF.
QByteArray base64Lines(const QByteArray &data);

// A pure ASCII text unchanged, otherwise "=?gb2312?B?...?=" words of at most 75 characters that
// hold whole characters, separated by CR LF and a blank; "=?utf-8?B?...?=" words when the text has
// a character GBK cannot hold. CR, LF and other control characters become blanks, so a typed
// text can never end the field it stands in.
QByteArray encodeHeaderText(const QString &text);

// "name <address>" with the name encoded as needed, or the bare address.
QByteArray formatAddress(const MailAddress &address);

// RFC 5322 date with English names and the numeric zone, e.g. "Tue, 07 May 2024 09:05:07 +0800".
QByteArray formatDate(const QDateTime &when);

// The name= / filename= value: a plain token as it is, otherwise a quoted string, holding
// encoded words when the name is not ASCII. Control characters become blanks here too.
QByteArray attachmentNameParameter(const QString &fileName);

// RFC 5322 folding of one header field (name, colon, value; CR LF between lines it already has,
// none at its end): a line longer than 78 characters is broken before a blank, or, in an
// address list, after a comma, and the rest continues on a line starting with a blank. A line
// with no such place stays as it is. Lines that fit are left byte for byte.
enum class FieldKind { Unstructured, AddressList };
QByteArray foldHeaderField(const QByteArray &field, FieldKind kind);

// The body's bytes and their charset: GBK labelled "us-ascii" when no byte is 0x80 or above,
// otherwise "gb2312"; UTF-8 labelled "utf-8" when the body has a character GBK cannot hold.
struct EncodedBody {
    QByteArray bytes;
    QByteArray charset;
};
EncodedBody encodeBody(const QString &body);

struct MailMessage {
    QList<MailAddress> to, cc;
    std::optional<MailAddress> from, replyTo;
    QString subject;
    QString body;
    QList<MailAttachment> attachments;
    QDateTime date;
};

// One stretch of the DATA stream; the kind decides the error text when writing it fails.
struct MessageSegment {
    enum Kind { Framing, Header, Body, Attachment } kind;
    QByteArray bytes;
};

// The message as the server receives it after DATA, without the closing ".". Every header line
// holds at most 998 bytes (a word too long for that goes out as encoded words) and ends in CR LF.
QList<MessageSegment> buildMessage(const MailMessage &message);

} // namespace mail
