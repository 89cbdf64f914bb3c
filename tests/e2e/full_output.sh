#!/usr/bin/env bash
# The real binary with standard output on /dev/full, or closed: every kind of run
# says that its output was lost, on standard error, status 1; a batch request that
# was applied says so too, with status 4, so a script does not make the change
# again, and so does a --recover that made something whole. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 40
lost='drav2: Write to standard output failed.'
applied='drav2: Write to standard output failed; the request was applied.'

# Runs drav2 in the board with standard output on /dev/full, or closed when
# $closed is 1; sets rc and err.
closed=0
run_lost() {
  rc=0
  if [ "$closed" = 1 ]; then
    (cd "$work/bbs" && "$build/drav2" "$@" </dev/null >&- 2>"$work/io/err") || rc=$?
  else
    (cd "$work/bbs" && "$build/drav2" "$@" </dev/null >/dev/full 2>"$work/io/err") || rc=$?
  fi
  err=$(cat "$work/io/err")
}
# Field 20 (Security) of record $1, as the listing shows it.
security() { (cd "$work/bbs" && "$build/drav2" --list --fields=20 | awk -F'\t' -v n="$1" '$1 == n { print $3 }'); }
files() { cat "$work/bbs"/DATA/USERFILE.* | md5sum; }

before=$(files)
for args in '?' --help --version --list '--list --format=json' --check --stats '--dry-run 12 20 EQU 50'; do
  # shellcheck disable=SC2086  # the words of each case are its arguments
  run_lost $args
  [ "$rc" = 1 ] || fail "$args: exit status $rc"
  [ "$err" = "$lost" ] || fail "$args: standard error: $err"
done
[ "$(files)" = "$before" ] || fail "a run that changes nothing changed the board's files"

# A refused request keeps its reason on standard error, then says the output was lost.
run_lost 12 20 EQU
[ "$rc" = 1 ] || fail "a refusal: exit status $rc"
grep -q '^Missing Value1 for EQU$' <<<"$err" || fail "a refusal lost its reason: $err"
[ "$(tail -1 <<<"$err")" = "$lost" ] || fail "a refusal: $err"

for closed in 0 1; do
  value=$((60 + closed))
  run_lost 12 20 EQU "$value"
  [ "$rc" = 4 ] || fail "12 20 EQU $value, closed=$closed: exit status $rc"
  [ "$err" = "$applied" ] || fail "12 20 EQU $value, closed=$closed: $err"
  [ "$(security 12)" = "$value" ] || fail "12 20 EQU $value was not applied: $(security 12)"
done
run_lost ALL 20 EQU 70
[ "$rc" = 4 ] && [ "$err" = "$applied" ] || fail "ALL 20 EQU 70: status $rc, $err"
[ "$(security 1)" = 70 ] || fail "ALL 20 EQU 70 was not applied"

# The modes of the journal: its history and an undo's preview lose their lines as a
# read-only mode does; an undo that was made says so, status 4, since a second --undo
# would take back the run before it.
for args in --history '--undo --dry-run'; do
  # shellcheck disable=SC2086  # the words of each case are its arguments
  run_lost $args
  [ "$rc" = 1 ] && [ "$err" = "$lost" ] || fail "$args: status $rc, $err"
done
run_lost --undo
[ "$rc" = 4 ] && [ "$err" = "$applied" ] || fail "--undo: status $rc, $err"
[ "$(security 1)" != 70 ] || fail "--undo of ALL 20 EQU 70 was not made"
run_lost --delete 3
[ "$rc" = 4 ] && [ "$err" = "$applied" ] || fail "--delete 3: status $rc, $err"

# --recover with nothing to recover has lost its only line; one that made a change
# whole has done its work, status 4, so the script that starts the board knows.
run_lost --recover
[ "$rc" = 1 ] && [ "$err" = "$lost" ] || fail "--recover, nothing to recover: status $rc, $err"
shim="$build/kill_at_write.so"
[ -e "$shim" ] || shim="$build/libkill_at_write.so"
if [ -e "$shim" ]; then
  for closed in 0 1; do
    value=$((80 + closed))
    rc=0
    (cd "$work/bbs" && LD_PRELOAD="$shim" DRAV2_KILL_FILE=USERFILE.DAT exec "$build/drav2" 12 20 EQU "$value" \
      </dev/null >/dev/null 2>&1) || rc=$?
    [ "$rc" = 137 ] || fail "12 20 EQU $value was not killed: $rc"
    run_lost --recover
    [ "$rc" = 4 ] && [ "$err" = "$applied" ] || fail "--recover, closed=$closed: status $rc, $err"
    [ "$(security 12)" = "$value" ] || fail "--recover, closed=$closed: not finished: $(security 12)"
  done
fi

# A reader that goes away while an undo's lines are written: the undo was made, so
# status 4, never an end by SIGPIPE. The lines are more than a pipe holds.
rm -rf "$work/bbs"
make_board 3000
(cd "$work/bbs" && "$build/drav2" ALL 20 EQU 70 >/dev/null)
rc=0
(cd "$work/bbs" && "$build/drav2" --undo </dev/null 2>"$work/io/err" | head -c 1 >/dev/null) || rc=$?
err=$(cat "$work/io/err")
[ "$rc" = 4 ] && [ "$err" = "$applied" ] || fail "--undo into a closed pipe: status $rc, $err"
[ "$(security 1)" != 70 ] || fail "--undo into a closed pipe was not made"

# A run that changes nothing ends as cat does when its reader goes away early: by
# SIGPIPE, without a word, having changed nothing. The lines are more than a pipe holds.
before=$(files)
rc=0
(cd "$work/bbs" && exec "$build/drav2" --list </dev/null 2>"$work/io/err") | head -c 1 >/dev/null ||
  rc=${PIPESTATUS[0]}
[ "$rc" = 141 ] && [ ! -s "$work/io/err" ] || fail "--list into a closed pipe: status $rc, $(cat "$work/io/err")"
[ "$(files)" = "$before" ] || fail "--list into a closed pipe changed the board's files"
echo "full_output: ok"
