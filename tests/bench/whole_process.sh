#!/usr/bin/env bash
# Whole-process timings over a BBS of 32767 users, next to the time to read the
# files once with cat. Usage: whole_process.sh BENCH_BUILD_DIR
# A case is one command run in the BBS's main directory; each is timed as the best
# of a few runs, with the files already in the page cache.
set -euo pipefail

build=$(cd "$1" && pwd)
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/makebbs" "$work/bbs" 32767
cd "$work/bbs"
dat=DATA/USERFILE.DAT
idx=DATA/USERFILE.IDX

now_ns() { date +%s%N; }

# time_case LABEL COMMAND...: prints the best wall time of $runs runs in ms.
# A case that changes the files runs on a fresh copy of them each time.
time_case() {
  local label=$1
  shift
  local best=""
  for ((i = 0; i < runs; i++)); do
    cp "$dat" "$work/dat.orig" 2>/dev/null || true
    cp "$idx" "$work/idx.orig" 2>/dev/null || true
    local start end
    start=$(now_ns)
    local status=0
    "$@" >/dev/null 2>&1 || status=$?
    end=$(now_ns)
    # A refused or failed request would time a run that changed nothing.
    if ((status != 0)); then
      echo "$label: exit status $status" >&2
      exit 1
    fi
    cp "$work/dat.orig" "$dat"
    cp "$work/idx.orig" "$idx"
    local ms=$(((end - start) / 1000))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  printf '%-40s %8d.%03d ms\n' "$label" $((best / 1000)) $((best % 1000))
}

cat "$dat" "$idx" >/dev/null  # into the page cache
time_case "cat USERFILE.DAT" cat "$dat"
time_case "cat USERFILE.DAT USERFILE.IDX" cat "$dat" "$idx"
time_case "cp USERFILE.DAT, sync of the copy" \
  bash -c "cp '$dat' '$work/copy.dat' && sync '$work/copy.dat'"

# Batch requests, whole process:
time_case "drav2 ALL 24 PLUS 1" "$build/drav2" ALL 24 PLUS 1
time_case "drav2 ALL 11 EQU X" "$build/drav2" ALL 11 EQU X
