#!/usr/bin/env bash
# Whole-process timings over a BBS of 32767 users. Each figure stands beside a floor
# from the same run, with its goal: the floor is bench_files (tests/bench/tools), one
# process that reads the user file in 64 KiB pieces, writes a copy and syncs it, about
# what reading it and writing it back once must cost.
# Usage: whole_process.sh BENCH_BUILD_DIR
# A case is one command run in the BBS's main directory, timed as the best of a few
# runs. Before each run the user file is laid out anew, as a board may leave it:
#   write  made by one write of the whole file (large page-cache folios)
#   cp     copied by cp (small folios)
#   drop   copied, synced, dropped from the page cache and read back (large folios)
# and both files are synced, so a run's own sync pays only for its own writes. The files
# keep their inodes throughout, so the journal beside them (DRAV2.JNL, laid anew too, as
# it is once a run has made it and before any change is in it) stays theirs: a run pays
# for its journal records and syncs, not for making the journal.
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${BENCH_RUNS:-5}
files=$build/bench_files
count_syncs=$build/libcount_syncs.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/makebbs" "$work/bbs" 32767
cd "$work/bbs"
dat=DATA/USERFILE.DAT
idx=DATA/USERFILE.IDX
jnl=DATA/DRAV2.JNL
cp "$dat" "$work/dat.pristine"
cp "$idx" "$work/idx.pristine"
# The journal as the first run that may write leaves it: its header alone.
"$build/drav2" --recover >/dev/null
cp "$jnl" "$work/jnl.pristine"

# Microseconds, read without starting a process, so a case's time is its own.
now_us() { now=${EPOCHREALTIME/./}; }

# lay_out LAYOUT: the user file anew from the pristine copy, and the index.
lay_out() {
  case $1 in
    write) "$files" write "$work/dat.pristine" "$dat" ;;
    cp) cp "$work/dat.pristine" "$dat" ;;
    drop) cp "$work/dat.pristine" "$dat" && "$files" drop "$dat" ;;
  esac
  rm -f "$work/copy.dat"
  cp "$work/idx.pristine" "$idx"
  cp "$work/jnl.pristine" "$jnl"
  sync "$dat" "$idx" "$jnl"
}

# best_us COMMAND...: sets last_us to the best wall time of $runs runs, each on the
# user file laid out as $layout says (cp when unset).
best_us() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    lay_out "${layout:-cp}"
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
    local us=$((end - start))
    if [[ -z $best || $us -lt $best ]]; then best=$us; fi
  done
  last_us=$best
}

# row LABEL [GOAL]: the last time, its ratio to the floor, and the goal for it.
row() {
  printf '%-48s %8d.%03d ms %7s  %s\n' "$1" $((last_us / 1000)) $((last_us % 1000)) \
    "$(awk -v t="$last_us" -v f="$floor_us" 'BEGIN { printf "%.2fx", t / f }')" "${2:-}"
}

# time_case LABEL GOAL COMMAND...: one row.
time_case() {
  local label=$1 goal=$2
  shift 2
  best_us "$@"
  row "$label" "$goal"
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# syncs COMMAND...: the fdatasync and fsync calls of one run of COMMAND, on the copied
# layout, counted by a library preloaded into it.
syncs() {
  lay_out cp
  COUNT_SYNCS_TO="$work/syncs" LD_PRELOAD="$count_syncs" "$@" >/dev/null 2>&1
  cat "$work/syncs"
}

printf '%-48s %11s %7s  %s\n' "case (best of $runs)" "time" "x floor" "goal"

# ALL 24 PLUS 1 on each layout, beside the floor and the in-place floor of that layout.
for layout in write cp drop; do
  case $layout in
    write) echo "user file made by one write:" ;;
    cp) echo "user file copied by cp:" ;;
    drop) echo "user file dropped from the page cache and read back:" ;;
  esac
  best_us "$files" floor "$dat" "$work/copy.dat"
  floor_us=$last_us
  row "  floor: read, write a copy, fdatasync"
  time_case "  in-place floor: stretches written back, 1 sync" "" "$files" inplace "$dat"
  time_case "  drav2 ALL 24 PLUS 1" "at most 1.00x" "$build/drav2" ALL 24 PLUS 1
  all_us=$last_us
  time_case "  the same without the journal" "" "$build/drav2_nojournal" ALL 24 PLUS 1
  echo "  the journal's cost: $(ratio "$all_us" "$last_us")x the run without it (goal: at most 1.3x)"
done
unset layout

# The rest on the copied layout, beside its floor.
best_us "$files" floor "$dat" "$work/copy.dat"
floor_us=$last_us
echo "user file copied by cp, beside its floor:"
# One batch edit, with and without the journal: its time, and its syncs counted.
time_case "drav2 2 1 EQU NEWNAME (one batch edit)" "" "$build/drav2" 2 1 EQU NEWNAME
time_case "the same without the journal" "" "$build/drav2_nojournal" 2 1 EQU NEWNAME
with=$(syncs "$build/drav2" 2 1 EQU NEWNAME)
without=$(syncs "$build/drav2_nojournal" 2 1 EQU NEWNAME)
echo "one batch edit's syncs: $with with the journal, $without without: $((with - without)) more (goal: at most 2 more)"


# Reading without changing: the listing, the audit and Verify, beside cat of both
# files and a Python struct script that writes the same tsv listing. These are short
# runs whose times swing with the machine's load, so they run together, under the
# same conditions: $read_runs rounds, each round laying the files out once (nothing
# here changes them) and running every case once, in an order turned by one place
# each round; each row is its case's best. A case is timed as a whole process, or,
# marked "own", by the time it writes itself.
read_labels=() read_commands=() read_statuses=() read_timings=()
read_case() {
  read_labels+=("$1")
  read_statuses+=("$2")
  read_commands+=("$3")
  read_timings+=("${4:-whole}")
}
read_case "cat USERFILE.DAT" 0 'cat "$dat"'
read_case "cat USERFILE.DAT USERFILE.IDX" 0 'cat "$dat" "$idx"'
if command -v python3 >/dev/null; then
  read_case "python3 struct script, the tsv listing" 0 'python3 "$here/list_users.py"'
fi
read_case "drav2 --list" 0 '"$build/drav2" --list'
read_case "drav2 --list --format=csv" 0 '"$build/drav2" --list --format=csv'
read_case "drav2 --list --format=json" 0 '"$build/drav2" --list --format=json'
read_case "drav2 --check (its base has findings)" 3 '"$build/drav2" --check'
# V in the interactive editor, in a terminal (bench_keys: a pseudo-terminal read
# through libvterm), from its key until its prompt is on the screen again.
read_case "drav2 V, key to prompt" 0 '"$build/bench_keys" "$build/drav2" V+' own
read_runs=${BENCH_READ_RUNS:-$((3 * runs))}
read_best=()
for ((round = 0; round < read_runs; round++)); do
  lay_out cp
  for ((k = 0; k < ${#read_commands[@]}; k++)); do
    c=$(((k + round) % ${#read_commands[@]}))
    status=0 own=""
    now_us
    start=$now
    if [[ ${read_timings[c]} == own ]]; then
      own=$(eval "${read_commands[c]}" 2>/dev/null) || status=$?
    else
      eval "${read_commands[c]}" >/dev/null 2>&1 || status=$?
    fi
    now_us
    if ((status != read_statuses[c])); then
      echo "${read_commands[c]}: exit status $status" >&2
      exit 1
    fi
    us=$((now - start))
    if [[ -n $own ]]; then us=$own; fi
    if [[ -z ${read_best[c]:-} || $us -lt ${read_best[c]} ]]; then read_best[c]=$us; fi
  done
done
# read_us LABEL: the best time of the case of that label, as last_us.
read_us() {
  local c
  for c in "${!read_labels[@]}"; do
    if [[ ${read_labels[c]} == "$1" ]]; then last_us=${read_best[c]}; fi
  done
}
echo "  reading without changing: the best of $read_runs rounds, each case once a round:"
for c in "${!read_labels[@]}"; do
  last_us=${read_best[c]}
  row "    ${read_labels[c]}"
done
read_us "cat USERFILE.DAT USERFILE.IDX"
cat_us=$last_us
read_us "drav2 --list"
tsv_us=$last_us
read_us "drav2 --list --format=csv"
csv_us=$last_us
read_us "drav2 --list --format=json"
json_us=$last_us
read_us "drav2 --check (its base has findings)"
check_us=$last_us
if command -v python3 >/dev/null; then
  read_us "python3 struct script, the tsv listing"
  echo "tsv listing: $(ratio "$last_us" "$tsv_us")x faster than the script (goal: at least 40x)"
fi
echo "csv listing: $(ratio "$csv_us" "$tsv_us")x the tsv listing (goal: at most 1.3x)"
echo "json listing: $(ratio "$json_us" "$tsv_us")x the tsv listing (goal: at most 1.5x)"
echo "--check: $(ratio "$check_us" "$cat_us")x cat of both files (goal: at most 3x)"
read_us "drav2 V, key to prompt"
echo "V, key to prompt: $(ratio "$last_us" "$cat_us")x cat of both files (goal: at most 1.5x)"

time_case "drav2 ALL 11 EQU X" "" "$build/drav2" ALL 11 EQU X
time_case "drav2 --where=20>=0 ALL 24 PLUS 1" "" "$build/drav2" --where='20>=0' ALL 24 PLUS 1
if command -v python3 >/dev/null; then
  time_case "python3 struct script, ALL 24 PLUS 1" "" python3 "$here/all_plus_one.py" "$dat" "$idx"
fi

