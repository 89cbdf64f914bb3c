#!/usr/bin/env bash
# The browser in a real terminal on the demo board: page with +, -, B, T and G,
# open the help screen and leave it with a key, quit with Q, and find the
# terminal settings and the normal screen as they were.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 40
tm new-session -d -s e2e -x 80 -y 25 -c "$work/bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color PS1='ready> ' bash --norc --noprofile -i"
wait_for '^ready>'

tm send-keys -t e2e "stty -g > $work/stty.before" Enter
tm send-keys -t e2e "clear; $build/drav2; echo status=\$?" Enter
wait_for '^\[Record 1\] .*\[(Active |Deleted)\]'
wait_for 'Command\? \[EDUFCTBGVARQ\+-\?\]:'
screen | grep -q "Morl's D.R.A.V." || fail "no title on row 1"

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
[ "$(flag '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(flag '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
tm send-keys -t e2e "stty -g > $work/stty.after" Enter
wait_file "$work/stty.after"
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"

# Started elsewhere, -C names the board.
tm send-keys -t e2e "cd / && clear && $build/drav2 -C $work/bbs; echo status=\$?" Enter
wait_for '^\[Record 1\] .*\[(Active |Deleted)\]'
tm send-keys -t e2e 'q'
wait_for '^status=0'
echo "browser e2e: ok"
