#!/usr/bin/env bash
# Starts target-sim, the stand-in for the plant's data-entry program, and beside it the tool,
# set up to drive it: a scratch application folder gets a copy of the tool (it keeps its files
# beside its executable), a plc_settings.json and a lot_settings.json with the screen points the
# simulator reports, the three reference pictures the simulator draws of its LOT screen, and a
# sample spec file. Press "복  사" or "붙여넣기" on the work-standard panel and watch; on the LOT
# panel, "복  사" first (it writes lot_numbers.json), then "붙여넣기": the simulator's built-in
# scenario answers one LOT number with a first-in prompt and one with an alert.
# Usage: scripts/demo.sh [BUILD_DIR]   (default: build). Needs a display.
# Closing the tool ends the simulator too; what the simulator received stays in its record.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
sim=$build/tools/target-sim/target-sim
tool=$build/quarnel
for f in "$sim" "$tool"; do
  [[ -x $f ]] || { echo "missing $f: build first (./dev demo does)" >&2; exit 2; }
done
[[ -n ${DISPLAY:-} ]] || { echo "no DISPLAY: run under scripts/with-desktop.sh" >&2; exit 2; }

folder=$(mktemp -d /tmp/quarnel-demo.XXXXXX)
record=$folder/target-sim-record.jsonl
points=$folder/target-sim-points.json

"$sim" --record "$record" --pictures "$folder" >"$points" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [[ -s $points ]] && break
  kill -0 $sim_pid 2>/dev/null || { echo "target-sim ended before it was ready" >&2; exit 1; }
  sleep 0.1
done
[[ -s $points ]] || { echo "target-sim printed no screen points" >&2; exit 1; }

# One [x, y] from the simulator's line of JSON, as "x y".
point() {
  local p
  p=$(grep -o "\"$1\":\[-\?[0-9]*,-\?[0-9]*\]" "$points" | grep -o '\[.*\]' | tr -d '[]')
  [[ -n $p ]] || { echo "target-sim gave no $1" >&2; exit 1; }
  echo "${p/,/ }"
}
read -r x1 y1 <<<"$(point start_position1)"
read -r x2 y2 <<<"$(point start_position2)"
read -r xi yi <<<"$(point input_position)"
read -r xp yp <<<"$(point product_position)"
read -r xc yc <<<"$(point copy_position)"
read -r xl yl <<<"$(point paste_position)"
read -r xf yf <<<"$(point first_in_position)"

# The settings file in the tool's own layout (CR LF, no line end after the last brace), with a
# slower pace than the default so the run can be followed by eye.
{
  printf '{\r\n"default_value": "이전 측정값2",\r\n"delay": 0.05,\r\n"repeat_count": 35,\r\n'
  printf '"use_random": true,\r\n"random_range": 2,\r\n'
  printf '"start_position1": [\r\n%s,\r\n%s\r\n],\r\n' "$x1" "$y1"
  printf '"start_position2": [\r\n%s,\r\n%s\r\n],\r\n' "$x2" "$y2"
  printf '"input_position": [\r\n%s,\r\n%s\r\n]\r\n}' "$xi" "$yi"
} >"$folder/plc_settings.json"

# Three product rows of the simulator's four, six LOT numbers each.
{
  printf '{\r\n"default_type": "3중 압출",\r\n"copy_count": 6,\r\n"delay": 0.05,\r\n'
  printf '"maximum_paste_delay": 15,\r\n"input_check": false,\r\n'
  printf '"product_position": [\r\n%s,\r\n%s\r\n],\r\n' "$xp" "$yp"
  printf '"copy_position": [\r\n%s,\r\n%s\r\n],\r\n' "$xc" "$yc"
  printf '"paste_position": [\r\n%s,\r\n%s\r\n],\r\n' "$xl" "$yl"
  printf '"first_in_position": [\r\n%s,\r\n%s\r\n]\r\n}' "$xf" "$yf"
} >"$folder/lot_settings.json"

mkdir -p "$folder/value"
printf '# 데모 규격\n12.5 ±0.3\n3.0;+0.5 -0.1\n10~12\n0.125 ±0.005\n' >"$folder/value/demo.txt"

# A copy, not a link: the tool finds its folder from its own executable's real path.
cp "$tool" "$folder/quarnel"
echo "Application folder:   $folder"
echo "Simulator's record:   $record"
"$folder/quarnel"
