#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit and end-to-end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" -DTORVANEL_BUILD_TESTS=ON
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" "$@"
