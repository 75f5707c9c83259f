#!/usr/bin/env bash
# Times the batch engine against cp (and mv) onto a NAS share: OpenSSH's sftp server on 127.0.0.1 (its
# own port, keys and pid file) serving a temporary folder, mounted with sshfs as the tests mount it.
# Prints medians and ratios in the table of batch-compare.sh, and the machine's load before and after:
# a share's round trips go through four processes (sshfs, ssh, sshd, sftp-server) that share the cores
# with whatever else runs. Where sshd, sshfs or FUSE cannot start, it says why and the rows say
# "not measured"; the exit status is then 0, and 1 only when a measurement failed.
# Usage: bench/nas-compare.sh [BUILD_DIR] [RUNS]   (default: build-bench next to this script's parent, 7)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
runs="${2:-7}"
bench="$build/mavelor-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }

rows=("nas-copy-300x64KiB 0.60" "nas-copy-300-keep-names -" "nas-copy-4x256MiB 1.00" "nas-move-300x64KiB -")
header() { printf '%-24s%14s%16s%8s%8s\n' case "cp/mv median" "mavelor median" ratio target; }
not_measured() { # why
    echo "NAS rows not measured: $1" >&2
    header
    for row in "${rows[@]}"; do
        printf '%-24s%s\n' "${row%% *}" "not measured ($1)"
    done
    exit 0
}

PATH="$PATH:/usr/sbin:/sbin"
sftp_server=/usr/lib/openssh/sftp-server
for tool in sshd sshfs ssh-keygen python3; do
    command -v "$tool" > /dev/null || not_measured "$tool is missing"
done
[ -x "$sftp_server" ] || not_measured "$sftp_server is missing (openssh-sftp-server)"
[ -r /dev/fuse ] && [ -w /dev/fuse ] || not_measured "FUSE is not available (/dev/fuse)"

work="$(mktemp -d "$build/nas-compare.XXXXXX")"
mnt="$work/mnt"
pidfile="$work/sshd.pid"
cleanup() {
    if mountpoint -q "$mnt" 2> /dev/null; then
        umount "$mnt" 2> /dev/null || umount -l "$mnt"
    fi
    if [ -s "$pidfile" ]; then
        # sshd removes its pid file as it ends: wait for that, so that the folder goes whole after it.
        kill "$(cat "$pidfile")" 2> /dev/null || true
        for _ in $(seq 1 100); do [ -e "$pidfile" ] || break; sleep 0.05; done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/share" "$mnt" "$work/small" "$work/big" "$work/results"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$work/sshd_config" << EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile $pidfile
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp $sftp_server
EOF
# sshd's privilege separation needs its empty folder.
mkdir -p /run/sshd 2> /dev/null || true
sshd="$(command -v sshd)"
"$sshd" -f "$work/sshd_config" -E "$work/sshd.log" || not_measured "sshd did not start: $(tail -n 1 "$work/sshd.log" 2> /dev/null)"
for _ in $(seq 1 100); do
    [ -s "$pidfile" ] && (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
    sleep 0.05
done
[ -s "$pidfile" ] || not_measured "sshd did not start on 127.0.0.1:$port"
# The options of tests/support/NasShare.cpp: sshfs's defaults, reconnecting, the server asked after
# every 5 s of silence.
sshfs "$(id -un)@127.0.0.1:$work/share" "$mnt" -o "IdentityFile=$work/user_key,port=$port" \
    -o StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR \
    -o reconnect,ServerAliveInterval=5 2> "$work/sshfs.log" || not_measured "sshfs did not mount: $(head -n 1 "$work/sshfs.log")"
mountpoint -q "$mnt" || not_measured "sshfs did not mount $mnt"

echo "fixtures in $work" >&2
load_before="$(cut -d ' ' -f 1-3 /proc/loadavg)"
for i in $(seq 1 300); do head -c 65536 /dev/urandom > "$work/small/f$i.bin"; done
for i in 1 2 3 4; do head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/big/g$i.bin"; done
sync

S="$work/small" B="$work/big" D="$mnt/d" M="$work/moving" R="$work/results"
failed=0
# name, runs, prepare, reference command, engine command. The two commands take turns, each run after
# its own preparation, so that the load of the machine, which changes, weighs on both alike (hyperfine
# would run one command's runs, then the other's). The share is emptied through the mount, so that
# sshfs's cache of it goes too, and the server's disk is synced before each run.
compare() {
    if ! python3 - "$R" "$@" > "$R/$1.log" 2>&1 << 'PY'; then
import json, os, statistics, subprocess, sys, time
folder, name, runs, prepare, reference, engine = sys.argv[1], sys.argv[2], int(sys.argv[3]), *sys.argv[4:7]
times = {"reference": [], "mavelor": []}
commands = [("reference", reference), ("mavelor", engine)]
for run in range(runs + 1):
    for label, command in commands if run % 2 else commands[::-1]:
        subprocess.run(prepare, shell=True, check=True)
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
        if run > 0:  # the first round warms the caches
            times[label].append(time.perf_counter() - start)
json.dump({"results": [{"command": k, "times": v} for k, v in times.items()]},
          open(os.path.join(folder, name + ".json"), "w"))
PY
        echo "$1 failed:" >&2
        tail -n 5 "$R/$1.log" >&2
        rm -f "$R/$1.json"
        failed=1
    fi
}
clean="rm -rf $D $M && mkdir $D && sync"
compare nas-copy-300x64KiB "$runs" "$clean" "cp $S/* $D/" "$bench copy $S $D"
compare nas-copy-300-keep-names "$runs" "$clean" "cp $S/* $D/" "$bench copy --keep-names $S $D"
compare nas-copy-4x256MiB 3 "$clean" "cp $B/* $D/" "$bench copy $B $D"
# A move onto the share reads each copy back from the server before its source goes: mv does not.
compare nas-move-300x64KiB 5 "$clean && cp -al $S $M" "mv $M/* $D/" "$bench move $M $D"

load_after="$(cut -d ' ' -f 1-3 /proc/loadavg)"
python3 - "$R" "${rows[@]}" << 'EOF'
import json, os, statistics, sys
folder = sys.argv[1]
print(f"{'case':<24}{'cp/mv median':>14}{'mavelor median':>16}{'ratio':>8}{'target':>8}")
for row in sys.argv[2:]:
    name, target = row.split()
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        print(f"{name:<24}not measured (failed: see above)")
        continue
    runs = {r["command"]: statistics.median(r["times"]) for r in json.load(open(path))["results"]}
    ref, ours = runs["reference"], runs["mavelor"]
    goal = "" if target == "-" else target
    print(f"{name:<24}{ref * 1000:>11.1f} ms{ours * 1000:>13.1f} ms{ours / ref:>8.2f}{goal:>8}")
EOF
echo "load average (1, 5, 15 min) before: $load_before, after: $load_after"
exit "$failed"
