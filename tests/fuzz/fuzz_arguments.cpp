// The run's argument line: any line either splits, and its words quoted back split to the same
// words, or is refused at a quote that is really there.

#include "fuzzcheck.h"
#include "runner/arguments.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString line =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const runner::SplitArguments split = runner::split_arguments(line);
    if (!split.ok()) {
        FUZZ_CHECK(split.quoteIndex >= 0 && split.quoteIndex < line.size(), "position in the line");
        const QChar quote = line.at(split.quoteIndex);
        FUZZ_CHECK(quote == u'\'' || quote == u'"', "the position is a quote");
        FUZZ_CHECK(split.words.isEmpty(), "no words from a refused line");
        return 0;
    }
    FUZZ_CHECK(split.quoteIndex == -1, "no position when the line split");
    const runner::SplitArguments again =
        runner::split_arguments(runner::join_arguments(split.words));
    FUZZ_CHECK(again.ok() && again.words == split.words, "quoted words split back unchanged");
    return 0;
}
