# Shared by the engine tests (slurm_recipe_test.sh, ssh_recipe_test.sh), which
# source it: skipping and failing, installing what is missing, a temp that
# fails for one part, and the checks of a recipe's run.  Its arguments are
# the test's: the temp under test and the source folder.

# shellcheck disable=SC2034 # used by the tests that source this
temp_binary=$(realpath "$1")
# shellcheck disable=SC2034
source_dir=$(realpath "$2")

# Say why the test cannot run here, and exit 77 (skipped).
skip() {
    echo "SKIPPED: $*"
    exit 77
}

# Say what went wrong, and fail.
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Install the Debian packages named, updating the lists once if that is what
# it takes; skip the test where apt-get cannot.
install_packages() {
    local apt=(apt-get -o DPkg::Lock::Timeout=120 -y -qq --no-install-recommends)
    if ! DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$@" > /dev/null 2>&1; then
        apt-get -o DPkg::Lock::Timeout=120 update -qq > /dev/null 2>&1 || true
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$@" > /dev/null 2>&1 ||
            skip "could not install $* with apt-get"
    fi
}

# Write at path a temp that fails with a message for part 2 of parts and is
# the temp at real for every other part.
write_failing_temp() {
    local path=$1 parts=$2 real=$3
    cat > "$path" << EOF2
#!/bin/bash
if [[ " \$* " == *" --shard 2/$parts "* ]]; then
    echo "temp: no space left on device" >&2
    exit 1
fi
exec "$real" "\$@"
EOF2
    chmod +x "$path"
}

# Write at path a temp that prints part 2 of parts short by its last line,
# and exits 0, as a part cut off by a full disk may look; every count and
# every other part is the temp at real's.
write_short_temp() {
    local path=$1 parts=$2 real=$3
    cat > "$path" << EOF2
#!/bin/bash
if [[ " \$* " == *" --shard 2/$parts "* && " \$* " != *" -c "* ]]; then
    "$real" "\$@" | head -n -1
    exit 0
fi
exec "$real" "\$@"
EOF2
    chmod +x "$path"
}

# Check a run of a recipe in which part 2 came out short, with status, over
# a stale all: it failed, said which part, and left no all.
check_short_run() {
    local status=$1 out=$2
    [[ $status -ne 0 ]] || fail "the recipe succeeded though part 2 was short"
    [[ ! -e all && ! -e all.new ]] || fail "the parts were joined though part 2 was short"
    grep -q "part.2 is not whole\|part 2 is not whole" "$out" ||
        fail "the recipe did not say that part 2 is not whole: $(cat "$out")"
}

# Check the joined parts, all, against the whole answer of temp n.
check_joined() {
    local whole=$1 n=$2
    cmp all "$whole" || fail "the joined parts differ from temp $n"
}

# Check a run of a recipe in which part 2 failed with status: it failed,
# joined nothing, and left the part's message in error_file.
check_failed_run() {
    local status=$1 error_file=$2
    [[ $status -ne 0 ]] || fail "the recipe succeeded though part 2 failed"
    [[ ! -e all ]] || fail "the parts were joined though part 2 failed"
    grep -q "no space left on device" "$error_file" ||
        fail "$error_file does not hold the failed part's message"
}
