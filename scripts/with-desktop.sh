#!/usr/bin/env bash
# Runs a command on a private virtual desktop (Xvfb + openbox) and tears it down after,
# whatever the command's outcome. Usage: scripts/with-desktop.sh [--size WxH] cmd args...
# The command sees DISPLAY; its exit status is passed through. The command starts only once
# the window manager frames new windows; if it never does, the script fails with the logs.
# QUARNEL_DESKTOP_WAIT (seconds, default 60) bounds that wait.
set -euo pipefail
size=1920x1080
if [[ "${1:-}" == "--size" ]]; then size=$2; shift 2; fi
wait_limit=${QUARNEL_DESKTOP_WAIT:-60}

logdir=$(mktemp -d /tmp/quarnel-desktop.XXXXXX)
# Xvfb picks a free display number itself and reports it, so desktops started at the same
# moment by parallel runs never collide. Without -noreset the server starts over each time its
# last client leaves, and a program connecting at that moment (openbox, right after the
# readiness check) is turned away.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -ac -noreset 3>"$logdir/display" \
  >"$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
openbox_pid=
probe_pid=
cleanup() {
  [[ -n "$probe_pid" ]] && kill "$probe_pid" 2>/dev/null || true
  [[ -n "$openbox_pid" ]] && kill "$openbox_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$logdir"
}
trap cleanup EXIT

fail() {
  echo "with-desktop: $1" >&2
  echo "--- Xvfb log" >&2
  cat "$logdir/xvfb.log" >&2 || true
  echo "--- openbox log" >&2
  cat "$logdir/openbox.log" >&2 2>/dev/null || true
  if [[ -n "${DISPLAY:-}" ]]; then
    echo "--- root window properties" >&2
    xprop -root _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST _NET_ACTIVE_WINDOW >&2 2>&1 || true
  fi
  exit 1
}

start=$SECONDS
time_left() { ((SECONDS - start < wait_limit)); }

while [[ ! -s "$logdir/display" ]]; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended before it took a display"
  time_left || fail "Xvfb took no display within ${wait_limit} s"
  sleep 0.05
done
export DISPLAY=:$(head -n 1 "$logdir/display")

until xdpyinfo >/dev/null 2>&1; do
  time_left || fail "Xvfb on $DISPLAY took no connection within ${wait_limit} s"
  sleep 0.05
done

openbox --sm-disable >"$logdir/openbox.log" 2>&1 &
openbox_pid=$!

# openbox takes the screen (and sets the property below) before it has loaded its settings and
# entered its event loop, and a window mapped in that gap is listed as a client but never
# shown: a test's first window then never gets exposed. So a probe window is mapped, and the
# command starts only when openbox has framed one. A probe lost in the gap is replaced by a
# new one after a while that grows, so a merely slow window manager is not given up on.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  kill -0 "$openbox_pid" 2>/dev/null || fail "openbox ended before it took the screen"
  time_left || fail "openbox did not take the screen within ${wait_limit} s"
  sleep 0.05
done

probe=quarnel-wm-probe
framed() {
  xprop -name "$probe" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    xwininfo -name "$probe" 2>/dev/null | grep -q 'Map State: IsViewable'
}
patience=1
until [[ -n "$probe_pid" ]] && framed; do
  kill -0 "$openbox_pid" 2>/dev/null || fail "openbox ended before it framed a window"
  time_left || fail "openbox did not frame a new window within ${wait_limit} s"
  if [[ -z "$probe_pid" ]] || ((SECONDS - probe_start >= patience)); then
    if [[ -n "$probe_pid" ]]; then
      kill "$probe_pid" 2>/dev/null || true
      wait "$probe_pid" 2>/dev/null || true
      ((patience < 8)) && patience=$((patience * 2))
    fi
    # Without input focus the probe leaves no active window behind on the fresh desktop.
    xmessage -xrm '*input: false' -name "$probe" -title "$probe" -timeout "$wait_limit" \
      "$probe" >>"$logdir/probe.log" 2>&1 &
    probe_pid=$!
    probe_start=$SECONDS
  fi
  sleep 0.05
done
kill "$probe_pid" 2>/dev/null || true
wait "$probe_pid" 2>/dev/null || true
probe_pid=
# The command gets the desktop as fresh as it was: no client listed.
until xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '# $'; do
  time_left || fail "openbox still lists the probe windows after ${wait_limit} s"
  sleep 0.05
done

set +e
"$@"
status=$?
set -e
exit $status
