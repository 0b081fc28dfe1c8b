#!/usr/bin/env bash
# Starts the tool, waits for its main window, saves a PNG of it and closes the tool again.
# Usage: scripts/screenshot-main-window.sh QUARNEL_BINARY OUT.png
set -euo pipefail
binary=$1
out=$2
"$binary" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
win=$(timeout 20 xdotool search --sync --onlyvisible --name '작업표준, LOT 스캔 복사' | head -n 1)
sleep 0.5  # let the first paint finish
import -window "$win" -frame "$out" 2>/dev/null || import -window "$win" "$out"
