// The error handler's dialog and the error-log viewer.
#include <algorithm>

#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "browse/xbrowse.h"
#include "controls/widgets.h"
#include "dbf/engine.h"
#include "kit/gdi.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"

#include "call_args.h"
#include "tables/errorsys.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

using dialogargs::obj;
using dialogargs::padded;
// Wraps a C++ callable as a script block that ignores its arguments and returns NIL, so it can be
// handed to a control as its action; the block keeps its own moved copy of f.
Value action(std::function<void()> f) {
  return Value(rt::makeBlock([f = std::move(f)](Args) {
    f();
    return Value();
  }));
}
// Controls of these dialogs are placed in half pixels (the units of a dialog built from code).
constexpr int U = 2;

// Fills the TButton constructor's positional list, then pads it with NIL up to 18 entries. Row,
// column, width and height are given in dialog units and doubled by U: the default 30×12 button
// comes out as 60×24.
TButtonPtr button(const Value& dlg, int row, int col, const std::string& caption, Value act, const Value& font,
                  bool isDefault, int w = 30, int h = 12) {
  return TButton::New(Args(padded({Value(row * U), Value(col * U), Value(caption), dlg, std::move(act), Value(w * U),
                                   Value(h * U), Value(), font, Value(isDefault), Value(true)},
                                  18)));
}
// The same for TSay, padded to 19 entries. The centred flag goes in the seventh slot, and the box
// size is doubled by U like the position.
TSayPtr label(const Value& dlg, int row, int col, const std::string& text, const Value& font, int w, int h,
              bool centred = false) {
  return TSay::New(Args(padded({Value(row * U), Value(col * U), Value(text), dlg, Value(), font, Value(centred), Value(),
                                Value(), Value(true), Value(), Value(), Value(w * U), Value(h * U)},
                               19)));
}

// The icon that the error dialog's paint action draws in its corner.
TIconPtr smallBitmap() { return TIcon::New("Brunelvs"); }

}  // namespace

// Builds and runs the modal error dialog and returns the choice made in it. Only Salir, Reintentar
// and Omitir write the choice, so a dialog closed any other way returns the starting value, Quit.
ErrorChoice errorDialogWindow(const ErrorDialogRequest& req) {
  kit::Init();
  const bool nt = true;
  auto font = TFont::New("Ms Sans Serif", 0, -10, false);
  Value vf = obj(font);
  const std::string title = "LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA";
  // With nt fixed to true, the dialog is 300 wide and 290 tall.
  auto dlg = TDialog::New(0, 0, 0, 0, title, "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true, Value(),
                          font, Value(), 300, 240 + (nt ? 50 : 0));
  // The box is as wide as its title needs: its contents stand in the middle of it.
  const int dx = (std::max(300, kit::CaptionWidth(title)) - 300) / (2 * U);
  Value d = obj(dlg);
  // Shared by the three closing actions and this function, so the value written in a click is
  // still readable after ActivateDlg returns.
  auto choice = std::make_shared<ErrorChoice>(ErrorChoice::Quit);
  // The closing actions are held by buttons that the dialog owns; a weak pointer stops them from
  // keeping the dialog alive in a cycle.
  std::weak_ptr<TDialog> weak = dlg;
  auto close = [weak, choice](ErrorChoice c) {
    return action([weak, choice, c] {
      *choice = c;
      // End gets 2 for Quit and 1 for Retry or Omit, while the function's own result comes from
      // *choice.
      if (auto x = weak.lock()) x->End(Value(c == ErrorChoice::Quit ? 2 : 1));
    });
  };

  // Every column adds dx. A title 340 pixels wide gives dx = (340 − 300) / 4 = 10 units, and U
  // turns that into 20 pixels, half of the 40 extra.
  label(d, 3, dx + 22, "   Nombre del error: " + req.messageLine, vf, 148 - 22, 25 - 3, true);
  // These two show "&" as the keyboard mark, as plain labels do.
  // The hint reaches the list's right edge: drawn in Liberation Sans its text needs more than
  // half the row.
  label(d, 24, dx + 4, "&Stack List", vf, 34, 8)->nStyle &= ~(long long)SS_NOPREFIX;
  label(d, 24, dx + 40, "\"&Mas...\" visualiza el Registro de Errores", vf, 108, 8)->nStyle &= ~(long long)SS_NOPREFIX;
  // The list's value block: a call with a non-NIL argument stores the selection, and every call
  // returns it. It starts at 1, the first stack line.
  auto pos = std::make_shared<Value>(Value(1));
  Value bind(rt::makeBlock([pos](Args a) {
    if (a.size() > 0 && !a[0].isNil()) *pos = a[0];
    return *pos;
  }));
  std::vector<Value> lines;
  for (const auto& s : req.stackLines) lines.push_back(Value(s));
  auto stack = TListBox::New(Args(padded({Value(33 * U), Value((dx + 3) * U), bind, Value::array(lines), Value(145 * U),
                                          Value((nt ? 80 : 62) * U), Value(), d, Value(), Value(), Value(), Value(true),
                                          Value(), Value(), vf},
                                         18)));
  // A call line with its script line is wider than the list: the list scrolls across to its end.
  stack->nStyle |= WS_HSCROLL;
  std::weak_ptr<TListBox> weakStack = stack;
  // Measures every item in the dialog's font and sets the list's horizontal extent to the widest
  // one. It has to run after the window exists, so it is passed as the last argument of
  // ActivateDlg, and it does nothing when the list has no window yet.
  Value widenStack(rt::makeBlock([weakStack, font](Args) {
    auto l = weakStack.lock();
    if (!l || !l->hWnd) return Value();
    HDC dc = GetDC(l->hWnd);
    HGDI old = SelectObject(dc, font->hFont);
    int widest = 0;
    for (const auto& s : l->aItems) widest = std::max(widest, GetTextWidth(dc, s));
    SelectObject(dc, old);
    ReleaseDC(l->hWnd, dc);
    SendMessage(l->hWnd, LB_SETHORIZONTALEXTENT, widest + 10);  // and the item's margins
    return Value();
  }));
  // With nt true, the first button row is 114 and the second is 129.
  const int r1 = nt ? 114 : 90, r2 = nt ? 129 : 105;
  auto print = req.print;
  auto showLog = req.showLog;
  // Imprimir and Mas... leave the dialog open. An empty print or showLog callback makes its button
  // do nothing.
  button(d, r1, dx + 30, "&Imprimir", action([print] { if (print) print(); }), vf, true);
  button(d, r1, dx + 90, "&Mas...", action([showLog] { if (showLog) showLog(); }), vf, false);
  button(d, r2, dx + 38, "&Salir", close(ErrorChoice::Quit), vf, false);
  // Reintentar's column depends on whether Omitir is shown: 13 when both appear, so the three fit
  // across the row, and 82 when it stands alone beside Salir.
  if (req.canRetry) button(d, r2, dx + (req.canDefault ? 13 : 82), "&Reintentar", close(ErrorChoice::Retry), vf, false);
  if (req.canDefault) button(d, r2, dx + 108, "&Omitir", close(ErrorChoice::Omit), vf, false);

  // Held by the paint block, so the icon lives as long as the dialog does.
  TIconPtr bmp = smallBitmap();
  // The paint action draws the icon only when it gets a device context and the icon has loaded,
  // shifted by the same dx as the controls.
  dlg->ActivateDlg(Value(), Value(), Value(rt::makeBlock([bmp, dx](Args a) {
                     HDC h = a[0].asInt();
                     if (h && bmp && bmp->hIcon) DrawIcon(h, 6, 6 + dx * U, bmp->hIcon);
                     return Value();
                   })),
                   true, Value(), true, widenStack);
  // The font is released only after the modal dialog has returned, because every control was built
  // with it.
  font->End();
  return *choice;
}

// ---------------------------------------------------------------- the error-log viewer
void showErrorLogWindow() {
  // Opens the error table through abreError, picks a starting record, shows a browse of the
  // records with the current record's text under it, and after the modal dialog ends closes the
  // table and selects the earlier work area again.
  kit::Init();
  int screenW = GetSysMetrics(SM_CXSCREEN);
  auto font = TFont::New("Arial", 0, -12, false);
  Value vf = obj(font);
  // Saved before abreError changes the selected area; it is selected again at the end only when it
  // is not zero.
  int prevArea = rt::dbf::engine().current();
  // When the table cannot be opened, only the font needs releasing.
  if (!abreError()) {
    font->End();
    return;
  }
  int logArea = rt::dbf::engine().current();
  rt::dbf::WorkArea* log = rt::dbf::currentArea();
  // Looked up once; the blocks below keep the positions by value and look up the area by number on
  // each call.
  const int fFecha = log->fieldPos("FECHA"), fTexto = log->fieldPos("TEXTO");
  // Today's newest entry when there is one (the order is newest first), else the oldest.
  const int32_t today = rt::callFunction("DATE").asDate().jd;
  bool found = false;
  // Records run newest first. The scan stops at the first record dated today, or at the first
  // earlier date, since nothing after it can be today. Example: today 100 and dates 101, 98 → 101
  // is skipped, 98 stops the scan, and goBottom picks the oldest.
  for (log->goTop(); !log->eof(); log->skip(1)) {
    Value f = log->fieldGet(fFecha);
    if (f.isDate() && f.asDate().jd == today) {
      found = true;
      break;
    }
    if (f.isDate() && f.asDate().jd < today) break;
  }
  if (!found) log->goBottom();
  // Looks up the area by number on every call rather than keeping the pointer, and returns "" at
  // end of file or when the area is gone. The text is converted from CP850 to CP1252 for display.
  auto currentText = [logArea, fTexto]() -> std::string {
    rt::dbf::WorkArea* a = rt::dbf::engine().area(logArea);
    return a && !a->eof() ? rt::cp850ToCp1252(a->fieldGet(fTexto).asString()) : std::string();
  };

  // Screens under 800 pixels wide get the smaller dialog, the shorter button row and the "Ver"
  // caption.
  const bool small = screenW < 800;
  auto dlg = TDialog::New(0, 0, 0, 0, small ? "Registro de Errores del Programa" : "Registro de Errores del programa", "",
                          Value(), false, Value(), Value(), Value(), nullptr, nullptr, true, Value(), font, Value(),
                          small ? 600 : 750, small ? 440 : 500);
  Value d = obj(dlg);
  // Shared by the memo's value block, the browse's change action and the print action, so all
  // three see the same text.
  auto memoText = std::make_shared<Value>(Value(currentText()));
  Value memoBind(rt::makeBlock([memoText](Args a) {
    if (a.size() > 0 && a[0].isString()) *memoText = a[0];
    return *memoText;
  }));

  // The browse's width matches the memo's width plus two units: 302 against 300 when small, 377
  // against 375 otherwise.
  auto brw = TXBrowse::New(5 * U, 0, (small ? 302 : 377) * U, (small ? 100 : 97) * U, dlg, "Error");
  brw->oFont = font;
  brw->AddCol("Fecha", Value(rt::makeBlock([logArea, fFecha](Args) {
                rt::dbf::WorkArea* a = rt::dbf::engine().area(logArea);
                Value f = a && !a->eof() ? a->fieldGet(fFecha) : Value();
                return Value(f.isDate() ? rt::dtoc(f.asDate()) : std::string());
              })),
              90, 2);
  brw->AddCol("Hora", Value("Hora"), 90, 2);
  // The error name column takes the rest of the width (at least 150) so the name reads whole.
  const int rest = (small ? 302 : 377) * U - 90 - 90 - 20;
  // Example: the small layout gives 302 × 2 − 200 = 404 pixels and the large one 754 − 200 = 554,
  // so the minimum of 150 matters only for narrower widths.
  brw->AddCol(small ? "Descripcion del error" : "Nombre del error", Value("Error"), std::max(150, rest));
  // The change action is made before the memo exists, so it reaches the memo through this holder,
  // filled right after the memo is built; being weak, it does not keep the control alive.
  auto memoHolder = std::make_shared<std::weak_ptr<TMultiGet>>();
  // Moving in the browse shows the current record's text.
  brw->bChange = Value(rt::makeBlock([memoText, memoHolder, currentText](Args) {
    *memoText = Value(currentText());
    // Refresh is only called once the memo has a window, since the browse can report a change
    // before the dialog is shown.
    if (auto m = memoHolder->lock(); m && m->hWnd) m->Refresh();
    return Value();
  }));
  // The memo's text comes and goes through memoBind, which ignores any argument that is not a
  // string.
  auto memo = TMultiGet::New(Args(padded({Value(105 * U), Value(0), memoBind, d, Value((small ? 300 : 375) * U),
                                          Value((small ? 95 : 125) * U), vf, Value(), Value(0), Value(16777215), Value(),
                                          Value(true), Value(), Value(), Value(), Value(), Value(), Value(true)},
                                         21)));
  *memoHolder = memo;
  Value browse = obj(brw);
  // The text is converted back to CP850, the table's encoding, before it is passed to impError
  // together with the browse.
  auto printShown = [memoText, browse] { impError(browse, rt::cp1252ToCp850(memoText->asString())); };
  std::weak_ptr<TDialog> weak = dlg;
  auto leave = action([weak] {
    if (auto x = weak.lock()) x->End(Value(2));
  });
  // On small screens both buttons sit on row 205, and Salir is the default; on larger screens both
  // sit on row 235.
  if (small) {
    button(d, 205, 7, "&Ver", action(printShown), vf, false);
    button(d, 205, 255, "&Salir", leave, vf, true);
  } else {
    button(d, 235, 7, "&Imprimir", action(printShown), vf, true);
    button(d, 235, 340, "&Salir", leave, vf, true);
  }
  // The call is modal: the code below runs only after the dialog has closed.
  dlg->ActivateDlg(Value(), Value(), Value(), true);
  // The browse goes with the dialog and the log table closes.
  brw->bChange = Value();
  // The table is closed only while the alias ERROR still names the area that abreError opened.
  if (rt::dbf::engine().areaOf("ERROR") == logArea) {
    rt::dbf::engine().select(logArea);
    rt::dbf::engine().close(0);
  }
  // Selecting the earlier area again after the close keeps the caller's current work area
  // unchanged.
  if (prevArea) rt::dbf::engine().select(prevArea);
  font->End();
}

}  // namespace rb
