#!/usr/bin/env bash
# Prints a report from the preview to the PDF printer, in the real program under a virtual X
# display with a real window manager: a small fleet is written into the program folder, the
# expense report "Resumido" is previewed, the preview's printer button opens the print
# dialog, "Impresora..." chooses "PDF Rodavantis", "Imprimir" asks for the file, and the PDF
# must hold the report's column titles and its grand total.
# Usage: print_pdf_e2e.sh <program> <fleet folder tool>. Exit 77 (skipped) when Xvfb, openbox,
# xdotool, wmctrl or pdftotext is missing.
set -uo pipefail
prog=$(realpath "$1")
fleet=$(realpath "$2")
for t in Xvfb openbox xdotool wmctrl pdftotext; do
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

total=$("$fleet" "$work/prog") || fail "the fleet was not written"
[ -n "$total" ] || fail "the fleet tool gave no total"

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
  for _ in $(seq 300); do [ "$(count "$1")" -eq "$2" ] && return 0; sleep 0.1; done
  fail "expected $2 window(s) \"$1\", found $(count "$1")"
}
focused() { xdotool getwindowfocus getwindowname 2>/dev/null; }
wait_focus() {
  for _ in $(seq 300); do [ "$(focused)" = "$1" ] && return 0; sleep 0.1; done
  fail "the focus is on \"$(focused)\", not on \"$1\""
}
win_of() { xdotool search --name "^$1\$" | head -n1; }
# click <title> <x> <y>: a click at a place of that window; the pointer rests there first
click() {
  local w
  w=$(win_of "$1")
  xdotool mousemove --window "$w" "$2" "$3"; sleep 0.3; xdotool click 1; sleep 0.3
}

frame="Rodavantis Brunelvast"
"$prog" --install "$work/prog" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for "$frame" 1
wait_focus "$frame"

win=$(win_of "$frame")
# at <x> <y>: a click at a place of the frame (over whatever window lies there); the pointer
# rests first, as the labels light up under it before they take the click
at() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.3; }

# "Egresos", its page "Informes", the report "- Egresos": the report dialog.
at 119 335; wait_for "Control Egresos" 1
at 242 284
for _ in $(seq 20); do
  at 643 292
  [ "$(count "Informe Egresos")" -eq 1 ] && break
  sleep 0.5
done
wait_for "Informe Egresos" 1; wait_focus "Informe Egresos"
# "Resumido", every vehicle: "&Imprimir" previews it.
report="Informe de Egresos - Resumido"
xdotool key alt+i; wait_for "$report" 1; wait_focus "$report"

# The preview's printer key opens the print dialog; "Impresora..." chooses the PDF printer,
# always the last of the list.
xdotool key ctrl+p; wait_for "Imprimir" 1; wait_focus "Imprimir"
xdotool key alt+p; wait_for "Impresora" 1; wait_focus "Impresora"
xdotool key End Return; wait_for "Impresora" 0; wait_focus "Imprimir"
# All pages, "Imprimir": the PDF printer asks for the file.
pdf="$work/informe de prueba.pdf"
xdotool key alt+t alt+i; wait_for "Guardar como PDF" 1; wait_focus "Guardar como PDF"
xdotool key ctrl+a; xdotool type --delay 20 "$pdf"; xdotool key Return
wait_for "Guardar como PDF" 0; wait_for "Imprimir" 0
for _ in $(seq 100); do [ -s "$pdf" ] && break; sleep 0.1; done
[ -s "$pdf" ] || fail "no PDF was written"
text=$(pdftotext -layout "$pdf" -) || fail "pdftotext could not read the PDF"
for want in "Informe de Egresos - Resumido" "Placa" "Subgrupo" "Valor" "Total general"; do
  grep -qF -- "$want" <<<"$text" || fail "the PDF lacks \"$want\""
done
grep -E "Total general" <<<"$text" | grep -qF -- "$total" || fail "the PDF's grand total is not $total"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

echo "PASS"
