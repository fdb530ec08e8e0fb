#!/bin/sh
# Runs one fuzz target for FUZZ_SECONDS (8 unless set) on its seed corpus
# and on what earlier runs found in WORK/corpus (FUZZ_FRESH=1: the seeds
# alone). What it finds new goes to WORK/corpus, a failing input to WORK/crash-*.
#
#     run-fuzzer.sh FUZZER SEED_CORPUS WORK [MAX_LEN]
set -e
fuzzer=$1
seeds=$2
work=$3
max_len=${4:-4096}
seconds=${FUZZ_SECONDS:-8}
[ "${FUZZ_FRESH:-}" = 1 ] && rm -rf "$work/corpus"
mkdir -p "$work/corpus"
# -len_control=0: inputs as long as max_len from the start; a visit needs
# many keys to get anywhere.
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" -len_control=0 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
