#!/usr/bin/env bash
# Whole-process timings over a BBS of 32767 users, next to the time to read the
# files once with cat. Usage: whole_process.sh BENCH_BUILD_DIR
# A case is one command run in the BBS's main directory; each is timed as the best
# of a few runs, with the files already in the page cache.
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/makebbs" "$work/bbs" 32767
cd "$work/bbs"
dat=DATA/USERFILE.DAT
idx=DATA/USERFILE.IDX

# Microseconds, read without starting a process, so a case's time is its own.
now_us() { now=${EPOCHREALTIME/./}; }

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
    now_us
    start=$now
    local status=0
    "$@" >/dev/null 2>&1 || status=$?
    now_us
    end=$now
    # A refused or failed request would time a run that changed nothing.
    if ((status != ${ok_status:-0})); then
      echo "$label: exit status $status" >&2
      exit 1
    fi
    cp "$work/dat.orig" "$dat"
    cp "$work/idx.orig" "$idx"
    local ms=$((end - start))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  printf '%-40s %8d.%03d ms\n' "$label" $((best / 1000)) $((best % 1000))
  last_us=$best
}

# ratio A B: A / B with one decimal.
ratio() { printf '%d.%d' $(($1 / $2)) $((($1 * 10 / $2) % 10)); }

cat "$dat" "$idx" >/dev/null  # into the page cache
time_case "cat USERFILE.DAT" cat "$dat"
time_case "cat USERFILE.DAT USERFILE.IDX" cat "$dat" "$idx"
time_case "cp USERFILE.DAT, sync of the copy" \
  bash -c "cp '$dat' '$work/copy.dat' && sync '$work/copy.dat'"

# Batch requests, whole process:
time_case "drav2 ALL 24 PLUS 1" "$build/drav2" ALL 24 PLUS 1
time_case "drav2 ALL 11 EQU X" "$build/drav2" ALL 11 EQU X
time_case "drav2 --where=20>=0 ALL 24 PLUS 1" "$build/drav2" --where='20>=0' ALL 24 PLUS 1

# Reading without changing: the listing and the audit, whole process, beside cat of
# both files and a Python struct script that writes the same tsv listing.
time_case "cat USERFILE.DAT USERFILE.IDX" cat "$dat" "$idx"
cat_us=$last_us
if command -v python3 >/dev/null; then
  time_case "python3 struct script, the tsv listing" python3 "$here/list_users.py"
  python_us=$last_us
fi
time_case "drav2 --list" "$build/drav2" --list
tsv_us=$last_us
time_case "drav2 --list --format=csv" "$build/drav2" --list --format=csv
time_case "drav2 --list --format=json" "$build/drav2" --list --format=json
json_us=$last_us
ok_status=3 time_case "drav2 --check (its base has findings)" "$build/drav2" --check
check_us=$last_us
if [[ -n ${python_us:-} ]]; then
  echo "tsv listing: $(ratio "$python_us" "$tsv_us")x faster than the script (goal: 20x)"
fi
echo "json listing: $(ratio "$json_us" "$tsv_us")x the tsv listing (goal: at most 3x)"
echo "--check: $(ratio "$check_us" "$cat_us")x cat of both files (goal: at most 3x)"

