#!/usr/bin/env bats
# scripts/debian_root.sh's run and its clean-up, on a minimal root: a
# stand-in for debootstrap makes it of this machine's own /usr, read-only.
# The script runs from a copy of scripts/ committed alone, which is what it
# clones into the root. It runs as root in a machine of the test's own: a
# user and a mount namespace held by a sleep (so no one needs root, and no
# mount reaches this machine), whose / is shared, as systemd makes it, and
# whose binfmt_misc is a folder of its own.

setup() {
    unset "${!RYX_@}"
    repository=$BATS_TEST_TMPDIR/ryx
    mkdir "$repository"
    cp -r "$BATS_TEST_DIRNAME/../../scripts" "$repository/"
    git -C "$repository" init --quiet
    git -C "$repository" add scripts
    git -C "$repository" -c user.name=test -c user.email=test@localhost commit --quiet -m copy
    # A release name of this test's own, which names the root, and the
    # lengths of its sleeps, in seconds, which tell them from any other.
    release=ryx-test-$$-$BATS_TEST_NUMBER
    session=$((1000000 + $$)) background=$((2000000 + $$)) holding=$((3000000 + $$))
    mkdir "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/debootstrap" <<'SCRIPT'
#!/usr/bin/env bash
# debootstrap [OPTION...] RELEASE ROOT MIRROR, standing in: the root is the
# machine's /usr and what links into it, read-only.
set -euo pipefail
root=${*: -2:1}
mkdir -p "$root"/{usr,etc,proc,dev,tmp,root}
mount --bind -o ro /usr "$root/usr"
for top in bin sbin lib lib32 lib64 libx32; do
    if [[ -L /$top ]]; then
        ln -s "$(readlink "/$top")" "$root/$top"
    elif [[ -d /$top ]]; then
        mkdir "$root/$top"
        mount --bind -o ro "/$top" "$root/$top"
    fi
done
echo 13.99 >"$root/etc/debian_version"
SCRIPT
    chmod +x "$BATS_TEST_TMPDIR/bin/debootstrap"
    PATH=$BATS_TEST_TMPDIR/bin:$PATH

    unshare --user --map-root-user --mount bash -c \
        'mount --make-rshared / && mount -t tmpfs ryx-test-binfmt /proc/sys/fs/binfmt_misc &&
         touch /proc/sys/fs/binfmt_misc/{register,status} && exec sleep "$0"' "$holding" 3>&- &
    holder=$!
    local deadline=$((SECONDS + 30))
    until [[ $(readlink "/proc/$holder/exe") == */sleep ]] || ((SECONDS > deadline)); do sleep 0.1; done
    [[ $(readlink "/proc/$holder/exe") == */sleep ]]
    # A command run as root in the test's machine: nsenter enters it and
    # runs the command in its own place, under its own pid.
    in_machine=(nsenter --target "$holder" --user --mount --preserve-credentials --)
}

# What is left of a run, as the test's machine sees it: the directories the
# roots named for this test's release are mounted on, mounts below them,
# processes whose command line, its words joined by spaces, matches PATTERN.
roots_left() { compgen -G "/var/tmp/ryx-debian-$release.*" || true; }
mounts_left() { awk -v root="/var/tmp/ryx-debian-$release." 'index($2, root) == 1' "/proc/$holder/mounts"; }
processes_left() { # PATTERN
    local process words
    for process in /proc/[0-9]*; do
        mapfile -d '' -t words 2>/dev/null <"$process/cmdline" || continue
        # shellcheck disable=SC2053 # a pattern
        [[ ${words[*]} == $1 ]] && echo "${process#/proc/}"
    done
    return 0
}

# True once PID has exited (its parent, this test, has yet to wait for it).
ended() { # PID
    [[ ! -e /proc/$1 || $(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# Should a run go on, or leave processes, they go with the test: the
# namespaces with their first process, and the test's machine with its
# sleep.
teardown() {
    local process root
    [[ -z ${script:-} ]] || kill -KILL "$script" 2>/dev/null || true
    sleep 1
    for process in $(processes_left "* --in-namespaces /var/tmp/ryx-debian-$release.*") \
        $(processes_left "sleep $session") $(processes_left "sleep $background"); do
        kill -KILL "$process" 2>/dev/null || true
    done
    if [[ -n ${holder:-} ]]; then
        kill -KILL "$holder"
        wait "$holder" 2>/dev/null || true
    fi
    for root in $(roots_left); do rmdir "$root" || true; done
}

# Starts the script, in the background, on a command that starts a process
# of its own session, one in the background, and in the foreground one that
# watches the clone in the root, and says so should the root go while it
# still runs (into output_file, not bats' own output: bats waits for every
# process that has it); returns once both sleeps run. The script's pid is
# global, for teardown.
start_run() {
    output_file=$BATS_TEST_TMPDIR/output
    "${in_machine[@]}" bash "$repository/scripts/debian_root.sh" "$release" bash -c \
        'setsid sleep "$0" & sleep "$1" & while [[ -d /root/ryx ]]; do :; done; echo "the root went first"' \
        "$session" "$background" \
        >"$output_file" 2>&1 3>&- &
    script=$!
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        [[ -n $(processes_left "sleep $session") && -n $(processes_left "sleep $background") ]] && break
        sleep 0.1
    done
    cat "$output_file"
    [ -n "$(processes_left "sleep $session")" ]
    [ -n "$(processes_left "sleep $background")" ]
    # The root is the namespaces' own: the machine sees no mount of it, and
    # only the empty directory it is mounted on.
    [ -z "$(mounts_left)" ]
    local root
    root=$(roots_left)
    [ -n "$root" ]
    [ -z "$(ls -A "$root")" ]
}

# Fails unless every process of the run has ended within a minute, and the
# root with them: no mount, and no more than an empty directory (which goes
# here).
nothing_left_within_a_minute() {
    local deadline=$((SECONDS + 60)) root
    while ((SECONDS < deadline)) && [[ -n $(processes_left "sleep $session")$(processes_left "sleep $background") ]]; do
        sleep 0.1
    done
    [ -z "$(processes_left "sleep $session")" ]
    [ -z "$(processes_left "sleep $background")" ]
    [ -z "$(mounts_left)" ]
    for root in $(roots_left); do
        [ -z "$(ls -A "$root")" ]
        rmdir "$root"
    done
    # Everything in it had ended before the root went.
    run grep -qx "the root went first" "$output_file"
    [ "$status" -eq 1 ]
}

@test "debian_root.sh: the command's exit status, run in the root, which then is gone" {
    # What the command sees: the root's release, where it runs, how
    # binfmt_misc and /dev/shm are mounted there, and whether this
    # machine's files are there to see.
    run "${in_machine[@]}" bash "$repository/scripts/debian_root.sh" "$release" bash -c 'cat /etc/debian_version; pwd
        while read -r source mount _ options _; do
            case $mount in /proc/sys/fs/binfmt_misc | /dev/shm) echo "$mount $source ${options%%,*}" ;; esac
        done </proc/self/mounts
        [[ -e $0 ]] && echo "the machine is in sight" || echo "the machine is out of sight"
        exit 7' "$repository"
    echo "$output"
    [ "$status" -eq 7 ]
    [[ $output == *"== in Debian $release (13.99): bash -c "* ]]
    # In the root, in the clone; the machine's binfmt_misc read-only there,
    # a /dev/shm of its own, and nothing else of the machine.
    [[ $output == *$'\n13.99\n/root/ryx\n'* ]]
    [[ $output == *$'\n/proc/sys/fs/binfmt_misc ryx-test-binfmt ro\n'* ]]
    [[ $output == *$'\n/dev/shm ryx-shm rw\n'* ]]
    [[ $output == *$'\nthe machine is out of sight' ]]
    [ -z "$(roots_left)" ]
    [ -z "$(mounts_left)" ]

    run "${in_machine[@]}" bash "$repository/scripts/debian_root.sh" "$release" true
    [ "$status" -eq 0 ]
    [ -z "$(roots_left)" ]
}

@test "debian_root.sh: stopped with TERM, it ends what ran in the root, mounts included, deletes it, and fails" {
    start_run
    kill -TERM "$script"
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)) && ! ended "$script"; do sleep 0.1; done
    ended "$script"
    local status=0
    wait "$script" || status=$?
    [ "$status" -eq 143 ]
    [ -z "$(roots_left)" ]
    nothing_left_within_a_minute
}

@test "debian_root.sh: killed outright, it still leaves no process, and of the root no more than an empty directory" {
    start_run
    kill -KILL "$script"
    nothing_left_within_a_minute
}

@test "debian_root.sh: where no program starts, it says so and makes no root" {
    # The temporary folder and the clone mounted noexec: the probe of how
    # 32-bit programs run starts nowhere.
    mkdir "$BATS_TEST_TMPDIR/tmp"
    "${in_machine[@]}" bash -c 'for place; do mount --bind -o noexec "$place" "$place"; done' _ \
        "$BATS_TEST_TMPDIR/tmp" "$repository"
    TMPDIR=$BATS_TEST_TMPDIR/tmp run "${in_machine[@]}" bash "$repository/scripts/debian_root.sh" "$release" true
    echo "$output"
    [ "$status" -eq 1 ]
    [ "$output" = "debian_root.sh: no program starts from $BATS_TEST_TMPDIR/tmp or from $repository (are both mounted noexec?), and ryx's builds and tests start theirs from the clone, and a Debian root cannot change that" ]
    [ -z "$(roots_left)" ]
}

@test "debian_root.sh --in-namespaces: only as the first process of its own PID namespace" {
    mkdir "$BATS_TEST_TMPDIR/root"
    run "${in_machine[@]}" bash "$repository/scripts/debian_root.sh" --in-namespaces "$BATS_TEST_TMPDIR/root" "$release" \
        http://deb.example/debian/ "$repository" true
    [ "$status" -eq 1 ]
    [[ $output == "debian_root.sh: --in-namespaces runs only as the first process of a PID namespace of its own"* ]]
    [ -z "$(awk -v root="$BATS_TEST_TMPDIR/root" '$2 == root' "/proc/$holder/mounts")" ]
    [ -z "$(ls -A "$BATS_TEST_TMPDIR/root")" ]
}
