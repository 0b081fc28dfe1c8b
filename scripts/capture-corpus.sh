#!/usr/bin/env bash
# Captures desktops of real applications (a spreadsheet, text editors, a terminal, a calculator,
# a settings dialog) for the screen search's corpus: each desktop is laid out on a private
# virtual desktop of 1920 x 1080 and its whole screen written as OUT/screens/NAME.png. The
# benchmark and the corpus test cut their pictures out of these.
#   scripts/capture-corpus.sh OUT
# Installs the applications when they are missing. Does nothing when OUT already holds a
# capture made by this very script (its checksum is kept beside the screens).
set -euo pipefail
out=${1:?usage: capture-corpus.sh OUT}
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(gnumeric mousepad featherpad galculator lxappearance xterm xdotool imagemagick
  x11-utils x11-xserver-utils xvfb openbox fonts-dejavu-core fonts-noto-cjk)

stamp=$(sha256sum "$0" | cut -d' ' -f1)
if [[ -f "$out/stamp" && "$(cat "$out/stamp")" == "$stamp" ]]; then
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  echo "capture-corpus: installing ${missing[*]}"
  sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${CAPTURE_CORPUS_ON_DESKTOP:-}" != 1 ]]; then
  rm -rf "$out"
  mkdir -p "$out/screens"
  CAPTURE_CORPUS_ON_DESKTOP=1 "$top/scripts/with-desktop.sh" --size 1920x1080 "$0" "$out"
  echo "$stamp" >"$out/stamp"
  echo "capture-corpus: $(ls "$out/screens" | wc -l) screens in $out/screens"
  exit 0
fi

# From here on: on the private desktop.
work=$(mktemp -d /tmp/quarnel-corpus.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A home of its own: no settings of the caller's, no first-start questions remembered.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
export NO_AT_BRIDGE=1 LANG=C.UTF-8

# Files for the applications to show.
{
  echo "Lot,Product,Line,Width,Thickness,Weight,Operator,Checked"
  for i in $(seq 1 60); do
    printf 'A24%03d,PE-%d,L%d,%d.%02d,%d.%03d,%d,%s,%s\n' "$i" $((i % 7 + 100)) $((i % 3 + 1)) \
      $((1200 + i * 7 % 90)) $((i * 13 % 100)) $((i % 4)) $((i * 37 % 1000)) $((500 + i * 11 % 300)) \
      "$(printf 'kim\nlee\npark\nchoi' | sed -n "$((i % 4 + 1))p")" "$((i % 5 == 0 ? 0 : 1))"
  done
} >"$work/lots.csv"
# Texts of this script's own, so that the screens change only when it does.
cp "$0" "$work/capture.sh"
{
  for i in $(seq 1 40); do
    echo "## Section $i"
    echo
    echo "Line $i of the notes: the LOT input turns ready after the target has saved the LOT,"
    echo "and the paste types the next one. Width $((1200 + i)) mm, thickness $((i % 7)).$((i % 10)) mm."
    echo
  done
} >"$work/notes.md"

start() {
  "$@" >>"$work/apps.log" 2>&1 &
  pids+=($!)
}

# The window of an application once it is shown: `place CLASS X Y W H`.
place() {
  local id
  id=$(xdotool search --sync --onlyvisible --class "$1" | tail -n 1)
  xdotool windowsize "$id" "$4" "$5" windowmove "$id" "$2" "$3"
  echo "$id"
}

# The whole screen once two captures a moment apart agree (the applications have drawn).
capture() {
  local name=$1 tries=0
  sleep 1
  import -window root "$work/a.png"
  while :; do
    sleep 0.7
    import -window root "$work/b.png"
    if cmp -s <(convert "$work/a.png" rgb:-) <(convert "$work/b.png" rgb:-) || ((++tries >= 10)); then
      break
    fi
    mv "$work/b.png" "$work/a.png"
  done
  convert "$work/b.png" -alpha off "PNG24:$out/screens/$name.png"
}

close_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait "${pids[@]}" 2>/dev/null || true
  pids=()
  sleep 0.5
}

xsetroot -solid '#2e3440'

# 1. The spreadsheet filling the screen, a cell range selected.
start gnumeric --no-splash "$work/lots.csv"
id=$(place gnumeric 0 0 1920 1080)
xdotool windowactivate --sync "$id" key ctrl+Home key shift+Right shift+Right shift+Down shift+Down
capture spreadsheet
close_all

# 2. A text editor with source code beside a terminal.
start mousepad "$work/capture.sh"
place mousepad 0 0 1100 1050 >/dev/null
start xterm -geometry 100x60 -fa 'DejaVu Sans Mono' -fs 10 \
  -e bash -c "cat -n '$work/notes.md' | head -n 70; exec sleep 600"
place xterm 1110 0 800 1050 >/dev/null
capture editor_terminal
close_all

# 3. A Qt editor with a long text, a calculator over it.
start featherpad "$work/notes.md"
place featherpad 40 30 1500 1000 >/dev/null
start galculator
place galculator 1450 300 420 420 >/dev/null
capture qt_editor_calculator
close_all

# 4. A settings dialog over a terminal in its default colours.
start xterm -geometry 160x58 -e bash -c \
  "for i in \$(seq 1 110); do printf 'ii  package-%03d  %d.%d-%d  amd64  a line of the package list\\n' \$i \$((i % 9)) \$((i % 13)) \$((i % 4)); done; exec sleep 600"
place xterm 0 0 1900 1060 >/dev/null
start lxappearance
place lxappearance 600 180 620 600 >/dev/null
capture settings_terminal
close_all

# 5. Several windows overlapping, as a working desktop is.
start gnumeric --no-splash "$work/lots.csv"
place gnumeric 20 20 1000 700 >/dev/null
start mousepad "$work/notes.md"
place mousepad 700 250 900 700 >/dev/null
start galculator
place galculator 1500 40 380 380 >/dev/null
start xterm -geometry 90x24 -e bash -c "cal 2026; seq 1 40 | paste - - - - -; exec sleep 600"
place xterm 120 640 700 400 >/dev/null
capture mixed
close_all
