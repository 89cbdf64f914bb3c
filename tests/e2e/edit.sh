#!/usr/bin/env bash
# --edit in a real terminal: the editor a small script, the question answered with
# a long line that says no, and then with Ctrl-C. Nothing is changed, the whole answer
# is taken (none of it reaches the shell after drav2), the kept edit is named, and the
# terminal's settings are as they were. A change a crash left unfinished is made
# whole before the listing is made.
# $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 12
bbs="$work/bbs"
sums() { md5sum "$bbs/DATA/USERFILE.DAT" "$bbs/DATA/USERFILE.IDX"; }
before=$(sums)
cat >"$work/ed.sh" <<'SCRIPT'
#!/bin/sh
sed -i 's/Georgetown/SAN JOSE, CA/' "$1"
SCRIPT
chmod +x "$work/ed.sh"
mkdir "$work/tmp"

tm new-session -d -s e2e -x 80 -y 25 -c "$bbs" \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color TMPDIR=$work/tmp PS1='ready> ' bash --norc --noprofile -i"
wait_for '^ready>'
tm send-keys -t e2e "stty -g > $work/stty.before" Enter
tm send-keys -t e2e "clear; EDITOR=$work/ed.sh $build/drav2 --edit --fields=7; echo status=\$?" Enter
wait_for 'Apply [0-9]+ changes? to [0-9]+ users?\? \(y/N\)'
# An answer longer than any word: what follows its first 64 bytes is still the answer.
tm send-keys -t e2e -l "$(printf '%-64s' 'no thank you')echo LEAKED"
tm send-keys -t e2e Enter
wait_for '^status=0'
wait_for '^ready>'
screen | grep -q '^Nothing was changed\.' || fail "no 'Nothing was changed.'"
sleep 0.3
screen | grep -q '^LEAKED' && fail "the rest of the answer reached the shell"
[ "$(sums)" = "$before" ] || fail "the files changed"
tm send-keys -t e2e "stty -g > $work/stty.after" Enter
wait_file "$work/stty.after"
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"

# Ctrl-C at the question: a no that still names the kept edit, then the signal ends
# drav2 as it would any program.
tm send-keys -t e2e "clear; EDITOR=$work/ed.sh $build/drav2 --edit --fields=7" Enter
wait_for 'Apply [0-9]+ changes? to [0-9]+ users?\? \(y/N\)'
tm send-keys -t e2e C-c
wait_for '^Nothing was changed\.'
wait_for '^ready>'
screen | tr -d '\n' | grep -q 'the edit is kept in .*applies it\.' || fail "Ctrl-C: the kept edit is not named"
[ "$(sums)" = "$before" ] || fail "Ctrl-C: the files changed"
tm send-keys -t e2e "stty -g > $work/stty.after2" Enter
wait_file "$work/stty.after2"
cmp -s "$work/stty.before" "$work/stty.after2" || fail "Ctrl-C: terminal settings changed"
# A change killed between its index and record writes is made whole before the
# listing to edit is made: the editor sees the new name in both files' agreement.
shim="$build/kill_at_write.so"
[ -e "$shim" ] || shim="$build/libkill_at_write.so"
if [ -e "$shim" ]; then
  rc=0
  (cd "$bbs" && LD_PRELOAD="$shim" DRAV2_KILL_FILE=USERFILE.DAT exec "$build/drav2" 2 1 EQU NEWNAME \
    </dev/null >/dev/null 2>&1) || rc=$?
  [ "$rc" = 137 ] || fail "the change was not killed: $rc"
  cat >"$work/look.sh" <<SCRIPT
#!/bin/sh
cp "\$1" "$work/listed"
SCRIPT
  chmod +x "$work/look.sh"
  tm send-keys -t e2e "clear; EDITOR=$work/look.sh $build/drav2 --edit --fields=1; echo status=\$?" Enter
  wait_for '^status=0'
  screen | grep -q '^Finished the change to record 2 of run' || fail "--edit did not recover first"
  screen | grep -q 'DRAV2.JNL holds a change' && fail "--edit said the change is pending"
  grep -q "^2	active	NEWNAME" "$work/listed" || fail "the listing was made before the recovery"
  run "$bbs" --recover
  [ "$out" = "Nothing to recover." ] || fail "--recover after --edit: $out"
fi
echo "edit e2e: ok"
