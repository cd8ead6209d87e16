#!/bin/bash
# The README's Slurm recipe (examples/slurm-shards.*) on a one-host Slurm
# cluster of this machine: the joined parts are the whole answer, and a task
# that fails makes sbatch --wait fail, leaves the parts unjoined and its
# message in its error file.
#
# Usage: slurm_recipe_test.sh TEMP_BINARY SOURCE_DIR
# As root it installs what is missing (slurmctld, slurmd, slurm-client,
# munge); where it cannot run here it says why and exits 77 (skipped).
set -euo pipefail

# shellcheck source=engine_lib.sh
source "$(dirname "$0")/engine_lib.sh" "$@"
n=60
parts=4

[[ $(id -u) -eq 0 ]] || skip "not root: cannot install Slurm and munge or run their daemons"

missing=()
for tool in munged slurmctld slurmd sbatch; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "installing Slurm and munge (${missing[*]} missing)"
    install_packages munge slurmctld slurmd slurm-client
fi

# munged checks that no one else can write the folders on the way to its
# key, so the work folder is private to root; its path goes into slurm.conf,
# so it is one word.
work=$(mktemp -d /tmp/temp-slurm.XXXXXX)
chmod 700 "$work"
pids=()
stop_daemons() {
    local pid i
    # Jobs left by a run that failed end with the cluster.
    if [[ -n ${SLURM_CONF:-} ]]; then
        timeout 10 scancel --user=root 2> /dev/null || true
        sleep 1
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap stop_daemons EXIT

show_logs() {
    local log
    for log in "$work"/log/*; do
        echo "--- $log"
        tail -n 20 "$log"
    done
}

# A port that nothing listens on now.
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 30000))
        if [[ -z $(ss -Hltn "sport = :$port") ]]; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

mkdir -p "$work/munge" "$work/log" "$work/ctld" "$work/d" "$work/bin" "$work/job"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
    --log-file="$work/log/munged.log" > "$work/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [[ -S $socket ]] && break
    sleep 0.1
done
[[ -S $socket ]] || {
    show_logs
    skip "munged did not start here"
}

host=$(hostname -s)
node=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]*/NodeName='"$host"'/; s/ UpTime=.*//')
[[ $node == NodeName=* ]] || skip "slurmd -C did not describe this machine: $node"
ctld_port=$(free_port) || skip "no free port for slurmctld"
d_port=$(free_port) || skip "no free port for slurmd"
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" << EOF
ClusterName=temptest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/ctld
SlurmdSpoolDir=$work/d
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
MpiDefault=none
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -i > "$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D > "$work/log/slurmd.out" 2>&1 &
pids+=($!)
idle=
for _ in $(seq 150); do
    if [[ $(sinfo -h -N -o %t 2> /dev/null) == idle ]]; then
        idle=yes
        break
    fi
    sleep 0.2
done
if [[ -z $idle ]]; then
    show_logs
    skip "the Slurm node did not come up idle here"
fi
echo "Slurm is up: $node"

# The recipe with this run's n and number of parts, and one CPU a task.
recipe() {
    local file=$1 pattern
    shift
    for pattern in "$@"; do
        grep -q -e "$pattern" "$source_dir/examples/$file" || {
            echo "FAILED: examples/$file has no '$pattern' for this test to change" >&2
            exit 1
        }
    done
    sed -e "s/\b1000\b/$n/g" -e "s/\b64\b/$parts/g" \
        -e 's/--cpus-per-task=8$/--cpus-per-task=1/' \
        "$source_dir/examples/$file" > "$work/job/$file"
}
recipe slurm-shards.sbatch '\b1000\b' '--array=1-64$' '--cpus-per-task=8$' '/64\b'
recipe slurm-shards.sh '\b64\b' '\b1000\b'

ln -s "$temp_binary" "$work/bin/temp"
"$temp_binary" "$n" > "$work/whole"
[[ -s $work/whole ]] || {
    echo "FAILED: temp $n printed nothing"
    exit 1
}

cd "$work/job"
start=$SECONDS
if ! PATH="$work/bin:$PATH" timeout 120 bash slurm-shards.sh; then
    echo "FAILED: the recipe failed" >&2
    head -n 5 temp-*.err >&2 || true
    show_logs >&2
    exit 1
fi
check_joined "$work/whole" "$n"
echo "the $parts parts joined are temp $n, $(wc -c < all) bytes ($((SECONDS - start)) s)"

# Again, with a temp that prints part 2 short and says nothing, over a
# stale all.
rm -f all part.* temp-*.err
mkdir "$work/short"
write_short_temp "$work/short/temp" "$parts" "$temp_binary"
echo stale > all
status=0
PATH="$work/short:$PATH" timeout 120 bash slurm-shards.sh > short.out 2>&1 || status=$?
check_short_run "$status" short.out
echo "a short part: the recipe exits $status, joins nothing, and says: $(cat short.out)"

# Again, with a temp that fails for part 2.
rm -f all part.* temp-*.err
mkdir "$work/failing"
write_failing_temp "$work/failing/temp" "$parts" "$temp_binary"
start=$SECONDS
status=0
PATH="$work/failing:$PATH" timeout 120 bash slurm-shards.sh > sbatch.out 2>&1 || status=$?
cat sbatch.out
check_failed_run "$status" temp-2.err
echo "a failed part: the recipe exits $status, joins nothing, and temp-2.err says: $(cat temp-2.err) ($((SECONDS - start)) s)"

# Then only the failed task again, as README says, with the temp that works:
# the parts are now whole, and joined.
start=$SECONDS
if ! PATH="$work/bin:$PATH" timeout 120 bash slurm-shards.sh --array=2 > again.out 2>&1; then
    cat again.out >&2
    fail "running task 2 again did not make the parts whole"
fi
check_joined "$work/whole" "$n"
echo "task 2 run again: the $parts parts joined are temp $n ($((SECONDS - start)) s)"
