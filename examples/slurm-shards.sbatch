#!/bin/bash
# Task I of the array writes the I-th of 64 parts of temp 1000 to part.I, on
# as many threads as Slurm gave it; when it fails, temp-I.err says why. A
# part is about 22 GB (1.4 TB in all): its memory is temp's own, well under
# 1 GB, and its time that of writing 22 GB to the shared folder.
#SBATCH --job-name=temp
#SBATCH --array=1-64
#SBATCH --cpus-per-task=8
#SBATCH --mem=1G
#SBATCH --time=01:00:00
#SBATCH --output=/dev/null
#SBATCH --error=temp-%a.err
set -euo pipefail
temp -j "$SLURM_CPUS_PER_TASK" --shard "$SLURM_ARRAY_TASK_ID/64" 1000 > "part.$SLURM_ARRAY_TASK_ID"
