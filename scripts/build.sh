#!/usr/bin/env bash
# Configures and builds the project into build/ (and the libFuzzer targets into build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
start=$SECONDS
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
echo "== plain build took $((SECONDS - start)) s"
if [ "${RB_SKIP_FUZZ:-0}" != 1 ]; then
  start=$SECONDS
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRB_GUI=OFF -DRB_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target rb_fuzzers
  echo "== fuzz build took $((SECONDS - start)) s"
fi
