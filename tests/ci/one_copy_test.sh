#!/bin/sh
# The program's own functions exist once in the process: no module defines a function that
# the executable defines and exports (a static copy of engine, store or platform would).
# Usage: one_copy_test.sh PROGRAM MODULE...
set -eu
program=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Functions the executable defines itself (not inline ones, which are weak).
nm -D --defined-only "$program" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort -u >"$tmp/program"
if ! c++filt <"$tmp/program" | grep -q '^varnoli::CallLog::'; then
    echo "$program exports no program code" >&2
    exit 1
fi
status=0
for module in "$@"; do
    nm --defined-only "$module" | awk '$2 == "T" || $2 == "t" { print $3 }' |
        LC_ALL=C sort -u >"$tmp/module"
    LC_ALL=C comm -12 "$tmp/program" "$tmp/module" >"$tmp/both"
    if [ -s "$tmp/both" ]; then
        echo "$module has its own copy of $(wc -l <"$tmp/both") functions of the program, e.g.:" >&2
        c++filt <"$tmp/both" | head -5 >&2
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "one copy: $# modules use the program's functions"
exit "$status"
