#!/usr/bin/env bash
# Checks a package that make deb built against make install: it holds the same
# files (the man page and the documents compressed, as Debian keeps them, and
# Debian's own copyright and changelog besides), and its binary runs.
# Usage: tools/check-deb.sh PACKAGE BUILD-DIRECTORY (run from the source root)
set -euo pipefail
deb=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -x "$deb" "$work/deb"
make -s --no-print-directory install-files BUILD="$build" DESTDIR="$work/installed" PREFIX=/usr >/dev/null
files() { (cd "$1" && find . -type f -o -type l) | LC_ALL=C sort; }
want=$(files "$work/installed")
got=$(files "$work/deb" | grep -vx -e ./usr/share/doc/drav2/copyright -e ./usr/share/doc/drav2/changelog.gz |
  sed 's/\.gz$//')
if [ "$want" != "$got" ]; then
  echo "$deb does not hold what make install installs:"
  diff <(echo "$want") <(echo "$got") | sed 's/^</  only make install: /; s/^>/  only the package: /' | grep '^ '
  exit 1
fi
for name in copyright changelog.gz; do
  [ -f "$work/deb/usr/share/doc/drav2/$name" ] || { echo "$deb holds no $name"; exit 1; }
done
version=$("$work/deb/usr/bin/drav2" --version)
[ "$version" = "drav2 v2.00ß²" ] || { echo "$deb: drav2 --version says '$version'"; exit 1; }
echo "$deb: the files of make install, and drav2 --version runs"
