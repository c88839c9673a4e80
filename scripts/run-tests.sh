#!/usr/bin/env bash
# Installs the build dependencies, then builds the test programs twice, each in a folder of its
# own, and runs the whole test suite on each build:
#  - build/tests: AddressSanitizer and UndefinedBehaviorSanitizer at -O1, for memory errors,
#    leaks and undefined behaviour;
#  - build/tests-release: Release, -O3 with NDEBUG, as scripts/build-plugin.sh builds the
#    plug-in users install, so that what must come out the same (bit for bit whatever the
#    host's block size and the decimator against the framework's; within -110 dBFS with the
#    silent voice skipped or rendered) is checked at the optimisation that plays it.
# Both builds keep the framework's assertions: the test configuration defines
# JUCE_LOG_ASSERTIONS, which keeps jassert in the code even under NDEBUG and sends each failure
# to the logger through which the test programs fail the test that triggered it.
# The builds use TALVO_BUILD_JOBS parallel jobs and the runs as many tests at once (default:
# every core). The script ends with the time each stage took.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

jobs="${TALVO_BUILD_JOBS:-$(nproc)}"
targets=(talvo_tests talvo_host_tests talvo_x11_host_tests)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

timings=()
failed=()
took() # what, start second
{
    timings+=("$(printf '%-20s %5d s' "$1" $((SECONDS - $2)))")
}
build_tests() # name, build folder, configuration options...
{
    local name="$1" build="$2" start=$SECONDS
    shift 2
    cmake -S "$root" -B "$build" -G Ninja -DTALVO_BUILD_TESTS=ON "$@"
    cmake --build "$build" --target "${targets[@]}" --parallel "$jobs"
    took "$name build" "$start"
}
run_tests() # name, build folder
{
    local name="$1" build="$2" start=$SECONDS
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" || failed+=("$name")
    took "$name tests" "$start"
}

# -O1 without NDEBUG: optimised enough for the audio renders, with the framework's
# assertions compiled in.
build_tests sanitizer "$root/build/tests" -DTALVO_SANITIZERS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g"
run_tests sanitizer "$root/build/tests"

# The plug-in's own build type and flags (CMake's -O3 -DNDEBUG), without the sanitizers.
build_tests release "$root/build/tests-release" -DTALVO_SANITIZERS=OFF -DCMAKE_BUILD_TYPE=Release
run_tests release "$root/build/tests-release"

took "whole script" 0
printf '%s\n' "${timings[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
    echo "FAILED: the ${failed[*]} test run" >&2
    exit 1
fi
