#!/usr/bin/env bash
# A run waiting for DRAV2.JNL's lock, which another process holds (flock(1) here),
# ends on HUP, INT and TERM as any wait does: a batch run and --recover say so on
# standard error, the editor restores the terminal, each with the signal's status,
# and the files stay as they were.
# $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 12
bbs="$work/bbs"
data="$bbs/DATA"
run "$bbs" --recover  # makes the journal
[ "$rc" = 0 ] || fail "--recover: $rc $err"
sums() { md5sum "$data/USERFILE.DAT" "$data/USERFILE.IDX" "$data/DRAV2.JNL"; }
before=$(sums)

# Background jobs of a script ignore INT unless job control is on.
set -m
# Its own process group (job control), so that the sleep under flock goes with it.
flock "$data/DRAV2.JNL" sleep 120 </dev/null >/dev/null 2>&1 &
holder=$!
trap 'kill -- "-$holder" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do
  flock -n "$data/DRAV2.JNL" true || break
  sleep 0.05
done

for args in "2 1 EQU NEWNAME" "ALL 24 PLUS 1" "--recover" "--undo"; do
  for sig in HUP INT TERM; do
    # shellcheck disable=SC2086
    (cd "$bbs" && exec "$build/drav2" $args </dev/null >"$work/io/out" 2>"$work/io/err") &
    pid=$!
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "$args did not wait for the lock: $(cat "$work/io/err")"
    kill -s "$sig" "$pid"
    rc=0
    wait "$pid" 2>/dev/null || rc=$?
    [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$args, SIG$sig: status $rc"
    [ "$(cat "$work/io/err")" = "Stopped by signal after 0 records were written." ] ||
      fail "$args, SIG$sig: $(cat "$work/io/err")"
    [ ! -s "$work/io/out" ] || fail "$args, SIG$sig printed: $(cat "$work/io/out")"
    [ "$(sums)" = "$before" ] || fail "$args, SIG$sig changed the files"
    [ ! -e "$data/BBS.LOG" ] || fail "$args, SIG$sig logged: $(cat "$data/BBS.LOG")"
  done
done
set +m

# The editor waits in full screen; the signal gives the terminal back as it was.
tm new-session -d -s e2e -x 80 -y 25 -c "$bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 PS1='ready> ' bash --norc --noprofile -i"
wait_for '^ready>'
tm send-keys -t e2e "stty -g > $work/stty.before; echo ran-1" Enter
wait_for '^ran-1$'
for sig in HUP INT TERM; do
  tm send-keys -t e2e "clear; sh -c '\"\$0\"; echo status=\$?' $build/drav2" Enter
  wait_flag '#{alternate_on}' 1
  pid=
  for _ in $(seq 100); do
    pid=$(pgrep -s "$(flag '#{pane_pid}')" -x drav2) && break
    sleep 0.05
  done
  [ -n "$pid" ] || fail "no drav2 process"
  sleep 0.3
  kill -s "$sig" "$pid"
  wait_for "^status=$((128 + $(kill -l "$sig")))"
  wait_flag '#{alternate_on}' 0
  [ "$(flag '#{cursor_flag}')" = 1 ] || fail "SIG$sig: cursor left hidden"
  tm send-keys -t e2e "clear; stty -g > $work/stty.after; echo ran-$sig" Enter
  wait_for "^ran-$sig\$"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "SIG$sig: terminal modes not restored"
  [ "$(sums)" = "$before" ] || fail "editor, SIG$sig changed the files"
done
echo "journal_lock: ok"
