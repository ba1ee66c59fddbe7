#pragma once
// What both start-up children print once their window is painted: "shown RSS_KIB".

#include "../common/resident.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

// With BENCH_MAPPINGS set: where the resident memory is, largest first, to standard error.
inline void print_mappings() {
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QMap<QByteArray, long> byName;
    QByteArray name;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-'))
            name = f.size() >= 6 ? f[5] : QByteArray("[anonymous]");
        else if (line.startsWith("Rss:"))
            byName[name] += f.value(1).toLong();
    }
    QList<QPair<long, QByteArray>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (const auto &[kib, what] : sorted.mid(0, 25))
        std::fprintf(stderr, "%8ld KiB  %s\n", kib, what.constData());
}

[[noreturn]] inline void report_shown() {
    if (qEnvironmentVariableIsSet("BENCH_MAPPINGS"))
        print_mappings();
    std::printf("shown %ld\n", resident_kib());
    std::fflush(stdout);
    // No orderly end: only the start is measured.
    std::_Exit(0);
}
