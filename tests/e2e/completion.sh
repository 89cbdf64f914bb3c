#!/usr/bin/env bash
# The bash completion in a real interactive bash: Tab after a handful of
# command lines completes the options, their values, the fields' numbers and
# labels and the actions a field takes. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || fail "bash-completion is not installed ($helpers)"
make_board 5

cat >"$work/rc" <<RC
PS1='ready> '
. $helpers
. $build/drav2.bash
bind 'set show-all-if-ambiguous on'
bind 'set completion-query-items 0'
bind 'set page-completions off'
bind 'set bell-style none'
RC
tm new-session -d -s e2e -x 120 -y 30 -c "$work/bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color HOME=$work bash --rcfile $work/rc -i"
wait_for '^ready>$'

# Types the line and a Tab (two for a list), then waits for the regular expression.
expect_completion() {  # typed, tabs, expected (extended regular expression)
  tm send-keys -t e2e -l "$1"
  for _ in $(seq "$2"); do tm send-keys -t e2e Tab; done
  wait_for "$3"
  tm send-keys -t e2e C-u C-l
  wait_for '^ready>$'
}

expect_completion 'drav2 --for' 1 '^ready> drav2 --format=$'
expect_completion 'drav2 --format=j' 1 '^ready> drav2 --format=json$'
expect_completion 'drav2 --color=' 1 '^always +auto +never'
expect_completion 'drav2 --stats --fields=1,last\ o' 1 '^ready> drav2 --stats --fields=1,Last\\ On$'
expect_completion 'drav2 --list --fields=Color\ m' 1 '^ready> drav2 --list --fields=Color\\ Menu\\ txt$'
expect_completion 'drav2 --where=secu' 1 '^ready> drav2 --where=Security$'
expect_completion "drav2 --where='20>5 and las" 1 "^ready> drav2 --where='20>5 and \"Last On\"'\$"
expect_completion 'drav2 --where=Pass' 1 '^ready> drav2 --where=Pass$'
expect_completion 'drav2 12 20 ' 2 '^CLEAR +EQUAL +MINUS +PLUS *$'
expect_completion 'drav2 -C . 5 41 ' 1 '^ready> drav2 -C \. 5 41 FLAG$'
expect_completion 'drav2 5 41 FLAG AB ' 2 '^OFF +ON *$'
expect_completion 'drav2 --hist' 1 '^ready> drav2 --history ?$'
expect_completion 'drav2 --dry-run al' 1 '^ready> drav2 --dry-run ALL$'
expect_completion 'drav2 ALL ' 2 '^10 +12 +14 +16 '
echo "completion: ok"
