#!/usr/bin/env bash
# drav2 killed with SIGKILL, as a power cut would stop it, then drav2 --recover:
# a change killed between its index write and its record write is finished in both
# files; ALL killed at a random moment is all old, or all new where it had finished,
# and a field the board wrote meanwhile keeps the board's bytes.
# $1 is the build directory. DRAV2_CRASH_RUNS sets how many ALL runs are killed.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

need_kill_shim

make_board 12
bbs="$work/bbs"
idx="$bbs/DATA/USERFILE.IDX"
dat="$bbs/DATA/USERFILE.DAT"
name_in() { dd if="$1" bs=1 skip="$2" count=7 status=none; }

run "$bbs" --check
check_before="$rc $out"
rc=0
(cd "$bbs" && LD_PRELOAD="$shim" DRAV2_KILL_FILE=USERFILE.DAT exec "$build/drav2" 2 1 EQU NEWNAME \
  </dev/null >"$work/io/out" 2>"$work/io/err") || rc=$?
[ "$rc" = 137 ] || fail "not killed at the record's write: $rc $(cat "$work/io/err")"
[ "$(name_in "$idx" 82)" = NEWNAME ] || fail "the index was not written before the kill"
[ "$(name_in "$dat" $((1048 + 40)))" != NEWNAME ] || fail "the record was written before the kill"
run "$bbs" --recover
[ "$rc" = 0 ] || fail "--recover: $rc $err"
[ "$out" = "Finished the change to record 2 of run 1." ] || fail "--recover said: $out"
[ "$(name_in "$idx" 82)" = NEWNAME ] || fail "the index lost the change"
[ "$(name_in "$dat" $((1048 + 40)))" = NEWNAME ] || fail "the record was not finished"
run "$bbs" --check
[ "$rc $out" = "$check_before" ] || fail "--check after recovery: $rc $out"
run "$bbs" --recover
[ "$out" = "Nothing to recover." ] || fail "a second --recover: $out"

# ALL 24 PLUS 1 on 20000 users (about a tenth of a second) killed at a random moment,
# while the board writes record 5's Last On at another.
"$build/makebbs" "$work/all" 20000 >/dev/null
run "$work/all" --recover  # the journal is there from the start
board_write() {
  printf '122526' | dd of="$1/DATA/USERFILE.DAT" bs=1 seek=$((4 * 1048 + 375)) conv=notrunc status=none
}
mkdir "$work/old" "$work/new"
cp -a "$work/all/." "$work/old"
board_write "$work/old"
cp -a "$work/old/." "$work/new"
started=$(date +%s%N)
run "$work/new" "ALL 24 PLUS 1"
# The kills fall anywhere from the start to a little past the end of such a run.
span=$((($(date +%s%N) - started) / 1000000 * 5 / 4 + 1))
[ "$rc" = 0 ] || fail "ALL without a kill: $rc $err"
ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
sums() { cat "$1/DATA/USERFILE.DAT" "$1/DATA/USERFILE.IDX" | md5sum; }
old=$(sums "$work/old")
new=$(sums "$work/new")
[ "$old" != "$new" ] || fail "ALL changed nothing"

runs=${DRAV2_CRASH_RUNS:-4}
olds=0
news=0
finished=0
undone=0
for i in $(seq "$runs"); do
  rm -rf "$work/run"
  cp -a "$work/all" "$work/run"
  kill_ms=$((RANDOM % span))
  write_ms=$((RANDOM % span))
  (cd "$work/run" && exec "$build/drav2" "ALL 24 PLUS 1" </dev/null >"$work/io/out" 2>"$work/io/err") &
  pid=$!
  (sleep "$(ms "$write_ms")" && board_write "$work/run") &
  writer=$!
  sleep "$(ms "$kill_ms")"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  wait "$writer"
  run "$work/run" --recover
  [ "$rc" = 0 ] || fail "run $i: --recover: $rc $err"
  now=$(sums "$work/run")
  if [ "$now" = "$new" ]; then
    news=$((news + 1))
  elif [ "$now" = "$old" ]; then
    # Killed after it said it was done: its done record was synced, so nothing undoes it.
    [ "$status" != 0 ] || fail "run $i: finished, but all old after --recover"
    olds=$((olds + 1))
    case $out in *"Undid run"*) undone=$((undone + 1)) ;; esac
  else
    fail "run $i (kill at ${kill_ms} ms, board write at ${write_ms} ms): neither all old nor all new; --recover said: $out"
  fi
  [ "$status" != 0 ] || finished=$((finished + 1))
done
echo "crash: $runs runs (kills within $span ms) of ALL killed at random: $olds all old ($undone of them undone by --recover), $news all new ($finished had finished)"
