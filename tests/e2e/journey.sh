#!/usr/bin/env bash
# A user's whole journey in a real window: Xvfb with the xcb platform, a fresh
# HOME and settings, the built program started from its own folder, driven with
# real pointer and key events through xdotool.
#   usage: journey.sh <build folder>
# Screenshots land in <build folder>/screenshots/journey-*.png.
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
shots="$build/screenshots"
mkdir -p "$shots"
work="$(mktemp -d)"
trap 'cp "$work/program.log" "$shots/program.log" 2>/dev/null; rm -rf "$work"' EXIT

# The program folder is copied so the second batch can write beside the samples.
cp -a "$build/app" "$work/program"
mkdir -p "$work/home/Desktop" "$work/tmp"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TMPDIR="$work/tmp"
unset TEMP
export QT_QPA_PLATFORM=xcb
export WORK="$work" SHOTS="$shots" E2E="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$E2E/window-driver.sh"
log() { echo "journey: $*"; }
settings="$XDG_CONFIG_HOME/Velmora/Velmora.ini"

# --- first start: samples, convert at the default 128 kbps -------------------
start_program "$WORK/program/tessarine"
log "window $main at $wx,$wy"
click_at 400 230                      # Load Sample/Example Files
box="$(wait_for_box 50)" || fail "no sample question"
import -window root "$SHOTS/journey-1-question.png"
answer_box "$box" Escape               # No
import -window root "$SHOTS/journey-2-before-batch.png"

click_at $START_CONVERTING_X $START_CONVERTING_Y  # Start Converting
sleep 0.4
import -window root "$SHOTS/journey-3-during-batch.png"
box="$(wait_for_box 600)" || fail "no closing message"
import -window root "$SHOTS/journey-4-done.png"
answer_box "$box" Return
log "first batch done"

desktop="$HOME/Desktop"
count=0
for flac in "$WORK"/program/Samples/*.flac; do
  mp3="$desktop/$(basename "${flac%.*}").mp3"
  [ -f "$mp3" ] || fail "missing $mp3"
  rate="$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of default=noprint_wrappers=1:nokey=1 "$mp3")"
  [ "$rate" = 128000 ] || fail "$mp3 is at $rate bit/s, not 128 kbps"
  count=$((count + 1))
done
[ "$count" -ge 2 ] || fail "expected the sample files, found $count"
leftovers="$(find "$TMPDIR"/tessarine-* -type f 2>/dev/null | head -n 5)"
[ -d "$TMPDIR/tessarine-$(id -u)" ] || fail "the private tool folder was not used"
[ -z "$leftovers" ] || fail "tool folder not clean: $leftovers"
for key in kbps 'Output Folder' Snapshot; do
  grep -q "^${key// /%20}=" "$settings" || fail "settings lack $key"
done

# --- change the choices: 64 kbps, results beside the originals ---------------
click_at 250 278                      # the bitrate box's text
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "64 kbps"
click_at 40 405                       # Save results in folder of original file
sleep 0.5
grep -q '^kbps=64 kbps$' "$settings" || fail "64 kbps not stored"
grep -q '^Option2=True$' "$settings" || fail "option not stored"
kill "$pid"; wait "$pid" 2>/dev/null || true

# --- second start: the choices come back and drive the next batch -------------
start_program "$WORK/program/tessarine"
import -window root "$SHOTS/journey-5-restarted.png"
click_at 400 230
box="$(wait_for_box 50)" || fail "no sample question after restart"
answer_box "$box" Escape
click_at $START_CONVERTING_X $START_CONVERTING_Y
box="$(wait_for_box 600)" || fail "no closing message after restart"
answer_box "$box" Return
for flac in "$WORK"/program/Samples/*.flac; do
  mp3="${flac%.*}.mp3"
  [ -f "$mp3" ] || fail "restored option not used: no $mp3"
  rate="$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of default=noprint_wrappers=1:nokey=1 "$mp3")"
  [ "$rate" = 64000 ] || fail "restored bitrate not used: $mp3 at $rate"
done
kill "$pid"; wait "$pid" 2>/dev/null || true
log "choices came back after restart"
DRIVE
echo "journey ok; screenshots in $shots"
