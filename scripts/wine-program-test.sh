#!/usr/bin/env bash
# Installs the cross-built Windows program under Wine, as on a Korean Windows PC, and checks
# what an operator sees first: the main window, against the X11 program's, and the box a second
# start gives.
#   scripts/wine-program-test.sh WORKDIR WINDOWS_BUILD X11_QUARNEL
# WINDOWS_BUILD is the output folder of scripts/windows-build.sh, with its installer;
# X11_QUARNEL the host build's program, whose windows are the reference.
# Needs $DISPLAY (run under scripts/with-desktop.sh) and the ko_KR.UTF-8 locale generated:
# Wine takes its ANSI code page from the locale, and only from a generated one.
# Leaves WORKDIR/main-window.png (the screen), main-window-inside.png and x11-main-window.png
# (the two windows' insides, which scripts/lib/compare-main-window.py compares) and
# WORKDIR/second-start.png.
set -euo pipefail
source "$(dirname "$0")/lib/wine-prefix.bash"
work=$(realpath -m "${1:?work folder}")
build=$(realpath "${2:?Windows build folder}")
setups=("$build"/quarnel_v*_setup.exe)
[[ ${#setups[@]} == 1 && -f ${setups[0]} ]] || { echo "FAILED: no single quarnel_v*_setup.exe in $build" >&2; exit 1; }
setup=${setups[0]}
x11_quarnel=$(realpath "${3:?the X11 program}")
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || { echo "FAILED: wine64 is not installed (Debian package wine64)" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no DISPLAY; run under scripts/with-desktop.sh" >&2; exit 1; }
locale -a | grep -qi '^ko_KR\.utf-\?8$' ||
  { echo "FAILED: the ko_KR.UTF-8 locale is not generated (localedef -i ko_KR -f UTF-8 ko_KR.UTF-8)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
unset LC_ALL LC_CTYPE LC_MESSAGES
export LANG=ko_KR.UTF-8 WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen at the failure: $work/failure.png" >&2
  exit 1
}

title='작업표준, LOT 스캔 복사'
# The X11 program's main window, from a folder of its own: it writes its settings beside itself.
mkdir -p "$work/x11"
cp "$x11_quarnel" "$work/x11/quarnel"
"$work/x11/quarnel" >"$work/x11.log" 2>&1 &
x11=$!
pids+=($x11)
x11_main=$(timeout 30 xdotool search --sync --onlyvisible --pid "$x11" --name "$title" 2>/dev/null | head -n 1) ||
  fail "the X11 program showed no main window (log: $work/x11.log)"
sleep 1
import -window "$x11_main" "$work/x11-main-window.png"
kill "$x11"
wait "$x11" 2>/dev/null || true

make_wine_prefix "$wine" "$wineserver" "$work/wineboot.log" || fail "Wine could not make its prefix"
# A crash ends the program with its backtrace in the log, instead of a dialog over the screen.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
acp=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' | awk '/ACP/ {print $NF}')
[[ $acp == 949 ]] || fail "the prefix's ANSI code page is '$acp', not 949"
echo "prefix ready, ANSI code page $acp"

"$wine" "$setup" /S '/D=C:\quarnel' >"$work/setup.log" 2>&1 || fail "the installer ended with an error"
"$wineserver" -w || true
folder=$WINEPREFIX/drive_c/quarnel
[[ -f $folder/quarnel.exe && -f $folder/translations/qtbase_ko.qm ]] || fail "the installer left no program in C:\\quarnel"
echo "installed into C:\\quarnel"

started=$SECONDS
"$wine" 'C:\quarnel\quarnel.exe' >"$work/quarnel.log" 2>&1 &
first=$!
pids+=($first)
main=$(timeout 90 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1) ||
  fail "no main window within 90 s (log: $work/quarnel.log)"
echo "main window up after $((SECONDS - started)) s"
# The window is mapped before its first paint has reached the screen.
sleep 2
import -window root "$work/main-window.png"
import -window "$main" "$work/main-window-inside.png"
python3 "$here/lib/compare-main-window.py" "$work/x11-main-window.png" "$work/main-window-inside.png" ||
  fail "the main window differs from the X11 one (above; $work/main-window-inside.png, x11-main-window.png)"
kill -0 "$first" 2>/dev/null || fail "the program ended after showing its window (log: $work/quarnel.log)"

"$wine" 'C:\quarnel\quarnel.exe' >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^경고$' 2>/dev/null | head -n 1) ||
  fail "a second start showed no box"
sleep 1
import -window root "$work/second-start.png"
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key Return
timeout 30 tail --pid="$second" -f /dev/null || fail "the second copy did not end after its box"
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second was refused"
xdotool search --onlyvisible --name "$title" >/dev/null || fail "the main window went away"
echo "second start refused with a box; the first copy runs on"
