#!/bin/sh
# Runs every benchmark of the build folder given (default: build), each
# against the baseline it measures in the same run; fails if any fails.
set -u
build="${1:-build}"
status=0
found=0
for bench in "$build"/bench/bench_*; do
    [ -x "$bench" ] || continue
    found=1
    echo "== $(basename "$bench")"
    "$bench" || { echo "   FAILED: $(basename "$bench")"; status=1; }
    echo
done
if [ "$found" = 0 ]; then
    echo "No benchmarks in $build/bench (is libbenchmark-dev installed?)" >&2
    exit 1
fi
exit $status
