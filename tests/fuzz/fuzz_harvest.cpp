// Harvesting the variables of one line: any bytes, no crash, and every word is a variable.

#include "assist/harvest.h"
#include "fuzzcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray line(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QByteArray &word : assist::variable_words(line))
        FUZZ_CHECK(word.contains('$'), "every harvested word holds a $");
    assist::is_opening_line(line);
    return 0;
}
