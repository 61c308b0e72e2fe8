// Dialog templates and their text format (dialog resources).
//
// Format (UTF-8 text; "//" and ";" start comments):
//   DLG_NAME DIALOG x, y, width, height          (dialog units)
//   STYLE WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU
//   CAPTION "Title"
//   FONT 8, "MS Sans Serif"
//   UNITS DLU                                      (optional: DLU, HALFDLU or PIXELS)
//   BEGIN
//     CONTROL "&Grabar", 1, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 100, 50, 14
//     LTEXT "Nombre:", -1, 10, 12, 40, 8
//     EDITTEXT 101, 52, 10, 100, 12, ES_AUTOHSCROLL
//     PUSHBUTTON "&Salir", 2, 120, 100, 50, 14
//   END
// Short forms: LTEXT/RTEXT/CTEXT/PUSHBUTTON/DEFPUSHBUTTON/GROUPBOX/CHECKBOX/AUTOCHECKBOX/
// RADIOBUTTON/AUTORADIOBUTTON "text", id, x, y, w, h [, style]; EDITTEXT/LISTBOX/COMBOBOX/
// SCROLLBAR id, x, y, w, h [, style]. Style words may be numbers, "|"-joined, "NOT WS_TABSTOP".
// Dialog units: 1 across = 1.5 px, 1 down = 1.625 px (base units 6 x 13). UNITS HALFDLU takes
// the controls' coordinates in half dialog units (8 x px / 6 across, 16 x px / 13 down, the form a
// control's template item gives); UNITS PIXELS takes header and controls in pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/winapi.h"

namespace kit {

struct DlgItemTemplate {
  std::string cls;   // upper case system class or program class name
  std::string text;  // CP1252
  int id = -1;
  long long style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};
struct DlgTemplate {
  enum class Units { Dlu, HalfDlu, Pixels };
  std::string name;
  Units units = Units::Dlu;
  long long style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;  // CP1252
  int fontSize = 8;
  std::string fontFace = "MS Sans Serif";
  std::vector<DlgItemTemplate> items;
};

// Parses every DIALOG in the text. Throws nothing: errors give std::nullopt with a message.
std::optional<std::vector<DlgTemplate>> ParseDialogs(const std::string& utf8Text, std::string* error = nullptr);
// Serialises a template in the same format (the in-memory template form).
std::string DialogToText(const DlgTemplate& t);

}  // namespace kit
