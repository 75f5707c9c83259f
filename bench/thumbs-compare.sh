#!/usr/bin/env bash
# Times the preview's pictures of 500 photos of 12 megapixels (JPEG, made here with ImageMagick):
# first with an empty thumbnail cache, then with every thumbnail cached, against Debian's
# gdk-pixbuf-thumbnailer making the same thumbnails one after another. Prints the medians of RUNS runs:
# the times, the ratio, the processor time of each side (other work on the machine takes the wall
# time's cores, not this) and the peak memory, with the load seen before and after.
# Usage: bench/thumbs-compare.sh [BUILD_DIR] [COUNT] [RUNS]   defaults: build-bench, 500, 1.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
count="${2:-500}"
runs="${3:-1}"
bench="$build/mavelor-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "ImageMagick is missing (apt-get install imagemagick)" >&2; exit 2; }
command -v gdk-pixbuf-thumbnailer > /dev/null ||
    { echo "gdk-pixbuf-thumbnailer is missing (apt-get install libgdk-pixbuf2.0-bin)" >&2; exit 2; }

work="$(mktemp -d "$build/thumbs-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos" "$work/reference"

echo "making $count photos of 4000 x 3000 in $work" >&2
# A few different scenes, each copied under many names: every name is a file of its own to a cache.
for s in 0 1 2 3; do
    "$convert" -seed "$s" -size 4000x3000 plasma:fractal -blur 0x1 -quality 90 "$work/scene$s.jpg"
done
for i in $(seq 0 $((count - 1))); do
    cp "$work/scene$((i % 4)).jpg" "$work/photos/IMG_$(printf %04d "$i").jpg"
done
sync

now() { date +%s%N; }
# Warm: every photo read once, so that both sides decode from memory.
cat "$work"/photos/* > /dev/null

export QT_QPA_PLATFORM=offscreen
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > "$work/rows"
for run in $(seq 1 "$runs"); do
    rm -rf "$work/cache" "$work/reference"/*
    cpu_before=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
    start=$(now)
    for f in "$work"/photos/*.jpg; do
        gdk-pixbuf-thumbnailer -s 128 "$f" "$work/reference/$(basename "$f" .jpg).png"
    done
    reference_ms=$(( ($(now) - start) / 1000000 ))
    # The children's processor time, in clock ticks.
    reference_cpu=$(( ($(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat) - cpu_before) * 1000 / $(getconf CLK_TCK) ))
    first=$("$bench" thumbs "$work/photos" "$work/cache/thumbnails")
    second=$("$bench" thumbs "$work/photos" "$work/cache/thumbnails")
    echo "run $run: gdk-pixbuf-thumbnailer $reference_ms ms (cpu $reference_cpu ms)" >&2
    echo "  $first" >&2
    echo "  $second" >&2
    echo "$reference_ms|$reference_cpu|$first|$second" >> "$work/rows"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$count" "$load_before" "$load_after" "$work/rows" << 'PY'
import re, statistics, sys
count, load_before, load_after, rows = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def parse(line):
    m = re.search(r"(\d+) ms, made (\d+), cached (\d+), peak rss (\d+) MB, cpu (\d+) ms", line)
    return float(m.group(1)), int(m.group(2)), int(m.group(3)), int(m.group(4)), float(m.group(5))
runs = []
for line in open(rows):
    reference, reference_cpu, first, second = line.rstrip("\n").split("|")
    runs.append((float(reference), float(reference_cpu), parse(first), parse(second)))
med = lambda values: statistics.median(values)
reference = med([r[0] for r in runs])
reference_cpu = med([r[1] for r in runs])
first = med([r[2][0] for r in runs])
first_cpu = med([r[2][4] for r in runs])
ratio = med([r[2][0] / r[0] for r in runs])
second = med([r[3][0] for r in runs])
second_cpu = med([r[3][4] for r in runs])
print(f"{len(runs)} run(s), medians; load average {load_before} before, {load_after} after")
print(f"{'case':<46}{'reference':>12}{'mavelor':>12}{'ratio':>8}  target")
print(f"{f'{count} photos, first opening vs gdk-pixbuf-thumbnailer':<46}{reference:>9.0f} ms{first:>9.0f} ms"
      f"{ratio:>8.2f}  <= 0.50")
print(f"{f'{count} photos, second opening (all cached)':<46}{300:>9.0f} ms{second:>9.0f} ms"
      f"{second / 300:>8.2f}  <= 1.00")
print(f"{'processor time, first opening':<46}{reference_cpu:>9.0f} ms{first_cpu:>9.0f} ms"
      f"{first_cpu / reference_cpu:>8.2f}  reported")
print(f"{'processor time, second opening':<46}{'':>12}{second_cpu:>9.0f} ms{'':>8}  reported")
print(f"{'peak resident memory, first / second':<46}{'':>12}"
      f"{max(r[2][3] for r in runs):>6} / {max(r[3][3] for r in runs):<4} MB  reported")
for r in runs:
    if r[2][1] != count or r[3][2] != count:
        print(f"  (made {r[2][1]} the first time, {r[3][2]} from the cache the second)")
PY
