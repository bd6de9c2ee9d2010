#!/usr/bin/env bash
# Closing the window in the middle of a batch, or Ctrl-C (SIGINT) in the
# terminal that started it, ends the program at once: the running tool is
# stopped with it, nothing partial stands under the result's name, the older
# result is still there, and the batch's work folder is gone.
#   usage: close-mid-batch.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/tools"
# Long enough that ffmpeg is still at work when the window closes.
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=900" -ac 2 -ar 44100 "$work/long.flac"
# An older result of the same name, which must survive the interrupted batch.
printf 'older result\n' >"$work/home/Desktop/long.mp3"
cp "$work/long.flac" "$work/long.flac.before"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TEMP="$work/tools" QT_QPA_PLATFORM=xcb WORK="$work" APP="$build/app/tessarine" HERE="$here"

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$HERE/window-driver.sh"

# Starts a batch over the long file and stops it the given way while ffmpeg runs.
stop_mid_batch() {
  local how="$1"
  start_program "$APP" "$WORK/long.flac"
  click_at $START_CONVERTING_X $START_CONVERTING_Y
  # The conversion run, not the short version check that comes before it.
  local tool_pattern="^$WORK/tools/tessarine-work-[^/]*/ffmpeg .*-i file:"
  for _ in $(seq 1 100); do
    pgrep -f "$tool_pattern" >/dev/null && break
    sleep 0.1
  done
  local tool
  tool="$(pgrep -f "$tool_pattern" | head -n1 || true)"
  [ -n "$tool" ] || fail "ffmpeg did not start in a work folder of the batch"
  echo "$how: ffmpeg (pid $tool) runs in $(ls "$WORK/tools")"

  if [ "$how" = "close" ]; then
    /usr/bin/python3 "$HERE/close-window.py" "$main"
  else
    kill -INT "$pid"
  fi
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$how: the program was still running 2 s later"
  wait "$pid" || true
  for _ in $(seq 1 20); do
    kill -0 "$tool" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$tool" 2>/dev/null && fail "$how: ffmpeg (pid $tool) still runs after the program ended"
  echo "$how: the program ended at once and ffmpeg was stopped with it"
  [ "$(cat "$XDG_DESKTOP_DIR/long.mp3")" = "older result" ] || fail "$how: the older result was replaced"
  local left
  left="$(ls -A "$XDG_DESKTOP_DIR")"
  [ "$left" = "long.mp3" ] || fail "$how: the desktop holds more than the older result: $left"
  [ -z "$(ls -A "$WORK/tools")" ] || fail "$how: the tool folder still holds: $(ls -A "$WORK/tools")"
  cmp -s "$WORK/long.flac" "$WORK/long.flac.before" || fail "$how: the source changed"
  echo "$how: older result kept, no partial or temporary file, no work folder left"
}

stop_mid_batch close
stop_mid_batch SIGINT
DRIVE
