#!/usr/bin/env bash
# libFuzzer targets of the value computation, the LOT macros' text readers and the update
# check's answers.
#   scripts/fuzz.sh build          build every target into build-fuzz/ (clang, ASan + UBSan)
#   scripts/fuzz.sh run SECONDS    run each target for SECONDS on a copy of its seed corpus;
#                                  fails on any crash, sanitizer report or broken check
# Inputs that fail are kept in build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-fuzz
targets=(spec_line_fuzz spec_file_fuzz lot_text_fuzz update_answer_fuzz)

build() {
  command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (package clang)" >&2; exit 2; }
  cmake -S "$top/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
  cmake --build "$out" -j "$(nproc)" --target "${targets[@]}"
}

run() {
  local seconds=$1
  [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a whole number" >&2; exit 2; }
  mkdir -p "$out/artifacts"
  local status=0
  for t in "${targets[@]}"; do
    local bin=$out/$t
    [[ -x "$bin" ]] || { echo "fuzz: $bin is not built (run: scripts/fuzz.sh build)" >&2; exit 2; }
    # New inputs go to a scratch copy; the seed corpus in the tree stays as it is.
    local corpus
    corpus=$(mktemp -d "$out/corpus-$t.XXXXXX")
    cp -r "$top/fuzz/corpus/$t/." "$corpus/"
    echo "== fuzz $t for ${seconds}s"
    if ASAN_OPTIONS="abort_on_error=0:detect_leaks=1" \
        "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$corpus" \
        >"$out/$t.log" 2>&1; then
      grep -E '^stat::(number_of_executed_units|new_units_added)' "$out/$t.log" || true
      echo "ok      $t"
    else
      tail -n 40 "$out/$t.log"
      echo "FAILED  $t (log: $out/$t.log)"
      status=1
    fi
    rm -rf "$corpus"
  done
  return $status
}

case "${1:-}" in
  build) build ;;
  run) run "${2:?usage: scripts/fuzz.sh run SECONDS}" ;;
  *) echo "usage: scripts/fuzz.sh build | run SECONDS" >&2; exit 2 ;;
esac
