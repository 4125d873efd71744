#!/bin/bash
# The bash completion against fftconv itself: it offers exactly the options
# that --help lists and the formats that --list-formats prints (with md,
# which -t takes too).
set -eu
completion=$1 fftconv=$2
source "$completion"
complete_line() {  # the words offered for the last word of "$@"
    COMP_WORDS=(fftconv "$@")
    COMP_CWORD=$(($# ))
    COMPREPLY=()
    _fftconv
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
offered=$(complete_line -)
listed=$("$fftconv" --help | grep -oE '^ +(-[a-z0-9],)?--[a-z0-9-]+' | tr -d ' ' | tr ',' '\n' | sort)
if [[ $offered != "$listed" ]]; then
    diff <(echo "$offered") <(echo "$listed") || true
    echo "the completion's options are not those of fftconv --help" >&2
    exit 1
fi
formats=$( (
    "$fftconv" --list-formats
    echo md
) | sort)
if [[ $(complete_line -t '') != "$formats" ]]; then
    echo "the completion's formats are not those of fftconv --list-formats" >&2
    exit 1
fi
echo ok
