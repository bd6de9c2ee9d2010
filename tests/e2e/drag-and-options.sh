#!/usr/bin/env bash
# The window under a real hand (Xvfb, xcb, real pointer and key events):
#   1. each option button takes a click 200 pixels from its left edge, beyond
#      its caption, and the choice is stored;
#   2. a row pressed during a batch and held until "Done." shows: the box takes
#      the release, Return closes it, and moving over the list afterwards with
#      no button held leaves the rows where they were (c1, c2, c3).
# A second batch converts in list order, so the results' times give the order.
#   usage: drag-and-options.sh <build folder>
# Screenshots land in <build folder>/screenshots/drag-*.png.
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
shots="$build/screenshots"
mkdir -p "$shots"
work="$(mktemp -d)"
trap 'cp "$work/program.log" "$shots/drag-program.log" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/home/Desktop" "$work/tmp" "$work/music"
# The longest sample, so the first batch lasts while a row is held.
for i in 1 2 3; do
  cp "$build/app/Samples/Sample 2 - Two Voices.flac" "$work/music/c$i.flac"
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb WORK="$work" SHOTS="$shots" APP="$build/app/tessarine"
export E2E="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
unset TEMP XDG_DATA_HOME

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$E2E/window-driver.sh"
log() { echo "drag-and-options: $*"; }
settings="$XDG_CONFIG_HOME/Velmora/Velmora.ini"
start_program "$APP" "$WORK/music"
log "window $main at $wx,$wy"

# --- 1. option buttons: 200 px in from the left edge of each ------------------
# "Save Option" stands at 8,304; the options at 16,20 and 16,94 inside it, each
# 241 wide and 17 high, so x = 224 is 200 px in. First the second option.
click_at 224 406
sleep 0.4
import -window root "$SHOTS/drag-1-second-option.png"
grep -qx 'Option2=True' "$settings" || fail "a click 200 px into the second option: $(grep '^Option' "$settings" | tr '\n' ' ')"
grep -qx 'Option1=False' "$settings" || fail "Option1 not stored as False"
click_at 224 332
sleep 0.4
import -window root "$SHOTS/drag-2-first-option.png"
grep -qx 'Option1=True' "$settings" || fail "a click 200 px into the first option: $(grep '^Option' "$settings" | tr '\n' ' ')"
grep -qx 'Option2=False' "$settings" || fail "Option2 not stored as False"
log "both options answer 200 px in"

# --- 2. a drag whose release the box took ----------------------------------------
row() { echo $((wy + 34 + 14 * $1)); }
x=$((wx + 200))
click_at $START_CONVERTING_X $START_CONVERTING_Y
sleep 0.3
xdotool mousemove --sync "$x" "$(row 0)"; sleep 0.2
xdotool mousedown 1
box="$(wait_for_box 600)" || fail "no closing message"
sleep 0.3
import -window root "$SHOTS/drag-3-done-while-held.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); sleep 0.2
xdotool mouseup 1; sleep 0.2
xdotool key --clearmodifiers Return; sleep 0.5
xdotool search --onlyvisible --name '^Tessarine$' | grep -qx "$box" && fail "the box did not close"
for r in 0 1 2 1 2 0 2; do
  xdotool mousemove --sync "$x" "$(row "$r")"; sleep 0.2
done
import -window root "$SHOTS/drag-4-moved-with-no-button.png"
log "moved over the rows with no button held"

rm -f "$HOME/Desktop/"*.mp3
click_at $START_CONVERTING_X $START_CONVERTING_Y
box="$(wait_for_box 600)" || fail "no closing message after the second batch"
answer_box "$box" Return
kill "$pid"; wait "$pid" 2>/dev/null || true
DRIVE

desktop="$work/home/Desktop"
order="$(cd "$desktop" && ls -1tr --time=ctime -- *.mp3 | tr '\n' ' ')"
[ "$order" = "c1.mp3 c2.mp3 c3.mp3 " ] || { echo "FAIL: results in the order: $order" >&2; exit 1; }
echo "drag-and-options ok: $order; screenshots in $shots"
