#!/usr/bin/env bash
# scripts/fuzz.sh [seconds]: builds the libFuzzer targets with clang in build-fuzz/ and runs each
# for the given time (default 30 s) on its seed corpus in tests/fuzz/corpus/<target>/. A crash, a
# hang, a leak or a violated property fails the run; the input that shows it is saved under
# build-fuzz/artifacts/. New inputs the fuzzer finds stay in build-fuzz/, never in the seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-30}}
build="$root/build-fuzz"
targets=(fuzz_encoding fuzz_treeindex fuzz_recordstore fuzz_harvest fuzz_output fuzz_mailmessage
         fuzz_arguments)
# Faults already known and being mended elsewhere: they are run and reported, but do not fail the
# run until the mend lands (then take them off this list).
known_failing=()

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOLEN_FUZZ=ON -DTARVOLEN_BENCH=OFF "${launcher[@]}" >/dev/null
# Only the targets: they need the widget-free core, not the program or the tests.
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$work" "$artifacts"
    echo "== $target: ${seconds} s"
    if "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" \
        "$root/tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        grep -E "^(Done|stat::number_of_executed_units)" "$build/$target.log" || true
        if [[ " ${known_failing[*]} " == *" $target "* ]]; then
            echo "   $target no longer fails: take it off known_failing in scripts/fuzz.sh"
        fi
    else
        grep -E "property violated|ERROR: |SUMMARY|runtime error|Test unit written" \
            "$build/$target.log" | head -8 || true
        if [[ " ${known_failing[*]} " == *" $target "* ]]; then
            echo "   KNOWN FAILURE (see known_failing in scripts/fuzz.sh)"
        else
            failed+=("$target")
        fi
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]} (logs in $build, inputs in $build/artifacts)" >&2
    exit 1
fi
echo "fuzzing: no crash, hang or property violation"
