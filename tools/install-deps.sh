#!/usr/bin/env bash
# Installs what the build needs and is not on this machine yet; with "test" also
# what only the tests need, with "deb" what only make deb needs, with "tidy"
# what only make tidy needs, so the build
# alone never waits for them.
set -euo pipefail
for_what=${1:-build}

missing=()
have() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have cmake || missing+=(cmake)
have g++ || missing+=(g++)
have clang++ || missing+=(clang)
have tmux || missing+=(tmux)
have pgrep || missing+=(procps)
have pkg-config || missing+=(pkg-config)
have clang-format || missing+=(clang-format)
# The man page lint.
have groff || missing+=(groff-base)
have_pkg libgtest-dev || missing+=(libgtest-dev)
have_pkg libgmock-dev || missing+=(libgmock-dev)
have_pkg libbenchmark-dev || missing+=(libbenchmark-dev)
have_pkg nlohmann-json3-dev || missing+=(nlohmann-json3-dev)
# crc32 for the journal's records.
have_pkg zlib1g-dev || missing+=(zlib1g-dev)
# The sanitizer runtimes of clang live in their own package on Debian.
have_pkg libclang-rt-14-dev || missing+=(libclang-rt-14-dev)
pkg-config --exists vterm 2>/dev/null || missing+=(libvterm-dev)
# The completion's test runs it with bash-completion's helpers, as a user's bash has them.
if [ "$for_what" = test ]; then
  [ -r /usr/share/bash-completion/bash_completion ] || missing+=(bash-completion)
fi
# make tidy's checker.
if [ "$for_what" = tidy ]; then
  have clang-tidy || missing+=(clang-tidy)
fi
# Debian's own tools build the package and check it.
if [ "$for_what" = deb ]; then
  have dpkg-buildpackage || missing+=(dpkg-dev)
  have dh || missing+=(debhelper)
  have lintian || missing+=(lintian)
  have_pkg build-essential || missing+=(build-essential)
fi

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
elif have sudo && sudo -n true 2>/dev/null; then
  sudo apt-get update -q && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
else
  echo "Cannot install packages here. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
