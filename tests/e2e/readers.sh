#!/usr/bin/env bash
# The real binary's listing read by the programs a sysop reads it with: Python's
# csv module (csv, and tsv with quoting=csv.QUOTE_NONE) and json module, jq on
# the JSON Lines, sqlite3 importing the csv and the tsv; every reader gets the
# same table. Then user 3's values as the record screen shows them in a real
# terminal are the listing's. A reader that is not installed is left out;
# Python compares the tables, so without it only the reads run. $1 is the
# build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

make_board 40
cd "$work/bbs"
"$build/drav2" --list >"$work/users.tsv"
"$build/drav2" --list --format=csv >"$work/users.csv"
"$build/drav2" --list --format=json >"$work/users.json"
tables=("$work/users.tsv")

if command -v jq >/dev/null; then
  { head -1 "$work/users.tsv"
    jq -r '[.[] | if . == null then "" else tostring end] | join("\t")' "$work/users.json"
  } >"$work/jq.tsv" || fail "jq could not read the listing"
  tables+=("$work/jq.tsv")
fi
if command -v sqlite3 >/dev/null; then
  # .mode tabs would take a leading " as a quote: ascii mode reads the tsv as it is.
  { head -1 "$work/users.tsv"
    sqlite3 :memory: '.import --csv '"$work/users.csv"' u' '.mode ascii' '.separator "\t" "\n"' \
      'select * from u order by cast(Record as integer);'
  } >"$work/sqlite-csv.tsv" || fail "sqlite3 could not import the csv"
  sqlite3 :memory: '.mode ascii' '.separator "\t" "\n"' ".import $work/users.tsv u" \
    '.headers on' 'select * from u order by cast(Record as integer);' \
    >"$work/sqlite-tsv.tsv" || fail "sqlite3 could not import the tsv"
  tables+=("$work/sqlite-csv.tsv" "$work/sqlite-tsv.tsv")
fi
command -v python3 >/dev/null || { echo "readers: no python3, tables not compared"; exit 0; }

python3 - "$work/users.csv" "$work/users.json" "${tables[@]}" <<'PY' || fail "the readers disagree"
import csv, json, sys

def number_or_text(cell):
    try:
        return float(cell)
    except ValueError:
        return cell

def table_of(rows):
    return [[number_or_text("" if c is None else str(c) if not isinstance(c, str) else c)
             for c in row] for row in rows]

csv_path, json_path, *tsv_paths = sys.argv[1:]
with open(csv_path, newline="", encoding="utf-8") as f:
    want = table_of(csv.reader(f))
with open(json_path, encoding="utf-8") as f:
    objects = [json.loads(line) for line in f]
assert [list(o.keys()) for o in objects] == [want[0]] * len(objects), "json keys"
got = table_of([want[0]] + [list(o.values()) for o in objects])
assert got == want, "json and csv differ"
for path in tsv_paths:
    with open(path, newline="", encoding="utf-8") as f:
        got = table_of(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    for n, (a, b) in enumerate(zip(got, want)):
        assert a == b, f"{path} line {n + 1}: {a} != {b}"
    assert len(got) == len(want), f"{path}: {len(got)} lines, not {len(want)}"
print(f"{len(tsv_paths) + 1} readers agree on {len(want) - 1} users")
PY

# User 3 on the record screen: its values where the screen shows them.
tm new-session -d -s e2e -x 80 -y 25 -c "$work/bbs" "LANG=C.UTF-8 TERM=xterm-256color $build/drav2"
wait_for '^\[Record 1\]'
tm send-keys -t e2e 'G'
wait_for 'Record \? \['
tm send-keys -t e2e '3' Enter
wait_for '^\[Record 3\]'
screen >"$work/screen.txt"
tm send-keys -t e2e 'q'
python3 - "$work/users.tsv" "$work/screen.txt" <<'PY' || fail "the listing differs from the screen"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
user = rows[2]
screen = open(sys.argv[2], encoding="utf-8").read().split("\n")
def shown(row, col, end):  # 1-based row and columns, the value before the next label
    return screen[row - 1][col - 1:end - 1].strip()
for header, row, col, end in [("Name", 3, 12, 56), ("Handle", 4, 14, 56), ("City", 6, 12, 46),
                              ("Last On", 10, 63, 81), ("Security", 11, 16, 22),
                              ("Video", 11, 73, 81), ("Calls", 12, 13, 22),
                              ("LD cost", 14, 15, 20), ("Listings", 15, 74, 81)]:
    assert user[header] == shown(row, col, end), f"{header}: {user[header]!r} {shown(row, col, end)!r}"
print("record 3 agrees with the screen")
PY
echo "readers: ok"
