#!/usr/bin/env bash
# Configures and builds the project into a build directory.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# The build's progress goes to standard error, so that what a caller prints
# on standard output (the sample's text, a benchmark table) is its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
