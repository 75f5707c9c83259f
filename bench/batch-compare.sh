#!/usr/bin/env bash
# Times the batch engine against cp and mv on the same files and prints medians and ratios.
# Usage: bench/batch-compare.sh [BUILD_DIR]   (default: build-batch next to this script's parent)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-batch}" && pwd)"
bench="$build/mavelor-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
command -v hyperfine > /dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }
command -v python3 > /dev/null || { echo "python3 is missing" >&2; exit 2; }

work="$(mktemp -d "$build/batch-compare.XXXXXX")"
shm="$(mktemp -d /dev/shm/mavelor-compare.XXXXXX)"
fat="$work/fat"
cleanup() {
    mountpoint -q "$fat" 2> /dev/null && umount "$fat"
    rm -rf "$work" "$shm"
}
trap cleanup EXIT

echo "fixtures in $work (and $shm)" >&2
mkdir "$work/small" "$work/big"
for i in $(seq 1 2000); do head -c 65536 /dev/urandom > "$work/small/f$i.bin"; done
for i in 1 2 3 4; do head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/big/g$i.bin"; done
# fusefat writes at some 20 MB/s: the move onto FAT takes smaller files, so that it ends in minutes.
mkdir "$work/mid"
for i in 1 2 3 4; do head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/mid/h$i.bin"; done
sync

results="$work/results"
mkdir "$results"

# name, runs, prepare, reference command, engine command
compare() {
    local name="$1" runs="$2" prepare="$3" reference="$4" engine="$5"
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
        --export-json "$results/$name.json" -n reference "$reference" -n mavelor "$engine" > /dev/null
}

S="$work/small" B="$work/big" D="$work/dst" M="$work/moving" E="$work/empty"
mkdir "$E"
# Process start alone: an empty folder, to tell start-up from the work itself.
compare startup 30 "rm -rf $D && mkdir $D" "cp -r $E/. $D/" "$bench copy $E $D"
compare copy-2000x64KiB 15 "rm -rf $D && mkdir $D" "cp $S/* $D/" "$bench copy $S $D"
compare copy-4x256MiB 5 "rm -rf $D && mkdir $D && sync" "cp $B/* $D/" "$bench copy $B $D"
# The same copies under the sources' own names, as cp names them: the engine alone against cp.
compare copy-2000-keep-names 15 "rm -rf $D && mkdir $D" "cp $S/* $D/" "$bench copy --keep-names $S $D"
compare copy-4x256MiB-keep-names 5 "rm -rf $D && mkdir $D && sync" "cp $B/* $D/" \
    "$bench copy --keep-names $B $D"
# Moves work on hard-linked twins of the fixtures, so that each run starts from the same files.
compare move-2000-same-fs 15 "rm -rf $D $M && mkdir $D && cp -al $S $M" "mv $M/* $D/" "$bench move $M $D"
compare move-2000-keep-names 15 "rm -rf $D $M && mkdir $D && cp -al $S $M" "mv $M/* $D/" \
    "$bench move --keep-names $M $D"
# The same move timed inside the program, from the click to the end of the batch: what a user of the
# open window waits for. The process start-up (loading Qt) that the whole-process row also counts is
# paid once, when the program starts, not per batch.
for run in $(seq 1 15); do
    rm -rf "$D" "$M" && mkdir "$D" && cp -al "$S" "$M"
    "$bench" timedmove "$M" "$D" >> "$results/move-2000-in-process.txt"
done
compare move-4x256MiB-same-fs 15 "rm -rf $D $M && mkdir $D && cp -al $B $M" "mv $M/* $D/" "$bench move $M $D"
compare move-4x256MiB-to-shm 5 "rm -rf $shm/d $M && mkdir $shm/d && cp -al $B $M" "mv $M/* $shm/d/" \
    "$bench move $M $shm/d"
# The check's share of such a move: its reading back, timed inside the batch (see `readback`).
for run in $(seq 1 5); do
    rm -rf "$shm/d" "$M" && mkdir "$shm/d" && cp -al "$B" "$M"
    "$bench" readback "$M" "$shm/d" >> "$results/readback-shm.txt"
done
# Onto an SD card's file system: a FAT image through FUSE (as the tests mount one), where the move
# reads its copies back through the FUSE driver. Skipped without mkfs.vfat, fusefat or /dev/fuse.
mkfs_vfat="$(PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.vfat || true)"
if [ -n "$mkfs_vfat" ] && command -v fusefat > /dev/null && [ -w /dev/fuse ]; then
    mkdir "$fat"
    truncate -s 600M "$work/fat.img"
    "$mkfs_vfat" "$work/fat.img" > /dev/null
    fusefat -o rw+ "$work/fat.img" "$fat" > /dev/null 2>&1
    for _ in $(seq 1 100); do mountpoint -q "$fat" && break; sleep 0.05; done
    # mv cannot keep the permissions on FAT and says so; its exit status is 0 all the same.
    compare move-4x64MiB-to-fat 3 "rm -rf $fat/d $M && mkdir $fat/d && cp -al $work/mid $M" \
        "mv $M/* $fat/d/ 2> /dev/null" "$bench move $M $fat/d"
    for run in $(seq 1 3); do
        rm -rf "$fat/d" "$M" && mkdir "$fat/d" && cp -al "$work/mid" "$M"
        "$bench" readback "$M" "$fat/d" >> "$results/readback-fat.txt"
    done
else
    echo "no FAT row: mkfs.vfat, fusefat or /dev/fuse is missing" >&2
fi

# The worker thread's cost: the batch the way the window runs it (slot, browser, worker, news handed
# back) against the engine alone, on the same 2000 x 64 KiB.
hyperfine --style none --warmup 1 --runs 15 --prepare "rm -rf $D && mkdir $D" \
    --export-json "$results/worker-thread.json" -n engine "$bench copy $S $D" -n window "$bench slotcopy $S $D" > /dev/null

# The page-cache copy limit of this machine: one copy_file_range of an already cached 256 MiB file into
# a new file on the same file system, the fastest any copy of these files can be.
python3 - "$B/g1.bin" "$work/limit.bin" 7 > "$results/limit.txt" << 'EOF'
import os, statistics, sys, time
source, target, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = os.path.getsize(source)
with open(source, "rb") as f:
    while f.read(1 << 24):
        pass
times = []
for _ in range(runs):
    if os.path.exists(target):
        os.unlink(target)
    os.sync()
    fin = os.open(source, os.O_RDONLY)
    fout = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    start = time.perf_counter()
    done = 0
    while done < size:
        n = os.copy_file_range(fin, fout, size - done)
        if n <= 0:
            break
        done += n
    times.append(time.perf_counter() - start)
    os.close(fin)
    os.close(fout)
os.unlink(target)
print(size / statistics.median(times))
EOF

python3 - "$results" << 'EOF'
import json, os, statistics, sys
folder = sys.argv[1]
order = [("startup", None), ("copy-2000x64KiB", 0.75), ("copy-2000-keep-names", None), ("copy-4x256MiB", 0.9),
         ("copy-4x256MiB-keep-names", None), ("move-2000-same-fs", 1.0), ("move-2000-keep-names", None),
         ("move-4x256MiB-same-fs", None), ("move-4x256MiB-to-shm", 1.0), ("move-4x64MiB-to-fat", None)]
print(f"{'case':<24}{'cp/mv median':>14}{'mavelor median':>16}{'ratio':>8}{'target':>8}")
medians = {}
for name, target in order:
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        continue
    runs = {r["command"]: statistics.median(r["times"]) for r in json.load(open(path))["results"]}
    ref, ours = runs["reference"], runs["mavelor"]
    medians[name] = ours
    goal = f"{target:.2f}" if target else ""
    print(f"{name:<24}{ref * 1000:>11.1f} ms{ours * 1000:>13.1f} ms{ours / ref:>8.2f}{goal:>8}")
inside = os.path.join(folder, "move-2000-in-process.txt")
if os.path.exists(inside) and "move-2000-same-fs" in medians:
    runs = json.load(open(os.path.join(folder, "move-2000-same-fs.json")))["results"]
    ref = statistics.median(next(r for r in runs if r["command"] == "reference")["times"])
    ours = statistics.median(int(line) for line in open(inside) if line.strip()) / 1e9
    print(f"{'move-2000 in the program':<24}{ref * 1000:>11.1f} ms{ours * 1000:>13.1f} ms{ours / ref:>8.2f}"
          "   (the batch alone, from the click; mv as a whole process)")
for medium in ("shm", "fat"):
    path = os.path.join(folder, f"readback-{medium}.txt")
    if not os.path.exists(path):
        continue
    # Per run: read-back ns summed over the files, files, batch ns, workers. The files read back side
    # by side, so the summed time over the workers is the read-back's part of the batch's time.
    shares = [int(r) / int(w) / int(b) for r, n, b, w in (line.split() for line in open(path) if line.strip())]
    print(f"reading back, move to {medium}: {statistics.median(shares) * 100:.0f}% of the batch's time "
          f"(median of {len(shares)} runs)")
limit = float(open(os.path.join(folder, "limit.txt")).read())
if "copy-4x256MiB" in medians:
    ours = 4 * 256 * 1024 * 1024 / medians["copy-4x256MiB"]
    print(f"copy 4x256MiB {ours / 2**20:.0f} MiB/s; page-cache copy limit (one copy_file_range of a cached "
          f"file) {limit / 2**20:.0f} MiB/s; fraction {ours / limit:.2f}")
EOF

python3 - "$results/worker-thread.json" << 'EOF'
import json, statistics, sys
runs = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
engine, window = runs["engine"], runs["window"]
print(f"worker thread, 2000 x 64 KiB: engine alone {engine * 1000:.1f} ms, the window's way {window * 1000:.1f} ms, "
      f"ratio {window / engine:.2f} (target <= 1.05)")
EOF
