#!/usr/bin/env bash
# --fix-index, --delete and --undelete with the real binary on damaged and whole
# boards: what each mends, adds and leaves, that the user file never changes, that a
# preview changes nothing, and the counts and log lines.
# $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 12
bbs="$work/bbs"
idx="$bbs/DATA/USERFILE.IDX"
dat="$bbs/DATA/USERFILE.DAT"

poke() {  # file, offset, bytes as printf writes them
  printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
entry() { dd if="$idx" bs=82 skip=$(($1 - 1)) count=1 status=none | od -An -c | tr -s ' \n' ' '; }
text40() { printf '%-40s' "$1"; }

# Record 4 is deleted in the demo board; the names are the board maker's.
run "$bbs" --list --fields=1 --where=deleted
deleted_list=$out
[ "$(cut -f1,2 <<<"$out")" = $'Record\tStatus\n4\tdeleted' ] || fail "demo board: $out"
name() { sed -n "$(($1 + 1))p" <<<"$names" | cut -f3; }
run "$bbs" --list --fields=1
names=$out
run "$bbs" --list --fields=3
handle5=$(sed -n 6p <<<"$out" | cut -f3)
whole_idx=$(md5sum <"$idx")

# Each kind of fault of an entry: its record number, its name, an active user's
# handle, a deleted user's stale name and a handle that is not the marker.
poke "$idx" $((6 * 82 + 80)) '\x46\x00'                 # record 7: 70
poke "$idx" $((2 * 82)) "$(text40 'WRONG NAME')"         # record 3: name
poke "$idx" $((4 * 82 + 40)) "$(text40 'bad handle')"    # record 5: handle
poke "$idx" $((3 * 82)) "$(text40 'STALE NAME')"         # record 4 (deleted): name
dat_before=$(md5sum <"$dat")
idx_damaged=$(md5sum <"$idx")

run "$bbs" --check
[ "$rc" = 3 ] || fail "--check on the damaged board: $rc"
grep -qx "Record 7: the index entry's record number is 70, not 7." <<<"$out" || fail "check: $out"
[ "$(tail -1 <<<"$out")" = "Run drav2 --fix-index to mend the index; deleted users stay deleted." ] ||
  fail "--check does not name --fix-index: $out"
run "$bbs" --check --format=tsv
grep -q -- --fix-index <<<"$out" && fail "--check's rows name --fix-index"

run "$bbs" --dry-run --fix-index
[ "$rc" = 0 ] || fail "--dry-run --fix-index: $rc $err"
expected="Record 3, index name: \"WRONG NAME\" -> \"$(name 3)\"
Record 4, index name: \"STALE NAME\" -> \"$(name 4)\"
Record 5, index handle: \"bad handle\" -> \"$handle5\"
Record 7, index record number: 70 -> 7
4 index entries would be mended, 0 would be added, 0 left as they are."
[ "$out" = "$expected" ] || fail "preview: $out"
[ "$(md5sum <"$idx")" = "$idx_damaged" ] || fail "the preview wrote the index"


run "$bbs" --fix-index
[ "$rc" = 0 ] || fail "--fix-index: $rc $err"
grep -qx "4 index entries mended, 0 added, 0 left as they are." <<<"$out" || fail "result: $out"
[ "$(tail -1 "$bbs/DATA/BBS.LOG" | tr -d "\r")" = "Command Line: --fix-index" ] ||
  fail "log: $(tail -2 "$bbs/DATA/BBS.LOG")"
[ "$(md5sum <"$dat")" = "$dat_before" ] || fail "--fix-index changed USERFILE.DAT"
# The deleted user's entry keeps its marker; all else is as it was before the damage.
[ "$(md5sum <"$idx")" = "$whole_idx" ] || fail "the index is not as it was"
run "$bbs" --list --fields=1 --where=deleted
[ "$out" = "$deleted_list" ] || fail "deleted users: $out"
run "$bbs" --check
[ "$rc" = 0 ] && [ "$out" = "No findings in 12 records." ] || fail "--check after: $rc $out"
run "$bbs" --fix-index
grep -qx "0 index entries mended, 0 added, 0 left as they are." <<<"$out" || fail "again: $out"

# A short index: the missing entries are added as the rebuild makes them.
truncate -s $((9 * 82)) "$idx"
run "$bbs" --dry-run --fix-index
grep -qx "Record 12, index entry added: \"$(name 12)\"" <<<"$out" || fail "added preview: $out"
run "$bbs" --fix-index
grep -qx "0 index entries mended, 3 added, 0 left as they are." <<<"$out" || fail "added: $out"
[ "$(md5sum <"$idx")" = "$whole_idx" ] || fail "the added entries are not the rebuild's"

# A partial entry at the end: left, and nothing added after it.
truncate -s $((9 * 82 + 30)) "$idx"
partial=$(md5sum <"$idx")
run "$bbs" --fix-index
grep -qx "0 index entries mended, 0 added, 3 left as they are." <<<"$out" || fail "partial: $out"
grep -q "USERFILE.IDX ends in a partial entry 10, left as it is; none added after it." <<<"$out" || fail "partial line: $out"
[ "$(md5sum <"$idx")" = "$partial" ] || fail "a partial entry was touched"

# Entries past the end of the user file stay, and are reported.
cp "$idx" "$work/keep"
truncate -s $((12 * 82)) "$idx"
run "$bbs" --fix-index
truncate -s $((11 * 1048)) "$dat"
dat_cut=$(md5sum <"$dat")
poke "$idx" $((11 * 82)) "$(text40 'NOT A USER')"
idx_extra=$(md5sum <"$idx")
run "$bbs" --fix-index
grep -qx "0 index entries mended, 0 added, 1 left as they are." <<<"$out" || fail "extra: $out"
grep -q "past the end of USERFILE.DAT" <<<"$out" || fail "extra line: $out"
[ "$(md5sum <"$idx")" = "$idx_extra" ] && [ "$(md5sum <"$dat")" = "$dat_cut" ] ||
  fail "an entry past the end was touched"

# --delete and --undelete on a whole board.
rm -rf "$bbs"
make_board 12
run "$bbs" --dry-run --delete 5
[ "$out" = "Record 5, $(name 5): active -> deleted"$'\n1 records would be deleted, 0 already deleted, 0 did not match.' ] ||
  fail "--dry-run --delete: $out"
before=$(cat "$bbs"/DATA/USERFILE.* | md5sum)
run "$bbs" --dry-run --undelete ALL
[ "$out" = "Record 4, $(name 4): deleted -> active"$'\n1 records would be undeleted, 11 already active, 0 did not match.' ] ||
  fail "--dry-run --undelete ALL: $out"
[ "$(cat "$bbs"/DATA/USERFILE.* | md5sum)" = "$before" ] || fail "a preview changed the files"

run "$bbs" --delete 5
[ "$rc" = 0 ] && grep -qx "1 records deleted, 0 already deleted, 0 did not match." <<<"$out" ||
  fail "--delete 5: $rc $out"
[ "$(tail -1 "$bbs/DATA/BBS.LOG" | tr -d "\r")" = "Command Line: --delete 5" ] || fail "delete log"
run "$bbs" --list --fields=3,20,22,40,41 --where='Record=5'
[ "$(tail -1 <<<"$out")" = "5"$'\tdeleted\t'"$handle5"$'\t0\t1\t\t' ] || fail "D's change: $out"
run "$bbs" --delete 5
grep -qx "0 records deleted, 1 already deleted, 0 did not match." <<<"$out" || fail "again: $out"
run "$bbs" --list --fields=1 --where='Security>=100'
chosen=$(($(wc -l <<<"$out") - 1))
run "$bbs" --list --fields=1 --where='deleted and Security>=100'
already=$(($(wc -l <<<"$out") - 1))
run "$bbs" --where='Security>=100' --delete ALL
grep -qx "$((chosen - already)) records deleted, $already already deleted, $((12 - chosen)) did not match." <<<"$out" ||
  fail "--where --delete ALL: $out"
[ "$(tail -1 "$bbs/DATA/BBS.LOG" | tr -d "\r")" = "Command Line: --where=Security>=100 --delete ALL" ] ||
  fail "where log: $(tail -1 "$bbs/DATA/BBS.LOG")"
run "$bbs" --list --fields=1 --where='active and Security>=100'
[ "$(wc -l <<<"$out")" = 1 ] || fail "left active: $out"
run "$bbs" --list --fields=1 --where='deleted and Record<=5'
chosen=$(($(wc -l <<<"$out") - 1))
run "$bbs" --where='Status=deleted and Record<=5' --undelete ALL
grep -qx "$chosen records undeleted, 0 already active, $((12 - chosen)) did not match." <<<"$out" ||
  fail "undelete: $out"
run "$bbs" --list --fields=3 --where='Record=5'
[ "$(tail -1 <<<"$out")" = "5"$'\tactive\t'"$handle5" ] || fail "U's handle: $out"
run "$bbs" --undelete 5
grep -qx "0 records undeleted, 1 already active, 0 did not match." <<<"$out" || fail "active: $out"

# Refusals: nothing written.
before=$(cat "$bbs"/DATA/USERFILE.* | md5sum)
run "$bbs" --delete 13
[ "$rc" = 1 ] && grep -q "Invalid User number:  13" <<<"$err" || fail "past the end: $rc $err"
run "$bbs" --delete 5 20
[ "$rc" = 1 ] && grep -q "Only a record number or ALL follows --delete." <<<"$err" || fail "more: $err"
run "$bbs" --delete
[ "$rc" = 1 ] && [ "$err" = "drav2: --delete needs a record number or ALL." ] || fail "none: $err"
run "$bbs" --where=active --delete 5
[ "$rc" = 1 ] && [ "$err" = "drav2: --where needs ALL." ] || fail "where 5: $err"
run "$bbs" --delete --undelete 5
[ "$err" = "drav2: --delete and --undelete cannot be given together." ] || fail "both: $err"
run "$bbs" --fix-index 5
[ "$err" = "drav2: --fix-index takes no request." ] || fail "fix-index 5: $err"
[ "$(cat "$bbs"/DATA/USERFILE.* | md5sum)" = "$before" ] || fail "a refusal changed the files"
echo "fix_index: ok"
