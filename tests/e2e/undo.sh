#!/usr/bin/env bash
# --history and --undo with the real binary: ALL taken back byte for byte, a record
# the board changed since left and counted, the undo itself undone, and the preview
# and the history writing nothing. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 20
bbs="$work/bbs"
data="$bbs/DATA"
sums() { md5sum "$data/USERFILE.DAT" "$data/USERFILE.IDX"; }
original=$(sums)

run "$bbs" ALL 24 PLUS 1
[ "$rc" = 0 ] || fail "ALL: $rc $err"
changed=$(sums)
journal=$(md5sum "$data/DRAV2.JNL")

run "$bbs" --history
[ "$rc" = 0 ] || fail "--history: $rc $err"
[[ $out =~ ^1\ \ [0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9:]{8}\ \ ALL\ 24\ PLUS\ 1\ \ [0-9]+\ records\ \ done$ ]] ||
  fail "--history: $out"

run "$bbs" --undo --dry-run
[ "$rc" = 0 ] || fail "--undo --dry-run: $rc $err"
[[ $out == *" records would be put back, 0 records changed since and left as they are." ]] ||
  fail "--undo --dry-run: $out"
[ "$(sums)" = "$changed" ] || fail "--undo --dry-run changed the files"
[ "$(md5sum "$data/DRAV2.JNL")" = "$journal" ] || fail "the preview wrote the journal"

run "$bbs" --undo
[ "$rc" = 0 ] || fail "--undo: $rc $err"
[[ $out == *"Record 1, Calls: "*" records put back, 0 records changed since and left as they are." ]] ||
  fail "--undo: $out"
[ "$(sums)" = "$original" ] || fail "--undo did not put the files back"
grep -q "Command Line: --undo" "$data/BBS.LOG" || fail "--undo was not logged"

run "$bbs" --history
[ "$(echo "$out" | head -1 | grep -c '^2  .*  --undo (run 1)  .*  done$')" = 1 ] || fail "--history: $out"
[ "$(echo "$out" | tail -1 | grep -c '  undone$')" = 1 ] || fail "--history: $out"

# The undo undone: ALL again, as it left the files.
run "$bbs" --undo=2
[ "$rc" = 0 ] || fail "--undo=2: $rc $err"
[ "$(sums)" = "$changed" ] || fail "--undo=2 did not redo the run"

# The board raises one user's calls since: that record is left and counted.
run "$bbs" --undo
[ "$rc" = 0 ] || fail "--undo after the redo: $rc $err"
run "$bbs" ALL 24 PLUS 1
printf '\x7f\x7f' | dd of="$data/USERFILE.DAT" bs=1 seek=$((1048 * 2 + 385)) conv=notrunc status=none
run "$bbs" --undo
[ "$rc" = 0 ] || fail "--undo with a record changed since: $rc $err"
[[ $out == *"Record 3, Calls: 32639 changed since; left as it is."* ]] || fail "--undo: $out"
[[ $out == *" records put back, 1 records changed since and left as they are." ]] || fail "--undo: $out"

# An undo stopped by SIGTERM right after it cut back the entries --delete ALL wrote
# past a short index: the message, --history and the redo count those three records,
# and the redo brings back the files the run had left. (Only where the build has the
# kill_at_write library.)
shim="$build/kill_at_write.so"
[ -e "$shim" ] || shim="$build/libkill_at_write.so"
if [ -e "$shim" ]; then
  rm -rf "$bbs"
  make_board 40
  truncate -s $((37 * 82)) "$data/USERFILE.IDX"
  run "$bbs" --delete ALL
  [ "$rc" = 0 ] || fail "--delete ALL: $rc $err"
  deleted=$(sums)
  rc=0
  # (The subshell's own standard error holds only its "Terminated".)
  (cd "$bbs" && DRAV2_KILL_FILE=DRAV2.JNL DRAV2_KILL_SIGNAL=15 LD_PRELOAD=$shim \
    "$build/drav2" --undo </dev/null >"$work/io/out" 2>"$work/io/err"
    exit $?) 2>/dev/null || rc=$?
  [ "$rc" = 143 ] || fail "the stopped undo ended with $rc"
  [ "$(cat "$work/io/err")" = "Stopped by signal after 3 records were written." ] ||
    fail "the stopped undo said: $(cat "$work/io/err")"
  [ "$(stat -c %s "$data/USERFILE.IDX")" = $((37 * 82)) ] || fail "the entries were not cut"
  run "$bbs" --history
  [[ $(echo "$out" | head -1) == *"  --undo (run 1)  3 records  done" ]] || fail "--history: $out"
  [[ $(echo "$out" | sed -n 2p) == *"  partly undone" ]] || fail "--history: $out"
  run "$bbs" --undo=2
  [ "$rc" = 0 ] || fail "--undo=2 of the stopped undo: $rc $err"
  [[ $out == *"3 records put back, 0 records changed since and left as they are." ]] ||
    fail "--undo=2 of the stopped undo: $out"
  [ "$(sums)" = "$deleted" ] || fail "--undo=2 did not bring back what the undo took back"
fi
echo "undo: ok"
