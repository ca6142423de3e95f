#!/usr/bin/env bash
# Builds and runs every test: a normal build (asserts on), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the libFuzzer targets for a bounded time.
# Ends with one summary line over all three runs.
set -uo pipefail
cd "$(dirname "$0")/.."
# LMX_JOBS caps the parallel jobs (a shared machine); all cores otherwise.
jobs=${LMX_JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build() {  # build <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
}

passed=0; failed=0; status=0
run_ctest() {  # run_ctest <dir> <label>
  local dir=$1 label=$2 log
  log=$(mktemp)
  echo "== $label"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error) | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fail
    total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
    fail=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
    passed=$((passed + total - fail)); failed=$((failed + fail))
  else
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLMX_TESTS=ON -DLMX_BENCH=ON || { echo "normal build failed"; exit 1; }
run_ctest build "normal build"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DLMX_SANITIZE=ON -DLMX_TESTS=ON -DLMX_BENCH=OFF || { echo "sanitizer build failed"; exit 1; }
run_ctest build-asan "address + undefined sanitizer build"
if command -v clang++ >/dev/null; then
  CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DLMX_FUZZ=ON \
    || { echo "fuzz build failed"; exit 1; }
  if [ -n "$(cd build-fuzz && ctest -N | grep -E 'Test +#')" ]; then
    run_ctest build-fuzz "fuzz targets (bounded time)"
  fi
fi
echo
echo "Summary: $passed passed, $failed failed"
exit $status
