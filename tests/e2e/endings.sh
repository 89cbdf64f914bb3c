#!/usr/bin/env bash
# The ways drav2 ends, on drav2 itself in a real terminal (tmux runs it from an
# interactive shell on the demo board) while the line editor is open: every
# ending signal, the fatal ones, Ctrl-Z and fg, a resize to 60 x 20 and back,
# and a hang-up. Each time the terminal's modes, the cursor and the normal
# screen come back, and the data files are either as before or as the
# accepted edit left them, never anything between.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

# Runs a command in the pane's shell and waits until it has finished.
ran=0
shell_run() {
  ran=$((ran + 1))
  tm send-keys -t e2e "$1; echo ran-$ran" Enter
  wait_for "^ran-$ran\$"
}

make_board 40
data="$work/bbs/DATA"
cp "$data/USERFILE.DAT" "$work/dat.before"
cp "$data/USERFILE.IDX" "$work/idx.before"
tm new-session -d -s e2e -x 80 -y 25 -c "$work/bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 PS1='ready> ' bash --norc --noprofile -i"
wait_for '^ready>'
shell_run "stty -g > $work/stty.before"

# From the command prompt: field 1 (Name, row 3, column 12) open in the line editor.
open_name_field() {
  wait_for 'Command\? \['
  tm send-keys -t e2e E
  wait_for 'Enter field to edit'
  tm send-keys -t e2e 1 Enter
  wait_flag '#{cursor_x},#{cursor_y}' 11,2
}

# drav2 with field 1 open in the line editor.
start_editing() {
  # Through sh: an interactive bash drops the rest of a command list after SIGINT.
  tm send-keys -t e2e "clear; sh -c '\"\$0\"; echo status=\$?' $build/drav2" Enter
  open_name_field
  pid=$(pgrep -s "$(flag '#{pane_pid}')" -x drav2) || fail "no drav2 process"
}

# The shell is back with everything as before the start.
expect_restored() {
  local what=$1
  wait_for '^status='
  wait_flag '#{alternate_on}' 0
  [ "$(flag '#{cursor_flag}')" = 1 ] || fail "$what: cursor left hidden"
  ! screen | grep -q 'Command?' || fail "$what: drav2's screen left on the shell's"
  shell_run "clear; stty -g > $work/stty.after"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "$what: terminal modes not restored: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
}

expect_files() {  # old | new
  if [ "$1" = old ]; then
    cmp -s "$data/USERFILE.DAT" "$work/dat.before" || fail "$2: user file changed"
    cmp -s "$data/USERFILE.IDX" "$work/idx.before" || fail "$2: index changed"
  else
    ! cmp -s "$data/USERFILE.DAT" "$work/dat.before" || fail "$2: edit not written"
    [ "$(head -c 41 "$data/USERFILE.DAT" | tail -c 1)" = Z ] || fail "$2: not the edit"
    [ "$(head -c 1 "$data/USERFILE.IDX")" = Z ] || fail "$2: index does not agree"
  fi
}

# Every signal that ends the program, and the fatal ones it cannot hold.
for sig in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF PIPE XCPU IO PWR STKFLT RTMIN RTMAX \
  SEGV BUS FPE ILL ABRT TRAP SYS; do
  start_editing
  kill -s "$sig" "$pid"
  want=$((128 + $(kill -l "$sig")))
  wait_for "^status=$want"
  expect_restored "SIG$sig"
  expect_files old "SIG$sig"
done

# Ctrl-Z during the edit gives the shell back as it was; fg brings the edit back.
start_editing
tm send-keys -t e2e C-z
wait_for 'Stopped'
wait_flag '#{alternate_on}' 0
shell_run "stty -g > $work/stty.after"
cmp -s "$work/stty.before" "$work/stty.after" || fail "Ctrl-Z: terminal modes not restored"
tm send-keys -t e2e fg Enter
wait_flag '#{alternate_on}' 1
wait_flag '#{cursor_x},#{cursor_y}' 11,2
wait_for '^\[Record 1\]'
tm send-keys -t e2e Escape
wait_for 'Command\? \['
tm send-keys -t e2e q
expect_restored "Ctrl-Z and fg"
expect_files old "Ctrl-Z and fg"

# A resize to 60 x 20 and back while editing: keys typed meanwhile are dropped,
# the edit goes on where it was, and the accepted text is written whole.
start_editing
tm resize-window -t e2e -x 60 -y 20
wait_for 'The terminal is too small'
tm send-keys -t e2e X Enter
sleep 0.3
tm resize-window -t e2e -x 80 -y 25
wait_for '^\[Record 1\]'
wait_flag '#{cursor_x},#{cursor_y}' 11,2
tm send-keys -t e2e C-y Z Enter
wait_for 'Command\? \['
tm send-keys -t e2e q
expect_restored "resize"
expect_files new "resize"
cp "$data/USERFILE.DAT" "$work/dat.before"
cp "$data/USERFILE.IDX" "$work/idx.before"

# A hang-up: the terminal closes under the edit; drav2 ends and writes nothing.
tm new-session -d -s hup -x 80 -y 25 -c "$work/bbs" "env TERM=xterm-256color LANG=C.UTF-8 $build/drav2"
for _ in $(seq 300); do
  tm capture-pane -p -t hup | grep -q 'Command? \[' && break
  sleep 0.05
done
hup_pid=$(tm display-message -p -t hup '#{pane_pid}')
tm send-keys -t hup E 1 Enter
sleep 0.3
tm kill-session -t hup
for _ in $(seq 100); do
  kill -0 "$hup_pid" 2>/dev/null || break
  sleep 0.05
done
! kill -0 "$hup_pid" 2>/dev/null || fail "drav2 still runs after the hang-up"
expect_files old "hang-up"
# A change that fails while a signal comes: the signal is taken, the terminal comes
# back, and the failure is on standard error after the page, status 1; what the
# change wrote is put back. (Only where the build has the kill_at_write library.)
shim="$build/kill_at_write.so"
[ -e "$shim" ] || shim="$build/libkill_at_write.so"
if [ -e "$shim" ]; then
  tm send-keys -t e2e "clear; DRAV2_KILL_FILE=USERFILE.IDX DRAV2_KILL_SIGNAL=15 DRAV2_FAIL_FILE=USERFILE.DAT LD_PRELOAD=$shim $build/drav2 2>$work/failed.err; echo status=\$?" Enter
  open_name_field
  tm send-keys -t e2e C-y NEWNAME Enter
  wait_for '^status=1$'
  [ "$(cat "$work/failed.err")" = "Write to USERFILE.DAT failed at record 1." ] ||
    fail "the failure was not told: $(cat "$work/failed.err")"
  expect_restored "a failure while a signal came"
  expect_files old "a failure while a signal came"
fi
echo "endings: ok"
