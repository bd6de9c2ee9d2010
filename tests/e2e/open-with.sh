#!/usr/bin/env bash
# "Open With Tessarine" on a file and a folder: the program is started with
# both on its command line in a real window (Xvfb, xcb), "Start Converting" is
# pressed with a real click, and the results show the list held the file first,
# then every file of the folder tree.   usage: open-with.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/tmp" "$work/music/Album/Disc 2"
samples=("$build/app/Samples/"*.flac)
cp "${samples[0]}" "$work/music/single.flac"
cp "${samples[1]}" "$work/music/Album/a.flac"
cp "${samples[2]}" "$work/music/Album/Disc 2/b.flac"
echo "not audio" > "$work/music/Album/~partial.flac"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DESKTOP_DIR="$work/home/Desktop"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb WORK="$work" APP="$build/app/tessarine"
export E2E="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
unset TEMP

xvfb-run -a -s "-screen 0 1024x768x24" bash -s <<'DRIVE'
set -euo pipefail
source "$E2E/window-driver.sh"
start_program "$APP" "$WORK/music/single.flac" "$WORK/music/Album"
click_at $START_CONVERTING_X $START_CONVERTING_Y
wait_for_box >/dev/null || fail "no closing message"
kill "$pid"
DRIVE

desktop="$work/home/Desktop"
# The batch converts in list order, so the results' times give the list's order.
order="$(cd "$desktop" && ls -1tr --time=ctime -- *.mp3 | tr '\n' ' ')"
[ "$order" = "single.mp3 a.mp3 b.mp3 " ] || { echo "FAIL: results in the order: $order" >&2; exit 1; }
[ ! -e "$desktop/~partial.mp3" ] || { echo "FAIL: a '~' file was taken" >&2; exit 1; }
echo "open-with ok: $order"
