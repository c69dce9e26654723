#!/bin/sh
# extract_bench.sh [BUILD [ROUNDS]]: `qorpak extract` of a package of small
# entries (200 to 500 bytes each, in 500 folders, as a texture set) side by
# side with `tar x` of the same files, in one run, at 10,000 and at 100,000
# entries, so that the cost is seen to grow linearly. BUILD is the build
# folder or any program in it (make bench passes build/qorwal). Both write
# to a scratch folder on the disk of $TMPDIR (default /var/tmp, which is a
# disk where /tmp may be a tmpfs); each round extracts into a fresh folder
# after a sync, alternating which goes first. qorpak's time includes making
# its files durable (it returns once they are on the disk); tar's does not
# (its files are written out after it has ended). The medians of the rounds
# give the times and the ratio, which is meant to stay at 2 or below; the
# processor time of each (user + system) is shown beside, as it varies less
# on a machine that others share.
set -e
build=${1:-build}
[ -d "$build" ] || build=$(dirname "$build")
qorpak=$build/qorpak
rounds=${2:-5}
[ -x "$qorpak" ] || { echo "no qorpak at $qorpak" >&2; exit 1; }
command -v tar >/dev/null || { echo "tar is missing" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/qorpak-extract-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# N files of 200 to 500 random bytes (which qorpak stores as they are),
# spread over 500 folders in the order of their names.
make_tree() {
    python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(count)
for k in range(count):
    folder = os.path.join(root, "textures", "set%03d" % (k * 500 // count))
    if k * 500 % count < 500:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tex%06d.wal" % k), "wb") as f:
        f.write(rng.randbytes(rng.randint(200, 500)))
PY
}

. "$(dirname "$0")/timing.sh"
# One extraction into a fresh folder: "wall cpu" in seconds.
measure() {
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    timed "$@"
}

results="$work/results"
: >"$results"
for count in 10000 100000; do
    make_tree "$work/src$count" "$count"
    "$qorpak" create "$work/p$count.pak" "$work/src$count"
    tar -C "$work/src$count" -cf "$work/p$count.tar" textures
    r=0
    while [ "$r" -lt "$rounds" ]; do
        if [ $((r % 2)) -eq 0 ]; then
            echo "$count qorpak $(measure "$qorpak" extract "$work/p$count.pak" -C "$work/out")" >>"$results"
            diff -r "$work/src$count" "$work/out" >/dev/null || { echo "qorpak extract wrote other files" >&2; exit 1; }
            echo "$count tar $(measure tar -C "$work/out" -xf "$work/p$count.tar")" >>"$results"
        else
            echo "$count tar $(measure tar -C "$work/out" -xf "$work/p$count.tar")" >>"$results"
            echo "$count qorpak $(measure "$qorpak" extract "$work/p$count.pak" -C "$work/out")" >>"$results"
        fi
        r=$((r + 1))
    done
    rm -rf "$work/src$count" "$work/out"
done

sort -k1,1n -k2,2 -k3,3n "$results" | awk -v rounds="$rounds" '
    { t[$1, $2, ++k[$1, $2]] = $3; p[$1, $2] += $4; counts[$1] = 1 }
    END {
        m = int((rounds + 1) / 2)
        printf "Entries of 200 to 500 bytes in 500 folders, median of %d rounds\n", rounds
        printf "%9s %16s %10s %7s %18s %15s %12s %12s\n", "entries", "qorpak extract", "tar x", "ratio",
               "qorpak us/entry", "tar us/entry", "qorpak cpu", "tar cpu"
        for (c in counts) order[++n] = c
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (order[j] + 0 < order[i] + 0) { x = order[i]; order[i] = order[j]; order[j] = x }
        for (i = 1; i <= n; i++) {
            c = order[i]; q = t[c, "qorpak", m]; a = t[c, "tar", m]
            printf "%9d %14.2f s %8.2f s %7.2f %18.1f %15.1f %10.2f s %10.2f s\n", c, q, a, q / a, 1e6 * q / c, 1e6 * a / c,
                   p[c, "qorpak"] / rounds, p[c, "tar"] / rounds
        }
        printf "goal: qorpak extract takes at most 2x tar x\n"
    }'
