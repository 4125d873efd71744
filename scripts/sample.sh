#!/usr/bin/env bash
# Builds the module and fftconv, then prints the host calls the bundled
# sample document produces.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" cmake make g++ libc6-dev nlohmann-json3-dev
"$root/scripts/build.sh" "$root/build" -DFFT_BUILD_TESTS=OFF
"$root/build/bin/fftconv" -t events "$root/samples/sample.fft"
