// The message builder: whatever the user typed, the DATA stream has lines of at most 998 bytes,
// no bare CR or LF, and every line that starts with "." has been stuffed. (The SMTP client ends
// the stream with its own CR LF "." CR LF.)

#include "fuzzcheck.h"
#include "mail/mailmessage.h"

#include <cstdint>

namespace {

// The input's fields, separated by NUL bytes: subject, body, a name, an attachment name and its
// content; missing fields are empty. Text fields are taken as UTF-8, as typed text arrives.
QList<QByteArray> fields(const uint8_t *data, size_t size) {
    QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split('\0');
    while (parts.size() < 5)
        parts.append(QByteArray());
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> f = fields(data, size);
    mail::MailMessage message;
    message.from = mail::MailAddress{QString::fromUtf8(f[2]), QStringLiteral("me@example.com")};
    message.to = {mail::MailAddress{QString::fromUtf8(f[2]), QStringLiteral("you@example.com")}};
    message.subject = QString::fromUtf8(f[0]);
    message.body = QString::fromUtf8(f[1]);
    if (!f[3].isEmpty())
        message.attachments = {mail::MailAttachment{QString::fromUtf8(f[3]), f[4]}};
    message.date = QDateTime(QDate(2024, 5, 7), QTime(9, 5, 7), Qt::OffsetFromUTC, 8 * 3600);

    QByteArray stream;
    for (const mail::MessageSegment &segment : mail::buildMessage(message))
        stream += segment.bytes;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == '\r') {
            FUZZ_CHECK(i + 1 < stream.size() && stream[i + 1] == '\n', "no bare CR");
            continue;
        }
        if (c != '\n')
            continue;
        FUZZ_CHECK(i > 0 && stream[i - 1] == '\r', "no bare LF");
        const QByteArrayView line(stream.constData() + lineStart, i - 1 - lineStart);
        FUZZ_CHECK(line.size() <= 998, "a line holds at most 998 bytes");
        FUZZ_CHECK(!line.startsWith('.') || line.startsWith(".."), "a leading dot is stuffed");
        lineStart = i + 1;
    }
    return 0;
}
