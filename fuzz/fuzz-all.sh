#!/bin/bash
# fuzz-all.sh BUILD_DIR SECONDS CORPUS_ROOT
#
# Runs every fuzz target that the fuzz build BUILD_DIR holds, one after the
# other, each for SECONDS from its committed seeds (fuzz/corpus/<target>),
# growing its working corpus in CORPUS_ROOT/<target>/corpus outside the
# repository; findings land in CORPUS_ROOT/<target>/findings. Prints each
# target's line and a summary; exit status 1 when any target found something.
set -u
build=$1; seconds=$2; root=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$root"

targets=$(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
if [ -z "$targets" ]; then
    echo "no fuzz targets in $build/fuzz" >&2
    exit 2
fi
echo "Fuzzing $(echo "$targets" | wc -l) targets for ${seconds}s each; working corpora in $root"
failed=0
for t in $targets; do
    name=$(basename "$t")
    "$here/run-fuzz.sh" "$t" "$here/corpus/$name" "$seconds" "$root/$name" || failed=1
done
if [ "$failed" -ne 0 ]; then
    echo "Findings: see $root/<target>/findings (reproduce: <target> <file>)"
fi
exit $failed
