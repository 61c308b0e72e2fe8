// The report module's windows.
#include "reports/gui.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "browse/xbrowse.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/dialog.h"
#include "controls/get.h"
#include "controls/widgets.h"
#include "dbf/engine.h"
#include "kit/dialog.h"
#include "kit/frame.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "reports/ejecutar.h"
#include "reports/pages.h"
#include "reports/reports.h"
#include "rt/settings.h"
#include "reports/store.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::W;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// Wraps an object pointer in a script Value, so a dialog can be passed as the parent argument in
// the positional argument lists below.
Value obj(rt::ObjectPtr o) { return Value(std::move(o)); }
// Turns a C++ callable into a script block that ignores its arguments and returns nil; buttons,
// menus and change handlers all take their actions this way.
Value act(std::function<void()> f) {
  return Value(rt::makeBlock([f](Args) {
    f();
    return Value();
  }));
}
// Getter/setter block over one shared cell: called with an argument it stores that argument, and
// in either case it returns the cell's value. Controls bind to it, so the lambdas and the code
// after the dialog closes read the same cell the control wrote.
Value boundTo(std::shared_ptr<Value> v) {
  return Value(rt::makeBlock([v](Args a) {
    if (a.size() > 0) *v = a[0];
    return *v;
  }));
}


// Built once on first call and returned by reference, so every caller shares one string.
const std::string& attention() {
  static const std::string t = W("Atención.....");
  return t;
}

// One process-wide hook. It starts empty, so `onStart` then only runs its `init` step.
ReportDialogHook& hookSlot() {
  static ReportDialogHook h;
  return h;
}

// The start action of a report dialog: the test hook once the dialog runs.
Value onStart(const std::string& name, std::function<void(TDialog&)> init = {}) {
  // The block expects the running dialog as its first argument and does nothing when it is not
  // one. `init` runs at once; the hook is only queued.
  return Value(rt::makeBlock([name, init](Args a) {
    auto d = a[0].as<TDialog>();
    if (!d) return Value();
    if (init) init(*d);
    // The zero-delay timer runs the hook from the event loop after this start action has returned.
    // The hook is tested again when the timer fires, so clearing it in the meantime skips the
    // call. Capturing `d` keeps the dialog alive until then.
    if (hookSlot()) QTimer::singleShot(0, [d, name] {
        if (hookSlot()) hookSlot()(name, *d);
      });
    return Value();
  }));
}

// Positional arguments for `TButtonBmp::ReDefine`: resource id, action, parent dialog, six nils,
// cancel flag, text layout, bitmap name, tooltip. The order must match what `ReDefine` reads.
TButtonBmpPtr bmpButton(const Value& d, int id, std::function<void()> f, const char* bmp, const std::string& tip,
                        bool cancel = false) {
  std::vector<Value> a = {Value(id), act(std::move(f)), d,       Value(),         Value(), Value(), Value(),
                          Value(),   Value(),           Value(cancel), Value("TEXTRIGHT"), Value(bmp), Value(tip)};
  return TButtonBmp::ReDefine(Args(a));
}

// Positional arguments: resource id, binding block, parent, nil, picture, valid block (nil when
// not given).
TGetPtr getField(const Value& d, int id, const Value& bind, const char* pict, Value valid = {}) {
  std::vector<Value> a = {Value(id), bind, d, Value(), Value(pict), valid};
  return TGet::ReDefine(Args(a));
}

// The option ids go in as one array in the order given. The bound cell and the change block are
// shared by the whole group.
TRadMenuPtr radios(const Value& d, const Value& bind, std::vector<int> ids, Value change = {}) {
  std::vector<Value> idv;
  for (int i : ids) idv.emplace_back(i);
  std::vector<Value> a = {bind, d, Value(), Value::array(idv), change};
  return TRadMenu::ReDefine(Args(a));
}

// Items go in as an array of strings; `valid` and `change` stay nil unless the caller passes them.
TComboBoxPtr combo(const Value& d, int id, const Value& bind, const std::vector<std::string>& items, Value valid = {},
                   Value change = {}) {
  std::vector<Value> iv;
  for (const auto& s : items) iv.emplace_back(s);
  std::vector<Value> a = {Value(id), bind, Value::array(iv), d, Value(), valid, change};
  return TComboBox::ReDefine(Args(a));
}

// A non-array gives an empty list. Non-string elements are turned into text with `displayForm`, so
// the result has one entry per element.
std::vector<std::string> textsOf(const Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (const Value& e : v.asArray()->items) out.push_back(e.isString() ? e.asString() : rt::displayForm(e));
  return out;
}

// Evaluates the text with `area` selected, then restores the previous selection. `v` starts as nil
// and is returned unchanged when the protected evaluation does not assign it.
Value evalIn(int area, const std::string& expr) {
  int prev = engine().current();
  engine().select(area);
  Value v;
  rt::protect([&] { v = rt::evalText(expr); });
  engine().select(prev);
  return v;
}

}  // namespace

// Returns the hook it replaces, so a caller can put it back afterwards; passing an empty hook
// turns the hook off.
ReportDialogHook setReportDialogHook(ReportDialogHook h) {
  ReportDialogHook old = hookSlot();
  hookSlot() = std::move(h);
  return old;
}

// ---------------------------------------------------------------- SELECCFRM
int seleccFrm(const std::string& c1, const std::string& c2) {
  // Starts at 0 and is returned as it stands when no radio option was set through the binding.
  auto opt = std::make_shared<Value>(Value(0));
  // The block handed to `ActivateDlg` reports this flag. Both buttons set it before ending the
  // dialog.
  auto may = std::make_shared<bool>(false);
  auto dlg = TDialog::New(0, 0, 0, 0, "", "Impres2");
  Value d = obj(dlg);
  // The button actions capture only a weak reference, so they do not keep the dialog alive
  // themselves.
  std::weak_ptr<TDialog> weak = dlg;
  auto menu = radios(d, boundTo(opt), {101, 102});
  bmpButton(d, 201, [weak, may] {
    *may = true;
    if (auto x = weak.lock()) x->End();
  }, "Impr1", W("Proceder con impresión"));
  bmpButton(d, 202, [weak, may] {
    *may = true;
    // `_EXIT` is only written when the calling script has already created it.
    if (rt::varExists("_EXIT")) rt::setVar("_EXIT", Value(true));
    if (auto x = weak.lock()) x->End();
  }, "Exit1", W("Cancela impresión"), true);
  dlg->ActivateDlg({}, {}, {}, true, Value(rt::makeBlock([may](Args) { return Value(*may); })), true,
                   onStart("Impres2", [menu, c1, c2](TDialog&) {
                     menu->SetItemText(1, c1);
                     menu->SetItemText(2, c2);
                   }));
  return int(opt->asInt());
}

// ---------------------------------------------------------------- pick list and search
unsigned long buscaTexto(int area, const std::string& expr, const std::string& rawText) {
  // Returns 0 when the area is missing, is already at end of file, the expression does not
  // compile, or nothing matches. Otherwise it returns the matching record number and leaves the
  // area on that record.
  WorkArea* w = engine().area(area);
  if (!w || w->eof()) return 0;
  // The search text is trimmed and uppercased. The dialog's 20 blanks therefore trim to "", and
  // `find("")` returns 0, so the current record matches at once.
  std::string text = rt::upper(rt::trimSpaces(rawText));
  rt::BlockPtr b;
  {
    int prev = engine().current();
    engine().select(area);
    b = rt::compile(expr);
    engine().select(prev);
  }
  if (!b) return 0;
  // Strings are uppercased before the substring test. Dates go through `dtoc`, numbers through
  // `numToStr`, and any other value through `displayForm`.
  auto holds = [&] {
    Value v = w->evalHere(b);
    std::string s;
    if (v.isString()) s = rt::upper(v.asString());
    else if (v.isDate()) s = rt::dtoc(v.asDate());
    else if (v.isNumber()) s = rt::numToStr(v.asNumber());
    else s = rt::displayForm(v);
    return s.find(text) != std::string::npos;
  };
  // Remembered so that a search with no match leaves the area where it started.
  uint32_t start = w->recno();
  long n = 0;
  // First pass: forward from the current record, at most 300000 steps. Second pass: from the top
  // through the whole table. Example: starting at record 50 with the only match at record 10, the
  // first pass reaches end of file and the second returns 10.
  for (; !w->eof() && n < 300000; ++n, w->skip(1))
    if (holds()) return w->recno();
  for (w->goTop(); !w->eof(); w->skip(1))
    if (holds()) return w->recno();
  w->goTo(start);
  return 0;
}

namespace {

// "Buscar texto" over the browse's table.
void buscaDialog(const TXBrowsePtr& brw, const std::vector<std::string>& exprs, const std::vector<std::string>& heads) {
  // The heading combo starts on the first heading. The text cell is 20 blanks, the width the `@!`
  // field edits.
  auto which = std::make_shared<Value>(Value(heads.empty() ? std::string() : heads[0]));
  auto text = std::make_shared<Value>(Value(std::string(20, ' ')));
  auto dlg = TDialog::New(0, 0, 0, 0, "", "BUSCA_TEXTO");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  combo(d, 101, boundTo(which), heads);
  auto get = getField(d, 102, boundTo(text), "@!");
  std::weak_ptr<TGet> wget = get;
  int area = brw->nArea;
  // `Assign` first copies the typed buffer into `text`. The chosen heading is then compared with
  // each heading, both trimmed. Its position picks the expression, and a position with no
  // expression skips the search. The dialog ends with 1 whether or not a record matched.
  std::vector<Value> b = {Value(103), act([=] {
                            if (auto g = wget.lock()) g->Assign();
                            size_t i = 0;
                            for (; i < heads.size(); ++i)
                              if (rt::trimSpaces(heads[i]) == rt::trimSpaces(which->asString())) break;
                            if (i < exprs.size()) buscaTexto(area, exprs[i], text->asString());
                            if (auto x = weak.lock()) x->End(Value(1));
                          }),
                          d};
  TButton::ReDefine(Args(b));
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("BUSCA_TEXTO"));
}

}  // namespace

// Same as `browsAux1Ex` without reporting whether a row was taken.
Value browsAux1(const Value& xValue, const std::vector<std::string>& exprs, const std::vector<std::string>& heads,
                const std::string& title, int wider, int taller, const Value& helpId) {
  return browsAux1Ex(xValue, exprs, heads, title, wider, taller, helpId, nullptr);
}

Value browsAux1Ex(const Value& xValue, const std::vector<std::string>& exprs, const std::vector<std::string>& heads,
                  const std::string& title, int wider, int taller, const Value& helpId, bool* chosen) {
  // Reset first, so the early return below also reports "not chosen".
  if (chosen) *chosen = false;
  auto picked = std::make_shared<bool>(false);
  int area = engine().current();
  // With no current table or no expressions, no dialog opens and `xValue` comes back unchanged.
  if (!engine().area(area) || exprs.empty()) return xValue;
  auto result = std::make_shared<Value>(xValue);
  // The base size is 515 by 247. For example, `makeZqFte` passes -260, giving a width of 255.
  int width = 515 + wider, height = 247 + taller;
  auto font = kit::TFont::New("Ms Sans Serif", 0, -10, false);
  auto dlg = TDialog::New(0, 0, 0, 0, "Seleccione " + title, "", Value(), false, Value(), Value(), Value(), nullptr,
                          nullptr, true, Value(), font, helpId, width, height);
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto brw = TXBrowse::New(6, 6, width - 20, height - 80, dlg);
  brw->oFont = font;
  // All columns show only when there are 2 to 7 expressions; any other count shows just the first.
  // For example, 8 expressions show one column.
  size_t shown = exprs.size() >= 2 && exprs.size() <= 7 ? exprs.size() : 1;
  for (size_t i = 0; i < shown; ++i) brw->AddCol(i < heads.size() ? heads[i] : std::string(), Value(exprs[i]));
  // PICTLISTB: focused row black on green, headings white on navy, both lines raised.
  brw->nClrText = Value(0);
  brw->nClrPane = Value(225 + 225 * 256 + 225 * 65536);
  brw->SetColorSlot(5, Value(0));
  brw->SetColorSlot(6, Value(228 * 256));
  brw->SetColorSlot(3, Value(16777215));
  brw->SetColorSlot(4, Value(128 * 65536));
  brw->nLineStyle = 3;
  // The first expression gives the returned value, whatever columns are shown.
  std::string first = exprs[0];
  // Shared by double click, Enter and "Seleccionar". It evaluates the first expression on the
  // current record of `area`, marks the pick, and ends the dialog with 1.
  auto take = [weak, result, first, area, picked] {
    *result = evalIn(area, first);
    *picked = true;
    if (auto x = weak.lock()) x->End(Value(1));
  };
  brw->bLDblClick = act(take);
  brw->bEnter = act(take);
  // Three buttons centred under the browse, narrower when the list is narrow.
  const int gap = width >= 340 ? 15 : 8, bw = std::min(90, (width - 20 - 2 * gap) / 3);
  auto button = [&](int n, const char* caption, Value action, bool cancel) {
    // The row of three buttons and two gaps is centred. With width 515: 257 - 300/2 = 107, so the
    // buttons start at 107, 212 and 317.
    int left = width / 2 - (3 * bw + 2 * gap) / 2 + n * (bw + gap);
    // Positional arguments for `TButton::New`: top (height-60, e.g. 187), left, caption, parent,
    // action, width, height 26, nil, font, two flags, five nils, and the cancel flag last.
    std::vector<Value> a = {Value(height - 60), Value(left), Value(caption), d, action, Value(bw), Value(26),
                            Value(), obj(font), Value(false), Value(true), Value(), Value(), Value(), Value(), Value(),
                            Value(cancel)};
    return TButton::New(Args(a));
  };
  button(0, "&Seleccionar", act(take), false);
  std::weak_ptr<TXBrowse> wb = brw;
  // Runs the search dialog, then stabilises the browse on the record the search left current. It
  // syncs the scroll bar to the bookmark, repaints, and takes focus back.
  button(1, "&Buscar", act([wb, exprs, heads] {
           auto b = wb.lock();
           if (!b) return;
           buscaDialog(b, exprs, heads);
           b->UpStable();
           if (auto bar = b->VBar()) bar->SetPos((long long)b->BookMark());
           b->Refresh();
           b->SetFocus();
         }),
         false);
  // Puts back the caller's value and leaves `picked` false, so `chosen` reports that nothing was
  // taken.
  button(2, "&Cancelar", act([weak, result, xValue] {
           *result = xValue;
           if (auto x = weak.lock()) x->End(Value(2));
         }),
         true);
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("BROWSAUX1"));
  // The font is released only after `ActivateDlg` has returned, so the browse and buttons use it
  // while the dialog runs.
  font->End();
  if (chosen) *chosen = *picked;
  return *result;
}

// ---------------------------------------------------------------- CNTCOPIAS
Value cntCopias() {
  // The result is {option, copies, cancelled}. `cancelled` starts true, so any way of closing
  // except "Emitir" reports a cancel.
  auto opt = std::make_shared<Value>(Value(1));
  auto copies = std::make_shared<Value>(Value(1));
  auto cancelled = std::make_shared<bool>(true);
  auto dlg = TDialog::New(0, 0, 0, 0, "", "DESTINO_INF");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto get = getField(d, 103, boundTo(copies), "@K 9,999");
  std::weak_ptr<TGet> wg = get;
  // `sync` is built before the radio menu it reads, so it reaches the menu through this holder,
  // which is filled once the menu exists.
  auto menuHolder = std::make_shared<std::weak_ptr<TRadMenu>>();
  // The copies field is enabled with a white background only for option 2. Any other option forces
  // copies back to 1, greys the field and disables it. Example: typing 5 and then choosing option
  // 1 returns copies 1.
  auto sync = [wg, opt, copies, menuHolder] {
    auto g = wg.lock();
    if (!g) return;
    // The option is read from the menu control itself, not only from the bound cell.
    if (auto m = menuHolder->lock()) *opt = Value(m->nOption());
    if (opt->asInt() == 2) {
      g->SetColor(Value(0), Value(16777215));
      g->Enable();
    } else {
      *copies = Value(1);
      g->SetColor(Value(0), Value(192 + 192 * 256 + 192 * 65536));
      g->Disable();
    }
    g->Refresh();
  };
  auto menu = radios(d, boundTo(opt), {101, 102}, act(sync));  // lives while the dialog runs
  *menuHolder = menu;
  // `Assign` commits the typed copy count before the result is read.
  bmpButton(d, 200, [weak, cancelled, wg] {
    if (auto g = wg.lock()) g->Assign();
    *cancelled = false;
    if (auto x = weak.lock()) x->End(Value(1));
  }, "Ok1", "Emitir informe");
  bmpButton(d, 201, [weak] {
    if (auto x = weak.lock()) x->End(Value(2));
  }, "Exit1", W("Cancela emisión de informe"), true);
  // Running `sync` at start gives the copies field its state for the initial option.
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("DESTINO_INF", [sync](TDialog&) { sync(); }));
  return Value::array({*opt, *copies, Value(*cancelled)});
}

// ---------------------------------------------------------------- MAKEZQFTE
void makeZqFte() {
  // `_FORM` is set before the open-table check, so it is set even when the function refuses to
  // continue.
  rt::setVar("_FORM", Value::array({Value("EXT")}));
  if (anyTableOpen()) {
    prompts().msgStop(W("Cierre todos los procesos que estén en uso para ingresar al Manejador de Informes."),
                      attention());
    return;
  }
  // All tables are closed before the warning. Only the second choice, "Si", goes on.
  engine().closeAll();
  kit::MsgBeep();
  std::string q = "Utilice este proceso con precauci\xF3n y UNICAMENTE\r\nsi est\xE1 familiarizado con la elaboraci\xF3n de "
                  "reportes\r\no procesos de programaci\xF3n\r\n\r\nDesea continuar ?";
  if (prompts().alert(q, {"   &No   ", "   &Si   "}, "Precauci\xF3n............") != 2) return;
  // Twelve blanks: the width the name field edits, and the width a picked name is padded or cut
  // to.
  auto name = std::make_shared<Value>(Value(std::string(12, ' ')));
  auto opt = std::make_shared<Value>(Value(0));
  auto dlg = TDialog::New(0, 0, 0, 0, "", "DLG_ZQFUENTE");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto field = getField(d, 101, boundTo(name), "@!");
  std::weak_ptr<TGet> wf = field;
  auto menu = radios(d, boundTo(opt), {102, 103, 104, 105, 106});  // lives while the dialog runs
  // Dispatches on the option after committing the typed name. Option 0, or an unknown option, does
  // nothing. Focus returns to the name field after every run, and `engine().close(0)` runs after
  // every option.
  bmpButton(d, 400, [wf, name, opt] {
    if (auto f = wf.lock()) f->Assign();
    std::string n = name->asString();
    switch (opt->asInt()) {
      case 1: incluir(n); break;
      case 2: extraer(n); break;
      case 3: vaciar(); break;
      case 4: ejecutar(n); break;
      case 5:
        // The order bag is attached only when its file exists, and then its first order is set.
        // Without it the browse shows record order.
        if (netUse("zqFuente", "ZQFUENTE", true, true)) {
          WorkArea* w = rt::dbf::currentArea();
          w->orderListClear();
          if (std::filesystem::exists(rt::hostPath("zqFuente.cdx"))) {
            w->orderListAdd("zqFuente.cdx");
            w->setOrder(1);
          }
          w->goTop();
          // Passing -260 gives a 255-wide list with three 73-wide buttons. `resize` pads or
          // truncates the picked name to 12 characters.
          Value v = browsAux1(*name, {"Nombre"}, {"Nombre"}, "Formato", -260, 0);
          std::string s = v.asString();
          s.resize(12, ' ');
          *name = Value(s);
        }
        break;
      default: break;
    }
    if (auto f = wf.lock()) {
      f->Refresh();
      f->SetFocus();
    }
    engine().close(0);
  }, "Ok1", "");
  bmpButton(d, 402, [weak] {
    if (auto x = weak.lock()) x->End(Value(2));
  }, "Exit1", "", true);
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("DLG_ZQFUENTE"));
}

// ---------------------------------------------------------------- SEETEXTO
namespace {

// A window of the frame (a plain window when there is no frame), sized from the frame.
kit::TWindowPtr frameChild(const std::string& title, int bottomLess, kit::TMenuPtr menu, kit::TMdiFramePtr frame) {
  // The child's height is the frame's client height less `bottomLess`. Its width is the client
  // width less 10 and the left panel's width. Example: client 1000 by 700, panel 200, `bottomLess`
  // 100, giving 600 high and 790 wide.
  if (frame && frame->hWnd) {
    kit::RECT r = kit::GetClientRect(frame->hWnd);
    int leftPanel = 0;
    if (frame->oLeft && frame->oLeft->hWnd) leftPanel = kit::GetClientRect(frame->oLeft->hWnd).right;
    auto c = kit::TMdiChild::New(0, 0, r.bottom - bottomLess, r.right - 10 - leftPanel, title,
                                 kit::WS_OVERLAPPEDWINDOW, menu, frame);
    return c;
  }
  // Without a usable frame, a plain window 500 by 760 is made, and the menu goes on the window
  // itself.
  auto w = kit::TWindow::New(0, 0, 500, 760, title, kit::WS_OVERLAPPEDWINDOW);
  if (menu) w->oMenu = menu;
  return w;
}

// The heading of a text browse: the file's lines show in the browse's own column, so the heading
// goes on that column; a file that could not be read leaves the browse without one.
void headTextBrowse(const TXBrowsePtr& brw, const std::string& heading) {
  if (auto c = brw->Col(1)) c->cHeader = heading;
  else brw->AddCol(heading, Value());
}

}  // namespace

bool seeTexto(const std::string& file) {
  // When the file is missing, only a message is shown and false is returned; no window opens.
  if (!std::filesystem::is_regular_file(rt::hostPath(file))) {
    prompts().msgInfo("El archivo " + file + " no existe.", "");
    return false;
  }
  auto menu = kit::TMenu::New();
  // The menu's exit action is built before the window, so it closes the window through this weak
  // holder, filled just after.
  auto holder = std::make_shared<std::weak_ptr<kit::TWindow>>();
  menu->Add("&Salir del Previsualizador", act([holder] {
                  if (auto w = holder->lock()) w->End();
                }));
  // The frame is optional: without `OWND`, `frameChild` makes a plain window.
  kit::TMdiFramePtr frame = rt::varExists("OWND") ? rt::getVar("OWND").as<kit::TMdiFrame>() : nullptr;
  auto wnd = frameChild("Visualizador de archivo texto", 100, menu, frame);
  *holder = wnd;
  if (rt::varExists("OICO")) wnd->oIcon = rt::getVar("OICO").as<kit::TIcon>();
  // The window pane takes the system button-face colour.
  wnd->SetColor(Value(0), Value((long long)kit::GetSysColor(kit::COLOR_BTNFACE)));
  auto brw = TXBrowse::New(0, 0, 400, 300, wnd);
  brw->SetTextFile(rt::hostPath(file));
  headTextBrowse(brw, "Archivo " + file);
  brw->oFont = kit::TFont::New("COURIER NEW", 0, -14, false);
  brw->lHighlight = false;
  brw->lHScroll = false;
  brw->nLineStyle = 0;
  brw->nRowHeight = 12;
  brw->nHeaderDelta = 8;
  brw->SetColorSlot(3, Value(16777215));
  brw->SetColorSlot(4, Value::array({Value(16777215), Value(128)}));
  wnd->oClient = brw;
  // The browse is set as the window's client before activation. `Resize` then fits it to the
  // window.
  wnd->Activate("NORMAL");
  wnd->Resize();
  return true;
}

namespace {
// An MDI child of the main frame whose caption begins with (or holds) the text.
bool mdiCaptionMatch(const std::string& text, bool prefix) {
  // With no frame this returns false. Children without a window handle count as an empty caption.
  // A prefix test is `rfind(text, 0) == 0`; otherwise any substring counts. An empty `text`
  // matches any child.
  auto frame = rt::varExists("OWND") ? rt::getVar("OWND").as<kit::TMdiFrame>() : nullptr;
  if (!frame) return false;
  for (const auto& c : frame->MdiChildren()) {
    std::string t = c && c->hWnd ? kit::GetWindowText(c->hWnd) : std::string();
    if (prefix ? t.rfind(text, 0) == 0 : t.find(text) != std::string::npos) return true;
  }
  return false;
}
}  // namespace

// ---------------------------------------------------------------- PANTAINF1
namespace {

// A missing argument or a nil argument both give `def`.
Value arg(Args a, size_t i, const Value& def) { return a.size() > i && !a[i].isNil() ? a[i] : def; }

// Collapses each run of spaces to one space; a single leading or trailing space stays. Example:
// "AB   C  " becomes "AB C ".
std::string blankReduced(const std::string& s) {
  std::string r;
  for (char c : s)
    if (!(c == ' ' && !r.empty() && r.back() == ' ')) r += c;
  return r;
}

}  // namespace

// The pre-print dialog "Impres1" over the current (or named) table: order, key range (typed or
// picked in a browse), one field criterion, a date period and the output (preview or printer),
// primed from AMPREIMP. "Imprimir" hands the choices to impfac with cCuerpo; the flags disable
// the parts a report does not use.
void pantaInf1(Args a) {
  // The array arguments are turned into text lists: orders, key expressions, key headings and
  // criterion fields, in that order.
  std::vector<std::string> orders = textsOf(a[0]), exprs = textsOf(a[1]), heads = textsOf(a[2]), fields = textsOf(a[4]);
  std::string title = a[3].asString();
  bool lPeriod = arg(a, 5, Value(true)).asBool(), lPeriodEnd = arg(a, 7, Value(true)).asBool();
  bool lRange = arg(a, 9, Value(true)).asBool(), lCriterion = arg(a, 10, Value(true)).asBool();
  Value orderIds = arg(a, 11, Value::array());
  bool lCloseOnPrint = arg(a, 12, Value(false)).asBool();
  // A non-blank alias is selected before the current area is read, so the dialog works on that
  // table; otherwise it uses the current one.
  if (a[14].isString() && !rt::trimSpaces(a[14].asString()).empty()) engine().selectAlias(rt::trimSpaces(a[14].asString()));
  int area = engine().current();
  WorkArea* w = engine().area(area);
  if (!w) return;
  rt::FrameGuard frame("PANTAINF1");
  // `MPREVW` true selects preview. The output radio's change block rewrites it.
  rt::declarePublic("MPREVW", Value(true));
  rt::setVar("MPREVW", Value(true));
  rt::declarePrivate("DNOMI1", Value(rt::Date{}));
  rt::declarePrivate("DNOMI2", Value(rt::Date{}));
  rt::declarePrivate("DFECHDESDE", Value(rt::Date{}));
  // A missing or non-array `AMPREIMP` gives an empty list. Resizing to 9 makes indices 0 to 8
  // readable, with absent ones nil: range keys at 0 and 1, criterion values at 4 and 6, dates at 7
  // and 8.
  std::vector<Value> pre = rt::getVar("AMPREIMP").asArray() ? rt::getVar("AMPREIMP").asArray()->items : std::vector<Value>{};
  pre.resize(9);
  // A nil or empty value becomes 20 blanks, the width of the criterion fields.
  auto text20 = [](const Value& v) { return v.isNil() || (v.isString() && v.asString().empty()) ? Value(std::string(20, ' ')) : v; };

  // One state shared by every handler. `startKey` and `endKey` hold the keys actually used;
  // `startText` and `endText` are what the range fields show. `remembered` is the order restored
  // before printing.
  struct State {
    Value startKey, endKey;
    std::shared_ptr<Value> startText, endText, order, field, op1, op2, v1, v2, d1, d2, out;
    int remembered = 0;
  };
  auto st = std::make_shared<State>();
  auto sv = [](const Value& v) { return std::make_shared<Value>(v); };
  // Pads to 40 characters and leaves longer text whole. Non-strings are shown through
  // `displayForm`, and nil gives 40 blanks.
  auto padded = [](const Value& v) {
    std::string s = v.isString() ? v.asString() : (v.isNil() ? std::string() : rt::displayForm(v));
    if (s.size() < 40) s.resize(40, ' ');
    return Value(s);
  };
  st->startKey = pre[0];
  st->endKey = pre[1];
  st->startText = sv(padded(pre[0]));
  st->endText = sv(padded(pre[1]));
  st->v1 = sv(text20(pre[4]));
  st->v2 = sv(text20(pre[6]));
  st->d1 = sv(pre[7].isDate() ? pre[7] : Value(rt::Date{}));
  st->d2 = sv(pre[8].isDate() ? pre[8] : Value(rt::Date{}));
  st->order = sv(Value(orders.empty() ? std::string() : orders[0]));
  st->field = sv(Value(fields.empty() ? std::string() : fields[0]));
  st->op1 = sv(Value("="));
  st->op2 = sv(Value("="));
  st->out = sv(Value(1));
  // A numeric argument 13 overrides the area's current order. The resulting order is remembered
  // for printing.
  int nOrder = a[13].isNumber() ? int(a[13].asInt()) : w->order();
  if (nOrder != w->order()) w->setOrder(nOrder);
  st->remembered = w->order();

  auto dlg = TDialog::New(0, 0, 0, 0, W("Interface Preimpresión  :  ") + title, "Impres1");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto orderName = [st] { return rt::trimSpaces(st->order->asString()); };
  auto cmbOrder = combo(d, 101, boundTo(st->order), orders);
  std::weak_ptr<TComboBox> wco = cmbOrder;
  // `poneIndex` runs with `area` selected, using the combo's position and the order ids. The order
  // it leaves becomes the remembered one, and the previous selection is restored.
  cmbOrder->bChange = act([wco, orderIds, st, area] {
    auto c = wco.lock();
    if (!c) return;
    int prev = engine().current();
    engine().select(area);
    poneIndex(c->nAt, orderIds);
    if (WorkArea* x = engine().area(area)) st->remembered = x->order();
    engine().select(prev);
  });
  // A range end: the typed key when the order has it, else the key of the record picked.
  auto pickKey = [=](bool start, bool fromButton) {
    // When leaving the field, an empty field clears the key, and a found seek keeps the typed text
    // as the key; otherwise the browse opens from the top. The buttons seek with the other flag
    // and fall back to the top. An end button with an empty field browses from wherever the record
    // is. A row taken sets the key through `actuacDato` and shows its text with blanks collapsed.
    WorkArea* x = engine().area(area);
    if (!x) return;
    Value& key = start ? st->startKey : st->endKey;
    auto& shown = start ? st->startText : st->endText;
    std::string typed = rt::trimSpaces(shown->asString());
    if (!fromButton) {
      if (typed.empty()) {
        key = Value();
        return;
      }
      if (x->seek(Value(typed), false, false)) {
        key = Value(typed);
        return;
      }
      x->goTop();
    } else if (!typed.empty() || start) {
      if (typed.empty() || !x->seek(Value(typed), true, false)) x->goTop();
    }
    std::string t = std::string(start ? "Primer" : "Segundo") + " dato  -  [Ordenado por " + orderName() + "]";
    bool chosen = false;
    int prev = engine().current();
    engine().select(area);
    browsAux1Ex(Value(), exprs, heads, t, 210, 80, Value(), &chosen);
    if (chosen) {
      std::string txt;
      key = actuacDato(x->order(), txt);
      *shown = padded(Value(blankReduced(txt)));
    }
    engine().select(prev);
  };
  // Leaving a range field: the typed key, or the key picked (shown in the field).
  auto h102 = std::make_shared<std::weak_ptr<TGet>>(), h103 = std::make_shared<std::weak_ptr<TGet>>();
  // Builds the valid block for a range field. It always returns true, so leaving the field is
  // never refused. It refreshes the field through a holder, because the field is created after its
  // block.
  auto leave = [pickKey](bool start, std::shared_ptr<std::weak_ptr<TGet>> h) {
    return Value(rt::makeBlock([pickKey, start, h](Args) {
      pickKey(start, false);
      if (auto g = h->lock()) g->Refresh();
      return Value(true);
    }));
  };
  auto g102 = getField(d, 102, boundTo(st->startText), "", leave(true, h102));
  auto g103 = getField(d, 103, boundTo(st->endText), "", leave(false, h103));
  *h102 = g102;
  *h103 = g103;
  std::weak_ptr<TGet> w102 = g102, w103 = g103;
  auto b201 = bmpButton(d, 201, [pickKey, w102] {
    pickKey(true, true);
    if (auto g = w102.lock()) g->Refresh();
  }, "Buscar1", "Seleccionar intervalo 1");
  auto b202 = bmpButton(d, 202, [pickKey, w103] {
    pickKey(false, true);
    if (auto g = w103.lock()) g->Refresh();
  }, "Buscar1", "Seleccionar intervalo 2");

  // One operator list serves both criterion combos.
  const std::vector<std::string> ops = {"=", "==", ">", ">=", "<", "<=", "$", "<>"};
  auto g105 = getField(d, 105, boundTo(st->v1), "@K!");
  auto g106 = getField(d, 106, boundTo(st->v2), "@K!");
  auto c113 = combo(d, 113, boundTo(st->op2), ops);
  std::weak_ptr<TGet> w105 = g105, w106 = g106;
  std::weak_ptr<TComboBox> w113 = c113;
  // Changing the field evaluates it on the current record. A date resets both values to empty
  // dates; any other type resets them to 20 blanks. The block always accepts.
  auto c104 = combo(d, 104, boundTo(st->field), fields, Value(rt::makeBlock([st, area, w105, w106](Args) {
                      Value sample = evalIn(area, rt::trimSpaces(st->field->asString()));
                      *st->v1 = sample.isDate() ? Value(rt::Date{}) : Value(std::string(20, ' '));
                      *st->v2 = *st->v1;
                      if (auto g = w105.lock()) g->Refresh();
                      if (auto g = w106.lock()) g->Refresh();
                      return Value(true);
                    })));
  auto c112 = combo(d, 112, boundTo(st->op1), ops);
  // The single-value operators `=`, `==`, `$` and `<>` copy the first operator into the second and
  // disable the second value and operator. Any other operator, e.g. `>=`, enables them as the
  // second bound.
  auto syncOps = [st, w106, w113] {
    std::string o = rt::trimSpaces(st->op1->asString());
    bool single = o == "=" || o == "==" || o == "$" || o == "<>";
    auto g = w106.lock();
    auto c = w113.lock();
    if (single) {
      *st->op2 = *st->op1;
      if (g) g->Disable();
      if (c) {
        c->Refresh();
        c->Disable();
      }
    } else {
      if (g) g->Enable();
      if (c) c->Enable();
    }
  };
  c112->bChange = act(syncOps);
  // Leaving the first value copies it into the second, so single-value operators carry the same
  // value in both.
  g105->bValid = Value(rt::makeBlock([st, w106](Args) {
    *st->v2 = *st->v1;
    if (auto g = w106.lock()) g->Refresh();
    return Value(true);
  }));
  // A nil or blank cell becomes an empty date before the date field is edited. The block always
  // returns true.
  auto emptyDate = [](std::shared_ptr<Value> v) {
    return Value(rt::makeBlock([v](Args) {
      if (v->isNil() || (v->isString() && rt::trimSpaces(v->asString()).empty())) *v = Value(rt::Date{});
      return Value(true);
    }));
  };
  auto g107 = getField(d, 107, boundTo(st->d1), "@ 99-99-9999");
  g107->bWhen = emptyDate(st->d1);
  auto g108 = getField(d, 108, boundTo(st->d2), "@ 99-99-9999");
  g108->bGotFocus = emptyDate(st->d2);
  // These two buttons have no action and are disabled in the start action.
  auto b203 = bmpButton(d, 203, [] {}, "Buscar1", "");
  auto b204 = bmpButton(d, 204, [] {}, "Buscar1", "");
  // `MPREVW` becomes false only for option 2; options 1 and 3 keep preview.
  auto out = radios(d, boundTo(st->out), {109, 110, 111}, act([st] { rt::setVar("MPREVW", Value(st->out->asInt() != 2)); }));

  std::vector<std::weak_ptr<TGet>> gets = {g102, g103, g105, g106, g107, g108};
  // All gets are committed and the remembered order is restored before printing. With
  // `lCloseOnPrint` the dialog is ended first. A range end whose field is blank is sent as nil,
  // even if a key was picked earlier. The previous selection comes back only if that area still
  // exists.
  bmpButton(d, 413, [=] {
    for (auto& wg : gets)
      if (auto g = wg.lock()) g->Assign();
    WorkArea* x = engine().area(area);
    if (!x) return;
    x->setOrder(st->remembered);
    kit::SysRefresh();
    if (lCloseOnPrint)
      if (auto dd = weak.lock()) dd->End(Value(1));
    std::vector<Value> p = {rt::trimSpaces(st->startText->asString()).empty() ? Value() : st->startKey,
                            rt::trimSpaces(st->endText->asString()).empty() ? Value() : st->endKey,
                            Value(rt::trimSpaces(st->field->asString())), *st->op1, *st->v1, *st->op2, *st->v2, *st->d1,
                            *st->d2, *st->out};
    Value params = actlzParam(Args(p));
    int prev = engine().current();
    engine().select(area);
    impfac(params, rt::varExists("cCuerpo") ? rt::getVar("cCuerpo").asString() : std::string());
    if (engine().area(prev)) engine().select(prev);
  }, "Impr1", W("Proceder con impresión"));
  bmpButton(d, 401, [weak] {
    if (auto x = weak.lock()) x->End(Value(2));
  }, "Exit1", W("Cancela impresión"), true);

  // Option 3 and buttons 203/204 are always disabled. `syncOps` sets the second operator's state
  // for "=". Each false flag disables its group; `lPeriodEnd` false disables only the end date.
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("Impres1", [=](TDialog&) {
    out->EnableItem(3, false);
    b203->Disable();
    b204->Disable();
    syncOps();
    if (!lRange) {
      g102->Disable(); b201->Disable(); g103->Disable(); b202->Disable();
    }
    if (!lCriterion) {
      c104->Disable(); c112->Disable(); g105->Disable(); c113->Disable(); g106->Disable();
    }
    if (!lPeriod) {
      g107->Disable(); b203->Disable(); g108->Disable(); b204->Disable();
    }
    if (!lPeriodEnd) {
      g108->Disable(); b204->Disable();
    }
  }));
  // Runs after the dialog has returned.
  limpiaMem();
  kit::SysRefresh();
}

// ---------------------------------------------------------------- MSGLIST, HACEBROWSE, PONEKEYB
int msgList(Args a) {
  // The first argument must be a non-empty array; otherwise a message is shown and 0 is returned.
  if (!a[0].isArray() || a[0].asArray()->items.empty()) {
    prompts().msgStop(W("Alguno de los Parámetros pasados a MsgList es incorrecto"), "");
    return 0;
  }
  auto items = a[0].asArray();
  // Defaults when not numeric: top 9, left 9, bottom 22, right 95.
  int top = a[2].isNumber() ? int(a[2].asInt()) : 9, left = a[3].isNumber() ? int(a[3].asInt()) : 9;
  int bottom = a[4].isNumber() ? int(a[4].asInt()) : 22, right = a[5].isNumber() ? int(a[5].asInt()) : 95;
  std::string title = a[1].isString() ? a[1].asString() : "Array list";
  std::string caption = a[6].isString() ? a[6].asString() : "&Close";
  auto font = kit::TFont::New("Courier", 0, -9, false);
  auto dlg = TDialog::New(top, left, bottom, right, title, "", Value(), false,
                          Value((long long)(kit::WS_POPUP | kit::WS_CAPTION | kit::WS_SYSMENU | kit::WS_THICKFRAME |
                                            kit::WS_MAXIMIZEBOX)),
                          Value(), Value(), nullptr, nullptr, false, Value(), font);
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto sel = std::make_shared<Value>(Value(1));
  kit::TWindowPtr list;
  // The first element decides the layout. If it is an array, a headerless browse shows up to five
  // columns taken from that first row; otherwise a list box shows each element as text.
  bool rows = items->items[0].isArray();
  if (!rows) {
    std::vector<Value> texts;
    for (const Value& v : items->items) texts.emplace_back(v.isString() ? v.asString() : rt::displayForm(v));
    std::vector<Value> la = {Value(0), Value(0), boundTo(sel), Value::array(texts), Value(100), Value(100),
                             Value(), d, Value(), Value(), Value(), Value(true), Value(), Value(), obj(font)};
    list = TListBox::New(Args(la));
  } else {
    auto brw = TXBrowse::New(0, 0, 100, 100, dlg);
    brw->oFont = font;
    brw->SetArray(items);
    size_t cols = std::min<size_t>(5, items->items[0].asArray()->items.size());
    for (size_t i = 0; i < cols; ++i) {
      auto c = brw->AddCol("", Value());
      c->nArrayCol = int(i) + 1;
    }
    brw->lHeader = false;
    std::weak_ptr<TXBrowse> wb = brw;
    // Moving in the browse stores the array row number as the result.
    brw->bChange = act([wb, sel] {
      if (auto b = wb.lock()) *sel = Value(b->nArrayAt);
    });
    list = brw;
  }
  std::vector<Value> ba = {Value(0), Value(0), Value(caption), d, act([weak] {
                             if (auto x = weak.lock()) x->End(Value(1));
                           }),
                           Value(76), Value(24), Value(), obj(font), Value(false), Value(true)};
  auto button = TButton::New(Args(ba));
  // Fits the list and button to the client area; a caption taller than 24 leaves 10 more pixels.
  // Example: client 600 by 400 with a small caption gives a list of 583 by 331 and the button at x
  // 516, y 343.
  auto layout = [weak, list, button] {
    auto x = weak.lock();
    if (!x || !x->hWnd) return;
    kit::RECT r = kit::GetClientRect(x->hWnd);
    bool large = kit::GetSysMetrics(kit::SM_CYCAPTION) > 24;
    if (list->hWnd) kit::MoveWindow(list->hWnd, 0, 0, r.right - 17, r.bottom - (large ? 79 : 69));
    if (button->hWnd) kit::MoveWindow(button->hWnd, r.right - 84, r.bottom - (large ? 67 : 57), 76, 24);
  };
  dlg->bResized = act(layout);
  dlg->ActivateDlg({}, {}, {}, false, {}, true, onStart("MSGLIST", [layout](TDialog&) { layout(); }));
  font->End();
  long long n = sel->asInt();
  // Any result below 1 is reported as 1.
  return n >= 1 ? int(n) : 1;
}

// An alias that cannot be selected returns at once. Otherwise a 640 by 420 dialog browses every
// field, each column headed and evaluated by its field name, and the previous selection is
// restored afterwards.
void haceBrowse(const std::string& alias) {
  int prev = engine().current();
  if (!alias.empty() && !engine().selectAlias(rt::trimSpaces(alias))) return;
  int area = engine().current();
  WorkArea* w = engine().area(area);
  if (w) {
    auto dlg = TDialog::New(0, 0, 0, 0, w->alias(), "", Value(), false, Value(), Value(), Value(), nullptr, nullptr,
                            true, Value(), nullptr, Value(), 640, 420);
    auto brw = TXBrowse::New(4, 4, 628, 384, dlg);
    for (int i = 1; i <= w->fieldCount(); ++i) brw->AddCol(w->table().fields()[size_t(i - 1)].name, Value(w->table().fields()[size_t(i - 1)].name));
    dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("HACEBROWSE"));
  }
  engine().select(prev);
}

// Positions 15, 17, 19 and 21 count from 1 in the dialog's control list. Position 17 is used only
// when `CKEYINF1` contains '2', position 19 only when it contains '5'. Position 21 gets
// `CKEYINF4`, or a carriage return when that is empty. Positions out of range or without a window
// are skipped.
void poneKeyb(const Value& dlgValue) {
  auto dlg = dlgValue.as<TDialog>();
  if (!dlg) return;
  auto var = [](const char* n) { return rt::varExists(n) ? rt::getVar(n).asString() : std::string(); };
  std::string k1 = var("CKEYINF1"), k2 = var("CKEYINF2"), k3 = var("CKEYINF3"), k4 = var("CKEYINF4");
  auto post = [&](int n, const std::string& text) {
    const auto& ctrls = dlg->aControls;
    if (n < 1 || size_t(n) > ctrls.size()) return;
    auto c = ctrls[size_t(n) - 1];
    if (!c || !c->hWnd) return;
    c->SetFocus();
    uPostString(c->hWnd, text);
  };
  post(15, k1);
  if (k1.find('2') != std::string::npos) post(17, k2);
  if (k1.find('5') != std::string::npos) post(19, k3);
  post(21, k4.empty() ? std::string("\r") : k4);
}

void editRpo() {
  if (anyTableOpen()) {
    prompts().msgStop(W("Cierre todos los procesos que estén en uso para ingresar a Edición de Informes."), attention());
    return;
  }
  // The initial folder is resolved through `hostPath`. Cancelling the picker returns an empty name
  // and starts nothing.
  std::string f = kit::cGetFile("Informe (*.*) |*.*|Adicional usuario (*.*) |*.*", "Seleccione un Informe",
                                rt::hostPath(".\\Informes"));
  if (!f.empty()) kit::WinExec("NotePad " + f);
}

void emiInfAd() {
  // Opens the table named by `ZQINFAD` and lets the user pick its `NomInf`. An empty pick closes
  // all tables and stops.
  std::string file = rt::getVar("ZQINFAD").asString();
  if (!netUse(file, "INFORADIC", false, true)) return;
  Value v = browsAux1(Value(""), {"NomInf", "Descrip"}, {"Informe", W("Descripción")}, "Informe Adicional a emitir", 40, 0);
  std::string name = rt::upper(rt::trimSpaces(v.isString() ? v.asString() : std::string()));
  if (name.empty()) {
    engine().closeAll();
    return;
  }
  bool found = false;
  if (netUse("zqFuente", "FUENTE", true, true)) {
    WorkArea* w = rt::dbf::currentArea();
    w->orderListClear();
    // The order list is cleared so the scan runs in record order. Each trimmed, uppercased
    // `NOMBRE` is compared with the pick plus ".RPU", and a zero from `compareText` counts as
    // equal.
    std::string want = name + ".RPU";
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string n = rt::upper(rt::trimSpaces(w->fieldGet(w->fieldPos("NOMBRE")).asString()));
      if (rt::compareText(n, want, false) == 0) {
        found = true;
        break;
      }
    }
  }
  // All tables are closed before the report runs or the warning shows.
  engine().closeAll();
  if (found) {
    ejecutar(name + ".RPU");
  } else {
    kit::MsgBeep();
    prompts().alert(W("El Informe  \"") + name +
                        W("\"  no está incluído en Manejador de Informes,\r\no hay diferencias entre el nombre incluído "
                          "en el Manejador\r\ny el nombre incluído en el Maestro de Informes.\r\nPor favor verifique."),
                    {"Ok"}, "");
  }
}

// ---------------------------------------------------------------- LEAME
kit::TWindowPtr leame(const std::string& file) {
  // The calling script names the frame that holds the viewer; a missing OWIN is a run-time error,
  // and without a frame there is nothing to hold the viewer.
  kit::TMdiFramePtr frame = rt::getVar("OWIN").as<kit::TMdiFrame>();
  if (!frame || !frame->hWnd) return nullptr;
  // The child is sized from the frame, leaving 120 pixels below it.
  auto wnd = frameChild("Informes Brunelvast", 120, nullptr, frame);
  // The exit button reaches the window through a weak holder, so the bar's action does not keep
  // the window alive.
  auto holder = std::make_shared<std::weak_ptr<kit::TWindow>>(wnd);
  auto bar = kit::TBar::New(wnd, 30, 32, true);
  bar->AddButton("Imprimir", "", act([file] { rt::callFunction("PRINTLEAME", std::vector<Value>{Value(file)}); }),
                 "Imprimir Informe");
  bar->AddButton("Exit1", "", act([holder] {
                   if (auto w = holder->lock()) w->End();
                 }),
                 "Cerrar Informe");
  // Right clicks on the bar run an empty action.
  bar->bRClicked = act([] {});
  auto brw = TXBrowse::New(0, 0, 400, 300, wnd);
  brw->SetTextFile(rt::hostPath(file));
  std::string now = rt::dtoc(rt::today());
  // The heading joins today's date, the script's `TIME` result and the file name.
  headTextBrowse(brw, "   " + now + " - " + rt::callFunction("TIME").asString() + "  -   " + file);
  brw->oFont = kit::TFont::New("Courier New", 0, -13, false);
  brw->nRowHeight = 16;
  brw->nHeaderDelta = 10;
  brw->lHighlight = false;
  brw->nLineStyle = 0;
  brw->nClrPane = Value(245 + 245 * 256 + 245 * 65536);
  brw->SetColorSlot(3, Value(65535));
  brw->SetColorSlot(4, Value::array({Value(16777215), Value(188)}));
  wnd->oClient = brw;
  wnd->Activate("NORMAL");
  wnd->Resize();
  // The frame's children are tiled once the viewer is shown. The century setting is then switched
  // on and left on.
  frame->Tile();
  rt::settings().century = true;
  return wnd;
}

void registerReportWindows() {
  // Each entry names a script-callable function and maps its positional arguments onto the C++
  // function. Nil or non-string arguments fall back as shown.
  auto reg = [](const char* n, rt::NativeFn f) { rt::registerFunction(n, std::move(f)); };
  reg("PANTAINF1", [](Args a) {
    pantaInf1(a);
    return Value();
  });
  reg("MSGLIST", [](Args a) { return Value(msgList(a)); });
  reg("HACEBROWSE", [](Args a) {
    haceBrowse(a[0].isString() ? a[0].asString() : std::string());
    return Value();
  });
  reg("PONEKEYB", [](Args a) {
    poneKeyb(a[0]);
    return Value();
  });
  reg("EDITRPO", [](Args) {
    editRpo();
    return Value();
  });
  reg("EMIINFAD", [](Args) {
    emiInfAd();
    return Value();
  });
  reg("LEAME", [](Args a) {
    // Without a string argument the viewer opens "a.txt".
    leame(a[0].isString() ? a[0].asString() : std::string("a.txt"));
    return Value();
  });
  reg("EXISTEWIND", [](Args) { return Value(mdiCaptionMatch("Informes Brunelvast", true)); });
  reg("CHECKWININF", [](Args) {
    // Matches any frame child whose caption contains `G_CAMINO` followed by `USER`.
    return Value(mdiCaptionMatch(rt::getVar("G_CAMINO").asString() + rt::getVar("USER").asString(), false));
  });
  // Moves the second window to fill the first one's client area; missing windows or handles are
  // skipped.
  reg("FRESIZE", [](Args a) {
    auto w = a[0].as<kit::TWindow>();
    auto c = a[1].as<kit::TWindow>();
    if (w && c && w->hWnd && c->hWnd) {
      kit::RECT r = kit::GetClientRect(w->hWnd);
      kit::MoveWindow(c->hWnd, 0, 0, r.right, r.bottom);
    }
    return Value();
  });
  reg("BUSCA1", [](Args a) {
    if (auto b = a[0].as<TXBrowse>()) buscaDialog(b, textsOf(a[1]), textsOf(a[2]));
    return Value();
  });
  // The area comes from the browse when one is given, otherwise from the current selection. The
  // result is the matching record number, or 0.
  reg("BUSCA2", [](Args a) {
    int area = engine().current();
    if (auto b = a[0].as<TXBrowse>()) area = b->nArea;
    return Value((long long)buscaTexto(area, a[1].asString(), a[2].asString()));
  });
  reg("SELECCFRM", [](Args a) { return Value(seleccFrm(a[0].asString(), a[1].asString())); });
  reg("CNTCOPIAS", [](Args) { return cntCopias(); });
  reg("MAKEZQFTE", [](Args) {
    makeZqFte();
    return Value();
  });
  reg("SEETEXTO", [](Args a) { return Value(seeTexto(a[0].asString())); });
  // Arguments in order: the initial value, the expressions, the headings, the title, the extra
  // width, the extra height and the help id.
  reg("BROWSAUX1", [](Args a) {
    return browsAux1(a[0], textsOf(a[1]), textsOf(a[2]), a[3].asString(), int(a[4].asInt()), int(a[5].asInt()), a[6]);
  });
  // Applies the same colour slots and line style that `browsAux1Ex` sets on its own browse.
  reg("PICTLISTB", [](Args a) {
    if (auto b = a[0].as<TXBrowse>()) {
      b->SetColorSlot(5, Value(0));
      b->SetColorSlot(6, Value(228 * 256));
      b->SetColorSlot(3, Value(16777215));
      b->SetColorSlot(4, Value(128 * 65536));
      b->nLineStyle = 3;
    }
    return Value();
  });
}

}  // namespace rb
