#!/bin/bash
# Times each benchmark of the given programs (default: every program in
# build/bench) with the reference BLAS and LAPACK, then with OpenBLAS, case by
# case in turn, and prints both times and the ratio OpenBLAS / reference.
# Each figure is a single run. OPENBLAS_NUM_THREADS defaults to 1.
#   scripts/compare-blas.sh [program...]    FILTER=regex limits the cases
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/blas-paths.sh
export OPENBLAS_NUM_THREADS="${OPENBLAS_NUM_THREADS:-1}"
FILTER="${FILTER:-.}"
MIN_TIME="${MIN_TIME:-0.5}"
[ $# -gt 0 ] || set -- build/bench/*_bench

# Mean real time in ns of one case, under the library path $1.
time_case() {
  LD_LIBRARY_PATH="$1" "$2" --benchmark_filter="^$(printf '%s' "$3" | sed 's/[][\\.*^$(){}+?|]/\\&/g')\$" \
    --benchmark_min_time="$MIN_TIME" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="\"$3\"" '$1 == name { t = $3; u = $5; gsub(/"/, "", u)
      f = (u == "us") ? 1e3 : (u == "ms") ? 1e6 : (u == "s") ? 1e9 : 1; print t * f }'
}

printf '%-64s %12s %12s %7s\n' case "reference_ns" "openblas_ns" ratio
for prog in "$@"; do
  "$prog" --benchmark_list_tests | grep -E -- "$FILTER" | while read -r name; do
    ref=$(time_case "$REFERENCE_BLAS_PATH" "$prog" "$name")
    opb=$(time_case "$OPENBLAS_PATH" "$prog" "$name")
    awk -v n="$(basename "$prog") $name" -v r="$ref" -v o="$opb" \
      'BEGIN { printf "%-64s %12.0f %12.0f %7.2f\n", n, r, o, (r > 0 ? o / r : 0) }'
  done
done
