// Opening and saving a script: file bytes -> document -> file bytes gives the same bytes, in the
// encoding the file is detected as and in the other one.

#include "fuzzcheck.h"
#include "text/encoding.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const text::Encoding detected = text::detectEncoding(file);
    FUZZ_CHECK(text::fromDocument(text::toDocument(file, detected), detected) == file,
               "bytes -> document -> bytes in the detected encoding");
    for (text::Encoding encoding : {text::Encoding::Gbk, text::Encoding::Utf8})
        FUZZ_CHECK(text::fromDocument(text::toDocument(file, encoding), encoding) == file,
                   "bytes -> document -> bytes in either encoding");
    return 0;
}
