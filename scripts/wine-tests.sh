#!/usr/bin/env bash
# Builds and runs the Windows backend's own tests under Wine.
#   scripts/wine-tests.sh build DIR
#       cross-builds tests/wine/cross with MinGW-w64 into DIR and makes DIR/prefix, a Wine
#       prefix of its own that the runs of this build share (a first start of Wine is slow).
#   scripts/wine-tests.sh run DIR NATURAL_ORDER_TOOL NAMES_FILE [gtest flags...]
#       runs DIR/win32_tests.exe under wine64 on $DISPLAY.
# A missing MinGW-w64, Wine or display is an error, never a skip.
set -euo pipefail
source "$(dirname "$0")/lib/wine-prefix.bash"
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
dir=${2:-}
[[ -n "$mode" && -n "$dir" ]] || { echo "usage: $0 build|run DIR ..." >&2; exit 2; }
dir=$(realpath -m "$dir")

wine=
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  [[ -n "$candidate" && -x "$candidate" ]] && { wine=$candidate; break; }
done
wineserver=
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver "$(command -v wineserver || true)"; do
  [[ -n "$candidate" && -x "$candidate" ]] && { wineserver=$candidate; break; }
done
[[ -n "$wine" && -n "$wineserver" ]] || { echo "FAILED: wine64 is not installed (Debian package wine64)" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no DISPLAY; run under scripts/with-desktop.sh" >&2; exit 1; }

export WINEPREFIX=$dir/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="

case "$mode" in
  build)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
      { echo "FAILED: MinGW-w64 is not installed (g++-mingw-w64-x86-64)" >&2; exit 1; }
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$top/tests/wine/cross" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
    cmake --build "$dir/build" -j "${QUARNEL_JOBS:-$(nproc)}"
    cp "$dir/build/win32_tests.exe" "$dir/build/start_marker.exe" "$dir/"
    # A throw-away prefix, made anew for every build so no earlier run's state carries over.
    # (make_wine_prefix stops a failed attempt's server: its half-started processes would stay on
    # the shared desktop, their windows over those of the tests that come next.)
    make_wine_prefix "$wine" "$wineserver" "$dir/wineboot.log" ||
      { echo "FAILED: Wine could not make its prefix" >&2; exit 1; }
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  run)
    tool=${3:?natural order tool}
    names=${4:?names file}
    shift 4
    [[ -x "$dir/win32_tests.exe" ]] || { echo "FAILED: $dir/win32_tests.exe not built" >&2; exit 1; }
    "$tool" "$names" >"$dir/natural_order.txt"
    order=$(printf 'Z:%s' "$dir/natural_order.txt" | tr / '\\')
    set +e
    QUARNEL_NATURAL_ORDER_FILE=$order "$wine" "$dir/win32_tests.exe" "$@"
    status=$?
    set -e
    # The tests' processes are gone; wait for Wine's own to end before the desktop goes.
    "$wineserver" -w || true
    exit $status
    ;;
  *) echo "usage: $0 build|run DIR ..." >&2; exit 2 ;;
esac
