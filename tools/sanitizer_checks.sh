#!/usr/bin/env bash
# The checks beyond the plain build: the whole test suite (end-to-end runs
# of the tool included) built with AddressSanitizer and
# UndefinedBehaviorSanitizer, leaks checked, in build-asan; then every fuzz
# harness, built with clang in build-fuzz, for a short run on its seeds.
# Any sanitizer report fails the script.
#   tools/sanitizer_checks.sh [fuzz seconds per harness, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
# KESTRANE_BUILD_JOBS limits the build jobs (default: as many as make likes).
bash tools/setup.sh fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DKESTRANE_SANITIZE=ON -DKESTRANE_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
cmake --build build-asan -j ${KESTRANE_BUILD_JOBS:-}
ctest --test-dir build-asan --output-on-failure -j 8

# Warnings are the GCC builds' concern; clang's own set does not stop the runs.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKESTRANE_FUZZ=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
read -r -a harnesses <<<"$(sed -n 's/^set(KESTRANE_FUZZ_HARNESSES \(.*\))$/\1/p' fuzz/CMakeLists.txt)"
cmake --build build-fuzz -j ${KESTRANE_BUILD_JOBS:-} --target kestrane_fuzz_seeds "${harnesses[@]/#/fuzz_}"
rm -rf build-fuzz/fuzz/corpus build-fuzz/fuzz/findings
KESTRANE_FUZZ_JOBS=${KESTRANE_FUZZ_JOBS:-3} fuzz/run.sh build-fuzz "$seconds" "${harnesses[@]}"
