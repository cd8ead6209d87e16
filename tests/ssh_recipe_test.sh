#!/bin/bash
# The README's recipe for GNU parallel over ssh (examples/ssh-shards.sh),
# with host1 and host2 both this machine through an sshd of the test's own on
# 127.0.0.1: the joined parts are the whole answer.
#
# Usage: ssh_recipe_test.sh TEMP_BINARY SOURCE_DIR
# As root it installs what is missing (openssh-server, openssh-client,
# parallel); where it cannot run here it says why and exits 77 (skipped).
set -euo pipefail

# shellcheck source=engine_lib.sh
source "$(dirname "$0")/engine_lib.sh" "$@"
n=60
parts=5

[[ $(id -u) -eq 0 ]] || skip "not root: cannot install sshd or run it"

if [[ ! -x /usr/sbin/sshd ]] || ! command -v ssh ssh-keygen parallel > /dev/null; then
    echo "installing openssh-server, openssh-client and parallel"
    install_packages openssh-server openssh-client parallel
fi

# The keys are in a folder private to root; its path goes into an ssh
# command line, so it is one word.
work=$(mktemp -d /tmp/temp-ssh.XXXXXX)
chmod 700 "$work"
sshd_pid=
stop_sshd() {
    if [[ -n $sshd_pid ]]; then
        kill "$sshd_pid" 2> /dev/null || true
        wait "$sshd_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap stop_sshd EXIT

# sshd wants its privilege separation folder; it is made as the package
# makes it, and left, as the package leaves it.
mkdir -p /run/sshd
chmod 755 /run/sshd

mkdir -p "$work/bin" "$work/run"
ln -s "$temp_binary" "$work/bin/temp"
ssh-keygen -q -t ed25519 -N '' -C temp-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C temp-test-client -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"

# The shell that sshd starts finds temp on its PATH, as on a host where temp
# is installed.  StrictModes would refuse the key under /tmp, which others
# can write; the key's own folder is root's alone.
started=
for _ in $(seq 20); do
    port=$((20000 + RANDOM % 30000))
    [[ -z $(ss -Hltn "sport = :$port") ]] || continue
    cat > "$work/sshd_config" << EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv PATH=$work/bin:/usr/local/bin:/usr/bin:/bin
EOF
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2> "$work/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 50); do
        [[ -n $(ss -Hltn "sport = :$port") ]] && break
        kill -0 "$sshd_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$sshd_pid" 2> /dev/null && [[ -n $(ss -Hltn "sport = :$port") ]]; then
        started=yes
        break
    fi
    wait "$sshd_pid" 2> /dev/null || true
    sshd_pid=
done
if [[ -z $started ]]; then
    cat "$work/sshd.log"
    skip "sshd did not start on 127.0.0.1 here"
fi

# host1 and host2 of the recipe are both this sshd, reached without prompts.
cat > "$work/ssh_config" << EOF
Host host1 host2
    HostName 127.0.0.1
    Port $port
    User root
    IdentityFile $work/client_key
    IdentitiesOnly yes
    BatchMode yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
EOF
export PARALLEL_SSH="ssh -F $work/ssh_config"
remote_temp=$(ssh -F "$work/ssh_config" host1 command -v temp) || {
    cat "$work/sshd.log"
    echo "FAILED: ssh to this machine's test sshd failed" >&2
    exit 1
}
if [[ $remote_temp != "$work/bin/temp" ]]; then
    echo "FAILED: temp over ssh is '$remote_temp', not the one under test" >&2
    exit 1
fi
echo "sshd is up on 127.0.0.1:$port"

# The recipe with this run's n and number of parts.
for pattern in '\b1000\b' '\b64\b' '-S host1,host2 '; do
    grep -q -e "$pattern" "$source_dir/examples/ssh-shards.sh" || {
        echo "FAILED: examples/ssh-shards.sh has no '$pattern' for this test to use" >&2
        exit 1
    }
done
sed -e "s/\b1000\b/$n/g" -e "s/\b64\b/$parts/g" "$source_dir/examples/ssh-shards.sh" \
    > "$work/run/ssh-shards.sh"

"$temp_binary" "$n" > "$work/whole"
[[ -s $work/whole ]] || {
    echo "FAILED: temp $n printed nothing" >&2
    exit 1
}

cd "$work/run"
start=$SECONDS
if ! PATH="$work/bin:$PATH" timeout 120 bash ssh-shards.sh; then
    echo "FAILED: the recipe failed" >&2
    head -n 5 parts/*/stderr >&2 || true
    exit 1
fi
for i in $(seq "$parts"); do
    [[ -s parts/$i/stdout ]] || {
        echo "FAILED: part $i is missing or empty" >&2
        exit 1
    }
done
check_joined "$work/whole" "$n"
echo "the $parts parts over ssh, each in its folder, joined are temp $n, $(wc -c < all) bytes ($((SECONDS - start)) s)"

# Again, with a temp on the hosts that prints part 2 short and says
# nothing, over a stale all.
rm -rf all parts
write_short_temp "$work/short" "$parts" "$temp_binary"
ln -sfn "$work/short" "$work/bin/temp"
echo stale > all
status=0
PATH="$work/bin:$PATH" timeout 120 bash ssh-shards.sh > "$work/short.out" 2>&1 || status=$?
check_short_run "$status" "$work/short.out"
echo "a short part: the recipe exits $status, joins nothing, and says: $(cat "$work/short.out")"

# Again, with a temp on the hosts that fails for part 2.
rm -rf all parts
write_failing_temp "$work/failing" "$parts" "$temp_binary"
ln -sfn "$work/failing" "$work/bin/temp"
start=$SECONDS
status=0
PATH="$work/bin:$PATH" timeout 120 bash ssh-shards.sh || status=$?
check_failed_run "$status" parts/2/stderr
echo "a failed part: the recipe exits $status, joins nothing, and parts/2/stderr says: $(cat parts/2/stderr) ($((SECONDS - start)) s)"
