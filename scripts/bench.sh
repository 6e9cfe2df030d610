#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one table: each figure, its floors, the ratios
# with their 95 % intervals. Writes the table and the cost-against-work chart to
# $build_dir/bench-results. Extra arguments go to bench/e2e_bench.py (--quick: a few rounds);
# --quick and --only real-app also reach the real-application phase (bench/real_app.py), which
# runs unless an --only names other phases alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_BENCH_BUILD_DIR:-$root/build-bench}
e2e_args=() real_app_args=() e2e_phases=0 real_app=1
while [ $# -gt 0 ]; do
  case $1 in
    --quick) e2e_args+=(--quick) real_app_args+=(--quick) ;;
    --only)
      real_app=${real_app_only:-0}
      if [ "$2" = real-app ]; then
        real_app=1 real_app_only=1
      else
        e2e_args+=(--only "$2") e2e_phases=1
      fi
      shift ;;
    *) e2e_args+=("$1") ;;
  esac
  shift
done
"$root/scripts/install-deps.sh" bench
TORVANEL_BUILD_DIR=$build_dir "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
  -DTORVANEL_BUILD_BENCH=ON -DTORVANEL_BUILD_TESTS=ON
results=$build_dir/bench-results
mkdir -p "$results"
"$build_dir/bench/torvanel_micro_bench" --benchmark_min_time=1 \
  --benchmark_out="$results/micro.json" --benchmark_out_format=json >/dev/null
if [ "${real_app_only:-0}" = 0 ] || [ "$e2e_phases" = 1 ]; then
  python3 "$root/bench/e2e_bench.py" --program "$build_dir/e2e-build/torvanel-desktop" \
    --bare "$build_dir/bench/bare_webview" --json "$results/e2e.json" "${e2e_args[@]}"
fi
if [ "$real_app" = 1 ]; then
  python3 "$root/bench/real_app.py" --program "$build_dir/e2e-build/torvanel-desktop" \
    --bare "$build_dir/bench/bare_webview" --json "$results/real-app.json" "${real_app_args[@]}"
fi
report_args=()
[ "$real_app" = 0 ] || report_args+=(--real-app "$results/real-app.json")
python3 "$root/bench/report.py" "$results/micro.json" "$results/e2e.json" --out-dir "$results" \
  "${report_args[@]}"
