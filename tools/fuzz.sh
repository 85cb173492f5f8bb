#!/bin/sh
# tools/fuzz.sh run <build dir> <seconds> <targets...>
#   fuzzes every target at once for that long from the committed seeds (tests/fuzz/corpus)
#   and what earlier runs found (<build dir>/corpus); prints the inputs run per target.
# tools/fuzz.sh replay <build dir> <targets...>
#   runs each committed input once through its target: the regression check.
# A crash, a sanitizer report or a broken rule fails the run; the input that did it is
# kept as <build dir>/crash-<target>-*.
set -u
mode=$1 build=$2
shift 2
status=0
if [ "$mode" = replay ]; then
  for t in "$@"; do
    n=$(ls tests/fuzz/corpus/$t | wc -l)
    if "$build/fuzz_$t" tests/fuzz/corpus/$t/* >"$build/replay_$t.log" 2>&1; then
      echo "fuzz replay $t: $n inputs, clean"
    else
      echo "fuzz replay $t: FAILED (see $build/replay_$t.log)"; tail -20 "$build/replay_$t.log"; status=1
    fi
  done
  exit $status
fi
seconds=$1
shift
for t in "$@"; do
  mkdir -p "$build/corpus/$t"
  "$build/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/crash-$t-" \
    "$build/corpus/$t" "tests/fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1 &
  eval "pid_$t=$!"
done
for t in "$@"; do
  eval "pid=\$pid_$t"
  if wait "$pid"; then result=clean; else result="CRASH (see $build/fuzz_$t.log)"; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$t.log")
  printf 'fuzz %-16s %10s inputs in %ss  %s\n' "$t" "${runs:-?}" "$seconds" "$result"
done
exit $status
