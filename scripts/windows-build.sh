#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 against the dependency cache
# (scripts/windows-deps.sh builds what is missing) and packs it with the NSIS installer.
#   scripts/windows-build.sh OUTDIR
# Leaves OUTDIR/program (quarnel.exe, target-sim.exe, speccheck.exe, probecheck.exe,
# translations/qtbase_ko.qm: the folder the installer packs) and
# OUTDIR/quarnel_v{version}_setup.exe, and OUTDIR/test-programs (update-probe.exe,
# start-marker.exe: for scripts/wine-program-test.sh, never in the installer).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:?output folder}")
jobs=${QUARNEL_JOBS:-$(nproc)}
command -v makensis >/dev/null || { echo "FAILED: makensis is not installed (Debian package nsis)" >&2; exit 1; }

deps=$("$top/scripts/windows-deps.sh")
qt=$(grep '/qt-' <<<"$deps")
opencv=$(grep '/opencv-' <<<"$deps")
sodium=$(grep '/sodium-' <<<"$deps")
cache=$(dirname "$qt")

# A build configured against other dependencies (an older cache folder) starts afresh.
deps_line=$(tr '\n' ' ' <<<"$deps")
if [[ -d $out/build && "$(cat "$out/build/.quarnel-deps" 2>/dev/null)" != "$deps_line" ]]; then
  rm -rf "$out/build"
fi
mkdir -p "$out/build"
echo "$deps_line" >"$out/build/.quarnel-deps"

# RapidJSON is headers only: Debian's own (rapidjson-dev), without the rest of /usr/include.
mkdir -p "$out/include"
ln -sfn /usr/include/rapidjson "$out/include/rapidjson"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
opencv_config=$(dirname "$(find "$opencv" -name OpenCVConfig.cmake | head -n 1)")
# libsodium comes through pkg-config: only its own .pc file, never the host's.
PKG_CONFIG_LIBDIR=$sodium/lib/pkgconfig PKG_CONFIG_PATH= \
  "$qt/bin/qt-cmake" -S "$top" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_WINDOWS_TEST_PROGRAMS=ON "${launcher[@]}" \
  -DCMAKE_FIND_ROOT_PATH="$cache" -DOpenCV_DIR="$opencv_config" \
  -DCMAKE_CXX_FLAGS="-isystem $out/include" \
  -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >"$out.configure.log" 2>&1 ||
  { cat "$out.configure.log" >&2; echo "FAILED: configuring the Windows build" >&2; exit 1; }
rm -f "$out.configure.log"
cmake --build "$out/build" -j "$jobs" --target quarnel target-sim speccheck probecheck update-probe start-marker

program=$out/program
rm -rf "$program"
mkdir -p "$program/translations"
for exe in quarnel target-sim speccheck probecheck; do
  # Symbol tables are about half of each statically linked program, and nobody reads them there.
  x86_64-w64-mingw32-strip -o "$program/$exe.exe" "$(find "$out/build" -name "$exe.exe" -type f | head -n 1)"
done
cp /usr/share/qt6/translations/qtbase_ko.qm "$program/translations/"
rm -rf "$out/test-programs"
mkdir -p "$out/test-programs"
for exe in update-probe start-marker; do
  x86_64-w64-mingw32-strip -o "$out/test-programs/$exe.exe" "$(find "$out/build" -name "$exe.exe" -type f | head -n 1)"
done
rm -f "$out"/quarnel_v*_setup.exe
version=$(sed -n 's/.*CURRENT_VERSION = "\(.*\)".*/\1/p' "$top/src/release/version.h")
makensis -V2 -DVERSION="$version" -DSOURCE="$program" -DOUTDIR="$out" "$top/installer/quarnel.nsi"
echo "Windows installer: $out/quarnel_v${version}_setup.exe"
