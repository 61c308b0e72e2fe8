# Shared by the tests that drive the program under a virtual X display with a real window
# manager. Sourced after `prog` is set; exits 77 (skipped) when Xvfb, openbox, xdotool, wmctrl,
# xprop or xset is missing. Starts the program on a fresh folder ($work/prog) and sets `win` to the
# frame's window.
for t in Xvfb openbox xdotool wmctrl xprop xset; do
  command -v "$t" >/dev/null || { echo "SKIP: $t not installed"; exit 77; }
done

work=$(mktemp -d)
. "$(dirname "${BASH_SOURCE[0]}")/e2e_display.sh"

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
