#!/bin/sh
# The layers as the compiler saw them: every header an object of the build read lies in a
# folder that the row of the layer table (the block "layers" of docs/architecture.md) for its
# source allows, and the Qt headers it read are of the modules the row's "qt" line allows.
# The include folders of each target already keep out every other spelling; this reads what
# they cannot see, an include by a relative path ("../platform/clock.h"). Program code also
# calls no slot by its name, which neither compiler nor linker could follow.
#
#   check_layers.sh TABLE DEPS SOURCE LAYERS [GENERATED...] [-- FILES...]
#
# DEPS is the output of "ninja -t deps"; SOURCE the source tree, whose first folders are the
# layers; LAYERS the folder that holds the layers' include folders (<layer>/<layer>/...);
# GENERATED folders hold what the build wrote, which belongs to no layer. FILES are read for
# calls by name (default: the program's folders of SOURCE).
set -eu
table=$1
deps=$2
source_root=$3
layers=$4
shift 4
generated=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    generated="$generated $1"
    shift
done
[ $# -eq 0 ] || shift
status=0

awk -v source_root="$source_root" -v layers="$layers" -v generated="$generated" \
    -v table="$table" '
function normal(p,    n, i, parts, out) {
    n = split(p, parts, "/")
    out = ""
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") { continue }
        if (parts[i] == ".." && k > 0 && stack[k] != "..") { k--; continue }
        stack[++k] = parts[i]
    }
    for (i = 1; i <= k; i++) { out = out "/" stack[i] }
    return out
}
function under(p, r) {
    return substr(p, 1, length(r) + 1) == r "/"
}
# The path of a file of a layer from the source tree, or "" when it is none.
function below(p,    i, rel, parts) {
    if (under(p, layers)) {
        rel = substr(p, length(layers) + 2)
        split(rel, parts, "/")
        return substr(rel, length(parts[1]) + 2)
    }
    if (!under(p, source_root)) { return "" }
    # What the build wrote, unless the source tree lies within it.
    for (i = 1; i <= ngenerated; i++) {
        if (under(p, gen[i]) && length(gen[i]) > length(source_root)) { return "" }
    }
    return substr(p, length(source_root) + 2)
}
function row(kind, rel,    f, best, len) {
    best = ""
    len = -1
    for (f in rows) {
        if (!((kind, f) in allow)) { continue }
        if ((rel == f || substr(rel, 1, length(f) + 1) == f "/") && length(f) > len) {
            best = f
            len = length(f)
        }
    }
    return best
}
BEGIN {
    source_root = normal(source_root)
    layers = normal(layers)
    ngenerated = split(generated, gen, " ")
    for (i = 1; i <= ngenerated; i++) { gen[i] = normal(gen[i]) }
    while ((getline line < table) > 0) {
        if (line ~ /^```layers/) { inblock = 1; continue }
        if (inblock && line ~ /^```/) { break }
        if (!inblock || line ~ /^[ \t]*(#.*)?$/) { continue }
        kind = "uses"
        if (line ~ /^[ \t]*qt[ \t]/) { kind = "qt"; sub(/^[ \t]*qt[ \t]+/, "", line) }
        from = line
        sub(/[ \t]*:.*/, "", from)
        sub(/^[ \t]+/, "", from)
        targets = line
        sub(/^[^:]*:/, "", targets)
        rows[from] = 1
        allow[kind, from] = " " targets " "
    }
    program = " engine store platform dialogs app res tools testing "
}
/^[^ \t].*: #deps/ { source = ""; expect_source = 1; next }
/^[ \t]+[^ \t]/ {
    p = $1
    if (substr(p, 1, 1) != "/") { next }
    p = normal(p)
    rel = below(p)
    if (expect_source) {
        expect_source = 0
        source = rel
        if (source == "") { next }
        split(source, parts, "/")
        if (index(program, " " parts[1] " ") == 0) { source = ""; next }
        uses = row("uses", source)
        if (uses == "") { fail[source ": no row of the layer table covers it"] = 1; source = ""; next }
        qt = row("qt", source)
        qtallow = qt == "" ? " all " : allow["qt", qt]
        next
    }
    if (source == "") { next }
    if (match(p, /\/qt6\/Qt[A-Za-z0-9]+\//)) {
        module = substr(p, RSTART + 5, RLENGTH - 6)
        if (qtallow ~ / none /) {
            fail[source ": reads " module " (" p "): no Qt allowed here"] = 1
        } else if (qtallow ~ / Core / && module != "QtCore") {
            fail[source ": reads " module " (" p "): only Qt Core allowed here"] = 1
        }
        next
    }
    if (rel == "") { next }
    n = split(rel, parts, "/")
    layer = parts[1]
    if (n < 2) { next }
    if (index(allow["uses", uses], " " layer " ") == 0) {
        fail[source ": reads " rel ": " uses " may not use " layer "/"] = 1
    }
}
END {
    bad = 0
    for (f in fail) { print "  " f; bad = 1 }
    exit bad
}
' "$deps" >"${TMPDIR:-/tmp}/check_layers.$$" || status=1
if [ "$status" -ne 0 ]; then
    echo "Includes against the layer table (docs/architecture.md):" >&2
    sort "${TMPDIR:-/tmp}/check_layers.$$" >&2
fi
rm -f "${TMPDIR:-/tmp}/check_layers.$$"

if [ $# -eq 0 ]; then
    for folder in engine store platform dialogs app tools testing; do
        [ -d "$source_root/$folder" ] && set -- "$@" "$source_root/$folder"
    done
fi
# A slot called by its name: invokeMethod with a string, or the SLOT()/SIGNAL() macros.
# Qt D-Bus takes the slots for a bus's signals by name only; platform/modem_calls.cpp names
# its own slots there and nothing else.
named=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) \
    ! -path '*/platform/modem_calls.cpp' \
    -exec grep -lPz 'invokeMethod\s*\(\s*[^,;()]*,\s*"|\b(SLOT|SIGNAL)\s*\(' {} + || true)
if [ -n "$named" ]; then
    echo "Calls by name, which no layer check can follow:" >&2
    echo "$named" | sed 's/^/  /' >&2
    status=1
fi
[ "$status" -ne 0 ] || echo "layers: every header read follows the layer table"
exit "$status"
