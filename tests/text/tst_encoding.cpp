// File bytes <-> document bytes: GBK and UTF-8 files keep every byte, invalid ones included.

#include "text/encoding.h"

#include <QtTest>

using text::Encoding;

// Detection picks an encoding from the bytes, and the two conversions have to be given the same
// one for a file to come back unchanged.
class TestEncoding : public QObject {
    Q_OBJECT

private slots:
    void detection_data();
    void detection();
    void roundTrip_data();
    void roundTrip();
    void gbkDecodesToUtf8();
    void newTextInGbk();
    void asciiLowerFoldsOnlyAtoZ();
};

void TestEncoding::detection_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    // Pure ASCII is valid UTF-8 and counts as such. The false rows further down have bytes shaped
    // like UTF-8 that the standard rejects, so checking lead and continuation bytes alone would
    // let some through.
    QTest::newRow("ascii") << QByteArray("print 1;\n") << true;
    QTest::newRow("utf8 chinese") << QStringLiteral("中文").toUtf8() << true;
    QTest::newRow("gbk chinese") << QByteArray("\xD6\xD0\xCE\xC4") << false;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("truncated") << QByteArray("a\xE4\xB8") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
}

void TestEncoding::detection() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    // Compared as a bool, so the column needs no metatype for the enum.
    QCOMPARE(text::detectEncoding(bytes) == Encoding::Utf8, utf8);
}

void TestEncoding::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("gbk text") << QByteArray("my $s = \"\xC4\xE3\xBA\xC3\";\r\n");
    QTest::newRow("gb18030 four-byte") << QByteArray("\x81\x30\x81\x30 \x95\x32\x82\x36");
    QTest::newRow("lone lead bytes") << QByteArray("\xC4 \xFF\x80 \xC4");
    // The explicit length keeps the bytes after the first NUL, where the constructor would
    // otherwise stop.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0\xC4\xE3", 6);
    QTest::newRow("lead before invalid trail") << QByteArray("\xC4\x7F\xE4\xFF");
    QTest::newRow("user-defined area") << QByteArray("\xAA\xA1\xF8\xFE\xA1\x40");
    // Builds 256 times 8 pairs, 4096 bytes. Pairs also form across the seams: 41 A1 41 FE puts A1
    // in front of 41.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        for (int j : {0x00, 0x30, 0x40, 0x7F, 0x80, 0xA1, 0xFE, 0xFF})
            all += char(i), all += char(j);
    QTest::newRow("every lead with sample trails") << all;
}

void TestEncoding::roundTrip() {
    QFETCH(QByteArray, bytes);
    const Encoding e = text::detectEncoding(bytes);
    QCOMPARE(text::fromDocument(text::toDocument(bytes, e), e), bytes);
}

void TestEncoding::gbkDecodesToUtf8() {
    const QByteArray doc = text::toDocument(QByteArray("x\xC4\xE3\xBA\xC3\xFFy"), Encoding::Gbk);
    // The invalid FF stays in the document as a raw byte, so document text is not always valid
    // UTF-8.
    QCOMPARE(doc, QStringLiteral("x你好").toUtf8() + "\xFFy");
}

void TestEncoding::newTextInGbk() {
    // Typed text in a GBK document is written as GBK; characters outside GBK still survive.
    const QByteArray doc = QStringLiteral("中文 😀").toUtf8();
    const QByteArray file = text::fromDocument(doc, Encoding::Gbk);
    QVERIFY(file.startsWith("\xD6\xD0\xCE\xC4 "));
    // Only the return trip is checked for the emoji, not the bytes it takes in the file.
    QCOMPARE(text::toDocument(file, Encoding::Gbk), doc);
}

void TestEncoding::asciiLowerFoldsOnlyAtoZ() {
    // "@" and "[" are the ASCII neighbours of A and Z, so a range one too wide would change them;
    // Ä has to keep its case.
    QCOMPARE(text::asciiLower(QStringLiteral("PRINT Ä中[@").toUtf8()),
             QStringLiteral("print Ä中[@").toUtf8());
}

QTEST_MAIN(TestEncoding)
#include "tst_encoding.moc"
