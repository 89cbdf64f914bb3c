#!/usr/bin/env bash
# The real binary's options: --help, --version and an unknown option, in an
# empty directory and in a board's directory. They read, create and log
# nothing: the board's files stay byte for byte as they were. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 5
printf 'An earlier line\r\n' >"$work/bbs/DATA/BBS.LOG"
mkdir "$work/empty"
# run's outputs live in a folder of their own, so writing them changes nothing
# that a snapshot lists (its ".." entry is the work directory).
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha256sum; ls -laR --time-style=+%s .); }

for dir in "$work/empty" "$work/bbs"; do
  before=$(snapshot "$dir")
  for opt in --help -h; do
    run "$dir" "$opt" 5 20 PLUS 1
    [ "$rc" = 0 ] || fail "$opt: exit status $rc"
    grep -q '^Usage: drav2 \[OPTION\]... \[REQUEST\]$' <<<"$out" || fail "$opt: no usage: $out"
    grep -q 'DRAV200.DOC and man drav2' <<<"$out" || fail "$opt: no pointer to the documents"
    if grep -q 'initializing' <<<"$out"; then fail "$opt printed the banner"; fi
    [ -z "$err" ] || fail "$opt: standard error: $err"
  done
  for opt in --version -V; do
    run "$dir" "$opt"
    [ "$rc" = 0 ] || fail "$opt: exit status $rc"
    [ "$out" = "drav2 v2.00ß²" ] || fail "$opt: '$out'"
    [ -z "$err" ] || fail "$opt: standard error: $err"
  done
  # Mistyped single-dash options, never bundled, and one that would reach the
  # terminal as an escape sequence: refused, echoed made safe.
  for opt in --foo -v -l -x -hV $'--\e]0;pwned\a'; do
    run "$dir" "$opt" 5 20 PLUS 1
    [ "$rc" = 1 ] || fail "$opt: exit status $rc"
    [ -z "$out" ] || fail "$opt: standard output: $out"
    shown=${opt//$'\e'/.}
    shown=${shown//$'\a'/.}
    [ "$err" = "drav2: unknown option $shown
Try 'drav2 --help'." ] || fail "$opt: '$err'"
  done
  run "$dir" --dry-run --where=20'<'10 --where=20'>='10 ALL 24 PLU 1
  [ "$rc" = 1 ] || fail "--where twice: exit status $rc"
  [ "$err" = "drav2: --where is given twice.
Try 'drav2 --help'." ] || fail "--where twice: '$err'"
  [ "$(snapshot "$dir")" = "$before" ] || fail "the options changed files in $dir"
done
[ -z "$(ls -A "$work/empty")" ] || fail "files created in the empty directory"

# After a lone -- an option-like argument is part of the request: here a
# refused user number, which runs the start-up and logs as before.
run "$work/bbs" -- --help
[ "$rc" = 1 ] || fail "-- --help: exit status $rc"
grep -q '^Command Line: --HELP$' <<<"$out$err" || fail "-- --help was not the request: $out"
grep -q $'^Command Line: --HELP\r$' "$work/bbs/DATA/BBS.LOG" || fail "-- --help was not logged"

# An option after the request is still part of it, and the refusal says where it goes.
run "$work/bbs" ALL 20 EQU 1 --dry-run
[ "$rc" = 1 ] || fail "a trailing --dry-run: exit status $rc"
[ "$err" = "Value not used: --DRY-RUN
Options go before the request: drav2 --dry-run ALL 20 EQU 1" ] ||
  fail "no hint for a trailing --dry-run: '$err'"
echo "options: ok"
