# The preamble the end-to-end scripts share; each sources it with the build
# directory as its $1. It sets build (that directory), work (a fresh directory,
# removed on exit) and a tmux server on a socket of the script's own, whose
# pane under test is the session e2e.
build=$(cd "$1" && pwd)
work=$(mktemp -d)
sock="drav2-$(basename "$0" .sh)-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t e2e; }

# Ends the test with the message, and the screen when a pane is open.
fail() {
  local shown
  echo "FAIL: $*" >&2
  if shown=$(screen 2>/dev/null); then
    printf -- '--- screen ---\n%s\n' "$shown" >&2
  fi
  exit 1
}

# Sets shim to the kill_at_write library of this build, or ends the script as
# skipped when the build has none (the sanitizer build leaves it out).
need_kill_shim() {
  shim="$build/kill_at_write.so"
  [ -e "$shim" ] || shim="$build/libkill_at_write.so"
  if [ ! -e "$shim" ]; then
    echo "$(basename "$0" .sh): no kill_at_write library in this build (sanitizers); skipped"
    exit 0
  fi
}

# A demo board of n records in $work/bbs.
make_board() { "$build/makebbs" "$work/bbs" "$1" >/dev/null; }

# The waits allow 30 seconds: a busy machine can be that slow.
wait_for() {  # extended regular expression on the screen
  for _ in $(seq 600); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  fail "never saw: $1"
}
flag() { tm display-message -p -t e2e "$1"; }
expect_flag() {  # tmux format, value
  local got
  got=$(flag "$1")
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
}
wait_flag() {  # tmux format, value
  for _ in $(seq 600); do
    [ "$(flag "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 is $(flag "$1"), not $2"
}
wait_file() {  # until it is there and not empty
  for _ in $(seq 600); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  fail "no file $1"
}

# Runs drav2 in dir with the arguments and no standard input, both streams into
# files of their own folder (so that nothing in $work/bbs or its ".." changes);
# sets rc, out and err.
mkdir "$work/io"
run() {
  local dir=$1
  shift
  rc=0
  (cd "$dir" && LANG=C.UTF-8 "$build/drav2" "$@" </dev/null >"$work/io/out" 2>"$work/io/err") || rc=$?
  out=$(cat "$work/io/out")
  err=$(cat "$work/io/err")
}

# Runs drav2 with the given arguments (words of a shell command line) in dir
# inside an 80 x 25 pane, with the variables of pane_env (NAME=value words) when
# it is set, and waits for it to end; sets status and pane (the
# screen with its colours, and what scrolled off).
run_in_pane() {
  local dir=$1
  shift
  tm new-session -d -s e2e -x 80 -y 25 "sleep 30"
  tm set-option -g status off
  tm set-option -g remain-on-exit on
  tm resize-window -t e2e -x 80 -y 25
  # The pane's shell writes the exit status to a file: tmux's own pane_dead_status
  # is sometimes never filled in on a busy machine, although the pane is dead.
  rm -f "$work/status"
  tm respawn-pane -k -t e2e \
    "cd '$dir' && LANG=C.UTF-8 TERM=xterm-256color ${pane_env:-} '$build/drav2' $*; echo \$? >'$work/status.tmp' && mv '$work/status.tmp' '$work/status'"
  for _ in $(seq 600); do
    [ -s "$work/status" ] && break
    sleep 0.05
  done
  [ -s "$work/status" ] || fail "drav2 $* did not end"
  status=$(cat "$work/status")
  # Dead means tmux has read all the pane's output.
  for _ in $(seq 300); do
    [ "$(flag '#{pane_dead}')" = 1 ] && break
    sleep 0.1
  done
  pane=$(tm capture-pane -p -e -S -50 -t e2e)
  tm kill-session -t e2e
}

# Whether text follows the SGR parameter sgr in the pane (the foreground colour,
# perhaps among other parameters or other SGR sequences before the text).
has_colored() {
  local pane=$1 sgr=$2 text=$3 esc=$'\e'
  grep -qE "${esc}\[([0-9]+;)*${sgr}(;[0-9]+)*m(${esc}\[[0-9;]*m)*${text}" <<<"$pane"
}
