#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the parsers (libFuzzer,
# 30 s per target on its seed corpus).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j2)
BUILD_TYPE=Debug "$root/scripts/build.sh" "$root/build-asan" -DTARVOLEN_SANITIZE=ON -DTARVOLEN_BENCH=OFF
(cd "$root/build-asan" && ctest --output-on-failure -j2)
"$root/scripts/fuzz.sh"
