#!/usr/bin/env bash
# Times the preview's search for files already in the destination against reading the same bytes once
# (cat), against comparing the same-size pairs (cmp), and against reading the selected files alone,
# with the page cache warm and cold (dropped from every file before each run). Prints medians and ratios.
# Usage: bench/preview-compare.sh [BUILD_DIR] [SELECTED] [DESTINATION] [MIB]
#   defaults: build-bench, 200 selected files, 10000 destination files, 5 MiB each.
# Only the selected files and the destination's files of matching sizes hold data; the others are sparse
# files of sizes that match nothing, which the search never reads.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
selected="${2:-200}"
destination="${3:-10000}"
mib="${4:-5}"
bench="$build/mavelor-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
command -v hyperfine > /dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }
[ "$destination" -ge "$selected" ] || { echo "the destination needs at least as many files as are selected" >&2; exit 2; }

work="$(mktemp -d "$build/preview-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
S="$work/src" D="$work/dst" R="$work/results"
mkdir "$S" "$D" "$R"

echo "fixtures in $work" >&2
size=$((mib * 1024 * 1024))
: > "$work/pairs.sh"
for j in $(seq 0 $((selected - 1))); do
    bytes=$((size + 7 * j))
    head -c "$bytes" /dev/urandom > "$S/IMG_$(printf %05d "$j").jpg"
    # One destination file of each selected size; every fortieth holds the same bytes.
    if [ $((j % 40)) -eq 0 ]; then
        cp "$S/IMG_$(printf %05d "$j").jpg" "$D/had_$j.jpg"
    else
        head -c "$bytes" /dev/urandom > "$D/had_$j.jpg"
    fi
    echo "cmp -s $S/IMG_$(printf %05d "$j").jpg $D/had_$j.jpg || true" >> "$work/pairs.sh"
done
# The rest: sizes below every selected size, no data on the disk.
seq "$selected" $((destination - 1)) | sed "s|.*|$D/old_&.jpg|" | xargs truncate -s $((size - 100000))
sync

matching="$work/matching.txt"
ls "$D"/had_*.jpg > "$matching"
concerned="cat $S/* \$(cat $matching) > /dev/null"

run() { # name prepare
    hyperfine --style none --warmup 1 --runs 5 --prepare "$2" --export-json "$R/$1.json" \
        -n preview "$bench preview $S $D" \
        -n read-once "$concerned" \
        -n cmp-pairs "bash $work/pairs.sh" \
        -n read-selected "cat $S/* > /dev/null" > /dev/null
}
run warm "true"
run cold "$bench dropcache $S $D"

python3 - "$R" <<'PY'
import json, statistics, sys, os
for name in ("warm", "cold"):
    data = json.load(open(os.path.join(sys.argv[1], name + ".json")))
    med = {r["command"]: statistics.median(r["times"]) for r in data["results"]}
    base = med["read-once"]
    print(f"{name}:")
    for cmd, t in med.items():
        print(f"  {cmd:14s} {t:8.3f} s   {t / base:5.2f}x of reading the bytes concerned once")
PY
"$bench" preview "$S" "$D" > /dev/null
