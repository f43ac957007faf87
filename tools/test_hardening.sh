#!/usr/bin/env bash
# The hardening checks: the whole test suite built with AddressSanitizer and UndefinedBehavior-
# Sanitizer, the tests built with clang, then a short run of every fuzz target on its seed corpus.
# Run after tools/test.sh (which sets up the machine). FUZZ_SECONDS sets each target's run time
# (default 45).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/common.sh
start_sound >/dev/null

# Sanitizer build of the test suite. The toolkit's own libraries are not instrumented.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_TESTS=ON -DTORV_SANITIZE=ON
cmake --build build-asan -j "$(nproc)"
# The end-to-end tests are left out here: they drive a real X server and sound server against
# timings that a sanitized program does not keep on a small machine; they run in the normal suite.
ctest --test-dir build-asan --output-on-failure --timeout 900 -LE e2e "$@"

# The tests build with clang as well as with GCC: compiled only, every target.
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_TESTS=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang -j "$(nproc)"

# Fuzz targets, each for a bounded time on its seeds; a finding fails the run.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_TESTS=OFF -DTORV_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$(nproc)"
# The picture and font fuzzers stand for the programs that need no sound server: they link none.
python3 tests/structure/check_structure.py . build-fuzz/fuzz_picture build-fuzz/fuzz_font
corpus=build-fuzz/corpus
rm -rf "$corpus"
bash tools/make_fuzz_seeds.sh build-fuzz "$corpus"
export ASAN_OPTIONS="detect_leaks=1"
for target in ansi font picture module pack pack_file; do
    echo "fuzz_$target: ${FUZZ_SECONDS:-45} s"
    (cd build-fuzz && ./fuzz_$target -max_total_time="${FUZZ_SECONDS:-45}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="finding-$target-" -print_final_stats=1 "corpus/$target" 2>&1 | tail -12)
done
