#!/usr/bin/env bash
# Replays every committed fuzz corpus (fuzz/corpus/TARGET) once through its
# target, built with the normal compiler as plain programs (no libFuzzer), in
# build-fuzz-replay. Exits non-zero when any input crashes or breaks a target's
# checks. Usage: scripts/fuzz-replay.sh [TARGET...]  (default: all targets)
# FUZZ_REPLAY_GUI=ON also builds the Qt part and replays fuzz_markdown.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-fuzz-replay
GUI=${FUZZ_REPLAY_GUI:-OFF}
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
    TARGETS=(fuzz_manifest fuzz_canonical_json fuzz_container fuzz_container_manifest
             fuzz_cert_loader)
    [ "$GUI" = ON ] && TARGETS+=(fuzz_markdown)
fi
export QT_QPA_PLATFORM=offscreen
"$ROOT/scripts/deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVARNEL_FUZZ=ON -DVARNEL_FUZZ_REPLAY=ON \
    -DVARNEL_BUILD_GUI=$GUI -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" --target "${TARGETS[@]}" -j"${FUZZ_REPLAY_JOBS:-2}"

FAILED=()
for TARGET in "${TARGETS[@]}"; do
    "$BUILD/bin/$TARGET" "$ROOT/fuzz/corpus/$TARGET" || FAILED+=("$TARGET")
done
if [ ${#FAILED[@]} -gt 0 ]; then
    echo "Fuzz corpus replay failed: ${FAILED[*]}" >&2
    exit 1
fi
echo "All fuzz corpora replayed cleanly."
