#!/usr/bin/env bash
# The real binary's read-only runs in pipes, as a script or cron job meets them:
# --list, --check and --dry-run stream to standard output, failures go to
# standard error, the exit statuses tell the cases apart, and nothing changes.
# $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 40
cd "$work/bbs"
before=$(cat DATA/* | md5sum)

# The listing in a pipe: a header and 40 lines, and head closing the pipe early
# ends the run quietly, as it ends other tools.
[ "$("$build/drav2" --list | wc -l)" = 41 ] || fail "--list: not 41 lines"
first=$("$build/drav2" --list --format=json 2>"$work/err" | head -1) || true
grep -q '^{"Record":1,"Status":' <<<"$first" || fail "json: $first"
[ ! -s "$work/err" ] || fail "a pipe closed early: $(cat "$work/err")"
"$build/drav2" --list --fields=1 --where='deleted' >"$work/out" || fail "--where"
grep -q $'^4\tdeleted\t' "$work/out" || fail "--where deleted: $(cat "$work/out")"

# --stats: its page in a pipe, status 0.
"$build/drav2" --stats >"$work/out" 2>"$work/err" || fail "--stats status"
[ "$(head -1 "$work/out")" = "Users: 40 (35 active, 5 deleted)" ] || fail "--stats: $(head -1 "$work/out")"
[ ! -s "$work/err" ] || fail "--stats wrote to standard error"

# --check: 3 when it found something, its lines on standard output.
rc=0
"$build/drav2" --check >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 3 ] || fail "--check: exit status $rc, not 3"
tail -1 "$work/out" | grep -q '^[0-9]* findings in 40 records\.$' || fail "--check summary"
[ ! -s "$work/err" ] || fail "--check wrote to standard error"

# --dry-run: the preview alone on standard output, status 0.
"$build/drav2" --dry-run ALL 20 PLUS 1 >"$work/out" 2>"$work/err" || fail "--dry-run status"
tail -1 "$work/out" | grep -q '^[0-9]* records would change, 5 deleted records skipped\.$' ||
  fail "--dry-run: $(tail -1 "$work/out")"
grep -q 'DRAV' "$work/out" && fail "--dry-run printed the banner"

[ "$(cat DATA/* | md5sum)" = "$before" ] || fail "a read-only run changed the board's files"

# Failures: one line on standard error, status 1, nothing on standard output.
rc=0
"$build/drav2" --list --where='6=X' >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] && [ ! -s "$work/out" ] || fail "--where 6: status $rc"
[ "$(cat "$work/err")" = "drav2: --where cannot test field 6 (Password)." ] || fail "field 6 message"
rm DATA/USERFILE.IDX
rc=0
"$build/drav2" --check >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] && [ ! -s "$work/out" ] || fail "missing index: status $rc"
[ "$(cat "$work/err")" = 'drav2: DATA\USERFILE.IDX not found. (looked for DATA/USERFILE.IDX in the current directory)' ] || fail "missing index message"
[ ! -e DATA/USERFILE.IDX ] || fail "the index was rebuilt"
echo "reports: ok"
