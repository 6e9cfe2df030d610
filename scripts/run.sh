#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/build.sh" -DTORVANEL_BUILD_TESTS=OFF
exec "${TORVANEL_BUILD_DIR:-$root/build}/torvanel-desktop"
