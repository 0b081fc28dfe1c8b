#!/usr/bin/env bash
# Compiles every Windows-only source with MinGW-w64, warnings as errors, so Windows code that
# no Linux build sees still has to compile. Usage: scripts/cross-compile-check.sh [FILE...]
# (default: every src/platform/win32/*.cpp). Exits non-zero if any file fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The posix thread model has std::thread and std::mutex, as the MSVC build has.
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$cxx" >/dev/null || { echo "missing $cxx (package g++-mingw-w64-x86-64)" >&2; exit 2; }
files=("$@")
if ((${#files[@]} == 0)); then
  shopt -s nullglob
  files=("$top"/src/platform/win32/*.cpp)
fi
((${#files[@]} > 0)) || { echo "no Windows sources found" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
for f in "${files[@]}"; do
  if "$cxx" -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -I "$top/src" -c "$f" -o "$out/$(basename "$f").o"; then
    echo "ok      $f"
  else
    echo "FAILED  $f"
    failed=1
  fi
done
exit $failed
