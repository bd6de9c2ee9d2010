# Helpers for driving the program's real window under Xvfb with xdotool.
# Sourced inside the X session; expects WORK (a scratch folder holding
# program.log) and sets pid, main (the window id), wx and wy (its position).

fail() { echo "FAIL: $*" >&2; cat "$WORK/program.log" >&2 || true; exit 1; }

# Starts the program with the given command and arguments; false when its
# window does not show (the program died or took too long).
launch() {
  "$@" >>"$WORK/program.log" 2>&1 &
  pid=$!
  main=""
  for _ in $(seq 1 300); do
    main="$(xdotool search --onlyvisible --name '^Tessarine$' 2>/dev/null | head -n1 || true)"
    [ -n "$main" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts the program and waits for its window. A start that dies before its
# window shows is told and tried once more.
start_program() {
  if ! launch "$@"; then
    echo "the program did not show its window; starting it again" >&2
    kill "$pid" 2>/dev/null || true
    launch "$@" || fail "the window did not appear"
  fi
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  wx=$X
  wy=$Y
}

# Clicks at a point given in window coordinates, as a person would.
click_at() {
  xdotool mousemove --sync $((wx + $1)) $((wy + $2))
  sleep 0.15
  xdotool click 1
}

# Prints the id of a message box (a visible window named like the program but
# not the main one) once it shows; false after the given number of 0.2 s tries.
wait_for_box() {
  local box=""
  for _ in $(seq 1 "${1:-300}"); do
    box="$(xdotool search --onlyvisible --name '^Tessarine$' 2>/dev/null | grep -vx "$main" | head -n1 || true)"
    [ -n "$box" ] && { echo "$box"; return 0; }
    sleep 0.2
  done
  return 1
}

# Presses a key in a message box: window id, key name.
answer_box() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 5))
  sleep 0.2
  xdotool key --clearmodifiers "$2"
  sleep 0.5
}

# The window positions of the controls used by the scripts.
START_CONVERTING_X=268
START_CONVERTING_Y=445
