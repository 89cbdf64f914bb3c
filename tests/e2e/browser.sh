#!/usr/bin/env bash
# The browser in a real terminal on the demo board: page with +, -, B, T and G,
# open the help screen and leave it with a key, quit with Q, and find the
# terminal settings and the normal screen as they were.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
sock="drav2-browser-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tm capture-pane -p -t e2e >&2 || true
  exit 1
}

# Waits until the pane shows text matching the pattern.
wait_for() {
  local pattern=$1
  for _ in $(seq 300); do
    if tm capture-pane -p -t e2e | grep -qE -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "never saw: $pattern"
}

"$build/makebbs" "$work/bbs" 40 >/dev/null
tm -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$work/bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color PS1='ready> ' bash --norc --noprofile -i"
wait_for '^ready>'

tm send-keys -t e2e "stty -g > $work/stty.before" Enter
tm send-keys -t e2e "clear; $build/drav2; echo status=\$?" Enter
wait_for '^\[Record 1\] .*\[(Active |Deleted)\]'
wait_for 'Command\? \[EDUFCTBGVARQ\+-\?\]:'
tm capture-pane -p -t e2e | grep -q "Morl's D.R.A.V." || fail "no title on row 1"

tm send-keys -t e2e '+'
wait_for '^\[Record 2\]'
tm send-keys -t e2e '-'
wait_for '^\[Record 1\]'
tm send-keys -t e2e 'B'
wait_for '^\[Record 40\]'
tm send-keys -t e2e 'T'
wait_for '^\[Record 1\]'
tm send-keys -t e2e 'G'
wait_for 'Record \? \[1 - 40\]:'
tm send-keys -t e2e '12' Enter
wait_for '^\[Record 12\]'

tm send-keys -t e2e '?'
wait_for 'Help Screen \(Interactive Mode\)'
wait_for 'Bottom of file \(# 40\)'
wait_for 'Press any key to resume\.'
tm send-keys -t e2e 'x'
wait_for '^\[Record 12\] .*Morl'

tm send-keys -t e2e 'q'
wait_for '^status=0'
wait_for '^ready>$'
[ "$(tm display-message -p -t e2e '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tm display-message -p -t e2e '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
tm send-keys -t e2e "stty -g > $work/stty.after" Enter
for _ in $(seq 300); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"
echo "browser e2e: ok"
