#!/usr/bin/env bash
# Times the preview's pictures of 500 photos of 12 megapixels (JPEG, made here with ImageMagick):
# first with an empty thumbnail cache, then with every thumbnail cached, against Debian's
# gdk-pixbuf-thumbnailer making the same thumbnails one after another. Prints the times, the ratio and
# the peak memory.
# Usage: bench/thumbs-compare.sh [BUILD_DIR] [COUNT]   defaults: build-bench, 500.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
count="${2:-500}"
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

start=$(now)
for f in "$work"/photos/*.jpg; do
    gdk-pixbuf-thumbnailer -s 128 "$f" "$work/reference/$(basename "$f" .jpg).png"
done
reference_ms=$(( ($(now) - start) / 1000000 ))

export QT_QPA_PLATFORM=offscreen
first=$("$bench" thumbs "$work/photos" "$work/cache/thumbnails")
second=$("$bench" thumbs "$work/photos" "$work/cache/thumbnails")
echo "$first" >&2
echo "$second" >&2

python3 - "$count" "$reference_ms" "$first" "$second" << 'PY'
import re, sys
count, reference = int(sys.argv[1]), float(sys.argv[2])
def parse(line):
    m = re.search(r"(\d+) ms, made (\d+), cached (\d+), peak rss (\d+) MB", line)
    return float(m.group(1)), int(m.group(2)), int(m.group(3)), int(m.group(4))
first, second = parse(sys.argv[3]), parse(sys.argv[4])
print(f"{'case':<46}{'reference':>12}{'mavelor':>12}{'ratio':>8}  target")
print(f"{f'{count} photos, first opening vs gdk-pixbuf-thumbnailer':<46}{reference:>9.0f} ms{first[0]:>9.0f} ms"
      f"{first[0] / reference:>8.2f}  <= 0.50")
print(f"{f'{count} photos, second opening (all cached)':<46}{300:>9.0f} ms{second[0]:>9.0f} ms"
      f"{second[0] / 300:>8.2f}  <= 1.00")
print(f"{'peak resident memory, first / second':<46}{'':>12}{first[3]:>6} / {second[3]:<4} MB  reported")
if first[1] != count or second[2] != count:
    print(f"  (made {first[1]} the first time, {second[2]} from the cache the second)")
PY
