#!/usr/bin/env bash
# Builds the Windows installer from a stand-in program folder and installs it under Wine over a
# folder that already holds an operator's files, which must come through unchanged.
#   scripts/installer-test.sh WORKDIR [PROGRAM_FOLDER]
# With PROGRAM_FOLDER (the program folder of scripts/windows-build.sh), the real program is
# packed in place of the stand-in and must arrive byte for byte.
set -euo pipefail
source "$(dirname "$0")/lib/wine-prefix.bash"
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:?work folder}")
command -v makensis >/dev/null || { echo "FAILED: makensis is not installed (Debian package nsis)" >&2; exit 1; }
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || { echo "FAILED: wine64 is not installed (Debian package wine64)" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no DISPLAY; run under scripts/with-desktop.sh" >&2; exit 1; }

program=${2:+$(realpath "$2")}
rm -rf "$work"
mkdir -p "$work/source/translations" "$work/source/value" "$work/source/journal"
version=$(sed -n 's/.*CURRENT_VERSION = "\(.*\)".*/\1/p' "$top/src/release/version.h")
if [[ -n $program ]]; then
  cp -r "$program"/. "$work/source/"
else
  mkdir -p "$work/source/platforms"
  printf 'new program %s' "$version" >"$work/source/quarnel.exe"
  printf 'qt' >"$work/source/Qt6Core.dll"
  printf 'plugin' >"$work/source/platforms/qwindows.dll"
  printf 'ko' >"$work/source/translations/qtbase_ko.qm"
fi
# A stand-in folder made on an engineer's own PC may hold settings of its own: never packed.
printf 'engineer' >"$work/source/plc_settings.json"
printf 'engineer' >"$work/source/lot_input.png"
printf 'engineer' >"$work/source/value/engineer.txt"
printf 'engineer' >"$work/source/journal/2026-01-02.csv"

makensis -V2 -DVERSION="$version" -DSOURCE="$work/source" -DOUTDIR="$work" "$top/installer/quarnel.nsi"
setup="$work/quarnel_v${version}_setup.exe"
[[ -s "$setup" ]] || { echo "FAILED: no $setup" >&2; exit 1; }

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
make_wine_prefix "$wine" "$wineserver" "$work/wineboot.log" || { echo "FAILED: Wine could not make its prefix" >&2; exit 1; }
target_unix="$work/prefix/drive_c/quarnel"
mkdir -p "$target_unix/value" "$target_unix/journal"
printf 'old program' >"$target_unix/quarnel.exe"
declare -A kept=(
  [plc_settings.json]='{"delay": 0.05}' [lot_settings.json]='{"copy_count": 3}'
  [etc_settings.json]='{"wake_delay": 120}' [lot_numbers.json]='[["A1"]]'
  [lot_input.png]='picture 1' [first_in.png]='picture 2' [alert.png]='picture 3'
  [value/규격1.txt]='10 ± 0.1' [journal/2026-12-20.csv]='시각,매크로,위치,입력한 값,결과'
)
for f in "${!kept[@]}"; do printf '%s' "${kept[$f]}" >"$target_unix/$f"; done

"$wine" "$setup" /S '/D=C:\quarnel'
"$wineserver" -w || true

status=0
if [[ -n $program ]]; then
  # The static program has no DLLs or plugins beside it: every file of its folder must arrive.
  while IFS= read -r -d '' f; do
    cmp -s "$program/$f" "$target_unix/$f" || { echo "FAILED: $f not installed as built" >&2; status=1; }
  done < <(cd "$program" && find . -type f -printf '%P\0')
else
  [[ "$(cat "$target_unix/quarnel.exe")" == "new program $version" ]] ||
    { echo "FAILED: quarnel.exe was not replaced" >&2; status=1; }
  [[ -f "$target_unix/platforms/qwindows.dll" && -f "$target_unix/translations/qtbase_ko.qm" ]] ||
    { echo "FAILED: program folder not installed whole" >&2; status=1; }
fi
for f in "${!kept[@]}"; do
  [[ "$(cat "$target_unix/$f")" == "${kept[$f]}" ]] || { echo "FAILED: $f changed" >&2; status=1; }
done
[[ ! -e "$target_unix/value/engineer.txt" ]] || { echo "FAILED: the stand-in's value folder was packed" >&2; status=1; }
[[ ! -e "$target_unix/journal/2026-01-02.csv" ]] || { echo "FAILED: the stand-in's journal was packed" >&2; status=1; }
((status == 0)) && echo "installer kept the operator's files and replaced the program"
exit $status
