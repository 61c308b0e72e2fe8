#!/usr/bin/env bash
# Drives the program by keyboard under a virtual X display with a real window manager:
# the boxes and dialogs opened while the frame is up must take the keys, and give the focus
# back to the frame when they close.
# Usage: keyboard_e2e.sh <program>. Exit 77 (skipped) when Xvfb, openbox, xdotool, wmctrl or
# xset is missing.
set -uo pipefail
prog=$(realpath "$1")
for t in Xvfb openbox xdotool wmctrl xset; do
  command -v "$t" >/dev/null || { echo "SKIP: $t not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid="" wm_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "${DISPLAY:-}" ] && wmctrl -l; exit 1; }

# A display of its own: Xvfb picks a free number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

count() { wmctrl -l | awk '{ $1=$2=$3=""; sub(/^ +/, ""); print }' | grep -cx -- "$1"; }
# wait_for <title> <n>: until exactly n windows with that title exist
wait_for() {
  for _ in $(seq 100); do [ "$(count "$1")" -eq "$2" ] && return 0; sleep 0.1; done
  fail "expected $2 window(s) \"$1\", found $(count "$1")"
}
focused() { xdotool getwindowfocus getwindowname 2>/dev/null; }
wait_focus() {
  for _ in $(seq 100); do [ "$(focused)" = "$1" ] && return 0; sleep 0.1; done
  fail "the focus is on \"$(focused)\", not on \"$1\""
}
alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program ended"; }

frame="Rodavantis Brunelvast"
"$prog" --install "$work/prog" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for "$frame" 1
wait_focus "$frame"
win=$(xdotool search --name "^$frame\$" | head -n1)

# The frame offers no maximise; asked by the window manager all the same, it keeps its size
# and its place.
before=$(xdotool getwindowgeometry "$win" | tail -n +2 | tr -s ' ')
wmctrl -r "$frame" -b add,maximized_vert,maximized_horz; sleep 1
after=$(xdotool getwindowgeometry "$win" | tail -n +2 | tr -s ' ')
[ "$before" = "$after" ] || fail "the frame moved or changed size on maximise: $before / $after"
wait_focus "$frame"

# The Caps item of the message bar switches the keyboard's own Caps Lock.
caps() { xset q | sed -n 's/.*Caps Lock: *\([a-z]*\).*/\1/p'; }
was=$(caps)
xdotool mousemove --window "$win" 787 686; sleep 0.3; xdotool click 1; sleep 0.3
[ "$(caps)" != "$was" ] || fail "clicking Caps left the keyboard's Caps Lock $was"
sleep 0.7; xdotool click 1; sleep 0.3  # not a double click
[ "$(caps)" = "$was" ] || fail "a second click on Caps did not switch Caps Lock back"

# F5: the areas box takes Esc and Return; a second F5 goes to the box, not to the frame.
xdotool key F5;     wait_for "Atención" 1; wait_focus "Atención"
xdotool key F5;     sleep 0.5; [ "$(count "Atención")" -eq 1 ] || fail "a second F5 opened another box"
xdotool key Escape; wait_for "Atención" 0; wait_focus "$frame"
xdotool key F5;     wait_for "Atención" 1; wait_focus "Atención"
xdotool key Return; wait_for "Atención" 0; wait_focus "$frame"

# F12: the background chooser takes a typed file name.
xdotool key F12; wait_for "Seleccione un Fondo (jpg)" 1; wait_focus "Seleccione un Fondo (jpg)"
xdotool type --delay 30 "Fondo1b.jpg"
xdotool key Return; wait_for "Seleccione un Fondo (jpg)" 0; wait_focus "$frame"

# The exit question: from the "Salir" label, Esc and Alt+N keep the program.
ask="Seleccione su opción"
# The label highlights under the pointer first; the click follows once the pointer rests.
salir() {
  xdotool mousemove --window "$win" 119 469; sleep 0.3; xdotool click 1
  wait_for "$ask" 1; wait_focus "$ask"
}
salir; xdotool key Escape; wait_for "$ask" 0; alive; wait_focus "$frame"
salir; xdotool key alt+n;  wait_for "$ask" 0; alive; wait_focus "$frame"
# The window manager's close (Alt+F4) asks the same question.
xdotool key alt+F4; wait_for "$ask" 1; wait_focus "$ask"
xdotool key Escape; wait_for "$ask" 0; alive
# Return on "Si" ends the program with code 0.
salir; xdotool key Return
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Return on \"Si\" did not end the program"
wait "$app_pid"; code=$?; app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
grep -qi "Fondo1b.jpg" "$work/prog/PathBmps.ini" 2>/dev/null || grep -rqi "Fondo1b.jpg" "$work/prog"/*.ini ||
  fail "the background chosen by keyboard was not stored"
echo "PASS"
