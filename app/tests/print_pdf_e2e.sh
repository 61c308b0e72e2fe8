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
. "$(dirname "$0")/e2e_display.sh"

total=$("$fleet" "$work/prog") || fail "the fleet was not written"
[ -n "$total" ] || fail "the fleet tool gave no total"

win_of() { xdotool search --name "^$1\$" | head -n1; }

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
# While the preview still lays out its pages (slow on a loaded machine) the key can come
# before its window takes keys: pressed again until the dialog shows.
for _ in $(seq 12); do
  xdotool key ctrl+p
  for _ in $(seq 50); do [ "$(count "Imprimir")" -eq 1 ] && break 2; sleep 0.1; done
done
wait_for "Imprimir" 1; wait_focus "Imprimir"
xdotool key alt+p; wait_for "Impresora" 1; wait_focus "Impresora"
xdotool key End Return; wait_for "Impresora" 0; wait_focus "Imprimir"
# All pages, "Imprimir": the PDF printer asks for the file.
pdf="$work/informe de prueba.pdf"
xdotool key alt+t alt+i; wait_for "Guardar como PDF" 1; wait_focus "Guardar como PDF"
xdotool key ctrl+a; xdotool type --delay 20 "$pdf"; xdotool key Return
wait_for "Guardar como PDF" 0; wait_for "Imprimir" 0
for _ in $(seq "$tries"); do [ -s "$pdf" ] && break; sleep 0.1; done
[ -s "$pdf" ] || fail "no PDF was written"
text=$(pdftotext -layout "$pdf" -) || fail "pdftotext could not read the PDF"
for want in "Informe de Egresos - Resumido" "Placa" "Subgrupo" "Valor" "Total general"; do
  grep -qF -- "$want" <<<"$text" || fail "the PDF lacks \"$want\""
done
grep -E "Total general" <<<"$text" | grep -qF -- "$total" || fail "the PDF's grand total is not $total"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

echo "PASS"
