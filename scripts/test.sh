#!/usr/bin/env bash
# Builds everything (tests and benchmarks included) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORI_TESTS=ON -DVELLORI_BENCH=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
