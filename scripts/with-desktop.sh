#!/usr/bin/env bash
# Runs a command on a private virtual desktop (Xvfb + openbox) and tears it down after,
# whatever the command's outcome. Usage: scripts/with-desktop.sh [--size WxH] cmd args...
# The command sees DISPLAY; its exit status is passed through.
set -euo pipefail
size=1920x1080
if [[ "${1:-}" == "--size" ]]; then size=$2; shift 2; fi

# Pick a display number no other X server here is using.
num=90
while [[ -e /tmp/.X11-unix/X$num || -e /tmp/.X$num-lock ]]; do num=$((num + 1)); done
export DISPLAY=:$num

logdir=$(mktemp -d /tmp/quarnel-desktop.XXXXXX)
Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp -ac >"$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
openbox_pid=
cleanup() {
  [[ -n "$openbox_pid" ]] && kill "$openbox_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$logdir"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }

openbox --sm-disable >"$logdir/openbox.log" 2>&1 &
openbox_pid=$!
# openbox owns the WM_S0 selection once it manages the screen.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

set +e
"$@"
status=$?
set -e
exit $status
