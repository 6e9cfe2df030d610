# Sourced by the scripts that need a virtual X display.
#
# xvfb_start LOG_DIR [SCREEN]: starts Xvfb on a display number that no other X server of the
# machine holds, waits until it accepts clients, exports DISPLAY and sets xvfb_pid. Each
# attempt's stderr stays in LOG_DIR/xvfb-<n>.log and is shown when the attempt fails.
#
# Xvfb compiles its keymap into a file named after its display number (/var/lib/xkb/server-<n>.xkm,
# or /tmp), loads it and deletes it: two servers on one number, each in a network namespace of
# its own, delete each other's keymap and one of them dies. So the number is held by Xvfb's lock
# file /tmp/.X<n>-lock (which -displayfd turns off), and a number taken meanwhile makes the next
# attempt draw another. The numbers stay clear of the low ones other X servers take by default.
xvfb_start() {
  local dir=$1 screen=${2:-1920x1080x24} attempt number log lock_pid
  for attempt in 1 2 3 4 5 6; do
    number=$((1000 + RANDOM % 29000))
    log=$dir/xvfb-$number.log
    Xvfb ":$number" -screen 0 "$screen" -nolisten tcp </dev/null >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 600); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      # The lock names the server that holds the number; only then is the answer ours.
      lock_pid=
      read -r lock_pid 2>/dev/null <"/tmp/.X$number-lock" || true
      if [ "$lock_pid" = "$xvfb_pid" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
        export DISPLAY=:$number
        return 0
      fi
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    echo "Xvfb :$number did not start (attempt $attempt); its stderr ($log):" >&2
    cat "$log" >&2
  done
  xvfb_pid=
  echo "Xvfb did not start in 6 attempts" >&2
  return 1
}
