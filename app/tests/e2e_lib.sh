# Shared by the tests that drive the program under a virtual X display with a real window
# manager. Sourced after `prog` is set; exits 77 (skipped) when Xvfb, openbox, xdotool, wmctrl
# or xset is missing. Starts the program on a fresh folder ($work/prog) and sets `win` to the
# frame's window.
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
# click <x> <y>: a click on the frame at that place, once the pointer rests there (labels
# highlight under the pointer first)
click() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.3; xdotool click 1; }

frame="Rodavantis Brunelvast"
"$prog" --install "$work/prog" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for "$frame" 1
wait_focus "$frame"
win=$(xdotool search --name "^$frame\$" | head -n1)
