#include "mail/mailmessage.h"

#include "text/encoding.h"
#include "text/localeencoding.h"

#include <QLocale>
#include <functional>

namespace mail {

namespace {

const QByteArray kBoundary = "#BOUNDARY#";
const QByteArray kWordEnd = "?=";
// A word holds at most 75 characters: at most 13 for its frame, 60 of Base64, that is 45 bytes.
constexpr int kWordBytes = 45;
// RFC 5322: lines should hold at most 78 characters and must hold at most 998.
constexpr qsizetype kFoldWidth = 78;
constexpr qsizetype kMaxLine = 998;

bool hasHighByte(const QByteArray &bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

bool fitsGbk(const QString &text) {
    return !text::first_character_outside_gbk(text.toUtf8());
}

// Line breaks and other control characters typed into a header field become blanks: a CR or LF
// there would end the field, and what follows would be read as a header of its own.
QString headerValue(QString text) {
    for (QChar &c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text;
}

// Encoded words, each holding whole characters (a surrogate pair stays together): GBK labelled
// gb2312, or UTF-8 when the text has a character GBK cannot hold.
QList<QByteArray> encodedWords(const QString &text) {
    const bool gbk = fitsGbk(text);
    const QByteArray start = gbk ? "=?gb2312?B?" : "=?utf-8?B?";
    QList<QByteArray> words;
    QByteArray pending;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString character = text.mid(i, width);
        const QByteArray bytes = gbk ? text::encodeGbk(character) : character.toUtf8();
        i += width;
        if (!pending.isEmpty() && pending.size() + bytes.size() > kWordBytes) {
            words.append(start + pending.toBase64() + kWordEnd);
            pending.clear();
        }
        pending += bytes;
    }
    if (!pending.isEmpty())
        words.append(start + pending.toBase64() + kWordEnd);
    return words;
}

// Plain ASCII goes out as typed; Always is for a text with a word too long for any line, which
// only encoded words can split.
enum class Words { AsNeeded, Always };

QByteArray headerText(const QString &typed, Words words) {
    const QString text = headerValue(typed);
    const QByteArray gbk = text::encodeGbk(text);
    if (words == Words::AsNeeded && !hasHighByte(gbk))
        return gbk;
    return encodedWords(text).join("\r\n ");
}

QByteArray address(const MailAddress &a, Words words) {
    const QByteArray bare = text::encodeGbk(headerValue(a.address));
    if (a.name.isEmpty())
        return bare;
    return headerText(a.name, words) + " <" + bare + ">";
}

bool isToken(const QString &name) {
    static const QString specials = QStringLiteral("()<>@,;:\\\"/[]?=");
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || specials.contains(c))
            return false;
    return true;
}

// Where one physical line may be broken: before a blank, or after a comma of an address list.
// The break must leave something other than blanks (and, on the first line, more than the
// field name) in front of it. Returns the break offset, -1 when there is none.
qsizetype foldPoint(const QByteArray &line, qsizetype earliest, FieldKind kind) {
    qsizetype best = -1;
    for (qsizetype i = earliest; i < line.size(); ++i) {
        const bool candidate = line.at(i) == ' '
                                   ? line.at(i - 1) != ' '
                                   : kind == FieldKind::AddressList && line.at(i - 1) == ',';
        if (!candidate)
            continue;
        if (i > kFoldWidth)
            return best >= 0 ? best : i;
        best = i;
    }
    return best;
}

QByteArray foldLine(QByteArray line, qsizetype earliest, FieldKind kind) {
    QByteArray folded;
    while (line.size() > kFoldWidth) {
        const qsizetype at = foldPoint(line, earliest, kind);
        if (at < 0)
            break;
        folded += line.left(at) + "\r\n";
        // A comma break adds the blank that starts the continuation line.
        line = line.at(at) == ' ' ? line.mid(at) : ' ' + line.mid(at);
        earliest = 2;
    }
    return folded + line;
}

QByteArray longestLine(const QByteArray &text) {
    QByteArray longest;
    for (const QByteArray &line : text.split('\n'))
        if (line.size() > longest.size())
            longest = line;
    return longest;
}

// One header field, folded; built again with encoded words when a word is too long for a line.
QByteArray fittedField(const std::function<QByteArray(Words)> &build) {
    const QByteArray field = build(Words::AsNeeded);
    return longestLine(field).size() > kMaxLine ? build(Words::Always) : field;
}

QByteArray subjectField(const QString &subject) {
    return fittedField([&](Words words) {
        return foldHeaderField("Subject: " + headerText(subject, words), FieldKind::Unstructured);
    });
}

QByteArray addressField(const QByteArray &name, const QList<MailAddress> &list) {
    return fittedField([&](Words words) {
        QList<QByteArray> parts;
        for (const MailAddress &a : list)
            parts.append(address(a, words));
        return foldHeaderField(name + ": " + parts.join(','), FieldKind::AddressList);
    });
}

QByteArray nameParameter(const QString &typed, Words words) {
    const QString fileName = headerValue(typed);
    if (words == Words::AsNeeded && isToken(fileName))
        return fileName.toLatin1();
    const QByteArray gbk = text::encodeGbk(fileName);
    if (words == Words::Always || hasHighByte(gbk))
        return '"' + encodedWords(fileName).join(' ') + '"';
    QByteArray quoted = gbk;
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + quoted + '"';
}

// A Content-Type or Content-Disposition line ending in the attachment's file name.
QByteArray nameField(const QByteArray &start, const QString &fileName) {
    return fittedField([&](Words words) {
        return foldHeaderField(start + nameParameter(fileName, words), FieldKind::Unstructured);
    });
}

} // namespace

QByteArray foldHeaderField(const QByteArray &field, FieldKind kind) {
    const QList<QByteArray> lines = field.split('\n');
    QByteArray folded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        const bool last = i + 1 == lines.size();
        if (!last)
            line.chop(1); // its CR
        // On the first line the break comes after the field name and the blank after it.
        const qsizetype earliest = i == 0 ? line.indexOf(':') + 3 : 2;
        folded += foldLine(line, earliest, kind);
        if (!last)
            folded += "\r\n";
    }
    return folded;
}

std::optional<QList<MailAddress>> parseAddressList(const QString &list) {
    QList<MailAddress> result;
    QString normalised = list;
    normalised.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &piece : normalised.split(QLatin1Char(','))) {
        MailAddress address;
        const qsizetype open = piece.indexOf(QLatin1Char('<'));
        if (open >= 0) {
            const qsizetype close = piece.indexOf(QLatin1Char('>'), open + 1);
            if (close < 0)
                return std::nullopt;
            address.name = piece.left(open).trimmed();
            address.address = piece.mid(open + 1, close - open - 1).trimmed();
        } else {
            address.address = piece.trimmed();
        }
        if (!address.address.isEmpty())
            result.append(address);
    }
    return result;
}

QByteArray base64Lines(const QByteArray &data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        lines += encoded.mid(at, 76);
        lines += "\r\n";
    }
    return lines;
}

QByteArray encodeHeaderText(const QString &text) {
    return headerText(text, Words::AsNeeded);
}

QByteArray formatAddress(const MailAddress &a) {
    return address(a, Words::AsNeeded);
}

QByteArray formatDate(const QDateTime &when) {
    const QString stamp = QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    const int offset = when.offsetFromUtc() / 60;
    const int minutes = offset < 0 ? -offset : offset;
    return stamp.toLatin1() + (offset < 0 ? " -" : " +") +
           QByteArray::number(minutes / 60).rightJustified(2, '0') +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray attachmentNameParameter(const QString &fileName) {
    return nameParameter(fileName, Words::AsNeeded);
}

EncodedBody encodeBody(const QString &body) {
    if (!fitsGbk(body))
        return {body.toUtf8(), "utf-8"};
    const QByteArray gbk = text::encodeGbk(body);
    return {gbk, hasHighByte(gbk) ? "gb2312" : "us-ascii"};
}

QList<MessageSegment> buildMessage(const MailMessage &message) {
    QList<MailAddress> from;
    if (message.from)
        from.append(*message.from);
    QByteArray header = addressField("From", from) + "\r\n";
    header += addressField("To", message.to) + "\r\n";
    if (!message.cc.isEmpty())
        header += addressField("Cc", message.cc) + "\r\n";
    header += subjectField(message.subject) + "\r\n";
    header += "Date: " + formatDate(message.date) + "\r\n";
    if (message.replyTo)
        header += addressField("Reply-To", {*message.replyTo}) + "\r\n";
    header += "MIME-Version: 1.0\r\n";

    const EncodedBody body = encodeBody(message.body);
    const QByteArray charset = '"' + body.charset + '"';

    QList<MessageSegment> segments;
    if (message.attachments.isEmpty()) {
        header += "Content-type: text/plain; charset=" + charset +
                  "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        segments.append({MessageSegment::Header, header});
        segments.append({MessageSegment::Body, base64Lines(body.bytes)});
        return segments;
    }

    header += "Content-type: multipart/mixed; boundary=\"" + kBoundary + "\"\r\n\r\n";
    segments.append({MessageSegment::Header, header});
    segments.append({MessageSegment::Framing,
                     "\r\n--" + kBoundary + "\r\nContent-Type: text/plain; charset=" + charset +
                         "\r\nContent-Transfer-Encoding: base64\r\n\r\n"});
    segments.append({MessageSegment::Body, base64Lines(body.bytes)});
    for (const MailAttachment &attachment : message.attachments) {
        segments.append(
            {MessageSegment::Framing,
             "\r\n\r\n--" + kBoundary + "\r\n" +
                 nameField("Content-Type: application/octet-stream; name=", attachment.fileName) +
                 "\r\nContent-Transfer-Encoding: base64\r\n" +
                 nameField("Content-Disposition: attachment; filename=", attachment.fileName) +
                 "\r\n\r\n"});
        segments.append({MessageSegment::Attachment, base64Lines(attachment.content)});
    }
    segments.append({MessageSegment::Framing, "\r\n--" + kBoundary + "--"});
    return segments;
}

} // namespace mail
