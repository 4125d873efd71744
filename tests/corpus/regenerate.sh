#!/usr/bin/env bash
# Rebuilds every expected output of the corpus from the current fftconv:
# NAME.events for each document, NAME.stop.events for those make_corpus.py
# marks, and sample.events / sample.stop.events for samples/sample.fft, all
# with --line-ends join (option 113 unset), and sample.lines.events, the
# sample in fftconv's default mode, with its line ends. The documents
# themselves are rewritten by their generators first.
#
# Run it after an intended change of the module or of the event format and
# review the diff of tests/corpus before committing it.
#
#   tests/corpus/regenerate.sh [FFTCONV]     (default: build/bin/fftconv)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fftconv=${1:-"$root/build/bin/fftconv"}
if [[ ! -x "$fftconv" ]]; then
    echo "regenerate.sh: no fftconv at $fftconv (build first, or pass its path)" >&2
    exit 1
fi

python3 "$root/samples/make_sample.py"
python3 "$here/make_corpus.py"

# Writes the expected output of one document, through a temporary file so
# that a failing run leaves the old file in place. --force: some documents
# hold bytes that fftconv would not take for Final-Form Text (see
# FFT_CORPUS_FORCED in CMakeLists.txt).
expect() {
    local document=$1 out=$2
    shift 2
    "$fftconv" -t events --force "$@" "$document" >"$out.tmp"
    mv "$out.tmp" "$out"
}

rm -f "$here"/*.events
while read -r name stop; do
    expect "$here/$name.fft" "$here/$name.events" --line-ends join
    if [[ "$stop" == stop ]]; then
        expect "$here/$name.fft" "$here/$name.stop.events" --line-ends join --stop-at-breaks
    fi
done < <(python3 "$here/make_corpus.py" --list)
expect "$root/samples/sample.fft" "$here/sample.events" --line-ends join
expect "$root/samples/sample.fft" "$here/sample.stop.events" --line-ends join --stop-at-breaks
expect "$root/samples/sample.fft" "$here/sample.lines.events"

echo "regenerated $(ls "$here"/*.events | wc -l) expected files in $here"
