#!/usr/bin/env bash
# Installs the cross-built Windows program under Wine, as on a Korean Windows PC, and checks
# what an operator sees first and the bad input an operator's PC gives it, against the X11
# program: the main window, the box a second start gives, an editor save with a coordinate
# capture, a damaged settings file and a program folder the operator's account may not change.
#   scripts/wine-program-test.sh WORKDIR WINDOWS_BUILD X11_QUARNEL
# WINDOWS_BUILD is the output folder of scripts/windows-build.sh, with its installer;
# X11_QUARNEL the host build's program, whose windows are the reference.
# Needs $DISPLAY (run under scripts/with-desktop.sh) and the ko_KR.UTF-8 locale generated:
# Wine takes its ANSI code page from the locale, and only from a generated one.
# Runs as root, as the suite does: the operator's account of the read-only case is nobody.
# Needs WINDOWS_BUILD/test-programs (the update probe, a stand-in installer) and minisign.
# Leaves WORKDIR/main-window.png (the screen), main-window-inside.png and x11-main-window.png
# (the two windows' insides, which scripts/lib/compare-main-window.py compares) and
# WORKDIR/second-start.png.
set -euo pipefail
# shellcheck source=lib/wine-program.bash
source "$(dirname "$0")/lib/wine-program.bash"
wine_program_prepare "${1:?work folder}" "${2:?Windows build folder}"
x11_quarnel=$(realpath "${3:?the X11 program}")
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) == 0 ]] || { echo "FAILED: needs root, to run the operator's account as nobody" >&2; exit 1; }

# The operator's account, not an administrator: nobody, to whom a folder of root's is read-only.
mkdir -p "$work/home"
chown nobody:nogroup "$work/home"
as_operator=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work/home" XDG_RUNTIME_DIR=)
finish() {
  wine_program_finish
  "${as_operator[@]}" "$wineserver" -k 2>/dev/null || true
}
trap finish EXIT

# Starts a program in the background and prints its process id.
start_program() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  echo $!
}
stop() {
  kill "$1" 2>/dev/null || true
  timeout 10 tail --pid="$1" -f /dev/null || true
}
# Cut short, as a power failure leaves it: the engineer's points are in it.
damaged='{
"default_value": "이전 측정값2",
"delay": 0.01,
"repeat_count": 35,
"use_random": true,
"rand'
damage_plc_settings() { printf '%s' "${damaged//$'\n'/$'\r\n'}" >"$1/plc_settings.json"; }
# A copy of a program folder that the operator's account may read but not change.
read_only_copy() {
  rm -rf "$2"
  cp -a "$1" "$2"
  chown -R root:root "$2"
  chmod -R go-w "$2"
}
# The saved point of a settings file: "x y".
saved_point() {
  python3 -c 'import json, sys; print(*json.load(open(sys.argv[1], encoding="utf-8"))[sys.argv[2]])' "$1" "$2"
}
# A box's text with what names the machine (the folder, the system's own error text) taken out.
same_box() {
  local a b
  a=$(sed -e 's/^폴더: .*/폴더: (folder)/' -e 's/^(.*)$/(system)/' "$1")
  b=$(sed -e 's/^폴더: .*/폴더: (folder)/' -e 's/^(.*)$/(system)/' "$2")
  [[ $a == "$b" ]] && return 0
  echo "X11's box:" >&2
  cat "$1" >&2
  echo "this box:" >&2
  cat "$2" >&2
  return 1
}

# A window's inside on the screen: x y width height.
inside() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
# Presses a point of a window's inside, as the operator's finger would. The points are those of
# the X11 layout, which the main window's comparison holds the Windows one to, in percent of
# that layout's size (the display scaling).
scale=100
press_in() {
  local x y w h
  read -r x y w h < <(inside "$1")
  xdotool mousemove $((x + $2 * scale / 100)) $((y + $3 * scale / 100)) click 1
}
# Fails unless a window lies wholly on the screen.
must_fit() {
  local x y w h sw sh
  read -r x y w h < <(inside "$1")
  read -r sw sh < <(xdotool getdisplaygeometry)
  ((x >= 0 && y >= 0 && x + w <= sw && y + h <= sh)) ||
    fail "the window '$2' (${w}x$h at $x,$y) does not fit on the ${sw}x$sh screen"
}
# The first shown window whose title matches, once the window manager has framed and placed it
# (until then a press may land where the window is not yet). Fails after SECONDS (20).
window_titled() {
  local deadline=$((SECONDS + ${2:-20})) id= at= before=
  while ((SECONDS < deadline)); do
    # A search fails now and then when a window goes away while it looks.
    [[ -n $id ]] || id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [[ -n $id ]] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
      at=$(inside "$id" 2>/dev/null || true)
      [[ -n $at && $at == "$before" ]] && { echo "$id"; return 0; }
      before=$at
    elif [[ -n $id ]] && ! xwininfo -id "$id" >/dev/null 2>&1; then
      id=  # gone again: look for the next one
    fi
    sleep 0.1
  done
  return 1
}
# A message box's title, text and buttons, as its Ctrl+C puts them on the clipboard.
box_text() {
  printf 'nothing copied' | xclip -selection clipboard
  xdotool windowactivate --sync "$1" key --clearmodifiers ctrl+c
  local text= tries
  for tries in $(seq 50); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    [[ $text != 'nothing copied' ]] && break
    sleep 0.1
  done
  printf '%s\n' "$text" | tr -d '\r'
}
# The settings panel's "작업표준 설정" opens the editor of plc_settings.
open_plc_editor() {
  press_in "$1" 70 220
  press_in "$1" 320 77
  window_titled '^작업표준 설정$'
}
# The editor's "저  장"; the box it gives is recorded in FILE and answered.
save_in_editor() {
  local editor=$1 file=$2 box
  press_in "$editor" 657 87
  box=$(window_titled '^(저장 완료|오류|경고)$') || fail "the editor's save gave no box"
  must_fit "$box" "the save's box"
  box_text "$box" >"$file"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
}
# The capture of the input button's point: "캡처", "확인", the pointer put on X,Y within the
# three seconds, and the editor back.
capture_point() {
  local editor=$1 confirm tries
  press_in "$editor" 421 362
  confirm=$(window_titled '^좌표 캡처$') || fail "the capture asked for no confirmation"
  must_fit "$confirm" 좌표 캡처
  press_in "$confirm" 111 75
  xdotool mousemove "$2" "$3"
  for tries in $(seq 100); do
    if xwininfo -id "$editor" | grep -q IsViewable; then
      # Shown again is not yet framed and placed again: a press on "저  장" at once was lost
      # now and then (1 run in 2 of a soak), the window not yet where it is measured.
      window_titled '^작업표준 설정$' >/dev/null || fail "the editor did not settle after the capture"
      return 0
    fi
    sleep 0.1
  done
  fail "the editor did not come back after the capture"
}
# The editor session every program run goes through here: the input button's point captured
# at X,Y (1234,567 unless given) and saved. Leaves the box of the save in FILE.
capture_and_save() {
  local main=$1 file=$2 x=${3:-1234} y=${4:-567} editor
  editor=$(open_plc_editor "$main") || fail "the settings panel opened no editor"
  must_fit "$editor" 작업표준 설정
  capture_point "$editor" "$x" "$y"
  save_in_editor "$editor" "$file"
}

title='작업표준, LOT 스캔 복사'
# The X11 program's main window, from a folder of its own: it writes its settings beside itself.
mkdir -p "$work/x11"
cp "$x11_quarnel" "$work/x11/quarnel"
"$work/x11/quarnel" >"$work/x11.log" 2>&1 &
x11=$!
pids+=($x11)
x11_main=$(window_titled "^$title\$" 30) ||
  fail "the X11 program showed no main window (log: $work/x11.log)"
sleep 1
import -window "$x11_main" "$work/x11-main-window.png"
capture_and_save "$x11_main" "$work/x11-save-box.txt"
stop "$x11"
# The same cases as the installed program's below, on X11: their boxes are the reference.
damage_plc_settings "$work/x11"
x11=$(start_program "$work/x11.log" "$work/x11/quarnel")
pids+=($x11)
box=$(window_titled '^경고$') || fail "the X11 program gave no box for the damaged file"
box_text "$box" >"$work/x11-damaged-box.txt"
stop "$x11"
read_only_copy "$work/x11" "$work/x11-read-only"
x11=$(start_program "$work/x11-read-only.log" "${as_operator[@]}" "$work/x11-read-only/quarnel")
pids+=($x11)
x11_main=$(window_titled "^$title\$") || fail "the X11 program showed no main window in a read-only folder"
capture_and_save "$x11_main" "$work/x11-read-only-box.txt"
stop "$x11"

wine_program_install

# A loopback update server with version 2.4.0: a stand-in installer that leaves a marker beside
# itself, signed with a key made for this run. The program has no key built in; the update probe
# is given this one.
mkdir -p "$work/server"
cp "$build/test-programs/start-marker.exe" "$work/server/quarnel_v2.4.0_setup.exe"
minisign -G -W -p "$work/test.pub" -s "$work/test.key" >/dev/null
"$here/sign-release.sh" -s "$work/test.key" -p "$work/test.pub" "$work/server/quarnel_v2.4.0_setup.exe" >/dev/null
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/server" >"$work/server.log" 2>&1 &
pids+=($!)
port=
for tries in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on 127.0.0.1 port \([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "the update server did not start (log: $work/server.log)"
export QUARNEL_UPDATE_BASE_URL=http://127.0.0.1:$port/

started=$SECONDS
"$wine" 'C:\quarnel\quarnel.exe' >"$work/quarnel.log" 2>&1 &
first=$!
pids+=($first)
main=$(window_titled "^$title\$" 90) ||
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
box=$(window_titled '^경고$' 60) ||
  fail "a second start showed no box"
sleep 1
import -window root "$work/second-start.png"
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key Return
timeout 30 tail --pid="$second" -f /dev/null || fail "the second copy did not end after its box"
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second was refused"
xdotool search --onlyvisible --name "$title" >/dev/null || fail "the main window went away"
echo "second start refused with a box; the first copy runs on"

# An editor save with a coordinate capture: the point where the pointer was is in the file.
capture_and_save "$main" "$work/save-box.txt"
same_box "$work/x11-save-box.txt" "$work/save-box.txt" || fail "the editor's save gave another box than on X11"
[[ $(saved_point "$folder/plc_settings.json" input_position) == '1234 567' ]] ||
  fail "C:\\quarnel\\plc_settings.json holds input_position $(saved_point "$folder/plc_settings.json" input_position), not the captured 1234 567"
echo "editor: the captured point 1234,567 saved in C:\\quarnel\\plc_settings.json"

# "업데이트 확인" in the program: the question, and after "예" the download, which a program
# without a key refuses to start.
press_in "$main" 320 253
box=$(window_titled '^업데이트 확인$' 30) || fail "the update check asked nothing (server log: $work/server.log)"
box_text "$box" >"$work/update-question.txt"
grep -qx '최신 버전 2.4.0이 있습니다. 업데이트 하시겠습니까?' "$work/update-question.txt" ||
  fail "the update check asked: $(cat "$work/update-question.txt")"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
box=$(window_titled '^업데이트 실패$' 30) || fail "the unsigned-for-this-program download gave no box"
box_text "$box" >"$work/update-refused.txt"
grep -qx '설치 파일의 서명을 확인할 수 없습니다.' "$work/update-refused.txt" ||
  fail "the refused download said: $(cat "$work/update-refused.txt")"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
temp=$WINEPREFIX/drive_c/users/root/Temp
[[ ! -e $temp/marker.txt && -z $(find "$temp" -name 'quarnel_v*' -print -quit) ]] ||
  fail "the refused installer was started or left in the temporary folder"
kill -0 "$first" 2>/dev/null || fail "the program ended after refusing the download"
echo "update check in the program: asked, downloaded over WinHTTP, refused without a key"
stop "$first"

# The update check as the program runs it, with the run's key: downloaded, checked, started,
# and the process ends with 0 at once.
QUARNEL_TEST_PUBLIC_KEY=$(sed -n 2p "$work/test.pub") timeout 60 "$wine" "$build/test-programs/update-probe.exe" \
  >"$work/update-probe.txt" 2>"$work/update-probe.log" || fail "the update probe ended with $? ($(cat "$work/update-probe.txt"))"
printf 'box 3 업데이트 확인 | 최신 버전 2.4.0이 있습니다. 업데이트 하시겠습니까?\nbox 2 다운로드 완료 | 다운로드가 완료되었습니다.\n확인을 누르면 설치가 진행됩니다.\n' |
  cmp -s - <(tr -d '\r' <"$work/update-probe.txt") || fail "the update probe's boxes: $(cat "$work/update-probe.txt")"
cmp -s "$temp/quarnel_v2.4.0_setup.exe" "$work/server/quarnel_v2.4.0_setup.exe" ||
  fail "the downloaded installer differs from the served one"
for tries in $(seq 100); do
  [[ -f $temp/marker.txt ]] && break
  sleep 0.1
done
[[ $(cat "$temp/marker.txt" 2>/dev/null) == started ]] || fail "the downloaded installer was not started"
echo "update check with the run's key: downloaded, signature checked, installer started"

# A damaged settings file: set aside and reported as on X11.
damage_plc_settings "$folder"
first=$(start_program "$work/damaged.log" "$wine" 'C:\quarnel\quarnel.exe')
pids+=($first)
box=$(window_titled '^경고$' 60) || fail "a damaged settings file gave no box"
box_text "$box" >"$work/damaged-box.txt"
same_box "$work/x11-damaged-box.txt" "$work/damaged-box.txt" || fail "a damaged settings file gave another box than on X11"
cmp -s "$folder/plc_settings.json.broken" <(printf '%s' "${damaged//$'\n'/$'\r\n'}") ||
  fail "the damaged file was not kept byte for byte as plc_settings.json.broken"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
stop "$first"
echo "damaged settings file: the box of X11, the file kept aside"

# A program folder the operator's account may not change: Wine runs as that account from here on.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
# The prefix names the server folder of root's Wine in its file "wineserver".
rm -f "$WINEPREFIX/wineserver"
chown -R nobody:nogroup "$WINEPREFIX"
chown -R root:root "$folder"
chmod -R go-w "$folder"
cp "$folder/plc_settings.json" "$work/plc_settings.before-read-only.json"
first=$(start_program "$work/read-only.log" "${as_operator[@]}" "$wine" 'C:\quarnel\quarnel.exe')
pids+=($first)
main=$(window_titled "^$title\$" 90) || fail "no main window in a read-only program folder (log: $work/read-only.log)"
capture_and_save "$main" "$work/read-only-box.txt"
same_box "$work/x11-read-only-box.txt" "$work/read-only-box.txt" ||
  fail "a save into a read-only program folder gave another box than on X11"
cmp -s "$folder/plc_settings.json" "$work/plc_settings.before-read-only.json" ||
  fail "the refused save changed C:\quarnel\plc_settings.json"
stop "$first"
echo "read-only program folder: the box of X11"

# 150 % display scaling, as touch PCs are often set (Wine's LogPixels 144, the operator's own
# setting): every window fits on the screen, and a capture gives the pointer's screen point.
"${as_operator[@]}" "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >/dev/null 2>&1 || fail "could not set the display scaling"
"${as_operator[@]}" "$wineserver" -w 2>/dev/null || true
chown -R nobody:nogroup "$folder"
scale=150
first=$(start_program "$work/scaled.log" "${as_operator[@]}" "$wine" 'C:\quarnel\quarnel.exe')
pids+=($first)
main=$(window_titled "^$title\$" 90) || fail "no main window at 150 % (log: $work/scaled.log)"
sleep 2
import -window root "$work/main-window-150.png"
must_fit "$main" "$title"
read -r _ _ w h < <(inside "$main")
((w == 750 && h == 840)) || fail "at 150 % the main window's inside is ${w}x$h, not 750x840"
xdotool mousemove 10 10
capture_and_save "$main" "$work/scaled-save-box.txt" 1500 900
same_box "$work/x11-save-box.txt" "$work/scaled-save-box.txt" || fail "at 150 % the editor's save gave another box"
[[ $(saved_point "$folder/plc_settings.json" input_position) == '1500 900' ]] ||
  fail "at 150 % the capture saved $(saved_point "$folder/plc_settings.json" input_position), not the pointer's 1500 900"
stop "$first"
echo "150 % display scaling: main window 750x840, the windows fit, the capture gave the screen point 1500,900"
