#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests:
#  1. the whole suite in build/ (GUI tests offscreen, the keyboard test under its own Xvfb),
#  2. each GoogleTest binary once more as a whole, its tests in random order,
#  3. the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build-asan/, no benchmarks, no fuzzers, line tables only),
#  4. each libFuzzer target for a short while (RB_FUZZ_SECONDS, 30 by default) from the seed
#     corpus under fuzz/corpus/.
# RB_SKIP_ASAN=1 leaves out step 3, RB_SKIP_FUZZ=1 step 4.
# Each step prints its time when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
step_start=$SECONDS
step_end() {
  echo "== $1 took $((SECONDS - step_start)) s; $(df -h --output=avail . | tail -1 | tr -d ' ') free on disk"
  step_start=$SECONDS
}

scripts/deps.sh
step_end "packages"
scripts/build.sh
step_end "build"
jobs=$(nproc)
start=$SECONDS

echo "== tests"
(cd build && QT_QPA_PLATFORM=offscreen ctest -j "$jobs" --output-on-failure --timeout 600)
step_end "tests"

echo "== tests in random order"
while IFS= read -r t; do
  echo "-- $t"
  # A test binary that hangs (a window left waiting for input) fails the run instead of holding it.
  QT_QPA_PLATFORM=offscreen timeout 900 "$t" --gtest_shuffle --gtest_brief=1
done < <(find build -name '*_tests' -type f -executable | sort)
step_end "tests in random order"

if [ "${RB_SKIP_ASAN:-0}" != 1 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  # Qt and fontconfig keep caches to the end of the process: leaks are not reported.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # Line tables are all the sanitizers' reports need.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRB_BENCH=OFF -DRB_FUZZERS=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS="-O1 $san" -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null
  cmake --build build-asan -j "$jobs"
  step_end "sanitizer build"
  (cd build-asan && QT_QPA_PLATFORM=offscreen ctest -j "$jobs" --output-on-failure --timeout 900)
  step_end "tests under the sanitizers"
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

if [ "${RB_SKIP_FUZZ:-0}" != 1 ] && [ -d build-fuzz/fuzz ]; then
  echo "== fuzz targets"
  for f in build-fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "-- $name"
    if ! FUZZ_DBF_SEED_DIR="$corpus" "$f" -max_total_time="${RB_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/ -print_final_stats=1 "$corpus" >"build-fuzz/$name.log" 2>&1; then
      tail -n 60 "build-fuzz/$name.log"
      echo "fuzz target $name failed (input saved under build-fuzz/)"
      exit 1
    fi
    tail -n 8 "build-fuzz/$name.log"
  done
  step_end "fuzz targets"
fi
echo "== all tests passed in $((SECONDS - start)) s after the build"
