// The report module's windows.
#include "reports/gui.h"

#include <QTimer>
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

Value obj(rt::ObjectPtr o) { return Value(std::move(o)); }
Value act(std::function<void()> f) {
  return Value(rt::makeBlock([f](Args) {
    f();
    return Value();
  }));
}
Value boundTo(std::shared_ptr<Value> v) {
  return Value(rt::makeBlock([v](Args a) {
    if (a.size() > 0) *v = a[0];
    return *v;
  }));
}

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

const std::string& attention() {
  static const std::string t = W("Atención.....");
  return t;
}

ReportDialogHook& hookSlot() {
  static ReportDialogHook h;
  return h;
}

// The start action of a report dialog: the test hook once the dialog runs.
Value onStart(const std::string& name, std::function<void(TDialog&)> init = {}) {
  return Value(rt::makeBlock([name, init](Args a) {
    auto d = a[0].as<TDialog>();
    if (!d) return Value();
    if (init) init(*d);
    if (hookSlot()) QTimer::singleShot(0, [d, name] {
        if (hookSlot()) hookSlot()(name, *d);
      });
    return Value();
  }));
}

TButtonBmpPtr bmpButton(const Value& d, int id, std::function<void()> f, const char* bmp, const std::string& tip,
                        bool cancel = false) {
  std::vector<Value> a = {Value(id), act(std::move(f)), d,       Value(),         Value(), Value(), Value(),
                          Value(),   Value(),           Value(cancel), Value(), Value(bmp), Value(tip)};
  return TButtonBmp::ReDefine(Args(a));
}

TGetPtr getField(const Value& d, int id, const Value& bind, const char* pict, Value valid = {}) {
  std::vector<Value> a = {Value(id), bind, d, Value(), Value(pict), valid};
  return TGet::ReDefine(Args(a));
}

TRadMenuPtr radios(const Value& d, const Value& bind, std::vector<int> ids, Value change = {}) {
  std::vector<Value> idv;
  for (int i : ids) idv.emplace_back(i);
  std::vector<Value> a = {bind, d, Value(), Value::array(idv), change};
  return TRadMenu::ReDefine(Args(a));
}

TComboBoxPtr combo(const Value& d, int id, const Value& bind, const std::vector<std::string>& items, Value valid = {},
                   Value change = {}) {
  std::vector<Value> iv;
  for (const auto& s : items) iv.emplace_back(s);
  std::vector<Value> a = {Value(id), bind, Value::array(iv), d, Value(), valid, change};
  return TComboBox::ReDefine(Args(a));
}

std::vector<std::string> textsOf(const Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (const Value& e : v.asArray()->items) out.push_back(e.isString() ? e.asString() : rt::displayForm(e));
  return out;
}

Value evalIn(int area, const std::string& expr) {
  int prev = engine().current();
  engine().select(area);
  Value v;
  rt::protect([&] { v = rt::evalText(expr); });
  engine().select(prev);
  return v;
}

}  // namespace

ReportDialogHook setReportDialogHook(ReportDialogHook h) {
  ReportDialogHook old = hookSlot();
  hookSlot() = std::move(h);
  return old;
}

// ---------------------------------------------------------------- SELECCFRM
int seleccFrm(const std::string& c1, const std::string& c2) {
  auto opt = std::make_shared<Value>(Value(0));
  auto may = std::make_shared<bool>(false);
  auto dlg = TDialog::New(0, 0, 0, 0, "", "Impres2");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto menu = radios(d, boundTo(opt), {101, 102});
  bmpButton(d, 201, [weak, may] {
    *may = true;
    if (auto x = weak.lock()) x->End();
  }, "Impr1", W("Proceder con impresión"));
  bmpButton(d, 202, [weak, may] {
    *may = true;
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
  WorkArea* w = engine().area(area);
  if (!w || w->eof()) return 0;
  std::string text = rt::upper(trimmed(rawText));
  rt::BlockPtr b;
  {
    int prev = engine().current();
    engine().select(area);
    b = rt::compile(expr);
    engine().select(prev);
  }
  if (!b) return 0;
  auto holds = [&] {
    Value v = w->evalHere(b);
    std::string s;
    if (v.isString()) s = rt::upper(v.asString());
    else if (v.isDate()) s = rt::dtoc(v.asDate());
    else if (v.isNumber()) s = rt::numToStr(v.asNumber());
    else s = rt::displayForm(v);
    return s.find(text) != std::string::npos;
  };
  uint32_t start = w->recno();
  long n = 0;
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
  auto which = std::make_shared<Value>(Value(heads.empty() ? std::string() : heads[0]));
  auto text = std::make_shared<Value>(Value(std::string(20, ' ')));
  auto dlg = TDialog::New(0, 0, 0, 0, "", "BUSCA_TEXTO");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  combo(d, 101, boundTo(which), heads);
  auto get = getField(d, 102, boundTo(text), "@!");
  std::weak_ptr<TGet> wget = get;
  int area = brw->nArea;
  std::vector<Value> b = {Value(103), act([=] {
                            if (auto g = wget.lock()) g->Assign();
                            size_t i = 0;
                            for (; i < heads.size(); ++i)
                              if (trimmed(heads[i]) == trimmed(which->asString())) break;
                            if (i < exprs.size()) buscaTexto(area, exprs[i], text->asString());
                            if (auto x = weak.lock()) x->End(Value(1));
                          }),
                          d};
  TButton::ReDefine(Args(b));
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("BUSCA_TEXTO"));
}

}  // namespace

Value browsAux1(const Value& xValue, const std::vector<std::string>& exprs, const std::vector<std::string>& heads,
                const std::string& title, int wider, int taller, const Value& helpId) {
  int area = engine().current();
  if (!engine().area(area) || exprs.empty()) return xValue;
  auto result = std::make_shared<Value>(xValue);
  int width = 515 + wider, height = 247 + taller;
  auto font = kit::TFont::New("Ms Sans Serif", 0, -10, false);
  auto dlg = TDialog::New(0, 0, 0, 0, "Seleccione " + title, "", Value(), false, Value(), Value(), Value(), nullptr,
                          nullptr, true, Value(), font, helpId, width, height);
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto brw = TXBrowse::New(6, 6, width - 20, height - 80, dlg);
  brw->oFont = font;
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
  std::string first = exprs[0];
  auto take = [weak, result, first, area] {
    *result = evalIn(area, first);
    if (auto x = weak.lock()) x->End(Value(1));
  };
  brw->bLDblClick = act(take);
  brw->bEnter = act(take);
  auto button = [&](int left, const char* caption, Value action, bool cancel) {
    std::vector<Value> a = {Value(height - 60), Value(left), Value(caption), d, action, Value(90), Value(26),
                            Value(), obj(font), Value(false), Value(true), Value(), Value(), Value(), Value(), Value(),
                            Value(cancel)};
    return TButton::New(Args(a));
  };
  int mid = width / 2;
  button(mid - 150, "&Seleccionar", act(take), false);
  std::weak_ptr<TXBrowse> wb = brw;
  button(mid - 45, "&Buscar", act([wb, exprs, heads] {
           auto b = wb.lock();
           if (!b) return;
           buscaDialog(b, exprs, heads);
           b->UpStable();
           if (auto bar = b->VBar()) bar->SetPos((long long)b->BookMark());
           b->Refresh();
           b->SetFocus();
         }),
         false);
  button(mid + 60, "&Cancelar", act([weak, result, xValue] {
           *result = xValue;
           if (auto x = weak.lock()) x->End(Value(2));
         }),
         true);
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("BROWSAUX1"));
  font->End();
  return *result;
}

// ---------------------------------------------------------------- CNTCOPIAS
Value cntCopias() {
  auto opt = std::make_shared<Value>(Value(1));
  auto copies = std::make_shared<Value>(Value(1));
  auto cancelled = std::make_shared<bool>(true);
  auto dlg = TDialog::New(0, 0, 0, 0, "", "DESTINO_INF");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto get = getField(d, 103, boundTo(copies), "@K 9,999");
  std::weak_ptr<TGet> wg = get;
  auto sync = [wg, opt, copies] {
    auto g = wg.lock();
    if (!g) return;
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
  radios(d, boundTo(opt), {101, 102}, act(sync));
  bmpButton(d, 200, [weak, cancelled, wg] {
    if (auto g = wg.lock()) g->Assign();
    *cancelled = false;
    if (auto x = weak.lock()) x->End(Value(1));
  }, "Ok1", "Emitir informe");
  bmpButton(d, 201, [weak] {
    if (auto x = weak.lock()) x->End(Value(2));
  }, "Exit1", W("Cancela emisión de informe"), true);
  dlg->ActivateDlg({}, {}, {}, true, {}, true, onStart("DESTINO_INF", [sync](TDialog&) { sync(); }));
  return Value::array({*opt, *copies, Value(*cancelled)});
}

// ---------------------------------------------------------------- MAKEZQFTE
void makeZqFte() {
  rt::setVar("_FORM", Value::array({Value("EXT")}));
  if (anyTableOpen()) {
    prompts().msgStop(W("Cierre todos los procesos que estén en uso para ingresar al Manejador de Informes."),
                      attention());
    return;
  }
  engine().closeAll();
  kit::MsgBeep();
  std::string q = "Utilice este proceso con precauci\xF3n y UNICAMENTE\r\nsi est\xE1 familiarizado con la elaboraci\xF3n de "
                  "reportes\r\no procesos de programaci\xF3n\r\n\r\nDesea continuar ?";
  if (prompts().alert(q, {"   &No   ", "   &Si   "}, "Precauci\xF3n............") != 2) return;
  auto name = std::make_shared<Value>(Value(std::string(12, ' ')));
  auto opt = std::make_shared<Value>(Value(0));
  auto dlg = TDialog::New(0, 0, 0, 0, "", "DLG_ZQFUENTE");
  Value d = obj(dlg);
  std::weak_ptr<TDialog> weak = dlg;
  auto field = getField(d, 101, boundTo(name), "@!");
  std::weak_ptr<TGet> wf = field;
  radios(d, boundTo(opt), {102, 103, 104, 105, 106});
  bmpButton(d, 400, [wf, name, opt] {
    if (auto f = wf.lock()) f->Assign();
    std::string n = name->asString();
    switch (opt->asInt()) {
      case 1: incluir(n); break;
      case 2: extraer(n); break;
      case 3: vaciar(); break;
      case 4: ejecutar(n); break;
      case 5:
        if (netUse("zqFuente", "ZQFUENTE", true, true)) {
          WorkArea* w = rt::dbf::currentArea();
          w->orderListClear();
          if (std::filesystem::exists(rt::hostPath("zqFuente.cdx"))) {
            w->orderListAdd("zqFuente.cdx");
            w->setOrder(1);
          }
          w->goTop();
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

// A window of the main frame (a plain window when the program has no frame).
kit::TWindowPtr frameChild(const std::string& title, int bottomLess, kit::TMenuPtr menu) {
  kit::TMdiFramePtr frame;
  if (rt::varExists("OWND")) frame = rt::getVar("OWND").as<kit::TMdiFrame>();
  if (frame && frame->hWnd) {
    kit::RECT r = kit::GetClientRect(frame->hWnd);
    int leftPanel = 0;
    if (frame->oLeft && frame->oLeft->hWnd) leftPanel = kit::GetClientRect(frame->oLeft->hWnd).right;
    auto c = kit::TMdiChild::New(0, 0, r.bottom - bottomLess, r.right - 10 - leftPanel, title,
                                 kit::WS_OVERLAPPEDWINDOW, menu, frame);
    return c;
  }
  auto w = kit::TWindow::New(0, 0, 500, 760, title, kit::WS_OVERLAPPEDWINDOW);
  if (menu) w->oMenu = menu;
  return w;
}

}  // namespace

bool seeTexto(const std::string& file) {
  if (!std::filesystem::is_regular_file(rt::hostPath(file))) {
    prompts().msgInfo("El archivo " + file + " no existe.", "");
    return false;
  }
  auto menu = kit::TMenu::New();
  auto holder = std::make_shared<std::weak_ptr<kit::TWindow>>();
  menu->Add("&Salir del Previsualizador", act([holder] {
                  if (auto w = holder->lock()) w->End();
                }));
  auto wnd = frameChild("Visualizador de archivo texto", 100, menu);
  *holder = wnd;
  if (rt::varExists("OICO")) wnd->oIcon = rt::getVar("OICO").as<kit::TIcon>();
  wnd->SetColor(Value(0), Value((long long)kit::GetSysColor(kit::COLOR_BTNFACE)));
  auto brw = TXBrowse::New(0, 0, 400, 300, wnd);
  brw->SetTextFile(rt::hostPath(file));
  brw->AddCol("Archivo " + file, Value());
  brw->oFont = kit::TFont::New("COURIER NEW", 0, -14, false);
  brw->lHighlight = false;
  brw->lHScroll = false;
  brw->nLineStyle = 0;
  brw->nRowHeight = 12;
  brw->nHeaderDelta = 8;
  brw->SetColorSlot(3, Value(16777215));
  brw->SetColorSlot(4, Value::array({Value(16777215), Value(128)}));
  wnd->oClient = brw;
  wnd->Activate("NORMAL");
  wnd->Resize();
  return true;
}

void registerReportWindows() {
  auto reg = [](const char* n, rt::NativeFn f) { rt::registerFunction(n, std::move(f)); };
  reg("SELECCFRM", [](Args a) { return Value(seleccFrm(a[0].asString(), a[1].asString())); });
  reg("CNTCOPIAS", [](Args) { return cntCopias(); });
  reg("MAKEZQFTE", [](Args) {
    makeZqFte();
    return Value();
  });
  reg("SEETEXTO", [](Args a) { return Value(seeTexto(a[0].asString())); });
  reg("BROWSAUX1", [](Args a) {
    return browsAux1(a[0], textsOf(a[1]), textsOf(a[2]), a[3].asString(), int(a[4].asInt()), int(a[5].asInt()), a[6]);
  });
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
