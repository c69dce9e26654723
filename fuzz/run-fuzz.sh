#!/bin/sh
# run-fuzz.sh FUZZER SEED_DIR SECONDS: a bounded fuzzing run that starts from
# a copy of the seed corpus (the committed seeds are never changed).
set -e
fuzzer=$1; seeds=$2; seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work/corpus/"; fi
export XDG_RUNTIME_DIR="$work"
cd "$work"
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1 "$work/corpus"
