#!/usr/bin/env bash
# Builds the fuzz targets (when needed) and runs each for a bounded time.
#
#   fuzz/run.sh [SECONDS]      default 60 seconds per target
#
# The targets run side by side, each over a scratch copy of its checked-in
# seeds, so the repository is not changed. The script exits non-zero on any
# finding: a crash, a sanitizer report, a leak, a timeout, an out-of-memory
# or a violated invariant (which the harness turns into an abort). For each
# target it prints the final libFuzzer line ("#N DONE cov: X ft: Y ...").
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz in the repository),
# FUZZ_WORK (scratch directory; default a new temporary one, kept when
# something is found), FUZZ_TARGETS (default "fuzz_document fuzz_resume"),
# FUZZ_FLAGS (extra libFuzzer flags).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-"$root/build-fuzz"}
targets=${FUZZ_TARGETS:-"fuzz_document fuzz_resume"}
extra=${FUZZ_FLAGS:-}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

# clang with the libFuzzer and sanitizer runtimes.
if ! command -v clang++ >/dev/null 2>&1 ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    if [[ -x "$root/scripts/ensure-packages.sh" ]]; then
        "$root/scripts/ensure-packages.sh" clang libclang-rt-14-dev cmake make
    else
        echo "fuzzing needs clang and its runtimes: apt-get install clang libclang-rt-14-dev" >&2
        exit 2
    fi
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFFT_FUZZ=ON -DFFT_BUILD_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets >/dev/null

# Also report a record or buffer the module hands out from a stack frame
# that has already returned.
export ASAN_OPTIONS="detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/fftfuzz.XXXXXX")}
mkdir -p "$work"

declare -A pids
for target in $targets; do
    name=${target#fuzz_}
    rm -rf "${work:?}/$name"
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    cp "$root/fuzz/corpus/$name/"* "$work/$name/corpus/"
    # shellcheck disable=SC2086
    "$build/bin/$target" "$work/$name/corpus" \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -dict="$root/fuzz/fft.dict" -print_final_stats=1 \
        -artifact_prefix="$work/$name/artifacts/" $extra \
        >"$work/$name/log" 2>&1 &
    pids[$target]=$!
done

failed=0
for target in $targets; do
    name=${target#fuzz_}
    status=0
    wait "${pids[$target]}" || status=$?
    artifacts=$(find "$work/$name/artifacts" -type f | head -5)
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name/log" | tail -1 || true)
    if [[ $status -ne 0 || -n "$artifacts" || -z "$done_line" ]]; then
        failed=1
        echo "== $target: FOUND SOMETHING (exit $status)"
        grep -E 'ERROR|invariant violated|SUMMARY|Test unit written|timeout' "$work/$name/log" | head -20 || true
        [[ -n "$artifacts" ]] && echo "inputs: $artifacts"
        echo "log: $work/$name/log"
    else
        echo "== $target: $done_line"
        grep -E '^stat::number_of_executed_units' "$work/$name/log" || true
    fi
done

if [[ $failed -ne 0 ]]; then
    echo "fuzzing found problems; scratch directory kept: $work"
    exit 1
fi
[[ -z "${FUZZ_WORK:-}" ]] && rm -rf "$work"
echo "fuzzing found nothing"
