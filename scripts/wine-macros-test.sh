#!/usr/bin/env bash
# The four macros of the installed Windows program, driving the simulator's Windows build, both
# under Wine in a Korean-locale prefix; then sleep prevention's wake key. Operated as on X11: a
# click on the panel's buttons, found on the screen by their outline; what counts is what the
# simulator received, as its record shows it, and lot_numbers.json byte for byte.
#   scripts/wine-macros-test.sh WORKDIR WINDOWS_BUILD ALLOWED_ENTRIES
# WINDOWS_BUILD is the output folder of scripts/windows-build.sh; ALLOWED_ENTRIES the host's
# tests/wine/allowed_entries, which works out what a cell may receive as the X11 tests do.
# Needs $DISPLAY (run under scripts/with-desktop.sh) and the ko_KR.UTF-8 locale generated.
set -euo pipefail
# shellcheck source=lib/wine-program.bash
source "$(dirname "$0")/lib/wine-program.bash"
allowed_entries=$(realpath "${3:?allowed_entries program}")
wine_program_install "${1:?work folder}" "${2:?Windows build folder}"

MAIN_TITLE='작업표준, LOT 스캔 복사'
POPUP_TITLE='조작금지'
# The program's outlined button style draws this border around every large button; a pixel
# column 8 px inside the panel's 18-px margin, right of the 140-px sidebar, crosses them all.
BUTTON_BORDER=B4C2D6
BUTTON_COLUMN=$((140 + 18 + 8))
SIDEBAR_SEPARATOR=6384B5
SIDEBAR_ACTIVE=2E5FA3

record=$work/record.jsonl
# The record without the simulator's times, one event a line; returns to the ready state left out.
events() { sed -e 's/"ms":[0-9]*,\?//' -e '/"shown":"ready"/d' "$record" 2>/dev/null || true; }
# Waits until the record has stayed the same for a second (at most 30 s), as a macro's last key
# may still be on its way when its popup goes.
settle() {
  local last now quiet=0 i
  last=$(cat "$record" 2>/dev/null || true)
  for ((i = 0; i < 300 && quiet < 10; i++)); do
    sleep 0.1
    now=$(cat "$record" 2>/dev/null || true)
    if [[ $now == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; last=$now; fi
  done
}

# The previous values: the forms the random change meets (one decimal, thousands separator,
# small negative, trailing zero, whole number, sign with leading zeros, no number at all).
values=(12.5 '1,234' -0.01 12.50 7 +007 n/a 0.03 '1,200.5' 15)
rows=${#values[@]}
: >"$work/values.txt"
for v in "${values[@]}"; do printf '%s\t%s\n' "$v" "$v" >>"$work/values.txt"; done
# Two products; L102 asks for L099 to be entered first, L201 is refused with an alert.
cat >"$work/scenario.json" <<'EOF'
{"busy_ms": 60,
 "products": [{"name": "내층", "lots": ["L101", "L102", "L103"]},
              {"name": "외층", "lots": ["L201", "L202"]}],
 "rules": [{"lot": "L102", "first_in": "L099"},
           {"lot": "L201", "alert": "이미 사용이 끝난 LOT 입니다."}]}
EOF

# The simulator draws the reference pictures of its LOT screen into the program folder. Its
# table is kept short: under Wine's fonts 40 rows reach below the screen, the input button too.
started=$SECONDS
"$wine" "$build/program/target-sim.exe" --rows "$rows" --values "$(windows_path "$work/values.txt")" \
  --scenario "$(windows_path "$work/scenario.json")" --record "$(windows_path "$record")" \
  --pictures 'C:\quarnel' --timestamps >"$work/points.json" 2>"$work/simulator.log" &
pids+=($!)
for _ in $(seq 1 300); do
  [[ -s $work/points.json ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || fail "the simulator ended before it was ready (log: $work/simulator.log)"
  sleep 0.1
done
[[ -s $work/points.json ]] || fail "the simulator printed no screen points within 30 s"
echo "simulator ready after $((SECONDS - started)) s: $(cat "$work/points.json")"
# One [x, y] of the simulator's points, as "x,y".
point() {
  local p
  p=$(grep -o "\"$1\":\[-\?[0-9]*,-\?[0-9]*\]" "$work/points.json" | grep -o '\[.*\]' | tr -d '[]')
  [[ -n $p ]] || fail "the simulator gave no $1"
  echo "$p"
}
json_point() { local p; p=$(point "$1"); printf '"%s": [\r\n%s,\r\n%s\r\n]' "$1" "${p%,*}" "${p#*,}"; }

# The settings in the program's own layout (CR LF, no line end after the last brace); the keys
# left out get their defaults.
copy_rows=8
{
  printf '{\r\n"default_value": "이전 측정값2",\r\n"delay": 0.01,\r\n"repeat_count": %s,\r\n' "$copy_rows"
  printf '"use_random": true,\r\n"random_range": 2,\r\n'
  printf '%s,\r\n%s,\r\n%s\r\n}' "$(json_point start_position1)" "$(json_point start_position2)" "$(json_point input_position)"
} >"$folder/plc_settings.json"
# The LOT macros with a delay of 0.1 s, not 0.01: under Wine the simulator's window reaches the
# screen some tens of milliseconds after it has taken a LOT, so with 0.01 the paste's first look
# after a LOT now and then saw the LOT input ready from before it was taken and typed the next
# LOT into the first-in prompt that came up then (3 runs in 21; README, Windows).
{
  printf '{\r\n"default_type": "2중 압출",\r\n"copy_count": 4,\r\n"delay": 0.1,\r\n'
  printf '"maximum_paste_delay": 15,\r\n"input_check": false,\r\n'
  printf '%s,\r\n%s,\r\n%s,\r\n%s\r\n}' "$(json_point product_position)" "$(json_point copy_position)" \
    "$(json_point paste_position)" "$(json_point first_in_position)"
} >"$folder/lot_settings.json"
etc_settings() {
  printf '{\r\n"prevent_sleep": %s,\r\n"wake_key": "f9",\r\n"wake_delay": 1\r\n}' "$1" >"$folder/etc_settings.json"
}
etc_settings false
# The spec file, in UTF-8 with a Hangul name and comment; the accepted lines, in order.
spec_lines=('12.5 ±0.3' '10~12' '5;+0.2' '3.0;+0.5 -0.1' '1,234.5 ±1' '7')
mkdir -p "$folder/value"
{
  printf '# 압출 외경 규격 (단위 mm)\r\n'
  for line in "${spec_lines[@]}"; do printf '%s\r\n' "$line"; done
  printf '비고: 측정 없음\r\n'
} >"$folder/value/외경 규격.txt"

# The first shown window with exactly this title, once there is one (at most SECONDS). Each
# look is a search of its own: xdotool's own --sync wait failed at once, within 2 s of a start,
# at 2 program starts in about 30 while Wine was putting up its windows.
wait_window() {
  local title=$1 until=$((SECONDS + $2)) found
  while ((SECONDS < until)); do
    found=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
    [[ -n $found ]] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

start_program() {
  "$wine" 'C:\quarnel\quarnel.exe' >>"$work/quarnel.log" 2>&1 &
  program=$!
  pids+=("$program")
  main=$(wait_window "$MAIN_TITLE" 90) ||
    fail "no main window within 90 s (log: $work/quarnel.log)"
}

# The client area of a window as "x y width height", from the X server.
client_rect() {
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
         END {if (w > 0) print x, y, w, h}'
}
# The colours of a pixel column (or row) of the screen, one "offset RRGGBB" a line.
pixels() {
  import -window root -crop "$1" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),\([0-9]*\):.*#\([0-9A-F]\{6\}\).*/\1 \2 \3/p'
}
# The main window restored and activated, as from the taskbar.
activate_main() {
  xdotool windowactivate --sync "$main" 2>/dev/null || fail "the main window could not be activated"
}
# Centre "x y" of the index-th large button of the shown panel (from 0), found by its outline
# as on X11: pairs of border rows at least 16 px apart on the button column, with the border's
# sides left and right of it half-way down. Right after the window is restored its content may
# not be drawn yet.
button_centre() {
  local index=$1 x y w h top bottom found sides
  for _ in $(seq 1 50); do
    read -r x y w h <<<"$(client_rect "$main")"
    if [[ -n ${h:-} ]]; then
      found=0
      while read -r top bottom; do
        sides=$(pixels "${w}x1+$x+$((y + (top + bottom) / 2))" |
          awk -v c=$BUTTON_BORDER -v col=$BUTTON_COLUMN '$3 == c && $1 < col {l = 1} $3 == c && $1 > col {r = 1} END {print l + r}')
        ((sides == 2)) || continue
        if ((found == index)); then
          echo "$((x + 140 + (w - 140) / 2)) $((y + (top + bottom) / 2))"
          return
        fi
        found=$((found + 1))
      done < <(pixels "1x$h+$((x + BUTTON_COLUMN))+$y" | awk -v c=$BUTTON_BORDER '$3 == c {print $2}' |
        awk '{r[n++] = $1} END {for (i = 0; i + 1 < n;) if (r[i + 1] - r[i] < 16) i++; else {print r[i], r[i + 1]; i += 2}}')
    fi
    sleep 0.1
  done
  fail "the panel's button $index is not to be seen"
}
click() { xdotool mousemove --sync "$1" "$2" click 1; }

# The LOT panel, through the sidebar's second button, between its first two separators. Right
# after the window is restored it may not be drawn yet.
show_lot_panel() {
  local x y w h seps mid
  for _ in $(seq 1 50); do
    read -r x y w h <<<"$(client_rect "$main")"
    if [[ -n ${h:-} ]]; then
      mapfile -t seps < <(pixels "1x$h+$((x + 70))+$y" | awk -v c=$SIDEBAR_SEPARATOR '$3 == c {print $2}')
      ((${#seps[@]} >= 2)) && break
    fi
    sleep 0.1
  done
  ((${#seps[@]} >= 2)) || fail "the sidebar's separators are not to be seen"
  mid=$((y + (seps[0] + seps[1]) / 2))
  click $((x + 70)) "$mid"
  for _ in $(seq 1 50); do
    [[ $(pixels "1x1+$((x + 2))+$mid" | awk '{print $3}') == "$SIDEBAR_ACTIVE" ]] && return
    sleep 0.1
  done
  fail "the LOT panel did not come up"
}

# Presses a large button and follows the macro to its end: the popup shows, then goes.
run_macro() {
  local name=$1 index=$2 centre popup
  activate_main
  [[ $name == LOT* ]] && show_lot_panel
  centre=$(button_centre "$index")
  started=$SECONDS
  # shellcheck disable=SC2086
  click $centre
  popup=$(wait_window "$POPUP_TITLE" 10) ||
    fail "$name: the running popup did not appear"
  # Gone when its window is destroyed: a search for the visible popup once came back empty in
  # the middle of a LOT copy, with the popup on the screen.
  timeout 120 bash -c "while xwininfo -id $popup >/dev/null 2>&1; do sleep 0.1; done" ||
    fail "$name: the running popup did not go within 120 s"
  settle
  echo "$name: done after $((SECONDS - started)) s"
  xprop -id "$main" WM_STATE | grep -q 'window state: Iconic' ||
    fail "$name: the main window is not minimised after the macro ($(xprop -id "$main" WM_STATE | tr '\n' ' '))"
}

# The rows entered since record line `from` (0-based): each row once, 1..count in order, and
# each text one that `allowed_for ROW` allows.
check_rows() {
  local name=$1 from=$2 count=$3 allowed_for=$4 got i line row text allowed
  mapfile -t got < <(events | tail -n +$((from + 1)))
  ((${#got[@]} == count)) || fail "$name: $count rows expected, the simulator received:$(printf '\n  %s' "${got[@]}")"
  for ((i = 0; i < count; i++)); do
    line=${got[$i]}
    [[ $line =~ ^\{\"row\":([0-9]+),\"text\":\"(.*)\"\}$ ]] || fail "$name: not an entered row: $line"
    row=${BASH_REMATCH[1]}
    text=${BASH_REMATCH[2]}
    ((row == i + 1)) || fail "$name: row $row entered where row $((i + 1)) was due"
    allowed=$("$allowed_for" "$row") || fail "$name: no allowed values for row $row"
    grep -Fxq -- "$text" <<<"$allowed" || fail "$name: row $row received \"$text\"; allowed: $(tr '\n' ' ' <<<"$allowed")"
  done
}
copy_allowed() { "$allowed_entries" copy "${values[$(($1 - 1))]}" 1 2; }
spec_allowed() { "$allowed_entries" spec "${spec_lines[$(($1 - 1))]}"; }

start_program
echo "main window up"

run_macro "work-standard copy" 0
check_rows "work-standard copy" 0 "$copy_rows" copy_allowed
echo "work-standard copy: rows 1-$copy_rows entered in order, each an allowed value"
base=$(events | wc -l)

# The simulator's table starts afresh only with a new simulator; the paste enters rows from the
# start point too, so its rows follow the copy's in the record.
run_macro "work-standard value paste" 1
check_rows "work-standard value paste" "$base" ${#spec_lines[@]} spec_allowed
echo "work-standard value paste: rows 1-${#spec_lines[@]} entered in order, each within its spec line"
base=$(events | wc -l)

run_macro "LOT copy" 0
expected_file='[["L101", "L102", "L103"], ["L201", "L202"]]'
[[ -f $folder/lot_numbers.json ]] || fail "LOT copy: no lot_numbers.json"
[[ $(cat "$folder/lot_numbers.json") == "$expected_file" ]] ||
  fail "LOT copy: lot_numbers.json holds $(cat "$folder/lot_numbers.json"), not $expected_file"
(($(events | wc -l) == base)) || fail "LOT copy: the simulator received:$(events | tail -n +$((base + 1)))"
echo "LOT copy: lot_numbers.json holds $expected_file"

run_macro "LOT paste" 1
expected_paste='{"lot":"L101","product":1}
{"lot":"L102","product":1}
{"lot":"L102","shown":"first_in"}
{"lot":"L099","product":1}
{"lot":"L102","product":1}
{"lot":"L103","product":1}
{"lot":"L201","product":2}
{"lot":"L201","shown":"alert"}
{"lot":"L202","product":2}'
pasted=$(events | tail -n +$((base + 1)))
[[ $pasted == "$expected_paste" ]] || fail "LOT paste: the simulator received:
$pasted
expected:
$expected_paste"
# The paste ends with its summary box.
box=$(wait_window 'LOT 스캔 붙여넣기' 10) ||
  fail "LOT paste: no summary box at its end"
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || fail "LOT paste: the summary box could not be answered"
echo "LOT paste: each LOT into its product row, first-in prompt and alert answered"
[[ $(cat "$folder/lot_numbers.json") == "$expected_file" ]] || fail "LOT paste: lot_numbers.json changed"
kill -0 "$program" 2>/dev/null || fail "the program ended (log: $work/quarnel.log)"

# Sleep prevention: the program started again with it on, one second of idleness and a wake key
# the simulator's table does not take, so that the table records every press it receives. The
# presses must keep coming and be at least the idle time apart: the wake key's own press, seen
# by the keyboard hook, starts the count again (unseen, the key would come ten times a second).
# Closed as by the window's close button (taskkill without /f sends the program's windows
# WM_CLOSE; Alt+F4 would go to whichever window Wine has given the keyboard by then).
"$wine" taskkill /im quarnel.exe >>"$work/quarnel.log" 2>&1 || fail "taskkill found no quarnel.exe"
timeout 30 tail --pid="$program" -f /dev/null || fail "the program did not end within 30 s of its main window being closed"
etc_settings true
base=$(wc -l <"$record")
start_program
read -r x2 y2 <<<"$(point start_position2 | tr ',' ' ')"
# The table gets the keyboard back; the pointer's move to it restarts the count too.
click "$x2" "$y2"
wake_presses() { tail -n +$((base + 1)) "$record" | sed -n 's/^{"error":"unexpected key F9 [^"]*","ms":\([0-9]*\)}$/\1/p'; }
for _ in $(seq 1 150); do
  (($(wake_presses | wc -l) >= 3)) && break
  sleep 0.1
done
mapfile -t presses < <(wake_presses)
((${#presses[@]} >= 3)) || fail "sleep prevention: ${#presses[@]} wake keys reached the simulator within 15 s; it received:
$(tail -n +$((base + 1)) "$record")"
for ((i = 1; i < ${#presses[@]}; i++)); do
  gap=$((presses[i] - presses[i - 1]))
  # A little below the idle time: the count starts at the key event, which the table receives
  # a moment after it.
  ((gap >= 900)) || fail "sleep prevention: wake keys ${gap} ms apart, under the idle time of 1 s: $(tr '\n' ' ' <<<"${presses[*]}")"
done
others=$(tail -n +$((base + 1)) "$record" | grep -v '"unexpected key F9 ' || true)
[[ -z $others ]] || fail "sleep prevention: the simulator also received: $others"
echo "sleep prevention: ${#presses[@]} wake keys reached the simulator's table, $(for ((i = 1; i < ${#presses[@]}; i++)); do printf '%s ' $((presses[i] - presses[i - 1])); done)ms apart"
