#!/usr/bin/env bash
# The real binary on a real terminal: the banner and a start-up failure in
# their colours in an 80 x 25 tmux pane, and the syntax summary piped into cat
# as plain text. $1 is the build directory.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
sock="drav2-startup-$$"
tmx() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# 1. "?" into a pipe: the summary as plain text, no escape or other control byte.
"$build/makebbs" "$work/bbs" 5 >/dev/null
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

# Runs drav2 with the given arguments in dir inside an 80 x 25 pane and waits
# for it to end; sets status and pane (the screen with its colours).
run_in_pane() {
  local dir=$1
  shift
  tmx new-session -d -s e2e -x 80 -y 25 "sleep 30"
  tmx set-option -g status off
  tmx set-option -g remain-on-exit on
  tmx resize-window -t e2e -x 80 -y 25
  # The pane's shell writes the exit status to a file: tmux's own pane_dead_status
  # is sometimes never filled in on a busy machine, although the pane is dead.
  rm -f "$work/status"
  tmx respawn-pane -k -t e2e \
    "cd '$dir' && LANG=C.UTF-8 TERM=xterm-256color '$build/drav2' $*; echo \$? >'$work/status.tmp' && mv '$work/status.tmp' '$work/status'"
  status=""
  for _ in $(seq 300); do
    [ -s "$work/status" ] && status=$(cat "$work/status") && break
    sleep 0.1
  done
  [ -n "$status" ] || fail "drav2 $* did not end: $(tmx capture-pane -p -t e2e | head -8)"
  # Dead means tmux has read all the pane's output.
  for _ in $(seq 300); do
    [ "$(tmx display-message -p -t e2e '#{pane_dead}')" = 1 ] && break
    sleep 0.1
  done
  pane=$(tmx capture-pane -p -e -S -50 -t e2e)  # with what scrolled off
  tmx kill-session -t e2e
  return 0
}

# Whether text follows the SGR parameter sgr in the pane (the foreground colour,
# perhaps among other parameters or other SGR sequences before the text).
has_colored() {
  local pane=$1 sgr=$2 text=$3 esc=$'\e'
  grep -qE "${esc}\[([0-9]+;)*${sgr}(;[0-9]+)*m(${esc}\[[0-9;]*m)*${text}" <<<"$pane"
}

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
