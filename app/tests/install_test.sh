#!/usr/bin/env bash
# --install refuses with a clear message when the shipped files are not beside the program,
# and copies nothing.
set -uo pipefail
prog=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$prog" "$work/rodavantis"
# A home of its own: nothing reaches the user's files.
mkdir -m 700 "$work/home"
QT_QPA_PLATFORM=offscreen TMPDIR="$work" HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/home" \
  "$work/rodavantis" --install "$work/prog" >"$work/out" 2>&1
code=$?
[ "$code" -ne 0 ] || { echo "FAIL: the program started without its files"; exit 1; }
grep -q "No se encuentran los archivos del programa en $work/rodavantis-files" "$work/out" ||
  { echo "FAIL: no clear message:"; cat "$work/out"; exit 1; }
[ ! -e "$work/prog" ] || { echo "FAIL: the program folder was created"; exit 1; }
[ -f "$(dirname "$prog")/rodavantis-files/KWZBASES.INI" ] || { echo "FAIL: the build put no files beside the program"; exit 1; }
[ -d "$(dirname "$prog")/rodavantis-files/BMPS" ] || { echo "FAIL: the bitmap set is not beside the program"; exit 1; }
echo PASS
