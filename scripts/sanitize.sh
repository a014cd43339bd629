#!/usr/bin/env bash
# Builds everything but the desktop program with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs all tests there, the fuzz
# corpora replays included. Any sanitizer report fails the run.
# -O1 keeps the instrumented tests quick while the reports keep line numbers.
# SANITIZE_JOBS sets the build's parallelism (default 2).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-asan
"$ROOT/scripts/deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVARNEL_SANITIZE=ON -DVARNEL_BUILD_GUI=OFF \
    -DVARNEL_BUILD_BENCH=OFF -DVARNEL_FUZZ=ON -DVARNEL_FUZZ_REPLAY=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" > /dev/null
cmake --build "$BUILD" -j"${SANITIZE_JOBS:-2}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j"${SANITIZE_JOBS:-2}" --timeout 600
