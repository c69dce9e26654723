# Timing of whole processes for the benchmark scripts (sourced by them; $work
# is the calling script's scratch folder).

now() { date +%s.%N; }
# Processor seconds of the children of the shell that runs it so far (the
# second line of `times`; written to a file, as a command substitution
# would ask a shell of its own).
cpu() { times >"$work/times"; awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work/times"; }
# Runs a command, its output dropped, and prints "wall cpu" in seconds.
timed() {
    cpu >"$work/c0"; t0=$(now)
    "$@" >/dev/null
    t1=$(now); cpu >"$work/c1"
    echo "$t0 $t1 $(cat "$work/c0") $(cat "$work/c1")" | awk '{ printf "%.4f %.4f\n", $2 - $1, $4 - $3 }'
}
