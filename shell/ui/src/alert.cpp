// ALERT: the program's question dialog, laid out by DLGINIT, one GENBLOCK action per button.
#include <filesystem>

#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "kit/gdi.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "rt/func.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"

#include "call_args.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

namespace {

// The question dialog keeps the number of the button pressed; Esc and the close box leave 0.
class TAlertDialog : public TDialog {
 public:
  // Set by a button's GENBLOCK action to that button's number, counted from 1.
  int nAnswer = 0;
  // Shared with the edit box's binding block, so the dialog and the block see the same text.
  std::shared_ptr<Value> text = std::make_shared<Value>();  // the edit box's bound text
};

using dialogargs::obj;
using dialogargs::padded;

// Uses the icon file when it is in the current directory, else the icon by name only.
TIconPtr programIcon() {
  std::error_code ec;
  if (std::filesystem::exists("Brunelvs.ico", ec)) return TIcon::New("Brunelvs", "Brunelvs.ico");
  return TIcon::New("Brunelvs");
}

// Puts '\r' before each '\n' for the multi-line edit box: "a\nb" becomes "a\r\nb".
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// For a question dialog, its stored answer; for any other dialog, nResult when it is a number,
// else 0.
int alertResult(const TDialog& dlg) {
  auto* a = dynamic_cast<const TAlertDialog*>(&dlg);
  return a ? a->nAnswer : (dlg.nResult.isNumber() ? int(dlg.nResult.asInt()) : 0);
}

// Holds the dialog weakly, so the block kept by a button does not keep the dialog alive; once the
// dialog is gone the block does nothing and answers NIL.
Value genBlock(const TDialogPtr& dlg, int n) {
  std::weak_ptr<TDialog> weak = dlg;
  return Value(rt::makeBlock([weak, n](Args) {
    if (auto d = weak.lock()) {
      if (auto* a = dynamic_cast<TAlertDialog*>(d.get())) a->nAnswer = n;
      d->End(Value(n));
    }
    return Value();
  }));
}

void dlgInit(const TDialogPtr& dlg, const TFontPtr& font, const AlertRequest& req) {
  // Text widths in the dialog's font; the line height is the font's character height.
  AlertMetrics m;
  // Without a device context the metrics keep their defaults; the old font is selected back and
  // the context released after layout.
  HDC dc = GetDC(dlg->hWnd);
  HGDI old = dc && font ? SelectObject(dc, font->hFont) : 0;
  if (dc) {
    m.lineHeight = GetTextHeight(dc);
    m.textWidth = [dc](std::string_view s) { return GetTextWidth(dc, std::string(s)); };
  }
  m.captionWidth = [](std::string_view s) { return CaptionWidth(std::string(s)); };
  AlertLayout L = layoutAlert(req, m);
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(dlg->hWnd, dc);

  // The icon is painted, never a control.
  TIconPtr icon = dlg->oIcon ? dlg->oIcon : programIcon();
  AlertRect ir = L.icon;
  // Draws the icon at its laid-out place on each paint, using the device context passed as the
  // first argument.
  dlg->bPainted = Value(rt::makeBlock([icon, ir](Args a) {
    HDC h = a[0].asInt();
    if (h && icon && icon->hIcon) DrawIcon(h, ir.top, ir.left, icon->hIcon);
    return Value();
  }));

  Value d = obj(dlg);
  Value vf = obj(font);
  Value face((long long)GetSysColor(COLOR_BTNFACE));
  const AlertRect& ta = L.textArea;
  TControlPtr area;
  if (L.textKind == AlertTextKind::Label) {
    std::string shown = L.text;
    // A trailing newline is dropped from a label: "Hola\n" shows as "Hola".
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    area = TSay::New(Args(padded({Value(ta.top), Value(ta.left), Value(shown), d, Value(), vf, Value(), Value(), Value(),
                                  Value(true), Value(), face, Value(ta.width), Value(ta.height)},
                                 19)));
  } else {
    auto* a = dynamic_cast<TAlertDialog*>(dlg.get());
    std::shared_ptr<Value> text = a ? a->text : std::make_shared<Value>();
    *text = Value(crlf(L.text));
    // Both getter and setter: a text argument replaces the shared text, and the current text is
    // always answered.
    Value bind(rt::makeBlock([text](Args x) {
      if (x.size() > 0 && x[0].isString()) *text = x[0];
      return *text;
    }));
    bool both = L.textKind == AlertTextKind::ScrollBoth;
    auto edit = TMultiGet::New(Args(padded({Value(ta.top), Value(ta.left), bind, d, Value(ta.width), Value(ta.height), vf,
                                            Value(both), Value(), face, Value(), Value(true), Value(), Value(), Value(),
                                            Value(), Value(), Value(true), Value(false), Value(true)},
                                           21)));
    // Gaining the focus leaves the text unselected.
    std::weak_ptr<TMultiGet> we = edit;
    edit->bGotFocus = Value(rt::makeBlock([we](Args) {
      // Posted rather than sent, so the empty selection is handled after the focus change in
      // progress.
      if (auto e = we.lock(); e && e->hWnd) PostMessage(e->hWnd, EM_SETSEL, 0, 0);
      return Value();
    }));
    area = edit;
  }
  for (size_t i = 0; i < L.buttons.size(); ++i) {
    const AlertRect& b = L.buttons[i];
    // Button i runs genBlock(i + 1), so the numbers match ALERT's 1-based result.
    TButton::New(Args(padded({Value(b.top), Value(b.left), Value(req.buttons[i]), d, genBlock(dlg, int(i + 1)),
                              Value(b.width), Value(b.height), Value(), vf, Value(false), Value(true)},
                             18)));
  }

  // Focus: text area then buttons; position default + 1, or button 1 past the last one.
  size_t pos = size_t(L.focus);
  // The focus index comes from the layout and is used only when it names an existing control.
  if (pos < dlg->aControls.size() && dlg->aControls[pos]) dlg->aControls[pos]->SetFocus();

  // Sizes the window to the layout and keeps the dialog's coordinates in step before centring it.
  MoveWindow(dlg->hWnd, 0, 0, L.width, L.height, true);
  dlg->nTop = 0, dlg->nLeft = 0, dlg->nBottom = L.height, dlg->nRight = L.width;
  dlg->Center(nullptr);
}

int alert(const AlertRequest& req) {
  kit::Init();
  auto font = TFont::New(kAlertFontName, 0, kAlertFontHeight, false);
  auto dlg = std::make_shared<TAlertDialog>();
  dlg->Init(Args(padded({Value(0), Value(0), Value(200), Value(300), Value(req.title), Value(""), Value(), Value(false),
                         Value(), Value(), Value(), Value(), Value(), Value(true), Value(), obj(font), Value(), Value(),
                         Value(), Value(true)},
                        20)));
  dlg->lHelpIcon = false;
  dlg->nAnswer = 0;
  dlg->oIcon = programIcon();
  TDialogPtr d = dlg;
  AlertRequest r = req;
  Value init(rt::makeBlock([d, font, r](Args) {
    dlgInit(d, font, r);
    return Value(false);  // the focus is placed
  }));
  // The dialog runs until it closes; only then is nAnswer read and the font ended.
  dlg->ActivateDlg(Value(), Value(), Value(), false, Value(), true, init);
  int answer = dlg->nAnswer;
  font->End();
  return answer;
}

int alert(Args args) { return alert(alertRequest(args)); }

namespace {
// Reads message, buttons, title and default button from a[first] onward: a non-text message or
// button becomes "", an empty list gets "&Aceptar", and a non-numeric default becomes 1.
AlertRequest rawRequest(Args a, size_t first) {
  AlertRequest r;
  r.message = a[first].isString() ? a[first].asString() : std::string();
  if (a[first + 1].isArray() && a[first + 1].asArray())
    for (const Value& b : a[first + 1].asArray()->items) r.buttons.push_back(b.isString() ? b.asString() : std::string());
  if (r.buttons.empty()) r.buttons.push_back("&Aceptar");
  r.title = a[first + 2].asString();
  r.defaultButton = a[first + 3].isNumber() ? int(a[first + 3].asInt()) : 1;
  return r;
}
}  // namespace

// DLGINIT lays out only a dialog that has a window, and always answers false; GENBLOCK answers NIL
// without a dialog.
void registerAlertFunctions() {
  rt::registerFunction("ALERT", [](Args a) { return Value(alert(a)); });
  rt::registerFunction("DLGINIT", [](Args a) {
    auto d = a[0].as<TDialog>();
    auto f = a[1].as<TFont>();
    if (d && d->hWnd) dlgInit(d, f, rawRequest(a, 2));
    return Value(false);
  });
  rt::registerFunction("GENBLOCK", [](Args a) {
    auto d = a[0].as<TDialog>();
    return d ? genBlock(d, int(a[1].asInt())) : Value();
  });
}

}  // namespace rb
