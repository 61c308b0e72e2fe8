#!/usr/bin/env bash
# Drives the program by keyboard under a virtual X display with a real window manager:
# the boxes and dialogs opened while the frame is up must take the keys, and give the focus
# back to the frame when they close.
# Usage: keyboard_e2e.sh <program>. Exit 77 (skipped) when Xvfb, openbox, xdotool, wmctrl, xprop
# or xset is missing.
set -uo pipefail
prog=$(realpath "$1")
source "$(dirname "$0")/e2e_lib.sh"

# The main menu by keys: the first button ("Fichas") has the focus, the arrows and Tab move it,
# Space and Enter press the focused one.
ask="Seleccione su opción"
xdotool key Up space;     wait_for "$ask" 1; wait_focus "$ask"   # Up wraps round to "Salir"
xdotool key Escape;       wait_for "$ask" 0; wait_focus "$frame"
xdotool key Down Tab Return; wait_for "Control Egresos" 1        # "Fichas", then "Egresos"
# The window takes the click once the window manager has placed it and given it the focus.
egresos_salir() { wait_focus "Control Egresos"; click 231 319; wait_for "Control Egresos" 0; wait_focus "$frame"; }
egresos_salir
# With the feature window closed, the keys are back on the button that opened it.
xdotool key space;        wait_for "Control Egresos" 1
egresos_salir

# The frame offers no maximise; asked by the window manager all the same, it keeps its size
# and its place. The window manager has handled the request once it has handled the next one,
# a mark put on the frame's state (and taken off at the end).
geometry() { xdotool getwindowgeometry "$win" | tail -n +2 | tr -s ' '; }
state_has() { xprop -id "$win" _NET_WM_STATE | grep -q "_NET_WM_STATE_$1"; }
state_lacks() { ! state_has "$1"; }
before=$(geometry)
wmctrl -r "$frame" -b add,maximized_vert,maximized_horz
wmctrl -r "$frame" -b add,above
wait_until "the window manager did not handle the requests" state_has ABOVE
wait_until "the frame stays maximised" state_lacks MAXIMIZED
same_geometry() { [ "$(geometry)" = "$before" ]; }
wait_until "the frame moved or changed size on maximise (it stood at $before)" same_geometry
wmctrl -r "$frame" -b remove,above
wait_until "the mark stays on the frame" state_lacks ABOVE
wait_focus "$frame"

# The Caps item of the message bar switches the keyboard's own Caps Lock.
caps() { xset q | sed -n 's/.*Caps Lock: *\([a-z]*\).*/\1/p'; }
was=$(caps)
caps_is() { [ "$(caps)" = "$1" ]; }
caps_is_not() { ! caps_is "$1"; }
click 787 686
wait_until "clicking Caps left the keyboard's Caps Lock $was" caps_is_not "$was"
sleep 0.7; xdotool click 1  # apart enough not to make a double click
wait_until "a second click on Caps did not switch Caps Lock back" caps_is "$was"

# F5: the areas box takes Esc and Return; a second F5 goes to the box, not to the frame: the
# Esc after it leaves no box up (after a second box, one would be left) and the focus on the
# frame.
no_box() { [ "$(count "Atención")" -eq 0 ]; }
xdotool key F5;     wait_for "Atención" 1; wait_focus "Atención"
xdotool key F5
xdotool key Escape; wait_until "a box is left after Esc: the second F5 opened another" no_box; wait_focus "$frame"
xdotool key F5;     wait_for "Atención" 1; wait_focus "Atención"
xdotool key Return; wait_for "Atención" 0; wait_focus "$frame"

# F12: the background chooser takes a typed file name.
xdotool key F12; wait_for "Seleccione un Fondo (jpg)" 1; wait_focus "Seleccione un Fondo (jpg)"
xdotool type --delay 30 "Fondo1b.jpg"
xdotool key Return; wait_for "Seleccione un Fondo (jpg)" 0; wait_focus "$frame"

# After the boxes, the clicks on the message bar and the chooser, the keys are still on the menu.
xdotool key space; wait_for "Control Egresos" 1
egresos_salir

# The exit question: from the "Salir" button, Esc and Alt+N keep the program.
salir() {
  click 119 469
  wait_for "$ask" 1; wait_focus "$ask"
}
salir; xdotool key Escape; wait_for "$ask" 0; alive; wait_focus "$frame"
salir; xdotool key alt+n;  wait_for "$ask" 0; alive; wait_focus "$frame"
# The window manager's close (Alt+F4) asks the same question.
xdotool key alt+F4; wait_for "$ask" 1; wait_focus "$ask"
xdotool key Escape; wait_for "$ask" 0; alive
# Return on "Si" ends the program with code 0.
salir; xdotool key Return
for _ in $(seq "$tries"); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Return on \"Si\" did not end the program"
wait "$app_pid"; code=$?; app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
grep -qi "Fondo1b.jpg" "$work/prog/PathBmps.ini" 2>/dev/null || grep -rqi "Fondo1b.jpg" "$work/prog"/*.ini ||
  fail "the background chosen by keyboard was not stored"

# Again, for the dialog manager's keys in the feature windows.
printf 'nX := FUNCIONQUENOEXISTE()\r\n' >"$work/prog/INFORMES/PRERR"
# A vehicle with two drivers assigned, put in by a script that the report manager runs.
{
  printf '%s\r\n' 'DBUSEAREA(.T., NIL, "DATA\DatVehic.dbf", "SV", .T.)' 'ORDLISTADD("DATA\DatVehix.cdx")' 'DBAPPEND()' \
    'FIELDPUT(FIELDPOS("PLACA"), "ABC-123")' 'FIELDPUT(FIELDPOS("MARCA"), "MAZDA")' 'DBCOMMIT()' 'DBCLOSEAREA()' \
    'DBUSEAREA(.T., NIL, "DATA\CondxVeh.dbf", "SA", .T.)' 'ORDLISTADD("DATA\CondxVex.cdx")'
  for d in "10|ANA PEREZ" "20|LUIS GOMEZ"; do
    printf '%s\r\n' 'DBAPPEND()' 'FIELDPUT(FIELDPOS("PLACA"), "ABC-123")' 'FIELDPUT(FIELDPOS("MARCA"), "MAZDA")' \
      "FIELDPUT(FIELDPOS(\"DOC_NUM\"), \"${d%%|*}\")" "FIELDPUT(FIELDPOS(\"CONDUCT\"), \"${d#*|}\")"
  done
  printf '%s\r\n' 'DBCOMMIT()' 'DBCLOSEAREA()'
} >"$work/prog/INFORMES/FLOTA"
"$prog" --install "$work/prog" >>"$work/app.log" 2>&1 &
app_pid=$!
wait_for "$frame" 1
wait_focus "$frame"
win=$(xdotool search --name "^$frame\$" | head -n1)

# The report manager runs "FLOTA"; with "Utilitarios" closed, the keys are back on its menu
# button, and the arrows go up to "Fichas".
util="Utilitarios" careful="Precaución............" manager="Manejo de archivos externos"
xdotool key Tab Tab Tab space; wait_for "$util" 1; wait_focus "$util"
click 263 318; wait_for "$careful" 1; wait_focus "$careful"  # "Manejador Informes"
xdotool key alt+s; wait_for "$manager" 1; wait_focus "$manager"
xdotool type --delay 30 "flota"
xdotool key alt+e alt+e space alt+a                    # "Ejecutar", "Aceptar"
fleet_in() { grep -q "LUIS GOMEZ" "$work/prog/DATA/CondxVeh.dbf"; }
wait_until "the script did not put the fleet in" fleet_in
xdotool key alt+s; wait_for "$manager" 0; wait_focus "$util"
click 221 354; wait_for "$util" 0; wait_focus "$frame"  # "Salir"
xdotool key Up Up Up

# "Fichas": a report dialog opened from the "Informes" page closes; the vehicles page, shown by
# its label, takes the keys (Tab to its "new" button, Return opens the vehicle dialog), and when
# that dialog closes the keys are back on the button.
fichas="Control Fichas" report="Informe Vehículos" vehicle="Ficha Vehículo"
xdotool key space; wait_for "$fichas" 1; wait_focus "$fichas"
click 232 370                                          # "Informes"
click 649 291; wait_for "$report" 1; wait_focus "$report"  # "- Vehículos"
xdotool key alt+s; wait_for "$report" 0; wait_focus "$fichas"
click 235 229                                          # "Vehículos"
xdotool key Tab Return; wait_for "$vehicle" 1; wait_focus "$vehicle"
xdotool key alt+s;      wait_for "$vehicle" 0; wait_focus "$fichas"
xdotool key Return;     wait_for "$vehicle" 1; wait_focus "$vehicle"
xdotool key alt+s;      wait_for "$vehicle" 0; wait_focus "$fichas"
# The assignment tree: Shift+F10 and the context key on the selected assignment open its
# details, as a right click does; Esc closes them. The details window has no title: its name
# is a blank, which the window list shows as nothing.
click 267 314                                          # "Asignar Conductores"
xdotool key shift+Tab Down Right Down                  # the tree, the vehicle, its first driver
xdotool key shift+F10; wait_for "" 1; wait_focus " "
xdotool key Escape;    wait_for "" 0; wait_focus "$fichas"
xdotool key Down Menu; wait_for "" 1; wait_focus " "
xdotool key Escape;    wait_for "" 0; wait_focus "$fichas"
click 221 399; wait_for "$fichas" 0; wait_focus "$frame"  # "Salir"

# The report manager: Alt+E, which "Extraer" and "Ejecutar" share, only moves the focus; Alt+V
# chooses "Vaciar"; Shift+Tab and Tab come back into the group at its chosen button, Down chooses
# "Ejecutar", and Alt+A runs the script named: its error opens the error dialog.
xdotool key Tab Tab Tab space; wait_for "$util" 1; wait_focus "$util"
click 263 318; wait_for "$careful" 1; wait_focus "$careful"  # "Manejador Informes"
xdotool key alt+s; wait_for "$manager" 1; wait_focus "$manager"
xdotool type --delay 30 "prerr"
xdotool key alt+e alt+e alt+v shift+Tab Tab Down alt+a
# The label "&Stack List" and the button "&Salir" share Alt+S, the label "&Mas..." and the
# button Alt+M: the keys move the focus and press nothing until Space presses "Mas...".
err="LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA" errlog="Registro de Errores del programa"
wait_for "$err" 1; wait_focus "$err"
xdotool key alt+s alt+m alt+m space; wait_for "$errlog" 1; wait_focus "$errlog"
xdotool key Escape; wait_for "$errlog" 0; wait_focus "$err"
# Back on "Mas...": Alt+S goes on to "Salir", Return presses it and the program ends.
xdotool key alt+s Return
for _ in $(seq "$tries"); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "\"Salir\" of the error dialog did not end the program"
wait "$app_pid"; code=$?; app_pid=""
[ "$code" -eq 1 ] || fail "exit code $code after the error dialog"

# Again, for the report viewers: windows of the frame that a report script opens, here run from the
# report manager. They are no windows of the window manager, so what they do is seen from the
# main menu: once a viewer is closed, Space is the menu's again and opens "Utilitarios".
printf 'OWIN := OWND\r\nLEAME("LEAME.TXT")\r\n' >"$work/prog/INFORMES/VERLEAME"
printf 'SEETEXTO("LEAME.TXT")\r\n' >"$work/prog/INFORMES/VERTEXTO"
printf 'Linea uno\r\nLinea dos\r\n' >"$work/prog/LEAME.TXT"
"$prog" --install "$work/prog" >>"$work/app.log" 2>&1 &
app_pid=$!
wait_for "$frame" 1
wait_focus "$frame"
win=$(xdotool search --name "^$frame\$" | head -n1)
# run_script <name>: from "Utilitarios", the manager runs the script; back on the frame.
run_script() {
  click 263 318; wait_for "$careful" 1; wait_focus "$careful"
  xdotool key alt+s; wait_for "$manager" 1; wait_focus "$manager"
  xdotool type --delay 30 "$1"
  xdotool key alt+e alt+e space alt+a alt+s; wait_for "$manager" 0; wait_focus "$util"
  click 221 354; wait_for "$util" 0; wait_focus "$frame"  # "Salir"
}
# "Informes Brunelvast" covers the main menu, whose "Utilitarios" button had the keys when the
# script ran: Return is the viewer's, not the button's (F5 after it: its box comes up once
# Return is done with); Ctrl+F4 closes the viewer.
xdotool key Tab Tab Tab space; wait_for "$util" 1; wait_focus "$util"
run_script verleame
xdotool key Return F5; wait_for "Atención" 1; wait_focus "Atención"
[ "$(count "$util")" -eq 0 ] && [ "$(count "$ask")" -eq 0 ] || fail "Return reached the main menu behind the viewer"
xdotool key Escape;     wait_for "Atención" 0; wait_focus "$frame"
xdotool key ctrl+F4 space; wait_for "$util" 1; wait_focus "$util"
# "Visualizador de archivo texto" and its one menu item "&Salir del Previsualizador": by Alt+S,
# by F10 and Return, by Alt alone and Return, and Ctrl+F4 closes it too.
for keys in "alt+s" "F10 Return" "alt Return" "ctrl+F4"; do
  run_script vertexto
  # shellcheck disable=SC2086
  xdotool key $keys space; wait_for "$util" 1; wait_focus "$util"
done
click 221 354; wait_for "$util" 0; wait_focus "$frame"
salir; xdotool key Return
for _ in $(seq "$tries"); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Return on \"Si\" did not end the program"
wait "$app_pid"; code=$?; app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "PASS"
