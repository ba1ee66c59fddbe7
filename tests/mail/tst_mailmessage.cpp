// The bytes of an outgoing mail: address lists, encoded words, Base64 lines, the date and the
// whole layout.

#include "mail/mailmessage.h"
#include "text/encoding.h"

#include <QTimeZone>
#include <QtTest>

using mail::MailAddress;

// Compares what the mail builder returns with exact bytes or lengths, so no server or window takes
// part. Qt Test runs a slot ending in _data first, then the slot of the same name once per row it
// added. QFETCH reads the columns by name, so names and types must match the addColumn calls. The
// helper functions are tried alone first, then buildMessage is checked with its segments glued
// together by joined. The tests share no state, and their dates carry fixed UTC offsets, so
// neither the order of the slots nor the clock and zone of the machine changes a result.
class TestMailMessage : public QObject {
    Q_OBJECT

private slots:
    void parsesAddressLists_data();
    void parsesAddressLists();
    void encodesHeaderWords_data();
    void encodesHeaderWords();
    void breaksBase64Lines_data();
    void breaksBase64Lines();
    void formatsDate_data();
    void formatsDate();
    void writesAttachmentNames_data();
    void writesAttachmentNames();
    void foldsHeaderFields_data();
    void foldsHeaderFields();
    void laysOutPlainMessage();
    void laysOutMultipartMessage();
    void typedTextStaysInItsHeaderLine_data();
    void typedTextStaysInItsHeaderLine();
};

// The valid column keeps a malformed list apart from one that merely holds nothing: the empty list
// is valid with no entries. An expected entry is the name, a bar and the address, so a bare
// address begins with the bar.
void TestMailMessage::parsesAddressLists_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("expected"); // "name|address"

    QTest::newRow("bare") << "a@x.test" << true << QStringList{"|a@x.test"};
    QTest::newRow("named, blanks trimmed") << QString::fromUtf8("  张三 <  zs@x.test > ") << true
                                           << QStringList{QString::fromUtf8("张三|zs@x.test")};
    QTest::newRow("comma and semicolon") << "a@x.test;b@x.test, Cee <c@x.test>" << true
                                         << QStringList{"|a@x.test", "|b@x.test", "Cee|c@x.test"};
    // A name with empty brackets carries no address and is dropped like a blank piece instead of
    // making the list invalid.
    QTest::newRow("empty pieces skipped")
        << " ,; ,a@x.test;; Nobody <> ," << true << QStringList{"|a@x.test"};
    QTest::newRow("empty list") << "" << true << QStringList{};
    // One malformed entry refuses the whole list; the good address in front of it is not returned.
    QTest::newRow("open bracket unclosed") << "a@x.test, Bee <b@x.test" << false << QStringList{};
    // Both brackets are there, so finding one of each is not enough: their order counts too.
    QTest::newRow("close before open") << "Bee > <b@x.test" << false << QStringList{};
}

void TestMailMessage::parsesAddressLists() {
    QFETCH(QString, list);
    QFETCH(bool, valid);
    QFETCH(QStringList, expected);

    const auto parsed = mail::parseAddressList(list);
    QCOMPARE(parsed.has_value(), valid);
    // A refused list has no value to dereference. The comparison above has already failed the row
    // if the refusal was unexpected.
    if (!parsed)
        return;
    QStringList got;
    for (const MailAddress &a : *parsed)
        got << a.name + '|' + a.address;
    QCOMPARE(got, expected);
}

// Rows that stay plain text leave the charset empty, because the test returns before it takes any
// words apart.
void TestMailMessage::encodesHeaderWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("exact");   // empty: check the shape only
    QTest::addColumn<QByteArray>("charset"); // of the words

    QTest::newRow("ascii unchanged")
        << "Perl code, (v1.4)" << QByteArray("Perl code, (v1.4)") << QByteArray();
    // Each CR and each LF turns into one blank, so CR LF gives two and the length stays the same.
    // Left in place, the break would start a Bcc field of its own.
    QTest::newRow("line breaks become blanks")
        << "Hi\r\nBcc: x@x.test\n\r" << QByteArray("Hi  Bcc: x@x.test  ") << QByteArray();
    // The two characters are four bytes in GBK, which Base64 pads to eight characters: xOO6 for
    // the first three bytes and ww== for the last.
    QTest::newRow("short chinese")
        << QString::fromUtf8("你好") << QByteArray("=?gb2312?B?xOO6ww==?=") << QByteArray("gb2312");
    // These 37 characters are 74 bytes in GBK and 100 in Base64, too many for one word of 75.
    // Where the encoder cuts is left open, so the row gives no exact bytes.
    QTest::newRow("long chinese")
        << QString::fromUtf8(
               "这是一封很长的中文邮件主题，用来检查编码字被切成几段而每段都只装整个的汉字")
        << QByteArray() << QByteArray("gb2312");
    // The single-byte letter in front moves the two-byte characters to odd offsets, so cutting
    // after an even number of bytes would split one of them.
    QTest::newRow("odd byte count")
        << QString::fromUtf8("a这是一封很长的中文邮件主题，用来检查Perl脚本被切开的地方")
        << QByteArray() << QByteArray("gb2312");
    // GBK has no emoji: the whole text goes out as UTF-8, a four-byte character never cut.
    QTest::newRow("outside gbk") << QString::fromUtf8("脚本😀") + QString::fromUtf8("😀").repeated(20)
                                 << QByteArray() << QByteArray("utf-8");
}

// Rows with exact bytes are compared directly. Encoded results are then also undone word by word,
// which checks the rules without fixing the places where the encoder cuts.
void TestMailMessage::encodesHeaderWords() {
    QFETCH(QString, text);
    QFETCH(QByteArray, exact);
    QFETCH(QByteArray, charset);

    const QByteArray encoded = mail::encodeHeaderText(text);
    if (!exact.isEmpty())
        QCOMPARE(encoded, exact);

    if (!encoded.startsWith("=?"))
        return;
    // Every word fits in 75 characters and decodes to whole characters on its own.
    const bool utf8 = charset == "utf-8";
    // With gb2312 this prefix takes 11 characters and the closing mark 2, leaving 62 of 75. Base64
    // comes in fours, so 60 are usable: 45 bytes, or 22 whole two-byte characters.
    const QByteArray start = "=?" + charset + "?B?";
    QString decoded;
    // Splitting at LF leaves a CR at the end of each word but the last and the folding blank in
    // front of each word but the first. Both are required and then removed, so the length check
    // below measures the word alone.
    const QList<QByteArray> words = encoded.split('\n');
    for (qsizetype i = 0; i < words.size(); ++i) {
        QByteArray word = words.at(i);
        if (i + 1 < words.size()) {
            QVERIFY(word.endsWith('\r'));
            word.chop(1);
        }
        if (i > 0) {
            QVERIFY(word.startsWith(' '));
            word.remove(0, 1);
        }
        QVERIFY2(word.size() <= 75, word.constData());
        QVERIFY2(word.startsWith(start) && word.endsWith("?="), word.constData());
        // The length passed to mid leaves out both the prefix and the two closing characters.
        const QByteArray bytes =
            QByteArray::fromBase64(word.mid(start.size(), word.size() - start.size() - 2));
        // Each word is decoded by itself, as a mail reader may do. Joining the bytes of the words
        // first would hide a character split between two of them.
        const QString piece = utf8 ? QString::fromUtf8(bytes) : text::decodeGbk(bytes);
        // No character was cut in two.
        QCOMPARE(utf8 ? piece.toUtf8() : text::encodeGbk(piece), bytes);
        decoded += piece;
    }
    // The words must join without a blank between them, as the line break and blank of the folding
    // are not part of the text.
    QCOMPARE(decoded, text);
    // A row without exact bytes is there to test the cutting, so a single word would prove
    // nothing. The short row has exact bytes and may stay in one word.
    QVERIFY(words.size() > 1 || !exact.isEmpty());
}

// A full line carries 57 bytes, which give 57 / 3 * 4 = 76 characters. One byte more needs a
// second line of four, padding included. 200 bytes fill three lines with 171 and leave 29, which
// take ten groups of four, so 40.
void TestMailMessage::breaksBase64Lines_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lineLengths");

    QTest::newRow("empty") << 0 << QList<int>{};
    QTest::newRow("one full line") << 57 << QList<int>{76};
    QTest::newRow("one byte more") << 58 << QList<int>{76, 4};
    QTest::newRow("several") << 200 << QList<int>{76, 76, 76, 40};
}

void TestMailMessage::breaksBase64Lines() {
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);

    QByteArray data(size, '\0');
    // The factor is odd, so the byte values repeat only after 256 steps, more than the longest row
    // has. A lost or swapped byte therefore shows when the data is compared.
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 37 + 11);
    const QByteArray lines = mail::base64Lines(data);
    QVERIFY(lines.isEmpty() || lines.endsWith("\r\n"));
    QList<int> lengths;
    // The CR LF after the last line leaves an empty piece behind the final LF, which is no line
    // and must not be counted.
    for (const QByteArray &line : lines.split('\n'))
        if (!line.isEmpty()) {
            QVERIFY(line.endsWith('\r'));
            lengths << int(line.size() - 1);
        }
    QCOMPARE(lengths, lineLengths);
    // QByteArray::fromBase64 skips characters outside its alphabet by default, so the line breaks
    // need not be taken out first.
    QCOMPARE(QByteArray::fromBase64(lines), data);
}

// QTimeZone takes its offset in seconds east of UTC. The first row also has a single-digit day,
// hour, minute and second, which must be padded to two digits.
void TestMailMessage::formatsDate_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("east of utc") << QDateTime(QDate(2024, 5, 7), QTime(9, 5, 7),
                                              QTimeZone(8 * 3600))
                                 << QByteArray("Tue, 07 May 2024 09:05:07 +0800");
    // The offset is -12600 seconds. It must come out as hours and minutes, -0330, with the sign in
    // front of the whole and the half hour written as 30.
    QTest::newRow("west, half hour")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 0), QTimeZone(-(3 * 3600 + 30 * 60)))
        << QByteArray("Sun, 31 Dec 2023 23:59:00 -0330");
    QTest::newRow("utc") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0), QTimeZone::utc())
                         << QByteArray("Thu, 01 Jan 2026 00:00:00 +0000");
}

void TestMailMessage::formatsDate() {
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, expected);
    QCOMPARE(mail::formatDate(when), expected);
}

// A name takes one of three forms: bare when it is a plain token, quoted when it holds a blank or
// a special character, and an encoded word within quotes when it is not ASCII.
void TestMailMessage::writesAttachmentNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("token") << "script-1.pl" << QByteArray("script-1.pl");
    QTest::newRow("blank") << "my script.pl" << QByteArray("\"my script.pl\"");
    // Without the C++ escapes the name is a"b\c.txt, and the result puts a backslash before the
    // inner quote and before the backslash itself.
    QTest::newRow("quote and backslash") << "a\"b\\c.txt" << QByteArray("\"a\\\"b\\\\c.txt\"");
    // Unquoted, the semicolon would end the parameter and the rest would read as another one.
    QTest::newRow("semicolon") << "a;b=c.txt" << QByteArray("\"a;b=c.txt\"");
    QTest::newRow("chinese") << QString::fromUtf8("报告.txt")
                             << QByteArray("\"=?gb2312?B?sai45i50eHQ=?=\"");
}

void TestMailMessage::writesAttachmentNames() {
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(mail::attachmentNameParameter(name), expected);
}

// The limit is 78 characters without the CR LF. The kind travels through the table as an int and
// is cast back in the test.
void TestMailMessage::foldsHeaderFields_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected"); // empty: unchanged

    using K = mail::FieldKind;
    const QByteArray fits = "Subject: " + QByteArray(69, 'a'); // 78 characters
    QTest::newRow("78 characters stay") << fits << int(K::Unstructured) << QByteArray();
    // 9 + 40 + 1 + 29 makes 79 characters. The blank at the break is kept as the first character
    // of the next line, so unfolding gives back the same text.
    QTest::newRow("79 characters break at the last blank")
        << QByteArray("Subject: " + QByteArray(40, 'a') + " " + QByteArray(29, 'b'))
        << int(K::Unstructured)
        << QByteArray("Subject: " + QByteArray(40, 'a') + "\r\n " + QByteArray(29, 'b'));
    // A word is not cut even when it exceeds the limit by itself; the field breaks at the blanks
    // before and after it.
    QTest::newRow("long word goes whole to its own line")
        << QByteArray("Subject: ab " + QByteArray(90, 'c') + " d") << int(K::Unstructured)
        << QByteArray("Subject: ab\r\n " + QByteArray(90, 'c') + "\r\n d");
    // The one blank follows the colon. A break there would leave a first line with no content, so
    // the field keeps its 99 characters.
    QTest::newRow("not right after the field name")
        << QByteArray("Subject: " + QByteArray(90, 'c')) << int(K::Unstructured) << QByteArray();
    // The list has no blank after its comma, so here the fold adds one, which does no harm between
    // two addresses.
    QTest::newRow("address list breaks after a comma")
        << QByteArray("To: " + QByteArray(40, 'a') + "@x.test," + QByteArray(40, 'b') + "@x.test")
        << int(K::AddressList)
        << QByteArray("To: " + QByteArray(40, 'a') + "@x.test,\r\n " + QByteArray(40, 'b') +
                      "@x.test");
    // At 90 characters this is too long, but a blank added after the comma would alter the subject
    // once the field is unfolded.
    QTest::newRow("comma in a subject is no break")
        << QByteArray("Subject: " + QByteArray(40, 'a') + "," + QByteArray(40, 'b'))
        << int(K::Unstructured) << QByteArray();
    // The first line has 82 characters, yet its one blank is the one after the field name, so
    // there is no place to break it.
    QTest::newRow("lines it has already are kept")
        << QByteArray("Subject: =?gb2312?B?" + QByteArray(60, 'Q') + "?=\r\n =?gb2312?B?xOO6ww==?=")
        << int(K::Unstructured) << QByteArray();
}

void TestMailMessage::foldsHeaderFields() {
    QFETCH(QByteArray, field);
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    QCOMPARE(mail::foldHeaderField(field, mail::FieldKind(kind)),
             expected.isEmpty() ? field : expected);
}

// The builder returns a message as a list of segments; their bytes in list order are the stream
// that a server would get.
static QByteArray joined(const QList<mail::MessageSegment> &segments) {
    QByteArray all;
    for (const auto &s : segments)
        all += s.bytes;
    return all;
}

// A plain message with no copies and no attachments. One recipient has no name and the other has
// one that needs encoding, so both ways of writing an address appear.
static mail::MailMessage sampleMessage() {
    mail::MailMessage m;
    m.to = {{QString(), "a@x.test"}, {QString::fromUtf8("李四"), "b@x.test"}};
    m.from = MailAddress{QString(), "me@x.test"};
    m.replyTo = m.from;
    m.subject = "Hi";
    m.body = "print 1;\r\n";
    m.date = QDateTime(QDate(2024, 5, 7), QTime(9, 5, 7), QTimeZone(8 * 3600));
    return m;
}

// Without attachments the body is the single part and its type stands in the main header. An ASCII
// body is labelled us-ascii but is still sent as Base64.
void TestMailMessage::laysOutPlainMessage() {
    const QByteArray expected = "From: me@x.test\r\n"
                                "To: a@x.test,=?gb2312?B?wO7LxA==?= <b@x.test>\r\n"
                                "Subject: Hi\r\n"
                                "Date: Tue, 07 May 2024 09:05:07 +0800\r\n"
                                "Reply-To: me@x.test\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-type: text/plain; charset=\"us-ascii\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "\r\n"
                                "cHJpbnQgMTsNCg==\r\n";
    QCOMPARE(joined(mail::buildMessage(sampleMessage())), expected);
}

void TestMailMessage::laysOutMultipartMessage() {
    mail::MailMessage m = sampleMessage();
    m.to = {{QString(), "a@x.test"}};
    m.cc = {{QString(), "c@x.test"}, {QString(), "d@x.test"}};
    // Without a reply address the Reply-To line must be missing altogether, not present and empty.
    m.replyTo.reset();
    m.subject = QString::fromUtf8("你好");
    m.body = QString::fromUtf8("打印 你好\r\n");
    // The size is given because the data begins with a zero byte, where reading it as a C string
    // would stop. The second attachment is empty and must still get its part headers.
    m.attachments = {{"a.bin", QByteArray("\x00\x01\xff", 3)}, {"b c", QByteArray()}};

    const QList<mail::MessageSegment> segments = mail::buildMessage(m);
    // The comparison is by bytes, so it also fixes the Content-type spelling of the main header
    // against Content-Type in the parts, the empty line before each boundary and the missing line
    // break after the last one.
    const QByteArray expected = "From: me@x.test\r\n"
                                "To: a@x.test\r\n"
                                "Cc: c@x.test,d@x.test\r\n"
                                "Subject: =?gb2312?B?xOO6ww==?=\r\n"
                                "Date: Tue, 07 May 2024 09:05:07 +0800\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n"
                                "\r\n"
                                "\r\n--#BOUNDARY#\r\n"
                                "Content-Type: text/plain; charset=\"gb2312\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "\r\n"
                                "tPLToSDE47rDDQo=\r\n"
                                "\r\n"
                                "\r\n--#BOUNDARY#\r\n"
                                "Content-Type: application/octet-stream; name=a.bin\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment; filename=a.bin\r\n"
                                "\r\n"
                                "AAH/\r\n"
                                "\r\n"
                                "\r\n--#BOUNDARY#\r\n"
                                "Content-Type: application/octet-stream; name=\"b c\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment; filename=\"b c\"\r\n"
                                "\r\n"
                                "\r\n--#BOUNDARY#--";
    QCOMPARE(joined(segments), expected);

    // The kinds decide which error text a failed write gives.
    QList<int> kinds;
    for (const auto &s : segments)
        kinds << s.kind;
    using S = mail::MessageSegment;
    // Framing stands before, between and after the contents, and the empty attachment keeps a
    // segment of its own.
    QCOMPARE(kinds, (QList<int>{S::Header, S::Framing, S::Body, S::Framing, S::Attachment,
                                S::Framing, S::Attachment, S::Framing}));
}

// The shown column proves that the typed text arrives in its proper place; a builder that simply
// dropped it would otherwise pass the checks on lines and fields.
void TestMailMessage::typedTextStaysInItsHeaderLine_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("shown"); // a stretch the stream must hold

    const QString zh = QString::fromUtf8("报告");
    QTest::newRow("subject with CR LF")
        << "Hi\r\nBcc: victim@x.test"
        << "Eve" << QString() << QByteArray("\r\nSubject: Hi  Bcc: victim@x.test\r\n");
    QTest::newRow("name with LF") << "Hi"
                                  << "Eve\nBcc: victim@x.test" << QString()
                                  << QByteArray("From: Eve Bcc: victim@x.test <me@x.test>\r\n");
    QTest::newRow("file name with CR")
        << "Hi"
        << "Eve"
        << "a\rBcc: v.pl" << QByteArray("; filename=\"a Bcc: v.pl\"\r\n");
    // A word longer than a line can hold goes out as encoded words, which may be broken.
    QTest::newRow("long ascii subject")
        << QString(1200, 'x') << "Eve" << QString() << QByteArray("Subject: =?gb2312?B?");
    QTest::newRow("long ascii name")
        << "Hi" << QString(1200, 'n') << QString() << QByteArray("From: =?gb2312?B?");
    // The same characters in a short name would go out bare. At this length a bare token could not
    // be broken, so the encoded form is expected.
    QTest::newRow("long token file name")
        << "Hi"
        << "Eve" << QString(1200, 'f') + ".pl" << QByteArray("name=\"=?gb2312?B?");
    // These 1200 characters contain blanks where the line can be folded, so the name stays in its
    // quoted form.
    QTest::newRow("long quoted file name")
        << "Hi"
        << "Eve" << QStringLiteral("a ").repeated(600) << QByteArray("name=\"a a a");
    QTest::newRow("long chinese file name")
        << "Hi"
        << "Eve" << zh.repeated(300) << QByteArray("filename=\"=?gb2312?B?");
}

void TestMailMessage::typedTextStaysInItsHeaderLine() {
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, shown);

    mail::MailMessage m;
    // The same typed name goes into From and To, so both address fields are tried by one row.
    m.from = MailAddress{name, "me@x.test"};
    m.to = {{name, "you@x.test"}};
    m.subject = subject;
    m.body = "print 1;\r\n";
    if (!fileName.isEmpty())
        m.attachments = {{fileName, "x"}};
    m.date = QDateTime(QDate(2024, 5, 7), QTime(9, 5, 7), QTimeZone(8 * 3600));
    const QByteArray stream = joined(mail::buildMessage(m));
    QVERIFY2(stream.contains(shown), stream.left(400).constData());

    // Lines end in CR LF only and hold at most 998 bytes.
    QVERIFY(!stream.contains("\r\r") && !stream.contains("\n\n"));
    // The total of CRs and the total of LFs must both equal the number of CR LF pairs, which
    // leaves no room for a lone one of either.
    QCOMPARE(stream.count('\r'), stream.count("\r\n"));
    QCOMPARE(stream.count('\n'), stream.count("\r\n"));
    // Each header block holds exactly the fields the builder writes; nothing typed starts one.
    // (Base64 has no colon; continuation lines start with a blank, boundaries with "--".)
    QStringList fields;
    for (const QByteArray &line : stream.split('\n')) {
        QVERIFY2(line.size() <= 999, line.left(80).constData()); // with its CR
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && !line.startsWith(' ') && !line.startsWith("--"))
            fields << QString::fromLatin1(line.left(colon));
    }
    // An attachment turns the body into a part with its own type and encoding, so these fields
    // move from the main header into the parts. No Reply-To is expected because the message sets
    // none.
    QStringList expected = {"From", "To", "Subject", "Date", "MIME-Version", "Content-type"};
    if (!fileName.isEmpty())
        expected << "Content-Type"
                 << "Content-Transfer-Encoding"
                 << "Content-Type"
                 << "Content-Transfer-Encoding"
                 << "Content-Disposition";
    else
        expected << "Content-Transfer-Encoding";
    // Order and number count as well as names, so one additional Bcc line anywhere in the headers
    // fails the row.
    QCOMPARE(fields, expected);
}

// This main function creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
