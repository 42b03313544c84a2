#!/usr/bin/env bash
# Runs every check, in order:
#   1. formatting of the tracked C++ files (scripts/check-format.sh);
#   2. the build and the tests (every build treats warnings as errors);
#   3. the build and the tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. the build and the tests under ThreadSanitizer (without the JVM tests);
#   5. the fuzz targets built with clang and libFuzzer: each seed corpus replayed, then a bounded
#      number of mutated inputs (WRENFEL_FUZZ_RUNS).
# WRENFEL_JOBS sets the parallel jobs of the builds and the test runs (default: every core). The
# test runs go one after another: some tests use fixed folders of their own under /tmp.
# WRENFEL_PRUNE_BUILDS=1 removes each build tree once its tests have passed (CI sets it: the four
# trees together need several GB).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
jobs="${WRENFEL_JOBS:-$(nproc)}"
export WRENFEL_JOBS="$jobs"

# Prints the free space of the checkout's disk, then removes a finished tree if asked to.
done_with() {
  if [[ "${WRENFEL_PRUNE_BUILDS:-0}" == 1 ]]; then
    rm -rf "$root/$1"
  fi
  df -h "$root" | awk 'NR == 2 { print "   (disk: " $4 " free)" }'
}
df -h "$root" | awk 'NR == 2 { print "   (disk: " $4 " free)" }'

echo "== formatting"
bash scripts/check-format.sh

echo "== build (RelWithDebInfo, warnings are errors)"
bash scripts/build.sh build -DWRENFEL_WERROR=ON
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
done_with build

echo "== build (ASan + UBSan)"
bash scripts/build.sh build-asan -DWRENFEL_SANITIZE=ON -DWRENFEL_WERROR=ON -DWRENFEL_BUILD_BENCH=OFF
echo "== tests under ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
done_with build-asan

echo "== build (ThreadSanitizer)"
bash scripts/build.sh build-tsan -DWRENFEL_TSAN=ON -DWRENFEL_WERROR=ON -DWRENFEL_BUILD_BENCH=OFF
echo "== tests under ThreadSanitizer (no JVM tests: a JVM cannot run under it)"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" \
  ctest --test-dir build-tsan -LE jvm --output-on-failure -j "$jobs" --timeout 900
done_with build-tsan

echo "== fuzz targets (clang, libFuzzer, ASan + UBSan)"
CC=clang CXX=clang++ cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWRENFEL_FUZZ=ON -DWRENFEL_WERROR=ON -DWRENFEL_FUZZ_RUNS="${WRENFEL_FUZZ_RUNS:-20000}" \
  -DWRENFEL_BUILD_TESTS=OFF -DWRENFEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target wrenfel_fuzzers
echo "== fuzz: each seed corpus replayed, then a bounded run"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" --timeout 900
done_with build-fuzz
echo "== all checks passed"
