# Sourced by the scripts that install the cross-built Windows program under Wine, as on a
# Korean Windows PC, and drive it.
#   wine_program_prepare WORKDIR WINDOWS_BUILD
# Checks what the run needs ($DISPLAY, wine64, the ko_KR.UTF-8 locale: Wine takes its ANSI code
# page from the locale, and only from a generated one) and empties WORKDIR.
# Sets: work, build, setup (the installer), wine, wineserver and WINEPREFIX.
#   wine_program_install
# Makes a fresh 64-bit prefix in WORKDIR with ANSI code page 949 and runs the installer
# silently into C:\quarnel. Sets folder (C:\quarnel as a Linux path).
#   wine_program_install WORKDIR WINDOWS_BUILD
# Both in one.
# Defines fail MESSAGE (a screenshot beside the message, exit 1) and stops the prefix's
# programs and server at exit; programs started in the background go into the array pids.
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.bash"

fail() {
  echo "FAILED: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen at the failure: $work/failure.png" >&2
  exit 1
}

wine_program_finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true
}

wine_program_prepare() {
  work=$(realpath -m "${1:?work folder}")
  build=$(realpath "${2:?Windows build folder}")
  local setups=("$build"/quarnel_v*_setup.exe)
  [[ ${#setups[@]} == 1 && -f ${setups[0]} ]] || { echo "FAILED: no single quarnel_v*_setup.exe in $build" >&2; exit 1; }
  setup=${setups[0]}
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver64
  [[ -x $wineserver ]] || wineserver=/usr/lib/wine/wineserver
  [[ -x $wine ]] || { echo "FAILED: wine64 is not installed (Debian package wine64)" >&2; exit 1; }
  [[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no DISPLAY; run under scripts/with-desktop.sh" >&2; exit 1; }
  locale -a | grep -qi '^ko_KR\.utf-\?8$' ||
    { echo "FAILED: the ko_KR.UTF-8 locale is not generated (localedef -i ko_KR -f UTF-8 ko_KR.UTF-8)" >&2; exit 1; }

  rm -rf "$work"
  mkdir -p "$work"
  unset LC_ALL LC_CTYPE LC_MESSAGES
  export LANG=ko_KR.UTF-8 WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  pids=()
  trap wine_program_finish EXIT
}

wine_program_install() {
  (($# == 0)) || wine_program_prepare "$@"
  make_wine_prefix "$wine" "$wineserver" "$work/wineboot.log" || fail "Wine could not make its prefix"
  # A crash ends the program with its backtrace in the log, instead of a dialog over the screen.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  local acp
  acp=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' | awk '/ACP/ {print $NF}')
  [[ $acp == 949 ]] || fail "the prefix's ANSI code page is '$acp', not 949"

  "$wine" "$setup" /S '/D=C:\quarnel' >"$work/setup.log" 2>&1 || fail "the installer ended with an error"
  "$wineserver" -w || true
  folder=$WINEPREFIX/drive_c/quarnel
  [[ -f $folder/quarnel.exe && -f $folder/translations/qtbase_ko.qm ]] || fail "the installer left no program in C:\\quarnel"
  echo "installed into C:\\quarnel (prefix with ANSI code page $acp)"
}

# The Windows form of a Linux path, through Wine's Z: drive.
windows_path() {
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}
