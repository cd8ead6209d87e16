#!/bin/bash
# temp 1000 in 64 parts over ssh, one temp at a time on each host, on all its
# cores. Part I goes to parts/I/stdout, its errors to parts/I/stderr; parallel
# fails when a part failed, and then the parts are not joined.
set -euo pipefail
seq 64 | parallel --will-cite -j 1 -S host1,host2 --results parts/{}/ \
    temp --shard {}/64 1000 > /dev/null
for i in $(seq 64); do cat "parts/$i/stdout"; done > all
