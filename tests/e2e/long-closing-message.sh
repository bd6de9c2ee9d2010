#!/usr/bin/env bash
# A closing message with 80 per-file lines in a real window (Xvfb, xcb) on a
# screen 1024 pixels high: the box fits on the screen, so its OK button can be
# reached, and Return closes it. The screenshot lands in
# <build folder>/screenshots/closing-80-lines.png.   usage: long-closing-message.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
shots="$build/screenshots"
mkdir -p "$shots"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/tmp" "$work/music"
# 80 files that cannot convert: empty files named like FLAC files.
for n in $(seq -w 1 80); do
  : > "$work/music/Track $n of a long album with a long name.flac"
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb WORK="$work" SHOTS="$shots" APP="$build/app/tessarine"
export E2E="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
unset TEMP

xvfb-run -a -s "-screen 0 1280x1024x24" bash -s <<'DRIVE'
set -euo pipefail
source "$E2E/window-driver.sh"
start_program "$APP" "$WORK/music"
echo "main window at $wx,$wy"
click_at $START_CONVERTING_X $START_CONVERTING_Y
box="$(wait_for_box 1500)" || fail "no closing message"
sleep 1
import -window root "$SHOTS/closing-80-lines.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
echo "closing message at $X,$Y, $WIDTH x $HEIGHT on a 1280 x 1024 screen"
[ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 1024 ] || fail "the box reaches beyond the screen"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] || fail "the box is wider than the screen"
[ "$HEIGHT" -ge 200 ] || fail "the box is too small to show its lines ($HEIGHT pixels)"
answer_box "$box" Return
sleep 0.5
xdotool search --onlyvisible --name '^Tessarine$' 2>/dev/null | grep -qx "$box" &&
  fail "Return did not close the box"
kill "$pid"
DRIVE
echo "long closing message ok; screenshot $shots/closing-80-lines.png"
