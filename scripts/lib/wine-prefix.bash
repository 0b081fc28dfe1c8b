# Sourced by the scripts that run Windows programs under Wine.
#   make_wine_prefix WINE WINESERVER LOG
# Makes the prefix $WINEPREFIX anew. A first Wine start now and then fails at once with
# "could not load kernel32.dll" (seen once in a CI run where four fresh prefixes were being made
# at the same moment, never here in dozens of runs): the attempt's errors go to LOG, its server is
# stopped, and the prefix is made again from nothing, up to three times. What each failed attempt
# printed is shown, so that a failure that stays names its cause.
make_wine_prefix() {
  local wine=$1 wineserver=$2 log=$3 attempt
  for attempt in 1 2 3; do
    rm -rf "$WINEPREFIX"
    if WINEDEBUG=err+all,fixme-all "$wine" wineboot --init >"$log" 2>&1 &&
      "$wineserver" -w && [[ -f $WINEPREFIX/drive_c/windows/system32/kernel32.dll ]]; then
      ((attempt == 1)) || echo "Wine made its prefix at attempt $attempt"
      return 0
    fi
    echo "Wine could not make its prefix (attempt $attempt); it printed:" >&2
    grep -v '^$' "$log" | tail -n 20 >&2
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  done
  return 1
}
