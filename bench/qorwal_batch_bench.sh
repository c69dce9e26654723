#!/bin/sh
# qorwal_batch_bench.sh [QORWAL [FILES [ROUNDS]]]: a `qorwal --no-window -e`
# batch of 256 x 256 true-colour PNG pictures, whole process, side by side
# with ImageMagick's `mogrify +dither -colors 256` on copies of the same
# files, in one run. ImageMagick is used here only, to make the pictures and
# for the comparison. Each round runs all three on fresh copies; the medians
# of the rounds give files per second (wall clock) and the ratio; the
# processor time of each (user + system, all threads) is shown beside, as it
# varies less on a machine that others share.
set -e
qorwal=${1:-build/qorwal}
count=${2:-200}
rounds=${3:-3}
command -v mogrify >/dev/null || { echo "mogrify (ImageMagick) is missing" >&2; exit 1; }
[ -x "$qorwal" ] || { echo "no qorwal at $qorwal" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"

# Plasma pictures: smooth colour fields with noise, tens of thousands of
# colours each, so that every file takes the colour-cube reduction.
i=0
while [ "$i" -lt "$count" ]; do
    convert -seed "$((i + 1))" -size 256x256 plasma:fractal -depth 8 "PNG24:$work/pictures/p$(printf %04d "$i").png"
    i=$((i + 1))
done
colours=$(identify -format '%k' "$work/pictures/p0000.png")

. "$(dirname "$0")/timing.sh"

# One run of a command on a fresh copy of the pictures: "wall cpu".
measure() {
    rm -rf "$work/run"
    cp -r "$work/pictures" "$work/run"
    sync
    timed "$@"
}

results="$work/results"
: >"$results"
r=0
while [ "$r" -lt "$rounds" ]; do
    echo "all $(measure "$qorwal" --no-window -e "$work/run/*.png")" >>"$results"
    written=$(ls "$work"/run/*.wal | wc -l)
    [ "$written" -eq "$count" ] || { echo "qorwal wrote $written WALs of $count" >&2; exit 1; }
    cp "$work/run/p0000.wal" "$work/all.wal"
    echo "one $(measure "$qorwal" --no-window --jobs 1 -e "$work/run/*.png")" >>"$results"
    cmp -s "$work/run/p0000.wal" "$work/all.wal" || { echo "results differ between 1 and all threads" >&2; exit 1; }
    echo "mog $(measure sh -c 'cd "$1" && mogrify +dither -colors 256 ./*.png' sh "$work/run")" >>"$results"
    r=$((r + 1))
done

sort -k1,1 -k2,2n "$results" | awk -v n="$count" -v c="$colours" -v jobs="$(nproc)" -v rounds="$rounds" '
    { wall[$1, ++k[$1]] = $2; cpu[$1] += $3 }
    END {
        m = int((rounds + 1) / 2)
        printf "%d pictures of 256 x 256 (%d colours in the first), median of %d rounds\n", n, c, rounds
        printf "%-38s %9s %14s\n", "", "files/s", "cpu ms/file"
        printf "%-38s %9.1f %14.2f\n", "qorwal --no-window -e (" jobs " threads)", n / wall["all", m], 1000 * cpu["all"] / rounds / n
        printf "%-38s %9.1f %14.2f\n", "qorwal --no-window -e --jobs 1", n / wall["one", m], 1000 * cpu["one"] / rounds / n
        printf "%-38s %9.1f %14.2f\n", "mogrify +dither -colors 256", n / wall["mog", m], 1000 * cpu["mog"] / rounds / n
        printf "ratio qorwal / mogrify, files per second: %.1f (goal: 40 or more)\n", wall["mog", m] / wall["all", m]
        printf "ratio of processor time per file:         %.1f\n", cpu["mog"] / cpu["all"]
    }'
