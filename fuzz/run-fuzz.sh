#!/bin/bash
# run-fuzz.sh FUZZER SEED_DIR SECONDS [WORK_DIR]
#
# Runs one fuzz target for SECONDS from the committed seed corpus SEED_DIR,
# which is never changed. SECONDS 0 runs each input of the corpus once and
# nothing else: the same result on every run, as a test suite needs.
# Without WORK_DIR the run starts from a copy of the seeds in a temporary
# folder that is removed afterwards (the test suite's runs). With WORK_DIR the new inputs go to WORK_DIR/corpus, which
# grows from run to run, and findings to WORK_DIR/findings.
#
# Prints one line: the target, executions, executions per second of the
# run, executions per second of CPU time (the rate of one core, whatever else
# the machine is doing) and findings. Exit status 0 without findings.
set -u
fuzzer=$(realpath "$1"); seeds=$(realpath -m "$2"); seconds=$3; work=${4:+$(realpath -m "$4")}
name=$(basename "$fuzzer")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -z "$work" ]; then
    work=$scratch/work
    mkdir -p "$work/corpus"
    if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work/corpus/"; fi
    seeds=
fi
mkdir -p "$work/corpus" "$work/findings"
[ -d "${seeds:-/nonexistent}" ] || seeds=

# A small quarantine (1 MiB, more than one run of a target frees) catches a
# use of any block freed earlier in the same run, and keeps the blocks that
# come back warm in the cache: a large one made every allocation a cache
# miss. No allocation stacks and no fill of new blocks keep each allocation
# cheap. A report reproduced by running the target on the input alone gets
# the full stacks and the default quarantine.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=1:malloc_context_size=0:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Targets that touch the private temporary folder get one of their own.
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime

before=$(ls "$work/findings" | wc -l)
log=$scratch/log
TIMEFORMAT="%U %S"
# An INI file's lines are read one at a time: a longer file only repeats
# what shorter ones show, at a cost that grows with its length. The viewer's
# own settings file is about 250 bytes; 512 leaves room for other keys.
case $name in
    ini_fuzz) lengths=-max_len=1024 ;;
    settings_fuzz) lengths=-max_len=512 ;;
    *) lengths= ;;
esac
limit=-max_total_time=$seconds
[ "$seconds" = 0 ] && limit=-runs=0
# -reload=0: no other process adds to the working corpus, and scanning its
# folder for new files every few seconds costs much of a long campaign's
# time once the corpus holds thousands of inputs.
{ time (cd "$scratch" && "$fuzzer" "$limit" $lengths -reload=0 -timeout="${FUZZ_TIMEOUT:-10}" \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" $seeds >"$log" 2>&1); } 2>"$scratch/cpu"
status=$?

execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
cpu=$(tail -n 1 "$scratch/cpu" | awk "{print \$1 + \$2}")
percpu=$(awk -v n="${execs:-0}" -v c="$cpu" 'BEGIN { printf "%d", (c > 0 ? n / c : 0) }')
findings=$(ls "$work/findings" | grep -v '^slow-unit-' | wc -l)
found=$((findings - $(ls "$work/findings" | head -n "$before" | grep -v '^slow-unit-' | wc -l)))
[ "$found" -lt 0 ] && found=0
if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    # What the target reported, for the reader of the test log.
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|ALARM|SUMMARY' "$log" | head -60 >&2
    [ "$found" -gt 0 ] || found=1
fi
printf '%-16s %12s executions %8s/s %8s/s of CPU %3s findings\n' "$name" "${execs:-0}" "${rate:-0}" "$percpu" "$found"
[ "$found" -eq 0 ]
