// Geometry of the error dialog and of the error-log viewer, for the GUI layer that
// draws them (dialog units for the error dialog, pixels for the viewer).
#pragma once

#include <string_view>
#include <vector>

namespace rb {

struct ErrorControl {
  std::string_view kind;  // "label", "list", "button"
  std::string_view text;
  int top, left, width, height;  // height/width 0: sized by the text
};

struct ErrorDialogLayout {
  int width, height;
  std::vector<ErrorControl> controls;
};

// The error dialog "LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", font "Ms Sans Serif" 10;
// nt: the taller Windows NT-family form. The retry and omit buttons only when allowed.
inline ErrorDialogLayout errorDialogLayout(bool nt, bool canRetry, bool canDefault) {
  const int d = nt ? 24 : 0;
  ErrorDialogLayout l{300, 240 + (nt ? 50 : 0), {}};
  l.controls.push_back({"label", "message", 3, 22, 148 - 22, 25 - 3});
  l.controls.push_back({"label", "&Stack List", 24, 4, 0, 0});
  l.controls.push_back({"label", "\"&Mas...\" visualiza el Registro de Errores", 24, 53, 0, 0});
  l.controls.push_back({"list", "", 33, 3, 145, nt ? 80 : 62});
  l.controls.push_back({"button", "&Imprimir", 90 + d, 30, 30, 12});
  l.controls.push_back({"button", "&Mas...", 90 + d, 90, 30, 12});
  l.controls.push_back({"button", "&Salir", 105 + d, 38, 30, 12});
  if (canRetry) l.controls.push_back({"button", "&Reintentar", 105 + d, canDefault ? 13 : 82, 30, 12});
  if (canDefault) l.controls.push_back({"button", "&Omitir", 105 + d, 108, 30, 12});
  return l;
}

struct ErrorViewerLayout {
  std::string_view title;
  int width, height;
  int browseTop, browseLeft, browseWidth, browseHeight;
  int memoTop, memoLeft, memoWidth, memoHeight;
  std::string_view errorColumn;
  std::string_view printButton;  // "&Ver" or "&Imprimir"
  int printTop, printLeft, quitTop, quitLeft;
};

// _SHOWERROR's viewer by screen width (font Arial 12; columns 90, 90, 150).
inline ErrorViewerLayout errorViewerLayout(int screenWidth) {
  if (screenWidth < 800)
    return {"Registro de Errores del Programa", 600, 440, 5, 0, 302, 100, 105, 0, 300, 95,
            "Descripcion del error", "&Ver", 205, 7, 205, 255};
  return {"Registro de Errores del programa", 750, 500, 5, 0, 377, 97, 105, 0, 375, 125,
          "Nombre del error", "&Imprimir", 235, 7, 235, 340};
}

}  // namespace rb
