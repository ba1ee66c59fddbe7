// Speed of the two per-keystroke costs: building the offer for a one-byte prefix, and harvesting a
// long line on Enter, both against a 20,000-word list.

#include "assist/harvest.h"
#include "assist/wordlist.h"
#include "editor/editorsetup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWords = 20000;

// The keywords, then random identifiers and variables up to kWords words.
QByteArray wordListText() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> letter(0, 25), length(3, 12), kind(0, 3);
    QByteArray text = QByteArray(editor::kKeywordSet0) + ' ';
    for (int i = 25; i < kWords; ++i) {
        QByteArray w;
        if (kind(rng) == 0)
            w += '$';
        const int n = length(rng);
        for (int j = 0; j < n; ++j)
            w += char((j == 0 && kind(rng) == 0 ? 'A' : 'a') + letter(rng));
        text += w + ' ';
    }
    return text;
}

double medianMicros(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main() {
    const QByteArray listText = wordListText();

    assist::WordList list;
    list.rebuild(listText);
    std::vector<double> offerTimes;
    qsizetype offered = 0;
    for (int run = 0; run < 2000; ++run) {
        const auto t0 = Clock::now();
        const QByteArray offer = list.offer("p");
        offerTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        offered = offer.size();
    }
    std::printf(
        "offer, 1-byte prefix, %d words: median %.1f us (offer %lld bytes; goal <= 100 us)\n",
        int(list.size()), medianMicros(offerTimes), static_cast<long long>(offered));

    // 200 new variables in 2,000 bytes, each with the punctuation the pattern takes in.
    QByteArray line;
    for (int i = 0; i < 200; ++i)
        line += QByteArray("$va") + QByteArray::number(i).rightJustified(5, '0') + ", ";
    line += "\r\n";
    std::vector<double> harvestTimes;
    qsizetype added = 0;
    for (int run = 0; run < 200; ++run) {
        assist::WordList fresh;
        fresh.rebuild(listText);
        const auto t0 = Clock::now();
        assist::harvest_variables(fresh, line);
        harvestTimes.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        added = fresh.size() - kWords;
    }
    std::printf("harvest, %lld-byte line, %lld new words, %d-word list: median %.1f us "
                "(goal <= 2000 us)\n",
                static_cast<long long>(line.size()), static_cast<long long>(added), kWords,
                medianMicros(harvestTimes));
    return 0;
}
