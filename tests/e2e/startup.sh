#!/usr/bin/env bash
# The real binary on a real terminal: the banner and a start-up failure in
# their colours in an 80 x 25 tmux pane, and the syntax summary piped into cat
# as plain text. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

# 1. "?" into a pipe: the summary as plain text, no escape or other control byte.
make_board 5
summary=$(cd "$work/bbs" && LANG=C.UTF-8 "$build/drav2" '?' | cat)
grep -q '^Syntax for DRAV2 Batch Mode:$' <<<"$summary" || fail "no summary: $summary"
grep -q "first three characters mininum" <<<"$summary" || fail "summary incomplete"
if LC_ALL=C grep -q '[[:cntrl:]]' <<<"$summary"; then fail "control bytes in piped output"; fi

# Without a terminal the editor refuses, before any file is read or written.
mkdir -p "$work/empty"
rc=0
(cd "$work/empty" && "$build/drav2" </dev/null >"$work/out" 2>"$work/err") || rc=$?
[ "$rc" = 2 ] || fail "no terminal: exit status $rc, not 2"
grep -q '^drav2: the interactive editor needs a terminal;' "$work/err" || fail "no terminal message"
[ ! -s "$work/out" ] || fail "no terminal: output on stdout"
[ -z "$(ls -A "$work/empty")" ] || fail "no terminal: files created"

# 2. A start-up failure, interactively (full screen, then the page printed after
#    the terminal is restored) and in batch mode (line mode on a terminal).
for args in "" "1 1 equ x"; do
  run_in_pane "$work/empty" $args
  [ "$status" = 1 ] || fail "drav2 '$args': exit status $status, not 1"
  grep -q 'DRAV v2.00ß² initializing...' <<<"$pane" || fail "no banner for '$args': $pane"
  grep -q 'SYSPATHS.CFG not found. Program aborted.' <<<"$pane" || fail "no message for '$args'"
  # Colour 14 (yellow) is SGR 93, colour 12 (light red) SGR 91.
  has_colored "$pane" 93 "DRAV v2\.00" ||
    fail "banner not yellow for '$args': $(cat -v <<<"$pane")"
  has_colored "$pane" 91 "SYSPATHS\.CFG not found" ||
    fail "message not light red for '$args': $(cat -v <<<"$pane")"
  [ -z "$(ls -A "$work/empty")" ] || fail "files created by '$args'"
done
echo "startup e2e: ok"
