#!/usr/bin/env bash
# Runs the ctest suite of a build N times back to back, each run on a fresh virtual desktop as
# `./dev test` does, and tells per test how many runs it failed, with the first failure's output.
#   scripts/soak.sh [--load] [--build DIR] [-R REGEX] [-E REGEX] N
#     --load      one CPU-bound process per core for the whole soak, started and ended here
#     --build DIR the build folder (default: build/ of this clone); it is not rebuilt
#     -R, -E      ctest's own selection of tests (run / leave out)
# Exits 0 only when every run passed. QUARNEL_JOBS sets ctest's parallel jobs (default: cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
load=0
select=()
runs=
usage() { echo "usage: $0 [--load] [--build DIR] [-R REGEX] [-E REGEX] N" >&2; exit 2; }
while (($#)); do
  case "$1" in
    --load) load=1; shift ;;
    --build) [[ $# -ge 2 ]] || usage; build=$(realpath "$2"); shift 2 ;;
    -R | -E) [[ $# -ge 2 ]] || usage; select+=("$1" "$2"); shift 2 ;;
    -h | --help) usage ;;
    *) [[ -z "$runs" && "$1" =~ ^[1-9][0-9]*$ ]] || usage; runs=$1; shift ;;
  esac
done
[[ -n "$runs" ]] || usage
[[ -f "$build/CTestTestfile.cmake" ]] ||
  { echo "soak: no ctest build in $build (run ./dev test once, or ./dev soak)" >&2; exit 2; }
jobs=${QUARNEL_JOBS:-$(nproc)}

work=$(mktemp -d /tmp/quarnel-soak.XXXXXX)
load_pids=()
cleanup() {
  ((${#load_pids[@]})) && kill "${load_pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ((load)); then
  for ((i = 0; i < $(nproc); ++i)); do
    # A plain busy loop: no memory, no I/O, only the cores taken from the tests.
    bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  echo "soak: ${#load_pids[@]} busy processes running"
fi

desktop() {
  if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then "$@"; else "$top/scripts/with-desktop.sh" "$@"; fi
}

# Pulls one test's block out of ctest's LastTest.log (its output and verdict).
test_block() {
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name) }
    inside { print }
    inside && /^"/ && / end time: / { exit }
  ' "$1"
}

declare -A failed_runs=() first_output=()
outputs=0
total_start=$SECONDS
passed=0
for ((run = 1; run <= runs; ++run)); do
  start=$SECONDS
  log=$work/run-$run.txt
  failed_list=$build/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed_list"
  set +e
  desktop ctest --test-dir "$build" -j "$jobs" --output-on-failure "${select[@]}" >"$log" 2>&1
  status=$?
  set -e
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest status $status)")
  echo "soak: run $run of $runs: $summary, $((SECONDS - start)) s"
  if ((status == 0)); then
    passed=$((passed + 1))
    continue
  fi
  names=()
  [[ -f "$failed_list" ]] && mapfile -t names < <(sed 's/^[0-9]*://' "$failed_list")
  # ctest itself failed (no desktop, nothing to run): count it under its own name.
  ((${#names[@]})) || names=("(ctest run, status $status)")
  for name in "${names[@]}"; do
    failed_runs[$name]=$((${failed_runs[$name]:-0} + 1))
    if [[ -z "${first_output[$name]:-}" ]]; then
      outputs=$((outputs + 1))
      first_output[$name]=$work/first-$outputs.txt
      {
        echo "first failure: run $run"
        test_block "$build/Testing/Temporary/LastTest.log" "$name" 2>/dev/null || true
        [[ $name == "(ctest run"* ]] && tail -n 40 "$log"
      } >"${first_output[$name]}"
    fi
  done
done

echo
echo "soak: $passed of $runs runs passed in $((SECONDS - total_start)) s$( ((load)) && echo ", under load")"
((passed == runs)) && exit 0
echo "soak: failed runs per test:"
for name in "${!failed_runs[@]}"; do
  printf '  %3d of %d  %s\n' "${failed_runs[$name]}" "$runs" "$name"
done | sort -k1,1nr -k4
for name in "${!first_output[@]}"; do
  echo
  echo "===== $name"
  cat "${first_output[$name]}"
done
exit 1
