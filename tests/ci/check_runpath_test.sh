#!/bin/sh
# The library-path check finds each kind of unsafe entry in a program made for the purpose,
# and lets a program pass whose only entry is named from $ORIGIN.
# Usage: check_runpath_test.sh CHECK COMPILER
set -eu
check=$1
compiler=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'int main() { return 0; }\n' >"$tmp/probe.cpp"
probe() {
    mkdir -p "$tmp/$1"
    "$compiler" "$tmp/probe.cpp" -o "$tmp/$1/probe" -Wl,--enable-new-dtags "-Wl,-rpath,$2"
}
probe origin '$ORIGIN:$ORIGIN/../lib/varnoli'
"$check" "$tmp/origin" >/dev/null
for bad in empty:'$ORIGIN::' relative:lib absolute:/usr/local/lib; do
    name=${bad%%:*}
    probe "$name" "${bad#*:}"
    if "$check" "$tmp/$name" 2>"$tmp/$name.err"; then
        echo "the check let a program with a $name entry pass" >&2
        exit 1
    fi
    grep -q "$name" "$tmp/$name.err" || { cat "$tmp/$name.err" >&2; exit 1; }
done
# An old-style RPATH is read as well.
mkdir -p "$tmp/rpath"
"$compiler" "$tmp/probe.cpp" -o "$tmp/rpath/probe" -Wl,--disable-new-dtags -Wl,-rpath,lib
if "$check" "$tmp/rpath" 2>/dev/null; then
    echo "the check let an RPATH entry pass" >&2
    exit 1
fi
echo "check-runpath: every case as expected"
