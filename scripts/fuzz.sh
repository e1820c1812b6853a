#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each one on its corpus for a number of
# seconds. Exits non-zero when a target finds a crash, a sanitizer report or a broken property.
#
#   scripts/fuzz.sh              short run: 20 seconds per target (the test command's run)
#   scripts/fuzz.sh 600          long run: 600 seconds per target
#   scripts/fuzz.sh 60 line_file_fuzzer    only the named targets
#
# The corpus in tests/fuzz/corpus/<target>/ is read, never written: new inputs go to
# build-fuzz/corpus/<target>/, and a failing input to build-fuzz/artifacts/<target>/, whose path
# is printed. Replay it with: build-fuzz/tests/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

build_dir=${PUNCHVANE_FUZZ_BUILD_DIR:-build-fuzz}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPUNCHVANE_FUZZ=ON -DPUNCHVANE_TESTS=OFF >/dev/null
ninja -C "$build_dir" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
  work_corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  mkdir -p "$work_corpus" "$artifacts"
  log="$build_dir/$target.log"
  echo "== $target: ${seconds}s"
  # -timeout: one input taking this long counts as a hang; -rss_limit_mb: as an out-of-memory.
  if "$build_dir/tests/fuzz/$target" "$work_corpus" "tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb):' "$log" |
      sed 's/^/   /'
  else
    echo "   FAILED; the last lines of $log:"
    tail -n 40 "$log" | sed 's/^/   /'
    ls "$artifacts" | sed "s|^|   input: $artifacts/|"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a failure."
