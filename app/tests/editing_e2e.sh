#!/usr/bin/env bash
# Editing keys in a catalogue entry under a virtual X display with a real window manager: the
# X server's Delete (which carries the DEL character), Insert, a selection by Shift+arrows,
# then the stored record is read back from the table; then the error dialog's "Mas..." by keys.
# Usage: editing_e2e.sh <program>. Exit 77 (skipped) when Xvfb, openbox, xdotool, wmctrl or
# xset is missing.
set -uo pipefail
prog=$(realpath "$1")
source "$(dirname "$0")/e2e_lib.sh"

# "Utilitarios" from the menu by keys, its "Bases adicionales" page, the income types.
xdotool key Down Down Down Return; wait_for "Utilitarios" 1
click 257 282; sleep 0.5
click 528 337; wait_for "Edición Base de Datos Tipos de Ingresos" 1
xdotool key alt+1; wait_for "Digite Tipo de Ingreso" 1; wait_focus "Digite Tipo de Ingreso"

# "xruebaZZ"; Home, Delete takes the "x"; Insert, then "p" goes in before "RUEBA"; the caret
# after "PRUEBA", Shift+Right twice selects "ZZ" and Delete removes it; then " & (B)", whose
# "&" and "(" share their key codes with Up and Down, stays in the field.
xdotool type --delay 40 "xruebaZZ"
xdotool key Home Delete Insert
xdotool type p
xdotool key Right Right Right Right Right shift+Right shift+Right Delete
xdotool type --delay 40 " & (B)"
xdotool key Insert  # back to overwriting, as the program starts
xdotool key alt+g; wait_for "Digite Tipo de Ingreso" 0
xdotool key alt+s; wait_for "Edición Base de Datos Tipos de Ingresos" 0
alive

table="$work/prog/TipoIngr.dbf"
[ -f "$table" ] || fail "no income-type table"
# The records follow the header, whose length is the little-endian word at offset 8.
header=$(od -An -tu2 -j8 -N2 "$table" | tr -d ' ')
records=$(tail -c +"$((header + 1))" "$table")
grep -qF "PRUEBA & (B) " <<<"$records" || fail "the income type was not stored as PRUEBA & (B): $(tr -c '[:print:]' '.' <<<"$records")"
grep -q "ZZ" <<<"$records" && fail "the selection was not removed"
LC_ALL=C grep -q $'\x7f' <<<"$records" && fail "Delete wrote a DEL byte into the record"
# The error dialog's "&Mas..." by its key: a damaged expense table opens it from "Egresos".
click 220 353; wait_for "Utilitarios" 0; wait_focus "$frame"
truncate -s 200 "$work/prog/DATA/DatEgre1.dbf"
xdotool key Up Up Return  # from "Utilitarios" back to "Egresos"
errors="LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA"
wait_for "$errors" 1; wait_focus "$errors"
# Alt+M, which the label "&Mas..." and the button share, moves the focus to the button; Space
# presses it.
xdotool key alt+m space; wait_for "Registro de Errores del programa" 1
echo "PASS"
