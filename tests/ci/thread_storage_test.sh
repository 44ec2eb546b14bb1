#!/bin/sh
# Thread-local storage that a library or program holds is copied into every thread the
# process starts, the window system's and the bus's too, and stays resident there: what these
# files hold of it stays small; a large per-thread buffer belongs on the heap.
# Usage: thread_storage_test.sh FILE...
set -eu
limit=4096
status=0
for file in "$@"; do
    size=$(($(readelf -lW "$file" | awk '$1 == "TLS" { print $6 }' | grep . || echo 0)))
    if [ "$size" -gt $limit ]; then
        echo "$file holds $size bytes of thread-local storage (at most $limit):" >&2
        readelf -sW "$file" | awk '$4 == "TLS" && $3 + 0 > 256 { print "  " $3, $8 }' |
            c++filt >&2
        status=1
    fi
done
exit $status
