#!/usr/bin/env bash
# The command lines of the documents' examples of listing, selecting and
# auditing, run as written on a demo board, in order (a later one may read what
# an earlier one wrote): the README's section on them (the lines of its code
# blocks that begin with drav2 or python3, after a "$ " prompt in a sample of
# output, whose other lines are output), section 8 of DRAV200.DOC (its indented
# example lines) and the man page's EXAMPLES that give options. Each ends with
# status 0 (or 3, --check's "found something", where it runs --check) and says
# nothing on standard error; one that needs jq, sqlite3 or python3 is skipped
# where that program is missing. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

docs="$(dirname "$0")/../.."
make_board 40

examples=$(
  awk '
    /^### / { inside = ($0 == "### Listing, selecting and auditing") }
    inside && /^```/ { block = !block; next }
    inside && block { sub(/^\$ /, "") }
    inside && block && /^(drav2|python3) / { print }
  ' "$docs/README.md"
  tr -d '\r' <"$docs/DRAV200.DOC" | awk '
    /^[0-9]+\. / { inside = ($0 ~ /^8\. Listing, selecting and auditing/) }
    inside && /^        drav2 / { sub(/^ +/, ""); print }
  '
  awk '
    /^\.SH / { inside = ($0 == ".SH EXAMPLES") }
    inside && /^\.B drav2 \\-\\-/ { sub(/^\.B /, ""); print }
  ' "$docs/drav2.1" | sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' -e "s/\\\\(aq/'/g" -e 's/\\(ti/~/g'
)
[ "$(grep -c '^drav2 ' <<<"$examples")" -ge 20 ] || fail "the documents' examples were not found:
$examples"

ran=0
while IFS= read -r line; do
  missing=""
  for tool in jq sqlite3 python3; do
    if grep -qw "$tool" <<<"$line" && ! command -v "$tool" >/dev/null; then missing=$tool; fi
  done
  if [ -n "$missing" ]; then
    echo "skipped, no $missing: $line"
    continue
  fi
  rc=0
  (cd "$work/bbs" && PATH="$build:$PATH" LANG=C.UTF-8 bash -o pipefail -c "$line" \
    >"$work/io/out" 2>"$work/io/err" </dev/null) || rc=$?
  [ "$rc" = 0 ] || { [ "$rc" = 3 ] && grep -q -- '--check' <<<"$line"; } || fail "status $rc: $line
$(cat "$work/io/err")"
  [ ! -s "$work/io/err" ] || fail "standard error: $line
$(cat "$work/io/err")"
  ran=$((ran + 1))
done <<<"$examples"
echo "documents' examples: $ran ok"
