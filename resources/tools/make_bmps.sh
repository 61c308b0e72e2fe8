#!/usr/bin/env bash
# Draws the default bitmap set (BMPS/A-DEFAULT) and the background pictures with ImageMagick.
# Run by hand: resources/tools/make_bmps.sh [output folder]
set -euo pipefail
out="${1:-$(dirname "$0")/../program/BMPS/A-DEFAULT}"
mkdir -p "$out"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
[ -f "$font" ] || font=DejaVu-Sans-Bold

# Header band of a record or report dialog: navy to sky gradient, title at the left, thin rule.
band() {  # file title
  convert -size 60x642 gradient:'#1E3C78'-'#7FA8DC' -rotate -90 \
    -fill '#FFFFFF30' -draw "polygon 470,0 642,0 642,60 520,60" \
    -fill '#FFFFFF20' -draw "polygon 540,0 642,0 642,60 590,60" \
    -fill '#F2C230' -draw "rectangle 0,56 642,59" \
    -font "$font" -pointsize 24 -fill '#00000060' -annotate +19+39 "$2" \
    -fill white -annotate +18+38 "$2" \
    -type TrueColor "BMP3:$out/$1"
}
# Menu-panel picture under the labels of a feature window.
menupic() {  # file caption colour
  convert -size 200x240 gradient:'#F4F7FC'-'#C9D8EE' \
    -fill none -stroke '#7D95BD' -strokewidth 2 -draw "roundrectangle 1,1 198,238 14,14" \
    -stroke none -fill "$3" -draw "circle 100,100 100,40" \
    -fill '#FFFFFF' -draw "roundrectangle 62,84 138,116 8,8" \
    -fill "$3" -draw "circle 78,120 78,110" -draw "circle 122,120 122,110" \
    -font "$font" -pointsize 18 -fill '#1E3C78' -gravity south -annotate +0+22 "$2" \
    -type TrueColor "BMP3:$out/$1"
}
# Picture of a report page: a sheet with lines and a small bar chart.
reportpic() {  # file caption colour
  convert -size 400x330 gradient:'#FFFFFF'-'#DCE6F4' \
    -fill '#00000022' -draw "roundrectangle 44,34 334,304 6,6" \
    -fill white -stroke '#8CA0C0' -draw "roundrectangle 38,28 328,298 6,6" -stroke none \
    -fill '#B9C8DE' -draw "rectangle 60,60 300,66" -draw "rectangle 60,78 260,82" \
    -draw "rectangle 60,92 280,96" -draw "rectangle 60,106 230,110" \
    -fill "$3" -draw "rectangle 80,230 108,270" -draw "rectangle 124,196 152,270" \
    -draw "rectangle 168,214 196,270" -draw "rectangle 212,160 240,270" -draw "rectangle 256,180 284,270" \
    -fill '#5A6E8C' -draw "rectangle 70,270 300,272" \
    -font "$font" -pointsize 20 -fill '#1E3C78' -annotate +60+145 "$2" \
    -type TrueColor "BMP3:$out/$1"
}

# Frame of the feature windows' pages, drawn at its natural size: as large as a page when the
# window opens (column 150 to the right edge, row 1 to the foot of a 620 x 400 client area).
convert -size 470x399 gradient:'#F7F9FD'-'#E3EAF5' \
  -fill none -stroke '#1E3C78' -strokewidth 3 -draw "roundrectangle 2,2 467,396 16,16" \
  -stroke '#9DB4D8' -strokewidth 1 -draw "roundrectangle 8,8 461,390 12,12" \
  -stroke none -fill '#F2C230' -draw "rectangle 24,2 200,6" \
  -type TrueColor "BMP3:$out/Marco9A.BMP"

reportpic Menu0100.BMP "Informes de Fichas" '#3C78C8'
reportpic Menu0200.BMP "Informes de Egresos" '#C8503C'
reportpic Menu0300.BMP "Informes de Ingresos" '#3C9650'
menupic Menu01.BMP "Fichas" '#3C78C8'
menupic Menu02.BMP "Egresos" '#C8503C'
menupic Menu03.BMP "Ingresos" '#3C9650'
menupic Menu04.BMP "Utilitarios" '#7850A0'
band Menu0101.BMP "Ficha Vehículo"
band Menu0102.BMP "Ficha Propietario"
band Menu0103.BMP "Ficha Conductor"
band Menu0104.BMP "Asignación de Conductores"
band Menu0105.BMP "Informe de Vehículos"
band Menu0106.BMP "Informe de Propietarios"
band Menu0107.BMP "Informe de Conductores"
band Menu0108.BMP "Vencimientos"
band Menu0201.BMP "Movimiento de Egresos"
band Menu0202.BMP "Informe de Egresos"
band Menu0203.BMP "Consumo de Combustible"
band Menu0204.BMP "Gráficas de Egresos"
band Menu0301.BMP "Movimiento de Ingresos"
band Menu0302.BMP "Informe de Ingresos"
band Menu0303.BMP "Informe de Utilidades"
band Menu0304.BMP "Gráficas de Ingresos"
band Menu0401.BMP "Bases de Datos Adicionales"
band Menu0402.BMP "Marcas, Líneas y Clases"
band Menu0403.BMP "Aseguradoras"
band Menu0404.BMP "Tipos de Ingresos"
band Menu0405.BMP "Grupos y Subgrupos de Egresos"

# Backgrounds of the main window (1010 x 650): sky, hills and a road to the horizon.
fondo() {  # file sky-top sky-bottom hills road
  convert -size 1010x650 gradient:"$2"-"$3" \
    -fill "$4" -draw "path 'M 0,430 C 200,360 380,400 520,420 C 680,440 820,370 1010,400 L 1010,650 L 0,650 Z'" \
    -fill "$5" -draw "polygon 560,420 600,420 1010,650 760,650 300,650" \
    -fill '#F2F2F2' -draw "polygon 578,440 584,440 600,480 590,480" \
    -draw "polygon 594,510 604,510 630,580 612,580" -draw "polygon 632,610 648,610 660,650 640,650" \
    -fill '#FFFFFF18' -draw "circle 860,110 860,40" \
    -quality 90 "$out/$1"
}
fondo Fondo1.jpg '#3A6EA5' '#BFD7EE' '#5C8A4E' '#55595F'
fondo Fondo1b.jpg '#7D7D91' '#D8D8E4' '#6C7F5A' '#4A4D52'
fondo Fondo1c.jpg '#D9743A' '#F6D79A' '#7C6A3E' '#3F3F44'

# Pictures of the reports control window ("Control Informes"), drawn in the BMPS folder itself
# under the menu links: a card with a car over a bar chart (Daro1, at row 260) and a printer
# plaque with a page coming out (REZIDOZI3, at row 320). Sized to the 150-pixel link column.
pics="$(dirname "$out")"
convert -size 56x104 gradient:'#FFFFFF'-'#D6E1F1' -rotate -90 \
  -fill none -stroke '#1E3C78' -strokewidth 2 -draw "roundrectangle 1,1 102,54 8,8" -stroke none \
  -fill '#B9C8DE' -draw "rectangle 12,34 20,46" -draw "rectangle 24,26 32,46" -draw "rectangle 36,30 44,46" \
  -fill '#3C78C8' -draw "rectangle 48,18 56,46" \
  -fill '#5A6E8C' -draw "rectangle 8,46 96,47" \
  -fill '#C8503C' -draw "path 'M 58,38 L 62,28 C 64,24 68,22 74,22 L 84,22 C 88,22 90,24 92,28 L 96,34 L 96,42 L 58,42 Z'" \
  -fill '#DCEBFA' -draw "polygon 66,29 69,25 76,25 76,30" -draw "polygon 79,25 86,25 89,30 79,30" \
  -fill '#2B2B30' -draw "circle 68,43 68,38" -draw "circle 87,43 87,38" \
  -fill '#C8C8CC' -draw "circle 68,43 68,41" -draw "circle 87,43 87,41" \
  -type TrueColor "BMP3:$pics/Daro1.BMP"
convert -size 44x124 gradient:'#F4F7FC'-'#C9D8EE' -rotate -90 \
  -fill none -stroke '#7D95BD' -strokewidth 2 -draw "roundrectangle 1,1 122,42 8,8" -stroke none \
  -fill white -stroke '#8CA0C0' -strokewidth 1 -draw "rectangle 14,5 36,21" -stroke none \
  -fill '#B9C8DE' -draw "rectangle 17,9 33,10" -draw "rectangle 17,13 30,14" \
  -fill '#5A6E8C' -draw "roundrectangle 8,19 42,34 3,3" \
  -fill '#F2C230' -draw "rectangle 35,23 38,25" \
  -fill white -draw "rectangle 14,29 36,38" \
  -font "$font" -pointsize 13 -fill '#1E3C78' -annotate +50+26 "Informes" \
  -type TrueColor "BMP3:$pics/REZIDOZI3.BMP"
