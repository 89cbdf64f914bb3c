#!/usr/bin/env bash
# The real binary in line mode: refusals, failures and warnings on standard
# error, everything else on standard output, in the page's order when both go
# to one place, and colour only on the stream that is a terminal. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"
make_board 5

# 1. A refusal: its line on standard error, the rest of the page on standard output.
run "$work/bbs" 0 20 PLUS 5
[ "$rc" = 1 ] || fail "refusal: exit status $rc"
[ "$err" = "Invalid User number:  0" ] || fail "refusal on standard error: '$err'"
grep -q '^Command Line: 0 20 PLUS 5$' <<<"$out" || fail "no echo on standard output: $out"
grep -q '^Syntax for DRAV2 Batch Mode:$' <<<"$out" || fail "no summary on standard output"
if grep -q 'Invalid' <<<"$out"; then fail "the refusal is on standard output too"; fi

# 2. A result: all on standard output.
run "$work/bbs" 5 20 EQU 30
[ "$rc" = 0 ] || fail "result: exit status $rc"
[ -z "$err" ] || fail "result: standard error: $err"
grep -q '^Record 5, Security: .* -> 30$' <<<"$out" || fail "no result line: $out"

# 3. Both streams into one file keep the page's order.
rc=0
(cd "$work/bbs" && "$build/drav2" 5 20 EQU 12ABC >"$work/both" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "2>&1: exit status $rc"
line_of() { grep -n -m1 -e "$1" "$work/both" | cut -d: -f1; }
echo_at=$(line_of '^Command Line:')
refusal_at=$(line_of '^Invalid Value1: 12ABC$')
summary_at=$(line_of '^Syntax for')
[ -n "$echo_at" ] && [ -n "$refusal_at" ] && [ -n "$summary_at" ] &&
  [ "$echo_at" -lt "$refusal_at" ] && [ "$refusal_at" -lt "$summary_at" ] ||
  fail "2>&1 out of order: $(cat "$work/both")"

# 4. The cron example of the batch documentation keeps the reason.
rc=0
reason=$(cd "$work/bbs" && "$build/drav2" "ALL 1 EQU X" 2>&1 >/dev/null) || rc=$?
[ "$rc" = 1 ] && [ "$reason" = "Can't use ALL with field # 1" ] || fail "cron: $rc '$reason'"

# 5. Colour per stream: standard error on the terminal is coloured, the standard
#    output redirected to a file is plain text.
run_in_pane "$work/bbs" 0 20 PLUS 5 ">'$work/piped'"
[ "$status" = 1 ] || fail "pane: exit status $status"
# Colour 12 (light red) is SGR 91.
has_colored "$pane" 91 "Invalid User number" ||
  fail "the refusal is not light red on the terminal: $(cat -v <<<"$pane")"
if grep -q $'\e' "$work/piped"; then fail "escape codes in the redirected standard output"; fi
grep -q '^Syntax for DRAV2 Batch Mode:$' "$work/piped" || fail "no summary in the redirected output"

# 6. --color and NO_COLOR: never and NO_COLOR keep the terminal plain, always
#    colours a pipe, and always wins over NO_COLOR.
for how in "--color=never" "NO_COLOR=1"; do
  if [ "$how" = NO_COLOR=1 ]; then pane_env=$how; set --; else pane_env=; set -- "$how"; fi
  run_in_pane "$work/bbs" "$@" 0 20 PLUS 5
  [ "$status" = 1 ] || fail "$how: exit status $status"
  grep -q 'Invalid User number' <<<"$pane" || fail "$how: no refusal: $pane"
  if grep -q $'\e\[[0-9;]*9[0-7]' <<<"$pane"; then fail "$how: colours on the terminal"; fi
done
pane_env=NO_COLOR=
run_in_pane "$work/bbs" 0 20 PLUS 5
has_colored "$pane" 91 "Invalid User number" || fail "an empty NO_COLOR took the colours away"
pane_env=
rc=0
(cd "$work/bbs" && NO_COLOR=1 "$build/drav2" --color=always 0 20 PLUS 5 >"$work/piped" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "--color=always: exit status $rc"
grep -q $'\e\[91;40mInvalid User number' "$work/piped" || fail "--color=always: no colours in the pipe"

# 7. A line longer than the page's 80 columns comes out whole, so grep finds it.
long="12ABC$(printf 'ABCDEFGHIJ%.0s' $(seq 9))"
run "$work/bbs" 5 20 EQU "$long"
[ "$rc" = 1 ] || fail "long value: exit status $rc"
[ "$err" = "Invalid Value1: $long" ] || fail "long refusal not one line: '$err'"
grep -qx "Command Line: 5 20 EQU $long" <<<"$out" || fail "long echo not one line: $out"

echo "line mode: ok"
