#!/usr/bin/env bash
# Installs the build dependencies, builds the test programs (with the framework's assertions
# on, AddressSanitizer and UndefinedBehaviorSanitizer) and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build/tests"
# -O1 without NDEBUG: optimised enough for the audio renders, with the framework's
# assertions compiled in.
cmake -S "$root" -B "$build" -G Ninja \
    -DTALVO_BUILD_TESTS=ON -DTALVO_SANITIZERS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g"
cmake --build "$build" --target talvo_tests talvo_host_tests talvo_x11_host_tests --parallel "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
