#!/usr/bin/env bash
# The Debian packages as a user meets them: builds them with
# dpkg-buildpackage from a copy of the project's files (the source package
# too, from an upstream tarball without debian/), lints them, installs them
# with apt-get, uses what they installed (check_installed.sh: fftconv and
# its completion, a C host built with pkg-config and one with
# find_package, the Python package), purges them and checks that nothing
# they installed is left.
#
#   check_packages.sh SOURCE_DIR
#
# Installing is system-wide, so it runs only as root and only where none
# of the packages is installed yet; it skips (exit 77) otherwise, or when
# the packaging tools are missing. The scratch folder is removed when the
# check passes and kept, with its path printed, when it fails.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

packages=(fftconv libfftfilter0 libfftfilter-dev python3-fftfilter)

[[ $(id -u) -eq 0 ]] || skip "installing packages needs root"
for tool in dpkg-buildpackage dh lintian apt-get git; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/ensure-packages.sh debhelper dh-python lintian)"
done
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    skip "$source_dir is no git checkout, whose files the packages are built from"
for package in "${packages[@]}"; do
    if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true) == *" installed" ]]; then
        skip "$package is installed already, and this check would remove it"
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fftfilter-debian.XXXXXX")
installed=no
finish() {
    local status=$?
    if [[ $installed == yes ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >/dev/null 2>&1 || true
    fi
    if [[ $status -eq 0 ]]; then
        rm -rf "$work"
    else
        echo "the scratch folder is kept: $work" >&2
    fi
}
trap finish EXIT

# The source: the files git knows of in the working tree (committed or
# not, ignored ones such as build folders left out), and the upstream
# tarball of them without debian/, named for the changelog's version.
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version%-*}
tree="$work/fftfilter-$upstream"
mkdir -p "$tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
        if [[ -e $file || -L $file ]]; then printf '%s\0' "$file"; fi
    done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
tar -C "$work" --exclude="fftfilter-$upstream/debian" -czf "$work/fftfilter_$upstream.orig.tar.gz" \
    "fftfilter-$upstream"

echo "== dpkg-buildpackage"
if ! (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc) \
    >"$work/build.log" 2>&1; then
    tail -n 60 "$work/build.log"
    fail "dpkg-buildpackage failed (the whole log: $work/build.log)"
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes="$work/fftfilter_${version}_$arch.changes"
deb() { echo "$work/${1}_${version}_$arch.deb"; }

echo "== lintian"
lintian --fail-on error "$changes" || fail "lintian reports errors"

# What each package must hold, by package.
echo "== contents"
lib="usr/lib/$multiarch"
python="usr/lib/python3/dist-packages/fftfilter"
expected=(
    "fftconv usr/bin/fftconv"
    "fftconv usr/share/man/man1/fftconv.1.gz"
    "fftconv usr/share/bash-completion/completions/fftconv"
    "fftconv usr/share/doc/fftfilter/README.md.gz"
    "libfftfilter0 $lib/fftfilter/libfftfilter.so"
    "libfftfilter0 $lib/libfftut.so.0"
    "libfftfilter0 $lib/libfftut.so.$upstream"
    "libfftfilter-dev usr/include/fftfilter/fftfilter.h"
    "libfftfilter-dev usr/include/fftfilter/fftut.h"
    "libfftfilter-dev $lib/libfftut.so"
    "libfftfilter-dev $lib/pkgconfig/fftfilter.pc"
    "libfftfilter-dev $lib/cmake/fftfilter/fftfilterConfig.cmake"
    "python3-fftfilter $python/__init__.py"
    "python3-fftfilter $python/libfftfilter.module.so"
    "python3-fftfilter $python/libfftut.so.0"
)
for package in "${packages[@]}"; do dpkg-deb -c "$(deb "$package")" >"$work/$package.contents"; done
for entry in "${expected[@]}"; do
    read -r package path <<<"$entry"
    grep -qE " \./$path( -> .*)?$" "$work/$package.contents" || fail "$package lacks /$path"
done

echo "== install"
debs=()
for package in "${packages[@]}"; do debs+=("$(deb "$package")"); done
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[@]}" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
for package in "${packages[@]}"; do dpkg -L "$package"; done | sort -u >"$work/files"

bash "$source_dir/tests/debian/check_installed.sh" "$source_dir" || fail "the installed packages fail"

echo "== purge"
installed=no
DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "apt-get purge failed"; }
# What is left of the packages' files must belong to another package: a
# shared folder such as /usr/lib, never a file or a folder of theirs.
left=()
while read -r path; do
    if [[ -e $path || -L $path ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path")
    fi
done < <(grep -vx '/\.' "$work/files")
[[ ${#left[@]} -eq 0 ]] || fail "left after purging: ${left[*]}"
echo ok
