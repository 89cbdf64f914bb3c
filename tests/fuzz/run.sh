#!/usr/bin/env bash
# Runs one fuzz target briefly: every kept crash input once (a found crash stays
# a regression test), then the target for a few seconds over its kept corpus.
# New inputs go to a scratch directory, so the tests never change the corpus.
# Usage: run.sh TARGET FUZZ_DIR SECONDS
set -euo pipefail

target=$1
dir=$2
seconds=$3
name=$(basename "$target")
corpus="$dir/corpus/$name"
crashes="$dir/crashes/$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -d "$crashes" ] && [ -n "$(ls -A "$crashes")" ]; then
  "$target" -runs=1 "$crashes"/* >"$work/crashes.log" 2>&1 || {
    cat "$work/crashes.log"
    echo "FAIL: $name fails on a kept crash input in tests/fuzz/crashes/$name"
    exit 1
  }
fi

mkdir -p "$work/new"
seeds=()
[ -d "$corpus" ] && seeds+=("$corpus")
if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/new" "${seeds[@]}" >"$work/run.log" 2>&1; then
  tail -60 "$work/run.log"
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$artifact" ] || continue
    echo "input that failed (base64): $(base64 -w0 "$artifact")"
  done
  echo "FAIL: $name found a failure; keep the input in tests/fuzz/crashes/$name"
  exit 1
fi
grep -E '^#[0-9]+[[:space:]]+DONE' "$work/run.log" || true
