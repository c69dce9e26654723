#!/bin/sh
# qorwal_batch_bench.sh [QORWAL [FILES]]: a `qorwal --no-window -e` batch of
# 256 x 256 true-colour PNG pictures, whole process, side by side with
# ImageMagick's `mogrify +dither -colors 256` on copies of the same files,
# in one run. ImageMagick is used here only, for the comparison and to make
# the pictures. Prints files per second of each and their ratio.
set -e
qorwal=${1:-build/qorwal}
count=${2:-200}
command -v mogrify >/dev/null || { echo "mogrify (ImageMagick) is missing" >&2; exit 1; }
[ -x "$qorwal" ] || { echo "no qorwal at $qorwal" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures" "$work/qorwal" "$work/qorwal1" "$work/mogrify"

# Plasma pictures: smooth colour fields with noise, tens of thousands of
# colours each, so that every file takes the colour-cube reduction.
i=0
while [ "$i" -lt "$count" ]; do
    convert -seed "$((i + 1))" -size 256x256 plasma:fractal -depth 8 "PNG24:$work/pictures/p$(printf %04d "$i").png"
    i=$((i + 1))
done
cp "$work"/pictures/*.png "$work/qorwal/"
cp "$work"/pictures/*.png "$work/qorwal1/"
cp "$work"/pictures/*.png "$work/mogrify/"
colours=$(identify -format '%k' "$work/pictures/p0000.png")

now() { date +%s.%N; }
sync

t0=$(now)
"$qorwal" --no-window -e "$work/qorwal/*.png" >/dev/null
t1=$(now)
"$qorwal" --no-window --jobs 1 -e "$work/qorwal1/*.png" >/dev/null
t2=$(now)
(cd "$work/mogrify" && mogrify +dither -colors 256 ./*.png)
t3=$(now)

written=$(ls "$work"/qorwal/*.wal | wc -l)
[ "$written" -eq "$count" ] || { echo "qorwal wrote $written WALs of $count" >&2; exit 1; }
cmp -s "$work/qorwal/p0000.wal" "$work/qorwal1/p0000.wal" || { echo "results differ between 1 and all threads" >&2; exit 1; }

awk -v n="$count" -v c="$colours" -v jobs="$(nproc)" -v a="$t0" -v b="$t1" -v d="$t2" -v e="$t3" 'BEGIN {
    q = n / (b - a); q1 = n / (d - b); m = n / (e - d)
    printf "%d pictures of 256 x 256, %d colours in the first\n", n, c
    printf "qorwal --no-window -e (%d threads)  %8.1f files/s\n", jobs, q
    printf "qorwal --no-window -e --jobs 1     %8.1f files/s\n", q1
    printf "mogrify +dither -colors 256        %8.1f files/s\n", m
    printf "ratio qorwal / mogrify             %8.1f (goal: 40 or more)\n", q / m
}'
