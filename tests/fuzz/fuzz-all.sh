#!/usr/bin/env bash
# `make fuzz`: every fuzz target for SECONDS, side by side. The kept corpus
# becomes the smallest set of old and new inputs that reaches every edge; a failing input is kept in
# tests/fuzz/crashes/<target>/, where the tests run it from then on. Prints the
# coverage and the executions per second of each target.
# Usage: fuzz-all.sh BUILD_DIR SECONDS JOBS
set -uo pipefail

build=$1
seconds=$2
jobs=$3
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$dir/corpus/$name" "$dir/crashes/$name" "$work/$name"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$name/" "$work/$name" "$dir/corpus/$name" \
    >"$work/$name.log" 2>&1
  echo $? >"$work/$name.rc"
  # The kept corpus is the smallest set that reaches every edge reached so far, so
  # the short runs in make test stay short.
  mkdir -p "$work/$name.min"
  if "$target" -merge=1 -use_counters=0 "$work/$name.min" "$dir/corpus/$name" "$work/$name" \
    >"$work/$name.merge.log" 2>&1; then
    find "$dir/corpus/$name" -type f -delete
    cp "$work/$name.min"/* "$dir/corpus/$name/" 2>/dev/null || true
  fi
}
export -f run_one
export seconds dir work

find "$build/tests/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort |
  xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-16s %8s %8s %10s %8s %s\n' target cov ft exec/s corpus result
for log in "$work"/*_fuzz.log; do
  name=$(basename "$log" .log)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  files=$(find "$dir/corpus/$name" -type f | wc -l)
  result=ok
  if [ "$(cat "$work/$name.rc")" != 0 ]; then
    result="FAILED (input kept in tests/fuzz/crashes/$name)"
    status=1
    tail -40 "$log"
  fi
  printf '%-16s %8s %8s %10s %8s %s\n' "$name" "${cov:-?}" "${ft:-?}" "${speed:-?}" "$files" "$result"
done
exit $status
