// The script's output: however the stream is split into the pieces that arrive from the pipe,
// the output box shows the same text.

#include "fuzzcheck.h"
#include "runner/outputbuffer.h"
#include "runner/outputcapture.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the encoding and the piece size, the rest is the stream.
    const text::Encoding encoding = data[0] & 1 ? text::Encoding::Utf8 : text::Encoding::Gbk;
    const size_t piece = 1 + (data[0] >> 1);
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1),
                                static_cast<qsizetype>(size - 1));
    runner::OutputBuffer buffer;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(piece), stream.size() - at);
        FUZZ_CHECK(buffer.reserveMore(n), "room for the next piece");
        std::memcpy(buffer.end(), stream.data() + at, static_cast<size_t>(n));
        buffer.commit(n);
        at += n;
    }
    FUZZ_CHECK(buffer.view() == stream, "the pieces add up to the stream");
    FUZZ_CHECK(runner::decode_output(buffer.view(), encoding) ==
                   runner::decode_output(stream, encoding),
               "any split decodes to the same text");
    return 0;
}
