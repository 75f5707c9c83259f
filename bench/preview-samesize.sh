#!/usr/bin/env bash
# The preview's search for files already there, where every file of the destination has the size of
# every selected file (one camera, one setting): 200 selected files of 1 MiB against 10,000 of 1 MiB,
# every fortieth selected file with a twin among them. Times it warm (5 runs after one that fills the
# page cache) and prints the median against its target of 2 s, with the bytes read.
# Usage: bench/preview-samesize.sh [BUILD_DIR] [SELECTED] [DESTINATION]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
selected="${2:-200}"
destination="${3:-10000}"
bench="$build/mavelor-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }

work="$(mktemp -d "$build/preview-samesize.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
echo "fixtures in $work" >&2
python3 - "$work" "$selected" "$destination" <<'PY'
import os, sys
work, selected, destination = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = 1 << 20
for j in range(destination):
    with open(f"{work}/dst/DSC{j:05d}.jpg", "wb") as f:
        f.write(os.urandom(size))
for j in range(selected):
    data = os.urandom(size)
    if j % 40 == 0:
        with open(f"{work}/dst/DSC{j:05d}.jpg", "rb") as f:
            data = f.read()
    with open(f"{work}/src/IMG_{j:05d}.jpg", "wb") as f:
        f.write(data)
PY
sync

"$bench" preview "$work/src" "$work/dst" > /dev/null 2>&1
times=()
for i in 1 2 3 4 5; do
    times+=("$("$bench" preview "$work/src" "$work/dst" 2> "$work/last.txt")")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
python3 - "$median" "$selected" "$destination" "$(cat "$work/last.txt")" <<'PY'
import sys
ns, selected, destination, detail = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
case = f"preview {selected} x 1 MiB vs {destination} same-size (warm)"
print(f"{case:<52}{ns / 1e9:>9.3f} s  target <= 2 s  ({detail})")
PY
