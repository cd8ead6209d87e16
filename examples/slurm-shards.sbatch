#!/bin/bash
# Task I of the array writes the I-th of 64 parts of temp 1000 to part.I, on
# as many threads as Slurm gave it; when it fails, temp-I.err says why.
#SBATCH --job-name=temp
#SBATCH --array=1-64
#SBATCH --cpus-per-task=8
#SBATCH --output=/dev/null
#SBATCH --error=temp-%a.err
set -euo pipefail
temp -j "$SLURM_CPUS_PER_TASK" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" 1000 \
    > "part.$SLURM_ARRAY_TASK_ID"
