#!/usr/bin/env bash
# make_wine_prefix against a stand-in Wine: a start that fails at once is made again from an empty
# prefix, and one that never succeeds fails with what it printed.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/wine-prefix.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stand-in wine: fails while the failures file still holds a count above zero; leaves a stale file
# in the prefix on failure, which a retry must not build on.
cat >"$work/wine" <<'WINE'
#!/usr/bin/env bash
left=$(cat "$FAILURES")
[[ -e $WINEPREFIX/stale ]] && { echo "built on a stale prefix"; exit 3; }
mkdir -p "$WINEPREFIX/drive_c/windows/system32"
if ((left > 0)); then
  echo $((left - 1)) >"$FAILURES"
  touch "$WINEPREFIX/stale"
  echo "wine: could not load kernel32.dll, status c0000135"
  exit 1
fi
touch "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
WINE
printf '#!/bin/sh\necho "$*" >>"$SERVER_CALLS"\n' >"$work/wineserver"
chmod +x "$work/wine" "$work/wineserver"
export FAILURES=$work/failures SERVER_CALLS=$work/server_calls WINEPREFIX=$work/prefix
status=0

echo 2 >"$FAILURES"
: >"$SERVER_CALLS"
if out=$(make_wine_prefix "$work/wine" "$work/wineserver" "$work/log" 2>&1); then
  [[ -f $WINEPREFIX/drive_c/windows/system32/kernel32.dll && ! -e $WINEPREFIX/stale ]] ||
    { echo "FAILED: the third attempt left no clean prefix"; status=1; }
  [[ $out == *"attempt 3"* && $out == *kernel32* ]] ||
    { echo "FAILED: the failed attempts were not shown: $out"; status=1; }
  grep -qx -- -k "$SERVER_CALLS" || { echo "FAILED: a failed attempt's server was not stopped"; status=1; }
else
  echo "FAILED: two failures then a success gave an error: $out"; status=1
fi

echo 5 >"$FAILURES"
if out=$(make_wine_prefix "$work/wine" "$work/wineserver" "$work/log" 2>&1); then
  echo "FAILED: a Wine that always fails made a prefix"; status=1
elif [[ $(grep -c "could not make its prefix" <<<"$out") != 3 ]]; then
  echo "FAILED: not three attempts: $out"; status=1
fi

# A wineboot that says nothing wrong but leaves no system folder has not made a prefix.
printf '#!/bin/sh\nmkdir -p "$WINEPREFIX"\n' >"$work/wine"
if make_wine_prefix "$work/wine" "$work/wineserver" "$work/log" >/dev/null 2>&1; then
  echo "FAILED: a prefix without kernel32.dll was taken"; status=1
fi
((status == 0)) && echo "make_wine_prefix retries from nothing and fails with what Wine printed"
exit $status
