#!/usr/bin/env bash
# The first run on a board makes DRAV2.JNL. Killed with SIGKILL (as a power cut would
# stop it) before the journal's first bytes are written, it leaves no journal the next
# run refuses: the next change, --history and --recover go on as on a fresh board.
# $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

need_kill_shim

bbs="$work/bbs"
sums() { md5sum "$bbs/DATA/USERFILE.DAT" "$bbs/DATA/USERFILE.IDX"; }
# The journal's first write goes to DRAV2.JNL, or to the file not yet named (which
# /proc names "... (deleted)"); each is tried on a fresh board.
kills=0
for file in DRAV2.JNL "(deleted)"; do
  rm -rf "$bbs"
  make_board 12
  before=$(sums)
  [ ! -e "$bbs/DATA/DRAV2.JNL" ] || fail "the demo board has a journal already"
  rc=0
  (cd "$bbs" && LD_PRELOAD="$shim" DRAV2_KILL_FILE="$file" exec "$build/drav2" 2 20 EQU 5 \
    </dev/null >"$work/io/out" 2>"$work/io/err") 2>/dev/null || rc=$?
  [ "$rc" = 137 ] || continue  # no write to such a file before the change was done
  kills=$((kills + 1))
  [ "$(sums)" = "$before" ] || fail "$file: the files changed before the journal was made"

  run "$bbs" --recover
  [ "$rc" = 0 ] && [ "$out" = "Nothing to recover." ] || fail "$file: --recover: $rc $out $err"
  run "$bbs" --history
  [ "$rc" = 0 ] && [ "$out" = "The journal holds no runs." ] || fail "$file: --history: $rc $out $err"
  run "$bbs" 2 20 EQU 5
  [ "$rc" = 0 ] || fail "$file: the next change: $rc $out $err"
  run "$bbs" --history
  [[ $out =~ ^1\ \ .*\ \ 2\ 20\ EQU\ 5\ \ 1\ record\ \ done$ ]] || fail "$file: --history after: $out"
done
[ "$kills" -gt 0 ] || fail "never killed at the journal's first write"
echo "journal_made: ok"
