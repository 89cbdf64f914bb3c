#!/usr/bin/env bash
# The terminal layer in a real terminal: tmux runs termdemo from an interactive
# shell in an 80 x 25 pane. It must show coloured code-page-437 text, read keys
# (an arrow, a lone Esc, Ctrl-C as a key), discard keys typed while the pane is
# too small, suspend on Ctrl-Z and redraw on fg, and leave the terminal as it
# was, after q and after SIGTERM. Line mode into a pipe writes no escape code.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"
demo="$build/termdemo"

wait_gone() {
  for _ in $(seq 1 300); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still shown: $1"
}

tm new-session -d -s e2e -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin HOME=$work HISTFILE=/dev/null TERM=screen LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i" \; \
  set -g status off \; set -g remain-on-exit on
wait_for '\$'
expect_flag '#{pane_width}x#{pane_height}' 80x25

tm send-keys -t e2e "stty -g > $work/before; echo shell-screen" Enter
wait_for shell-screen

# Full screen: colours and glyphs.
tm send-keys -t e2e "$demo" Enter
wait_for 'termdemo: keys and glyphs'
expect_flag '#{alternate_on}' 1
screen | grep -qF '║☺☻♥♦♣♠ ß² ░▒▓ ⌂║' || fail "CP437 glyphs"
screen | grep -qF 'controls:  •◘○◙♪← end' || fail "control bytes as glyphs"
tm capture-pane -e -p -t e2e | head -1 | grep -qF $'\e[97m\e[44m termdemo' || fail "title colours"

# Keys: an arrow, a lone Esc, a letter after it, Ctrl-Left, Ctrl-C as key 3.
tm send-keys -t e2e Up
wait_for 'Key: 0;72'
tm send-keys -t e2e Escape
wait_for 'Key: 27'
sleep 0.3
tm send-keys -t e2e x C-Left C-c
wait_for 'Key: 3'
screen | sed -n '12,17p' | tr -s ' ' >"$work/keys"
printf 'key 0;72\nkey 27\nkey 120\nkey 0;115\nkey 3\n\n' | diff - "$work/keys" || fail "key list"

# Too small: a notice, and keys typed meanwhile are dropped.
tm resize-window -t e2e -x 60 -y 20
wait_for 'The terminal is too small\.'
tm send-keys -t e2e Enter z
sleep 1  # time for the keys to be read (and dropped) on a busy machine
tm resize-window -t e2e -x 80 -y 25
wait_for 'termdemo: keys and glyphs'
sleep 0.2
screen | grep -qF 'Key: 3' || fail "keys typed while too small were not dropped"

# Ctrl-Z: the shell's screen and modes while stopped, a full redraw after fg.
tm send-keys -t e2e C-z
wait_for 'Stopped'
expect_flag '#{alternate_on}' 0
expect_flag '#{cursor_flag}' 1
tm send-keys -t e2e "stty -g > $work/stopped" Enter
wait_file "$work/stopped"
cmp -s "$work/before" "$work/stopped" || fail "modes while stopped differ"
tm send-keys -t e2e "fg" Enter
wait_for 'termdemo: keys and glyphs'
expect_flag '#{alternate_on}' 1
screen | grep -qF '║☺☻♥♦♣♠ ß² ░▒▓ ⌂║' || fail "no redraw after fg"
tm send-keys -t e2e Down
wait_for 'Key: 0;80'

# q: the shell's screen comes back, with its modes.
tm send-keys -t e2e q
wait_gone 'termdemo: keys and glyphs'
tm send-keys -t e2e "echo exit=\$?; stty -g > $work/after" Enter
wait_for 'exit=0'
wait_file "$work/after"
expect_flag '#{alternate_on}' 0
expect_flag '#{cursor_flag}' 1
screen | grep -qF shell-screen || fail "the shell's screen did not come back"
cmp -s "$work/before" "$work/after" || fail "terminal modes differ after q"

# SIGTERM from outside restores the terminal too.
rm -f "$work/after"
tm send-keys -t e2e "clear; $demo; echo exit=\$?; stty -g > $work/after" Enter
wait_for 'termdemo: keys and glyphs'
shell=$(flag '#{pane_pid}')
pid=$(ps -o pid= --ppid "$shell" | tr -d ' ' | head -1)
[ -n "$pid" ] || fail "no termdemo process"
kill -TERM "$pid"
wait_for 'exit=143'
wait_file "$work/after"
expect_flag '#{alternate_on}' 0
cmp -s "$work/before" "$work/after" || fail "terminal modes differ after SIGTERM"

# Line mode into a pipe: text only, glyphs in UTF-8 or ASCII by the locale.
LANG=C.UTF-8 LC_ALL= "$demo" --lines | cat >"$work/lines"
grep -q $'\e' "$work/lines" && fail "escape code in line mode"
grep -qF '╔══' "$work/lines" || fail "line mode glyphs"
LANG=C LC_ALL= "$demo" --lines | cat >"$work/ascii"
LC_ALL=C grep -q $'[\x80-\xff\e]' "$work/ascii" && fail "non-ASCII in C-locale line mode"
grep -qF '+--------------+' "$work/ascii" || fail "ASCII stand-ins"
echo "terminal e2e: ok"
