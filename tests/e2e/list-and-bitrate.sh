#!/usr/bin/env bash
# The window under a real hand (Xvfb, xcb, real pointer and key events):
#   1. an unreadable HAND-M.CUR is reported in a box titled exactly "Application Error";
#   2. with "64 kbps" stored, Down in the bitrate box gives "56 kbps", and typing
#      "1" stays "1" (no completion);
#   3. reorder by dragging: the first item dragged down two rows; then the dragged
#      item pressed again and moved below the list, where no row is hit and nothing
#      scrolls; Delete then removes the dragged item, which kept the highlight.
# The batch converts in list order, so the results' times give the list's order.
#   usage: list-and-bitrate.sh <build folder>
# Screenshots land in <build folder>/screenshots/list-*.png.
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
shots="$build/screenshots"
mkdir -p "$shots"
work="$(mktemp -d)"
trap 'cp "$work/program.log" "$shots/list-program.log" 2>/dev/null; rm -rf "$work"' EXIT

cp -a "$build/app" "$work/program"
mkdir -p "$work/home/Desktop" "$work/tmp" "$work/music"
# 18 files: more than the list shows, so rows lie beyond its lower edge.
for i in $(seq -w 1 18); do
  cp "$build/app/Samples/Sample 1 - Tuning Tone.flac" "$work/music/$i.flac"
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb WORK="$work" SHOTS="$shots"
export E2E="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
unset TEMP XDG_DATA_HOME

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$E2E/window-driver.sh"
log() { echo "list-and-bitrate: $*"; }
settings="$XDG_CONFIG_HOME/Velmora/Velmora.ini"

# --- 1. the error box's title ------------------------------------------------
echo "not a pointer picture" > "$WORK/program/HAND-M.CUR"
"$WORK/program/tessarine" >>"$WORK/program.log" 2>&1 &
pid=$!
box=""
for _ in $(seq 1 300); do
  box="$(xdotool search --onlyvisible --name '^Application Error' 2>/dev/null | head -n1 || true)"
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no error box for the unreadable HAND-M.CUR"
sleep 0.3
title="$(xdotool getwindowname "$box")"
import -window root "$SHOTS/list-1-error-box.png"
[ "$title" = "Application Error" ] || fail "error box titled '$title'"
log "error box titled '$title'"
answer_box "$box" Return
main=""
for _ in $(seq 1 100); do
  main="$(xdotool search --onlyvisible --name '^Tessarine$' 2>/dev/null | head -n1 || true)"
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "the window did not come up after the error box"
kill "$pid"; wait "$pid" 2>/dev/null || true
rm "$WORK/program/HAND-M.CUR"

# --- 2. the bitrate box --------------------------------------------------------
mkdir -p "$(dirname "$settings")"
printf '[Tessarine]\nkbps=64 kbps\n' > "$settings"
start_program "$WORK/program/tessarine" "$WORK/music"
log "window $main at $wx,$wy"
click_at 250 278                      # the bitrate box's text
xdotool key --clearmodifiers Down
sleep 0.5
import -window root "$SHOTS/list-2-bitrate-after-down.png"
grep -qx 'kbps=56 kbps' "$settings" || fail "Down after 64 kbps stored: $(grep '^kbps=' "$settings")"
log "Down after 64 kbps: $(grep '^kbps=' "$settings")"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "1"
sleep 0.4
grep -qx 'kbps=1' "$settings" || fail "typing 1 stored: $(grep '^kbps=' "$settings")"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "64 kbps"
sleep 0.4
grep -qx 'kbps=64 kbps' "$settings" || fail "64 kbps not stored again"

# --- 3. reorder by dragging ------------------------------------------------------
# Row r of the list is centred 34 + 14 r pixels below the window's top; the list
# ends at 177, so 237 lies 60 pixels below it, over the buttons.
row() { echo $((wy + 34 + 14 * $1)); }
x=$((wx + 200))
xdotool mousemove --sync "$x" "$(row 0)"; sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove --sync "$x" "$(row 1)"; sleep 0.2
xdotool mousemove --sync "$x" "$(row 2)"; sleep 0.4
import -window root "$SHOTS/list-3-dragging.png"
xdotool mouseup 1; sleep 0.3

xdotool mousedown 1; sleep 0.2       # the dragged item, already selected
xdotool mousemove --sync "$x" $((wy + 237)); sleep 0.4
import -window root "$SHOTS/list-4-below-the-list.png"
xdotool mouseup 1; sleep 0.4
import -window root "$SHOTS/list-5-released.png"
xdotool key --clearmodifiers Delete; sleep 0.3
import -window root "$SHOTS/list-6-after-delete.png"

click_at $START_CONVERTING_X $START_CONVERTING_Y
box="$(wait_for_box 600)" || fail "no closing message"
answer_box "$box" Return
kill "$pid"; wait "$pid" 2>/dev/null || true
DRIVE

desktop="$work/home/Desktop"
order="$(cd "$desktop" && ls -1tr --time=ctime -- *.mp3 | tr '\n' ' ')"
expected="02.mp3 03.mp3 04.mp3 05.mp3 06.mp3 07.mp3 08.mp3 09.mp3 10.mp3 11.mp3 12.mp3 13.mp3 14.mp3 15.mp3 16.mp3 17.mp3 18.mp3 "
[ "$order" = "$expected" ] || { echo "FAIL: results in the order: $order" >&2; exit 1; }
echo "list-and-bitrate ok; screenshots in $shots"
