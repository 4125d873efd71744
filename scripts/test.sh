#!/usr/bin/env bash
# Builds everything and runs every test (unit, integration through dlopen,
# and the expected-output corpus). The build's output goes to standard error,
# ctest's report to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" cmake make g++ libc6-dev libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev python3 binutils pkgconf zlib1g-dev libzstd-dev \
    libharfbuzz-dev libfontconfig-dev libqpdf-dev fonts-liberation2 icc-profiles-free
"$root/scripts/build.sh" "$root/build" -DFFT_BUILD_TESTS=ON
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" "$@"
