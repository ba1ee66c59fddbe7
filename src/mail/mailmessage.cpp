#include "mail/mailmessage.h"

#include "text/encoding.h"

#include <QLocale>

namespace mail {

namespace {

const QByteArray kBoundary = "#BOUNDARY#";
const QByteArray kWordStart = "=?gb2312?B?";
const QByteArray kWordEnd = "?=";
// A word holds at most 75 characters: 13 for its frame, 60 of Base64, that is 45 bytes.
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

// Encoded words, each holding whole characters (a surrogate pair stays together).
QList<QByteArray> encodedWords(const QString &text) {
    QList<QByteArray> words;
    QByteArray pending;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text::encodeGbk(text.mid(i, width));
        i += width;
        if (!pending.isEmpty() && pending.size() + bytes.size() > kWordBytes) {
            words.append(kWordStart + pending.toBase64() + kWordEnd);
            pending.clear();
        }
        pending += bytes;
    }
    if (!pending.isEmpty())
        words.append(kWordStart + pending.toBase64() + kWordEnd);
    return words;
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

QByteArray subjectField(const QString &subject) {
    QByteArray field =
        foldHeaderField("Subject: " + encodeHeaderText(subject), FieldKind::Unstructured);
    // A word too long for any line can only go out as encoded words, which may be split.
    if (longestLine(field).size() > kMaxLine)
        field = "Subject: " + encodedWords(subject).join("\r\n ");
    return field;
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
    const QByteArray gbk = text::encodeGbk(text);
    if (!hasHighByte(gbk))
        return gbk;
    return encodedWords(text).join("\r\n ");
}

QByteArray formatAddress(const MailAddress &address) {
    const QByteArray bare = text::encodeGbk(address.address);
    if (address.name.isEmpty())
        return bare;
    return encodeHeaderText(address.name) + " <" + bare + ">";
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
    if (isToken(fileName))
        return fileName.toLatin1();
    const QByteArray gbk = text::encodeGbk(fileName);
    if (hasHighByte(gbk))
        return '"' + encodedWords(fileName).join(' ') + '"';
    QByteArray quoted = gbk;
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + quoted + '"';
}

QByteArray bodyCharset(const QByteArray &gbkBody) {
    return hasHighByte(gbkBody) ? "gb2312" : "us-ascii";
}

QList<MessageSegment> buildMessage(const MailMessage &message) {
    auto joined = [](const QList<MailAddress> &list) {
        QList<QByteArray> parts;
        for (const MailAddress &a : list)
            parts.append(formatAddress(a));
        return parts.join(',');
    };

    const auto addresses = [](const QByteArray &field) {
        return foldHeaderField(field, FieldKind::AddressList) + "\r\n";
    };
    QByteArray header =
        addresses("From: " + (message.from ? formatAddress(*message.from) : QByteArray()));
    header += addresses("To: " + joined(message.to));
    if (!message.cc.isEmpty())
        header += addresses("Cc: " + joined(message.cc));
    header += subjectField(message.subject) + "\r\n";
    header += "Date: " + formatDate(message.date) + "\r\n";
    if (message.replyTo)
        header += addresses("Reply-To: " + formatAddress(*message.replyTo));
    header += "MIME-Version: 1.0\r\n";

    const QByteArray body = text::encodeGbk(message.body);
    const QByteArray charset = '"' + bodyCharset(body) + '"';

    QList<MessageSegment> segments;
    if (message.attachments.isEmpty()) {
        header += "Content-type: text/plain; charset=" + charset +
                  "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        segments.append({MessageSegment::Header, header});
        segments.append({MessageSegment::Body, base64Lines(body)});
        return segments;
    }

    header += "Content-type: multipart/mixed; boundary=\"" + kBoundary + "\"\r\n\r\n";
    segments.append({MessageSegment::Header, header});
    segments.append({MessageSegment::Framing,
                     "\r\n--" + kBoundary + "\r\nContent-Type: text/plain; charset=" + charset +
                         "\r\nContent-Transfer-Encoding: base64\r\n\r\n"});
    segments.append({MessageSegment::Body, base64Lines(body)});
    for (const MailAttachment &attachment : message.attachments) {
        const QByteArray name = attachmentNameParameter(attachment.fileName);
        segments.append({MessageSegment::Framing,
                         "\r\n\r\n--" + kBoundary +
                             "\r\nContent-Type: application/octet-stream; name=" + name +
                             "\r\nContent-Transfer-Encoding: base64"
                             "\r\nContent-Disposition: attachment; filename=" +
                             name + "\r\n\r\n"});
        segments.append({MessageSegment::Attachment, base64Lines(attachment.content)});
    }
    segments.append({MessageSegment::Framing, "\r\n--" + kBoundary + "--"});
    return segments;
}

} // namespace mail
