# Sourced by the end-to-end tests after they set $work (a scratch folder): a virtual X display
# of its own with openbox, the program's process ($app_pid, set by the caller) ended on exit,
# and waits on windows by title. E2E_TRIES tenths of a second per wait (default 600: a loaded machine opens windows slowly).
xvfb_pid="" wm_pid="" app_pid=""
tries=${E2E_TRIES:-600}
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "${DISPLAY:-}" ] && wmctrl -l; exit 1; }

# A home of its own for everything started here (the display server included): nothing reaches
# the user's files.
export HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
# A display of its own: Xvfb picks a free number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq "$tries"); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
# openbox is started again if it ends before it manages the display (seen once on a loaded
# machine); its log is shown when it never does.
for _ in 1 2 3; do
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq "$tries"); do
    wmctrl -m >/dev/null 2>&1 && break 2
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
done
wmctrl -m >/dev/null 2>&1 || { cat "$work/openbox.log"; fail "openbox did not start"; }

count() { wmctrl -l | awk '{ $1=$2=$3=""; sub(/^ +/, ""); print }' | grep -cx -- "$1"; }
# wait_for <title> <n>: until exactly n windows with that title exist
wait_for() {
  for _ in $(seq "$tries"); do [ "$(count "$1")" -eq "$2" ] && return 0; sleep 0.1; done
  fail "expected $2 window(s) \"$1\", found $(count "$1")"
}
# wait_until <failure> <command> [args]: until the command succeeds
wait_until() {
  local failure=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  fail "$failure"
}
focused() { xdotool getwindowfocus getwindowname 2>/dev/null; }
wait_focus() {
  for _ in $(seq "$tries"); do [ "$(focused)" = "$1" ] && return 0; sleep 0.1; done
  fail "the focus is on \"$(focused)\", not on \"$1\""
}
