#!/usr/bin/env bash
# Starts the built program in a real X window (Xvfb, xcb platform) with a
# private HOME and saves a screenshot of the screen, so a reader can see the
# window as a user does.   usage: screenshot-window.sh <build folder> [out.png]
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
out="${2:-$build/screenshots/window.png}"
mkdir -p "$(dirname "$out")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Desktop"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -eu
  HOME="$1" XDG_CONFIG_HOME="$1/.config" QT_QPA_PLATFORM=xcb "$2/app/tessarine" &
  pid=$!
  for _ in $(seq 1 100); do
    xdotool search --name "^Tessarine$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$3"
  kill "$pid"
' _ "$home" "$build" "$out"
echo "screenshot: $out"
