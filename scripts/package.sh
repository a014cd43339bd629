#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it with lintian:
#   scripts/package.sh            uses build/ (configured and built if needed)
#   BUILD_DIR=dir scripts/package.sh
# Writes $BUILD_DIR/varnel_<version>_<arch>.deb and $BUILD_DIR/lintian.txt;
# fails when lintian reports an error. Warnings are listed, not fatal.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
"$ROOT/scripts/deps.sh"

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target package

DEB=$(ls -t "$BUILD_DIR"/varnel_*.deb | head -n 1)
echo "Package: $DEB"
dpkg-deb --field "$DEB" Package Version Architecture Depends

# lintian as root warns about itself; the package is what matters.
status=0
lintian --fail-on error --tag-display-limit 0 --display-info "$DEB" > "$BUILD_DIR/lintian.txt" 2>&1 || status=$?
grep -v -E '^(running with root privileges|N: )' "$BUILD_DIR/lintian.txt" || true
if [ "$status" != 0 ]; then
    echo "lintian reports errors (see above)" >&2
    exit 1
fi
echo "lintian: no errors"
