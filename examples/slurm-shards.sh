#!/bin/bash
# Run in the folder of slurm-shards.sbatch, on a file system that every node
# sees. sbatch --wait returns when all tasks have ended, and fails when one
# failed: then the parts are not joined.
set -euo pipefail
sbatch --wait slurm-shards.sbatch
for i in $(seq 64); do cat "part.$i"; done > all
