#!/usr/bin/env bash
# Runs a command on a private virtual desktop (Xvfb + openbox) and tears it down after,
# whatever the command's outcome. Usage: scripts/with-desktop.sh [--size WxH] cmd args...
# The command sees DISPLAY; its exit status is passed through.
set -euo pipefail
size=1920x1080
if [[ "${1:-}" == "--size" ]]; then size=$2; shift 2; fi

logdir=$(mktemp -d /tmp/quarnel-desktop.XXXXXX)
# Xvfb picks a free display number itself and reports it, so desktops started at the same
# moment by parallel runs never collide.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -ac 3>"$logdir/display" >"$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
openbox_pid=
cleanup() {
  [[ -n "$openbox_pid" ]] && kill "$openbox_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$logdir"
}
trap cleanup EXIT

for _ in $(seq 1 200); do
  [[ -s "$logdir/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[[ -s "$logdir/display" ]] || { echo "Xvfb did not start" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$logdir/display")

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
