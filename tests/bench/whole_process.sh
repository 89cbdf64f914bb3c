#!/usr/bin/env bash
# Whole-process timings over a BBS of 32767 users. Each figure stands beside the
# floor from the same run, copying the user file and syncing the copy (cp +
# fdatasync): about what reading it and writing it back once must cost.
# Usage: whole_process.sh BENCH_BUILD_DIR
# A case is one command run in the BBS's main directory; each is timed as the best
# of a few runs, with the files in the page cache and synced.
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

# best_us COMMAND...: sets last_us to the best wall time of $runs runs. A case that
# changes the files runs on a fresh copy of them each time, synced first, so its
# own sync pays only for its own writes.
best_us() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    cp "$dat" "$work/dat.orig"
    cp "$idx" "$work/idx.orig"
    sync "$dat" "$idx"
    local start end status=0
    now_us
    start=$now
    "$@" >/dev/null 2>&1 || status=$?
    now_us
    end=$now
    # A refused or failed request would time a run that changed nothing.
    if ((status != ${ok_status:-0})); then
      echo "$*: exit status $status" >&2
      exit 1
    fi
    cp "$work/dat.orig" "$dat"
    cp "$work/idx.orig" "$idx"
    rm -f "$work/copy.dat"
    local us=$((end - start))
    if [[ -z $best || $us -lt $best ]]; then best=$us; fi
  done
  last_us=$best
}

# row LABEL: the last time and its ratio to the floor.
row() {
  printf '%-44s %8d.%03d ms %7s\n' "$1" $((last_us / 1000)) $((last_us % 1000)) \
    "$(awk -v t="$last_us" -v f="$floor_us" 'BEGIN { printf "%.2fx", t / f }')"
}

# time_case LABEL COMMAND...: one row.
time_case() {
  local label=$1
  shift
  best_us "$@"
  row "$label"
}

# ratio A B: A / B with one decimal.
ratio() { printf '%d.%d' $(($1 / $2)) $((($1 * 10 / $2) % 10)); }

cat "$dat" "$idx" >/dev/null  # into the page cache
best_us bash -c "cp '$dat' '$work/copy.dat' && sync -d '$work/copy.dat'"
floor_us=$last_us
printf '%-44s %11s %7s\n' "case (best of $runs)" "time" "x floor"
row "cp USERFILE.DAT + fdatasync of the copy"
time_case "cat USERFILE.DAT" cat "$dat"
time_case "cat USERFILE.DAT USERFILE.IDX" cat "$dat" "$idx"
cat_us=$last_us

# Batch requests, whole process (goal for ALL 24 PLUS 1: at most 1.50x the floor),
# and the same work as a short Python struct script.
time_case "drav2 ALL 24 PLUS 1" "$build/drav2" ALL 24 PLUS 1
time_case "drav2 ALL 11 EQU X" "$build/drav2" ALL 11 EQU X
time_case "drav2 --where=20>=0 ALL 24 PLUS 1" "$build/drav2" --where='20>=0' ALL 24 PLUS 1
if command -v python3 >/dev/null; then
  time_case "python3 struct script, ALL 24 PLUS 1" python3 "$here/all_plus_one.py" "$dat" "$idx"
fi

# Reading without changing: the listing and the audit, whole process, beside cat of
# both files and a Python struct script that writes the same tsv listing.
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
