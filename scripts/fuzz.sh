#!/usr/bin/env bash
# Fuzzes one target with libFuzzer (clang, AddressSanitizer, UBSan).
# Usage: scripts/fuzz.sh TARGET SECONDS   e.g. scripts/fuzz.sh fuzz_manifest 600
# The working corpus grows in build-fuzz/corpus/TARGET; afterwards every input
# that adds coverage is merged into the committed fuzz/corpus/TARGET, and any
# crash is left in build-fuzz/artifacts/TARGET/ (replay it with the target).
# FUZZ_MERGE=0 skips the merge.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ]; then
    echo "Usage: $0 TARGET SECONDS" >&2
    exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
BUILD=$ROOT/build-fuzz
# Only the Markdown renderer needs Qt; it renders without a display.
GUI=OFF
if [ "$TARGET" = fuzz_markdown ]; then
    GUI=ON
    export QT_QPA_PLATFORM=offscreen
fi

# shellcheck disable=SC2046
"$ROOT/scripts/deps.sh" $(grep -v '^#' "$ROOT/fuzz/packages.txt")

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNEL_SANITIZE=ON -DVARNEL_FUZZ=ON -DVARNEL_FUZZ_REPLAY=OFF -DVARNEL_BUILD_GUI=$GUI \
    -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" > /dev/null
cmake --build "$BUILD" --target "$TARGET" -j2

SEEDS=$ROOT/fuzz/corpus/$TARGET
WORK=$BUILD/corpus/$TARGET
ARTIFACTS=$BUILD/artifacts/$TARGET
LOGS=$BUILD/logs/$TARGET
mkdir -p "$SEEDS" "$WORK" "$ARTIFACTS" "$LOGS"
DICTIONARY=()
[ -f "$ROOT/fuzz/dict/$TARGET.dict" ] && DICTIONARY=(-dict="$ROOT/fuzz/dict/$TARGET.dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -jobs=1 runs one fuzzing job in a child process (the machine's cores are
# shared); a finding ends it. Its output goes to LOGS/fuzz-0.log.
(cd "$LOGS" && "$BUILD/bin/$TARGET" -jobs=1 -workers=1 -max_total_time="$SECONDS_TO_RUN" \
    -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 "${DICTIONARY[@]}" \
    -artifact_prefix="$ARTIFACTS/" "$WORK" "$SEEDS") || true
tail -n 30 "$LOGS/fuzz-0.log"

if [ "${FUZZ_MERGE:-1}" = 1 ]; then
    # Rebuild the committed corpus as the named seeds (fuzzer-found inputs have
    # bare hash names) plus the fewest inputs that reach every covered edge;
    # ignoring hit counts keeps it small.
    MERGED=$BUILD/merged/$TARGET
    rm -rf "$MERGED"
    mkdir -p "$MERGED"
    find "$SEEDS" -type f -name '*.*' -exec cp {} "$MERGED" \;
    "$BUILD/bin/$TARGET" -merge=1 -use_counters=0 -rss_limit_mb=2048 -max_len=8192 \
        "$MERGED" "$SEEDS" "$WORK" 2>&1 | tail -n 1
    find "$SEEDS" -type f -delete
    cp "$MERGED"/* "$SEEDS"/
fi
CRASHES=$(find "$ARTIFACTS" -type f | wc -l)
echo "$TARGET: corpus $(find "$SEEDS" -type f | wc -l) files; $CRASHES artifact(s) in $ARTIFACTS"
[ "$CRASHES" -eq 0 ]
