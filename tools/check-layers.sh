#!/usr/bin/env bash
# Fails, naming file and line, when an #include "..." of ours reaches a layer
# that the table below does not allow. Usage: tools/check-layers.sh [source-root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder: the layers its files may include ("*" for any). A folder may always
# include its own files; a file takes the row of the longest folder it lies in.
layers='
base/:
terminal/: base
userdb/: base
screen/: base terminal
board/: base userdb
editor/: base terminal userdb board screen
batch/: base terminal userdb board screen
browser/: base terminal userdb board screen editor batch
startup/: *
report/: base userdb board
tools/: base terminal userdb board
tools/completion/: base userdb batch startup
tests/: *
tests/fuzz/: *
'

# The tree as git holds it, so a build or scratch folder of any name is never read.
files=$(git ls-files -- '*.cpp' '*.h' | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done)

# awk: the table first, then every file's #include "..." lines.
# shellcheck disable=SC2086
awk -v table="$layers" '
  BEGIN {
    n = split(table, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] == "") continue
      split(rows[i], parts, ":")
      folder = parts[1]
      allowed[folder] = " " parts[2] " "
    }
  }
  FNR == 1 {
    row = ""
    for (f in allowed)
      if (index(FILENAME, f) == 1 && length(f) > length(row)) row = f
    if (row == "") {
      printf "%s: no row in the layer table for this folder\n", FILENAME
      bad = 1
    }
    own = substr(row, 1, index(row, "/") - 1)
  }
  row != "" && /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0
    sub(/^[^"]*"/, "", header)
    sub(/".*$/, "", header)
    slash = index(header, "/")
    if (slash == 0) {
      printf "%s:%d: #include \"%s\" names no layer folder\n", FILENAME, FNR, header
      bad = 1
      next
    }
    layer = substr(header, 1, slash - 1)
    if (layer == own || allowed[row] ~ / \* /) next
    if (index(allowed[row], " " layer " ") == 0) {
      printf "%s:%d: #include \"%s\": %s may not include %s/\n", FILENAME, FNR, header, row, layer
      bad = 1
    }
  }
  END { exit bad }
' $files
