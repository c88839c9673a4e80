#!/usr/bin/env bash
# Measures the rendering (or the editor's repaint) benchmark of the current work tree against
# an earlier commit, side by side in one run: the commit is unpacked into
# build/compare/<commit>/ (kept, so that a second comparison with the same commit only
# rebuilds the benchmark), this work tree's rendering and repaint benchmarks (render_bench.cpp,
# BusyPatch.h, Transport.h and editor_bench.cpp, which need nothing newer than the processor
# and the editor) replace its bench/ (so both builds run the very same benchmarks), both
# are built in Release, and the two programs then run in turn, several rounds. For each
# benchmark it prints the best time of each build and the speed ratio (earlier time divided
# by current time: 2.0 means the current build renders twice as fast), and for each build
# what an idle instance costs compared with the busy patch at the same rate and block.
# On a shared machine absolute times move from run to run; the ratios are what to read.
#
#   bench/compare.sh [commit (default main)] [rounds (default 3)] [filter regex (default ^render)]
#   bench/compare.sh 0be8a6a 3 ^editor     # the repaint before the editor cached its background
# The builds use TALVO_BUILD_JOBS parallel jobs (default: every core), e.g. on a shared machine:
#   TALVO_BUILD_JOBS=4 bench/compare.sh fddb438 5
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="${1:-main}"
rounds="${2:-3}"
filter="${3:-^render}"
jobs="${TALVO_BUILD_JOBS:-$(nproc)}"

sha="$(git -C "$root" rev-parse --verify "$commit^{commit}")"
before_src="$root/build/compare/$sha"
if [[ ! -f "$before_src/CMakeLists.txt" ]]; then
    mkdir -p "$before_src"
    git -C "$root" archive "$sha" | tar -x -C "$before_src"
fi
rm -rf "$before_src/bench"
mkdir -p "$before_src/bench"
cp "$root/bench/render_bench.cpp" "$root/bench/BusyPatch.h" "$root/bench/Transport.h" "$root/bench/editor_bench.cpp" \
    "$before_src/bench/"
cp "$root/cmake/Bench.cmake" "$before_src/cmake/Bench.cmake"

build() # source folder, build folder
{
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON > /dev/null
    cmake --build "$2" --target talvo_bench --parallel "$jobs" > /dev/null
}
echo "building $commit and the current tree ..." >&2
build "$before_src" "$before_src/build"
build "$root" "$root/build/bench"

results="$(mktemp "${TMPDIR:-/tmp}/talvo-compare.XXXXXX")"
trap 'rm -f "$results"' EXIT
: > "$results"
for ((round = 1; round <= rounds; ++round)); do
    for side in before current; do
        program="$root/build/bench/talvo_bench"
        [[ $side == before ]] && program="$before_src/build/talvo_bench"
        echo "round $round of $rounds: $side" >&2
        "$program" --benchmark_filter="$filter" --benchmark_format=csv 2> /dev/null \
            | awk -v side="$side" -F, '/^name,/ { next } /^"/ { gsub(/"/, "", $1); print side "," $1 "," $4 "," $5 }' \
            >> "$results"
    done
done

# Best (smallest) CPU time per side and benchmark; then the ratios.
awk -F, -v commit="$commit" '
    {
        key = $2; sub(/\/min_time:.*/, "", key)
        t = $3 + 0
        if (!(($1, key) in best) || t < best[$1, key]) best[$1, key] = t
        unit[key] = $4
        if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    }
    END {
        printf "%-36s %14s %14s %8s\n", "benchmark", commit, "current", "speedup"
        for (i = 1; i <= n; ++i) {
            k = order[i]
            printf "%-36s %11.1f %-2s %11.1f %-2s %7.2fx\n", k, best["before", k], unit[k], best["current", k], unit[k], best["before", k] / best["current", k]
        }
        print ""
        printf "%-36s %14s %14s\n", "idle cost / busy cost", commit, "current"
        for (i = 1; i <= n; ++i) {
            k = order[i]
            if (k !~ /^renderIdle/) continue
            b = k; sub(/^renderIdle/, "renderBusyPatch", b)
            if (!(("before", b) in best)) continue
            printf "%-36s %14.2f %14.2f\n", k, best["before", k] / best["before", b], best["current", k] / best["current", b]
        }
    }' "$results"
