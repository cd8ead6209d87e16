#!/bin/bash
# Run in the folder of slurm-shards.sbatch, on a file system that every node
# sees. sbatch --wait returns when all tasks have ended, and fails when one
# failed; each part must then have the lines that temp -c counts for it.
# Only then are they joined, into all.new, renamed all when whole: an all
# from an earlier run is removed first, so it cannot pass for this one.
set -euo pipefail
rm -f all all.new
sbatch --wait "$@" slurm-shards.sbatch
for i in $(seq 64); do
    [[ $(wc -l < "part.$i") == "$(temp -c --shard "$i/64" 1000)" ]] ||
        { echo "part.$i is not whole: run its task again" >&2; exit 1; }
done
for i in $(seq 64); do cat "part.$i"; done > all.new
mv all.new all
