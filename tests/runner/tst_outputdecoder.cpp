// OutputDecoder: the text shown must not depend on where the reads happened to split the bytes.

#include "runner/outputdecoder.h"

#include <QRandomGenerator>
#include <QtTest>

using runner::OutputDecoder;
using text::Encoding;

namespace {

// Decodes the same bytes whole and in pieces and requires the same UTF-8 text from both. This
// helper passes each piece to one decoder, which has to carry an unfinished sequence from call to
// call, and then calls finish() once for what is left. The tests cut Chinese text at every offset,
// pin down the result for ill-formed bytes, and try random bytes with random cuts.
QByteArray decodeInPieces(Encoding encoding, const QByteArray &bytes,
                          const QList<qsizetype> &cuts) {
    OutputDecoder decoder(encoding);
    QByteArray text;
    qsizetype from = 0;
    // Cuts must ascend and stay within the input. For 8 bytes, {2, 5} gives bytes 0-1, 2-4 and,
    // after the loop, 5-7.
    for (qsizetype cut : cuts) {
        text += decoder.decode(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    text += decoder.decode(QByteArrayView(bytes).sliced(from));
    // Only now is it known that no more bytes follow, so a sequence still open can be given up and
    // shown as U+FFFD.
    text += decoder.finish();
    return text;
}

QByteArray decodeWhole(Encoding encoding, const QByteArray &bytes) {
    return decodeInPieces(encoding, bytes, {});
}

} // namespace

class OutputDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void chineseSplitAtEveryOffset_data();
    void chineseSplitAtEveryOffset();
    void illFormedInput_data();
    void illFormedInput();
    void anySplitGivesTheSameText_data();
    void anySplitGivesTheSameText();
};

void OutputDecoderTest::chineseSplitAtEveryOffset_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("UTF-8") << Encoding::Utf8;
    QTest::newRow("GBK") << Encoding::Gbk;
}

void OutputDecoderTest::chineseSplitAtEveryOffset() {
    QFETCH(Encoding, encoding);
    // The emoji takes four bytes in both encodings (a GB18030 four-byte sequence).
    const QString text = QStringLiteral("中文输出：你好，世界😀\n第二行");
    const QByteArray bytes = encoding == Encoding::Utf8 ? text.toUtf8() : text::encodeGbk(text);
    const QByteArray expected = text.toUtf8();
    QCOMPARE(decodeWhole(encoding, bytes), expected);
    // Starting at 1 and stopping before the size leaves bytes on both sides of the cut.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        QCOMPARE(decodeInPieces(encoding, bytes, {cut}), expected);
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        everyByte << cut;
    // With each byte in a call of its own, the emoji is complete only at the fourth call.
    QCOMPARE(decodeInPieces(encoding, bytes, everyByte), expected);
}

void OutputDecoderTest::illFormedInput_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The sizes are given because the data holds NUL bytes, which would otherwise end it early.
    QTest::newRow("UTF-8: NUL is shown and the rest kept")
        << Encoding::Utf8 << QByteArray("a\0b\0", 4) << QStringLiteral("a\u2400b\u2400");
    QTest::newRow("GBK: NUL is shown and the rest kept")
        << Encoding::Gbk << QByteArray("\xd6\xd0\0\xd6\xd0", 5) << QStringLiteral("中\u2400中");
    // These are two of the three bytes of a character, and together they give one U+FFFD, not two.
    QTest::newRow("UTF-8: lead byte with no trail at the end")
        << Encoding::Utf8 << QByteArray("ab\xe4\xb8") << QStringLiteral("ab\uFFFD");
    QTest::newRow("GBK: lead byte with no trail at the end")
        << Encoding::Gbk << QByteArray("ab\xd6") << QStringLiteral("ab\uFFFD");
    QTest::newRow("GBK: four-byte sequence cut short at the end")
        << Encoding::Gbk << QByteArray("x\x81\x30\x81") << QStringLiteral("x\uFFFD");
    // E4 B8 gives one mark and FF another. The literal is in parts because a hex escape would take
    // the following A or B as one more digit.
    QTest::newRow("UTF-8: broken sequence before ASCII keeps the ASCII")
        << Encoding::Utf8
        << QByteArray("\xe4\xb8"
                      "A\xff"
                      "B")
        << QStringLiteral("\uFFFDA\uFFFDB");
    // A0 may not follow ED, and C0 can never start a sequence, so each of these bytes gets its own
    // mark: three before the bar and two after it.
    QTest::newRow("UTF-8: encoded surrogate and overlong form")
        << Encoding::Utf8 << QByteArray("\xed\xa0\x80|\xc0\xaf")
        << QStringLiteral("\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD");
    // The line feed is no valid trail byte, so it must be read again as itself, or two lines of
    // output would run together.
    QTest::newRow("GBK: lead byte before a line feed keeps the line feed")
        << Encoding::Gbk << QByteArray("\xd6\nnext") << QStringLiteral("\uFFFD\nnext");
    QTest::newRow("GBK: bytes that start nothing")
        << Encoding::Gbk << QByteArray("\x80\xff!") << QStringLiteral("\uFFFD\uFFFD!");
    QTest::newRow("carriage return without line feed passes unchanged")
        << Encoding::Utf8 << QByteArray("50%\r100%\r") << QStringLiteral("50%\r100%\r");
}

void OutputDecoderTest::illFormedInput() {
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QByteArray text = decodeWhole(encoding, bytes);
    QCOMPARE(QString::fromUtf8(text), expected);
    QVERIFY(text::isValidUtf8(text));
}

void OutputDecoderTest::anySplitGivesTheSameText_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("UTF-8") << Encoding::Utf8;
    QTest::newRow("GBK") << Encoding::Gbk;
}

void OutputDecoderTest::anySplitGivesTheSameText() {
    QFETCH(Encoding, encoding);
    // Bytes that start, continue or break sequences in either encoding, in random order.
    static const char alphabet[] = {'\x00', '\x0a', '\x30', '\x39', '\x41', '\x7f', '\x80',
                                    '\x81', '\x8f', '\xa0', '\xbf', '\xc2', '\xd6', '\xe4',
                                    '\xed', '\xf0', '\xf4', '\xfe', '\xff'};
    // The fixed seed repeats the same bytes and cuts in each run, so a failure can be reproduced.
    QRandomGenerator random(12345);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Sizes run from 1 to 12, enough for several sequences while a failing case stays
        // readable.
        const int size = 1 + random.bounded(12);
        for (int i = 0; i < size; ++i)
            bytes += alphabet[random.bounded(int(sizeof alphabet))];
        const QByteArray whole = decodeWhole(encoding, bytes);
        QVERIFY(text::isValidUtf8(whole));
        QList<qsizetype> cuts;
        // Each inner offset is cut with a chance of one half, and walking upwards gives the
        // ascending order decodeInPieces needs.
        for (qsizetype at = 1; at < bytes.size(); ++at)
            if (random.bounded(2))
                cuts << at;
        const QByteArray pieces = decodeInPieces(encoding, bytes, cuts);
        // Compared by hand so that the failure can show the input and both results in hex; the
        // number after "split at" is how many cuts there were.
        if (pieces != whole)
            QFAIL(qPrintable(QStringLiteral("%1 split at %2: %3 vs %4")
                                 .arg(QString::fromLatin1(bytes.toHex(' ')))
                                 .arg(QString::number(cuts.size()),
                                      QString::fromLatin1(pieces.toHex(' ')),
                                      QString::fromLatin1(whole.toHex(' ')))));
    }
}

QTEST_GUILESS_MAIN(OutputDecoderTest)
#include "tst_outputdecoder.moc"
