#!/usr/bin/env bash
# scripts/with-desktop.sh against a window manager that is slow to start, one that never gets
# to handle windows and one that fails: the command's first window must be framed, and a
# desktop that cannot frame windows must fail before the command runs, saying why.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
real_openbox=$(command -v openbox) || { echo "FAILED: openbox is not installed" >&2; exit 1; }
work=$(mktemp -d /tmp/quarnel-with-desktop-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if "$@"; then echo "ok: ${label}"; else echo "FAILED: ${label}" >&2; failures=$((failures + 1)); fi
}

# Stands in for openbox: the real one, held still right after it has taken the screen (when it
# has set its check property but handles no window yet) for OB_HOLD seconds. The held openbox
# gets a session of its own: a stopped process in the suite's process group is sent SIGHUP by
# the kernel when that group loses its last parent outside it (the shell that started the
# suite returning while it runs), and openbox ends on SIGHUP with status 1 and no word.
mkdir "$work/slow"
cat >"$work/slow/openbox" <<SHIM
#!/usr/bin/env bash
# A background child of a script leads no process group, so setsid runs openbox in place.
setsid "$real_openbox" "\$@" &
wm=\$!
trap 'kill -CONT \$wm 2>/dev/null; kill \$wm 2>/dev/null; exit 0' TERM
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do :; done
kill -STOP \$wm
sleep "\$OB_HOLD" &
wait \$! || true
kill -CONT \$wm
wait \$wm
status=\$?
echo "stand-in: openbox ended, status \$status" >&2
exit \$status
SHIM
mkdir "$work/failing"
printf '#!/bin/sh\necho "openbox: no theme" >&2\nexit 1\n' >"$work/failing/openbox"
chmod +x "$work/slow/openbox" "$work/failing/openbox"

# The command maps a window at once and waits for the window manager to frame it.
cat >"$work/first_window.sh" <<'CMD'
#!/usr/bin/env bash
touch "$1"
xmessage -name first-window -title first-window -timeout 30 first >/dev/null 2>&1 &
for _ in $(seq 1 200); do
  xprop -name first-window WM_STATE 2>/dev/null | grep -q 'window state: Normal' && exit 0
  sleep 0.05
done
echo "the first window was not framed within 10 s" >&2
exit 1
CMD
chmod +x "$work/first_window.sh"

for hold in 0.5 2; do
  label="a window manager held ${hold} s at its start frames the command's first window"
  check env OB_HOLD=$hold PATH="$work/slow:$PATH" "$top/scripts/with-desktop.sh" \
    "$work/first_window.sh" "$work/ran-$hold"
done

label="a window manager that never handles windows fails the desktop, the command unrun"
status=0
OB_HOLD=600 QUARNEL_DESKTOP_WAIT=3 PATH="$work/slow:$PATH" "$top/scripts/with-desktop.sh" \
  "$work/first_window.sh" "$work/ran-never" 2>"$work/never.err" || status=$?
check test "$status" -ne 0 -a ! -e "$work/ran-never"
label="... and says so"
check grep -q 'openbox did not frame a new window within 3 s' "$work/never.err"

label="a window manager that fails at its start fails the desktop with its log, the command unrun"
status=0
PATH="$work/failing:$PATH" "$top/scripts/with-desktop.sh" "$work/first_window.sh" \
  "$work/ran-failing" 2>"$work/failing.err" || status=$?
check test "$status" -ne 0 -a ! -e "$work/ran-failing"
label="... and its log is shown"
check grep -q 'openbox: no theme' "$work/failing.err"

label="the command's exit status is passed through"
status=0
"$top/scripts/with-desktop.sh" sh -c 'exit 7' || status=$?
check test "$status" -eq 7

((failures == 0)) || { echo "$failures failed" >&2; exit 1; }
