#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with the tests and runs them through CTest.
# Extra arguments go to ctest (e.g. -L unit, -R Dispatch).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/common.sh

bash tools/install_deps.sh
start_sound

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_TESTS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure --timeout 600 "$@"
