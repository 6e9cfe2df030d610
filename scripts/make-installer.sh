#!/usr/bin/env bash
# Cross-builds the Windows program into build-windows/ (or $TORVANEL_WINDOWS_BUILD_DIR) and
# makes its per-user installer there with NSIS; prints the installer's path. Needs no wine:
# scripts/test-windows.sh builds the same target and tests it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_WINDOWS_BUILD_DIR:-$root/build-windows}

"$root/scripts/install-deps.sh" windows
"$root/scripts/windows-deps.sh" "$build_dir"
webview2_sdk=$("$root/scripts/webview2-sdk.sh" "$build_dir")
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DTORVANEL_WEBVIEW2_SDK="$webview2_sdk" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target installer >&2
ls "$build_dir"/torvanel-desktop-*-setup.exe
