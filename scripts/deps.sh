#!/usr/bin/env bash
# Installs the Debian packages Varnel needs to build, test and run, when missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git openssl
    libssl-dev zlib1g-dev libzip-dev libpcre2-dev
    qt6-base-dev libgl-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    # install checks and the Debian package (scripts/package.sh)
    dpkg-dev file desktop-file-utils shared-mime-info groff-base man-db lintian
)
# ISA-L: the payload's fast inflate and the CRC-32/Adler-32 checksums.
PACKAGES+=(libisal-dev)
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
