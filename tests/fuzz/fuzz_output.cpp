// The script's output: however the stream is split into the pieces that arrive from the pipe,
// the output box shows the same text, and the text is valid UTF-8.

#include "fuzzcheck.h"
#include "runner/outputdecoder.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the encoding and the piece size, the rest is the stream.
    const text::Encoding encoding = data[0] & 1 ? text::Encoding::Utf8 : text::Encoding::Gbk;
    const qsizetype piece = 1 + (data[0] >> 1);
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1),
                                static_cast<qsizetype>(size - 1));
    runner::OutputDecoder inPieces(encoding);
    QByteArray split;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        split += inPieces.decode(stream.sliced(at, std::min(piece, stream.size() - at)));
    split += inPieces.finish();
    runner::OutputDecoder whole(encoding);
    QByteArray once = whole.decode(stream);
    once += whole.finish();
    FUZZ_CHECK(split == once, "any split decodes to the same text");
    FUZZ_CHECK(text::isValidUtf8(once), "the text is UTF-8");
    return 0;
}
