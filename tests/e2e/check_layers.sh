#!/usr/bin/env bash
# tools/check-layers.sh reads the sources git holds: a folder of any name that
# is not in git (a build folder, a scratch copy) is never scanned, and a file of
# the tree that breaks the table is named with its line. $1 is the build directory.
set -euo pipefail

. "$(dirname "$0")/lib/common.sh"

script="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-layers.sh"
repo="$work/repo"
mkdir -p "$repo/base" "$repo/startup" "$repo/out/base"
cd "$repo"
git init -q .
printf '#pragma once\n' >base/a.h
printf '#include "base/a.h"\n' >startup/b.cpp
# A build folder's copy of a source that breaks the table, never added to git.
printf '#include "startup/b.h"\n' >out/base/c.cpp
git add base startup
bash "$script" "$repo" >"$work/io/out" 2>&1 || fail "an untracked folder was scanned: $(cat "$work/io/out")"

printf '#include "startup/b.h"\n' >base/d.cpp
git add base/d.cpp
rc=0
bash "$script" "$repo" >"$work/io/out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "a tracked file that breaks the table passed: status $rc"
[ "$(cat "$work/io/out")" = 'base/d.cpp:1: #include "startup/b.h": base/ may not include startup/' ] ||
  fail "the message: $(cat "$work/io/out")"
echo "check_layers: ok"
