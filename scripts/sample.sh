#!/usr/bin/env bash
# Builds the module and fftconv, then converts the bundled sample document
# to UTF-8 text on standard output. The build's output goes to standard
# error, so `scripts/sample.sh > sample.txt` holds the sample's text alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" cmake make g++ libc6-dev libcli11-dev nlohmann-json3-dev pkgconf zlib1g-dev libzstd-dev \
    libharfbuzz-dev libfontconfig-dev
"$root/scripts/build.sh" "$root/build" -DFFT_BUILD_TESTS=OFF
"$root/build/bin/fftconv" "$root/samples/sample.fft"
