#!/usr/bin/env bash
# Fails when a room includes from a room above it. The rooms, lowest first: release, text and
# screen_search, which include nothing of ours but themselves; platform, look, failure_log,
# settings, files, values; then macros; then editing and services; app on top. Only the rules
# that keep the lower rooms free of the upper ones are checked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
check() {
  local rooms=$1 forbidden=$2
  local hits
  hits=$(cd "$top/src" && grep -EHn "^#include \"($forbidden)/" -r $rooms --include='*.h' --include='*.cpp' || true)
  if [[ -n "$hits" ]]; then
    echo "include rule broken: files in $rooms include from ${forbidden//|/, }:" >&2
    echo "$hits" >&2
    status=1
  fi
}
check "release text screen_search platform look failure_log settings files values" \
  "app|macros|editing|services"
lower="platform|look|failure_log|settings|files|values"
check "release" "text|screen_search|$lower"
check "text" "release|screen_search|$lower"
check "screen_search" "release|text|$lower"
check "services editing" "app|macros"
exit $status
