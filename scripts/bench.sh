#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one table: each figure, its floors, the ratios
# with their 95 % intervals. Writes the table and the cost-against-work chart to
# $build_dir/bench-results. Extra arguments go to bench/e2e_bench.py (--quick: a few rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_BENCH_BUILD_DIR:-$root/build-bench}
"$root/scripts/install-deps.sh" bench
TORVANEL_BUILD_DIR=$build_dir "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
  -DTORVANEL_BUILD_BENCH=ON -DTORVANEL_BUILD_TESTS=ON
results=$build_dir/bench-results
mkdir -p "$results"
"$build_dir/bench/torvanel_micro_bench" --benchmark_min_time=1 \
  --benchmark_out="$results/micro.json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/e2e_bench.py" --program "$build_dir/e2e-build/torvanel-desktop" \
  --bare "$build_dir/bench/bare_webview" --json "$results/e2e.json" "$@"
python3 "$root/bench/report.py" "$results/micro.json" "$results/e2e.json" --out-dir "$results"
