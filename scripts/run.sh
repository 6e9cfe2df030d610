#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the program runs on a virtual X
# display (Xvfb); once its window has painted, a screenshot is saved and its path printed.
# The program keeps running until its window is closed or the script is interrupted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TORVANEL_BUILD_DIR:-$root/build}
program=$build_dir/torvanel-desktop

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$root/scripts/install-deps.sh" build
  "$root/scripts/build.sh" -DTORVANEL_BUILD_TESTS=OFF
  exec "$program"
fi

"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" -DTORVANEL_BUILD_TESTS=OFF

work=$(mktemp -d "${TMPDIR:-/tmp}/torvanel-run.XXXXXX")
screenshot=${TORVANEL_SCREENSHOT:-$work/torvanel-window.png}
xvfb_pid= program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

source "$root/scripts/xvfb.sh"
xvfb_start "$work" || { echo "run.sh: Xvfb did not start" >&2; exit 1; }
unset WAYLAND_DISPLAY
echo "run.sh: no display found; running on the virtual X display $DISPLAY (Xvfb)" >&2

"$program" &
program_pid=$!

# The window is up once it is mapped; it has painted once it shows more than one colour.
window=
for _ in $(seq 1 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  for id in $(xdotool search --onlyvisible --classname torvanel-desktop 2>/dev/null); do
    [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$program_pid" ] && window=$id
  done
  if [ -n "$window" ] && import -window "$window" "$screenshot" 2>/dev/null &&
     [ "$(convert "$screenshot" -format %k info: 2>/dev/null || echo 1)" -gt 1 ]; then
    break
  fi
  sleep 0.2
done
if [ -n "$window" ] && [ -s "$screenshot" ]; then
  echo "run.sh: screenshot of the window: $screenshot" >&2
else
  echo "run.sh: the program's window did not appear" >&2
fi

echo "run.sh: the program runs on $DISPLAY until its window is closed or you press Ctrl+C" >&2
set +e
wait "$program_pid"
status=$?
program_pid=
exit "$status"
