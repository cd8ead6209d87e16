#!/bin/bash
# temp 1000 in 64 parts over ssh, one temp at a time on each host, on all its
# cores. Part I goes to parts/I/stdout, its errors to parts/I/stderr; parallel
# fails when a part failed, and then the parts are not joined. Nor are they
# unless each has the lines that temp -c counts for it; they are joined into
# all.new, renamed all when whole, and an earlier all is removed first.
set -euo pipefail
rm -f all all.new
seq 64 | parallel --will-cite -j 1 -S host1,host2 --results parts/{}/ \
    temp --shard {}/64 1000 > /dev/null
for i in $(seq 64); do
    [[ $(wc -l < "parts/$i/stdout") == "$(temp -c --shard "$i/64" 1000)" ]] ||
        { echo "part $i is not whole: run it again" >&2; exit 1; }
done
for i in $(seq 64); do cat "parts/$i/stdout"; done > all.new
mv all.new all
