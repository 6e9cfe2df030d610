#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64 into build-windows/, then runs
# under wine, on a virtual X display: every unit test as a Windows executable, and the
# start-up test of the real program (window, missing-runtime dialog, end of start-up), and the
# real program against the tests' stand-in WebView2 runtime.
# The cross-built libraries and the wine prefix stay in the build folder between runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_WINDOWS_BUILD_DIR:-$root/build-windows}

"$root/scripts/install-deps.sh" windows
"$root/scripts/windows-deps.sh" "$build_dir"
webview2_sdk=$("$root/scripts/webview2-sdk.sh" "$build_dir")

# A wine of its own in the build folder, quiet, without the browser and .NET installers that a
# new prefix offers, and without the crash debugger: an unhandled exception ends the process
# as it would on Windows, with the exception's code.
export WINEPREFIX=$build_dir/wine WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"

source "$root/scripts/xvfb.sh"
mkdir -p "$build_dir/xvfb" && rm -f "$build_dir"/xvfb/*.log
xvfb_start "$build_dir/xvfb"
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The server stays up for the whole run; started by each test instead, it can hang on its pipe.
wineserver -p
if [ ! -f "$WINEPREFIX/.torvanel-ready" ]; then
  wineboot --init >/dev/null 2>&1
  touch "$WINEPREFIX/.torvanel-ready"
fi
# The first program started brings up wine's own background processes, which inherit its
# output: started here with none, they never hold open the pipe of a test's runner.
wine cmd /c exit </dev/null >/dev/null 2>&1
# No crash debugger: without a Debugger value wine starts its own, which shows a dialog and
# waits. A program that cannot be found ends a crashed process with its exception's code.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
  /d torvanel-no-debugger.exe /f >/dev/null 2>&1

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DTORVANEL_WEBVIEW2_SDK="$webview2_sdk" \
  -DTORVANEL_WERROR="${TORVANEL_WERROR:-OFF}" -DTORVANEL_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

cd "$build_dir"
# Wine now and then fails to start a process at all (a test that ends within milliseconds and
# prints nothing, seen once in several hundred runs): a test gets a second run, and only one
# that fails twice fails the run.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
