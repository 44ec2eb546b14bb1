#!/bin/sh
# The plugin boundary as the linker holds it:
# - the programs export nothing; the core library exports the program's own code only;
# - a plugin holds no copy of what the core library exports;
# - a plugin or tool that calls the core library's hidden code or the program's does not
#   link, one that calls what it exports does.
# Usage: boundary_test.sh CXX CORE PROGRAM... -- MODULE...
set -eu
cxx=$1
core=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
    echo "$*" >&2
    status=1
}

while [ "$1" != "--" ]; do
    if [ -n "$(nm -D --defined-only "$1")" ]; then
        fail "$1 exports symbols, e.g. $(nm -D --defined-only "$1" | head -3 | c++filt)"
    fi
    shift
done
shift

nm -D --defined-only "$core" | awk '{ print $3 }' | LC_ALL=C sort -u >"$tmp/core"
c++filt <"$tmp/core" | grep -q '^varnoli::CallLog::' || fail "$core exports no program code"
foreign=$(c++filt <"$tmp/core" |
    grep -Ev '^((vtable|typeinfo|typeinfo name) for |non-virtual thunk to )?varnoli::' || true)
[ -z "$foreign" ] || fail "$core exports more than its own code, e.g. $(echo "$foreign" | head -3)"

for module in "$@"; do
    nm --defined-only "$module" | awk '$2 == "T" || $2 == "t" || $2 == "W" { print $3 }' |
        LC_ALL=C sort -u >"$tmp/module"
    LC_ALL=C comm -12 "$tmp/core" "$tmp/module" >"$tmp/both"
    if [ -s "$tmp/both" ]; then
        fail "$module has its own copy of $(wc -l <"$tmp/both") functions of the core library," \
            "e.g. $(c++filt <"$tmp/both" | head -3)"
    fi
done

# Plugins and tools that call across the boundary, linked as the build links its own.
cat >"$tmp/probe.cpp" <<'CPP'
#include <cstdint>
#include <string>
namespace varnoli {
std::string elapsedText(std::int64_t ms); // exported
int easterSunday(int year);               // the core library's own
class MainWindow {
public:
    void postCommand(int id); // the program's
};
} // namespace varnoli
int probe(varnoli::MainWindow* w) {
#if defined(USE_HIDDEN)
    return varnoli::easterSunday(2000);
#elif defined(USE_PROGRAM)
    w->postCommand(3001);
    return 0;
#else
    (void)w;
    return static_cast<int>(varnoli::elapsedText(1).size());
#endif
}
int main() {
    return probe(nullptr);
}
CPP
# Each call compiled once, at the same time, into an object both a plugin and a tool link.
for use in "" USE_HIDDEN USE_PROGRAM; do
    "$cxx" -c -fPIC ${use:+-D$use} -o "$tmp/probe$use.o" "$tmp/probe.cpp" \
        >"$tmp/compile$use.log" 2>&1 &
done
wait
for use in "" USE_HIDDEN USE_PROGRAM; do
    [ -s "$tmp/probe$use.o" ] || fail "the probe ${use:-calling what is exported} does not compile:" \
        "$(cat "$tmp/compile$use.log")"
done
# The six links at the same time, each with its own output and log; a link's exit code goes
# into a file of its own.
link() { # KIND DEFINE
    out="$tmp/link-$1$2"
    if [ "$1" = plugin ]; then
        set -- -shared -Wl,-z,defs -o "$out.so" "$tmp/probe$2.o"
    else
        set -- -o "$out.exe" "$tmp/probe$2.o"
    fi
    if "$cxx" "$@" "$core" >"$out.log" 2>&1; then echo 0 >"$out.rc"; else echo 1 >"$out.rc"; fi
}
for kind in plugin tool; do
    for use in "" USE_HIDDEN USE_PROGRAM; do
        link $kind "$use" &
    done
done
wait
for kind in plugin tool; do
    [ "$(cat "$tmp/link-$kind.rc")" -eq 0 ] ||
        fail "a $kind that calls what the core library exports does not link:" \
            "$(cat "$tmp/link-$kind.log")"
    for use in USE_HIDDEN:easterSunday USE_PROGRAM:MainWindow::postCommand; do
        log="$tmp/link-$kind${use%%:*}.log"
        if [ "$(cat "$tmp/link-$kind${use%%:*}.rc")" -eq 0 ]; then
            fail "a $kind that calls varnoli::${use#*:} links"
        elif ! grep -q "undefined reference to .varnoli::${use#*:}" "$log"; then
            fail "a $kind that calls varnoli::${use#*:} fails otherwise: $(cat "$log")"
        fi
    done
done
[ "$status" -ne 0 ] || echo "boundary: the programs export nothing, the plugins and tools link only what the core library exports"
exit "$status"
