#!/usr/bin/env bash
# Closing the window in the middle of a batch ends the program at once, and the
# tool that was running finishes its file by itself.   usage: close-mid-batch.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/tools"
# Long enough that ffmpeg is still at work when the window closes.
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=900" -ac 2 -ar 44100 "$work/long.flac"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TEMP="$work/tools" QT_QPA_PLATFORM=xcb WORK="$work" APP="$build/app/tessarine" HERE="$here"

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$HERE/window-driver.sh"
start_program "$APP" "$WORK/long.flac"
click_at $START_CONVERTING_X $START_CONVERTING_Y
for _ in $(seq 1 100); do
  pgrep -f "^$WORK/tools/ffmpeg" >/dev/null && break
  sleep 0.1
done
tool="$(pgrep -f "^$WORK/tools/ffmpeg" | head -n1 || true)"
[ -n "$tool" ] || fail "ffmpeg did not start"

/usr/bin/python3 "$HERE/close-window.py" "$main"
for _ in $(seq 1 20); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program was still running 2 s after its window closed"
kill -0 "$tool" 2>/dev/null || fail "the running tool was stopped with the program"
echo "program ended at once; ffmpeg (pid $tool) runs on"
for _ in $(seq 1 600); do
  kill -0 "$tool" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$tool" 2>/dev/null && fail "ffmpeg did not finish by itself"
[ -s "$XDG_DESKTOP_DIR/long.mp3" ] || fail "ffmpeg's output is missing"
echo "ffmpeg finished its file by itself"
DRIVE
