#!/usr/bin/env bash
# The installed Debian packages at work, from outside the project's tree:
# fftconv and its completion, a C host built with pkg-config and one with
# find_package(fftfilter), each loading the installed module and
# libfftut, and the Python package of /usr/bin/python3. tests/debian's
# package check runs it after installing the packages; so does the
# packages' autopkgtest (debian/tests/).
#
#   check_installed.sh SOURCE_DIR    (for the sample and tiny_host)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
version=$(dpkg-query -W -f='${Version}' libfftfilter0)
upstream=${version%-*}
lib="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
work=$(mktemp -d "${TMPDIR:-/tmp}/fftfilter-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Everything runs from a scratch folder with no search paths of its own,
# so only what the packages installed can be found.
cd "$work"
unset PYTHONPATH LD_LIBRARY_PATH PKG_CONFIG_PATH FFTFILTER_MODULE
sample="$source_dir/samples/sample.fft"

echo "== fftconv"
[[ $(command -v fftconv) == /usr/bin/fftconv ]] || fail "fftconv is not /usr/bin/fftconv"
/usr/bin/fftconv -t events "$sample" >sample.events || fail "fftconv -t events failed"
cmp sample.events "$source_dir/tests/corpus/sample.lines.events" ||
    fail "the installed fftconv's events differ from tests/corpus/sample.lines.events"
/usr/bin/fftconv -q -t docx -o sample.docx "$sample" || fail "fftconv -t docx failed"
[[ $(head -c 2 sample.docx) == PK ]] || fail "fftconv's docx is no zip package"
# pdf takes its font and colour profile from the packages' dependencies.
/usr/bin/fftconv -q -t pdf -o sample.pdf "$sample" || fail "fftconv -t pdf failed"
[[ $(head -c 5 sample.pdf) == %PDF- ]] || fail "fftconv's pdf is no PDF file"
about=$(/usr/bin/fftconv --version)
grep -qx "module: /$lib/fftfilter/libfftfilter.so, .*" <<<"$about" ||
    fail "fftconv --version names another module: $about"
bash "$source_dir/tests/install/check_completion.sh" /usr/share/bash-completion/completions/fftconv \
    /usr/bin/fftconv >/dev/null || fail "the installed completion does not match fftconv"

# tiny_host prints "module <path>", "fftut <path>" and "ok". The loader may
# name a library by another path to the same file (/lib is /usr/lib on a
# merged /usr), so the files are compared.
check_host() {
    local what=$1 output module fftut
    output=$("./$what") || fail "$what failed: $output"
    module=$(sed -n 's/^module //p' <<<"$output")
    fftut=$(sed -n 's/^fftut //p' <<<"$output")
    [[ $(tail -n 1 <<<"$output") == ok && -n $module && -n $fftut &&
        $(realpath "$module") == "/$lib/fftfilter/libfftfilter.so" &&
        $(realpath "$fftut") == "/$lib/libfftut.so.$upstream" ]] ||
        fail "$what did not load the installed module and libfftut:"$'\n'"$output"
}

echo "== a host with pkg-config"
moduledir=$(pkg-config --variable=moduledir fftfilter)
[[ $(realpath "$moduledir") == "/$lib/fftfilter" ]] || fail "pkg-config's moduledir is $moduledir"
# shellcheck disable=SC2046  # the flags are words
cc -std=c11 -Wall -Wextra -Wpedantic -Werror "-DFFTFILTER_MODULE_DIR=\"$moduledir\"" \
    "$source_dir/tests/install/tiny_host/tiny_host.c" $(pkg-config --cflags --libs fftfilter) -ldl \
    -o pkg_config_host || fail "tiny_host does not build with pkg-config's flags"
check_host pkg_config_host

echo "== a host with find_package"
if ! cmake -S "$source_dir/tests/install/tiny_host" -B find_package \
    -DFFTFILTER_WANTED_VERSION="$upstream" >cmake.log 2>&1 ||
    ! cmake --build find_package >>cmake.log 2>&1; then
    cat cmake.log
    fail "tiny_host does not build with find_package(fftfilter)"
fi
cp find_package/tiny_host find_package_host
check_host find_package_host

echo "== Python"
/usr/bin/python3 - "$sample" "/$lib/fftfilter/libfftfilter.so" "$upstream" <<'EOF' ||
import importlib.metadata, os, subprocess, sys
import fftfilter

sample, module, version = sys.argv[1:]
where = os.path.dirname(fftfilter.__file__)
assert where == "/usr/lib/python3/dist-packages/fftfilter", where
assert fftfilter.__version__ == version, fftfilter.__version__
assert importlib.metadata.version("fftfilter") == version, importlib.metadata.version("fftfilter")
assert os.path.realpath(fftfilter.module_path()) == module, fftfilter.module_path()
text = fftfilter.convert(sample, "text")
assert text and text == subprocess.run(["/usr/bin/fftconv", "-t", "text", sample], check=True,
                                       capture_output=True, text=True).stdout, text
assert fftfilter.convert(sample, "docx")[:2] == b"PK"
EOF
    fail "the Python package failed"
echo "installed packages ok"
