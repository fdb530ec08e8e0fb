#!/bin/sh
# Runs one fuzz target for FUZZ_SECONDS (8 unless set) on its seed corpus.
# What it finds new goes to WORK/corpus, a failing input to WORK/crash-*.
#
#     run-fuzzer.sh FUZZER SEED_CORPUS WORK
set -e
fuzzer=$1
seeds=$2
work=$3
seconds=${FUZZ_SECONDS:-8}
mkdir -p "$work/corpus"
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
