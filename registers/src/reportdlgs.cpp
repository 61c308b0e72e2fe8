// Report pages and report dialogs of the registers.
#include "registers/reportdlgs.h"

#include <memory>

#include "browse/labels.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/say.h"
#include "dbf/engine.h"
#include "kit/gdi.h"
#include "registers/sums.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell/tpublic.h"
#include "tables/netuse.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

constexpr long long kPageBack = 15790320;

Value obj(const std::shared_ptr<rt::Object>& o) { return o ? Value(rt::ObjectPtr(o)) : Value(); }
Value block(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }
Value var(const char* name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }
std::string text(const char* name) {
  Value v = var(name);
  return v.isString() ? v.asString() : std::string();
}
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Opens a table of the table set under a fresh "Tmx1" alias: its area, 0 when refused.
int openTmx(const char* tableVar, const char* indexVar) {
  std::string alias = getNewAlias("Tmx1");
  std::vector<Value> a = {Value(text(tableVar)), Value(alias), Value(text(indexVar))};
  dbUse(Args(a));
  return engine().areaOf(alias);
}
Value field(WorkArea* w, const char* name) {
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p) : Value();
}

std::shared_ptr<TPublic> oinfegr() { return var("OINFEGR").as<TPublic>(); }

// A value the dialog's controls are bound to.
struct Slot {
  Value v;
};
using SlotPtr = std::shared_ptr<Slot>;
Value bindSlot(const SlotPtr& s) {
  return block([s](Args a) {
    if (a.size() > 0 && !a[0].isNil()) s->v = a[0];
    return s->v;
  });
}

int currentYear() {
  Value d = rt::callFunction("DATE");
  return int(rt::callFunction("YEAR", std::vector<Value>{d}).asInt());
}

// One open report dialog: its window and the controls handed to OINFEGR.
struct ReportDialog {
  TDialogPtr dlg;
  std::vector<std::pair<std::shared_ptr<TControl>, Value>> handed;  // control, its empty value
  bool closing = false;
};
std::vector<ReportDialog*> g_open;

void hand(ReportDialog& rd, const char* member, const std::shared_ptr<TControl>& c, Value empty) {
  if (auto o = oinfegr()) o->add(member, obj(c));
  rd.handed.push_back({c, empty});
}

// After the dialog has closed, the controls it handed out answer empty values.
void retire(ReportDialog& rd) {
  for (auto& [c, empty] : rd.handed) {
    Value e = empty;
    c->bSetGet = block([e](Args) { return e; });
    if (auto cb = std::dynamic_pointer_cast<TComboBox>(c)) {
      cb->aItems.clear();
      cb->nAt = 0;
    }
  }
}

TComboBoxPtr combo(ReportDialog& rd, int id, const std::vector<std::string>& items, bool courier) {
  auto s = std::make_shared<Slot>();
  s->v = Value(items.empty() ? std::string() : items.front());
  std::vector<Value> list;
  for (auto& i : items) list.push_back(Value(i));
  std::vector<Value> a = {Value(id), bindSlot(s), Value::array(list), obj(rd.dlg)};
  auto c = TComboBox::ReDefine(Args(a));
  if (courier) c->SetFont(kit::TFont::New("Courier New", 0, -11));
  return c;
}

TGetPtr edit(ReportDialog& rd, int id, const Value& initial, const char* picture, bool yearSpin) {
  auto s = std::make_shared<Slot>();
  s->v = initial;
  std::vector<Value> a(20);
  a[0] = Value(id), a[1] = bindSlot(s), a[2] = obj(rd.dlg), a[4] = Value(picture);
  if (yearSpin) a[15] = Value(true), a[18] = Value(1990), a[19] = Value(2200);
  return TGet::ReDefine(Args(a));
}

std::shared_ptr<TSay> label(ReportDialog& rd, int id, const std::string& t) {
  std::vector<Value> a = {Value(id), Value(t), obj(rd.dlg)};
  return TSay::ReDefine(Args(a));
}

void buttons(ReportDialog& rd, std::function<std::string()> script) {
  ReportDialog* self = &rd;
  std::vector<Value> a(12);
  a[0] = Value(200), a[2] = obj(rd.dlg);
  a[1] = block([script](Args) {
    std::string name = script();
    if (rt::findFunction("EJECUTAR")) rt::callFunction("EJECUTAR", std::vector<Value>{Value(name)});
    return Value();
  });
  TButtonBmp::ReDefine(Args(a));
  a[0] = Value(201);
  a[1] = block([self](Args) {
    self->closing = true;
    self->dlg->End(Value());
    return Value();
  });
  TButtonBmp::ReDefine(Args(a));
}

// Runs the dialog modally; the remembered work area is selected again afterwards.
void run(ReportDialog& rd, const char* frame, int prevArea, Value init = {}) {
  std::string f = frame;
  Value painted = block([f](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = var(f.c_str());
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0, 417, 60);
    return Value();
  });
  g_open.push_back(&rd);
  rd.dlg->ActivateDlg({}, {}, painted, false, {}, true, init);
  g_open.pop_back();
  retire(rd);
  if (engine().area(prevArea)) engine().select(prevArea);
}

TDialogPtr newDialog(const std::string& title, const char* resource) {
  auto d = TDialog::New(0, 0, 10, 40, title, resource);
  d->SetColor(Value(0), Value(kPageBack));
  return d;
}

void setMembersEmpty(std::initializer_list<const char*> names) {
  auto o = oinfegr();
  if (!o) return;
  for (auto n : names) o->add(n, Value());
}

}  // namespace

// ---------------------------------------------------------------- item lists
std::vector<std::string> reportVehicleItems() {
  std::vector<std::string> out = {kSeleccione};
  int prev = engine().current();
  int n = openTmx("DATVEHIC", "DATVEHIX");
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    for (w->goTop(); !w->eof(); w->skip(1))
      out.push_back(field(w, "PLACA").asString() + "  " + trim(field(w, "MARCA").asString()) + " " +
                    field(w, "LINEA").asString());
    engine().close(n);
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

std::vector<std::string> reportTypeItems(bool expense) {
  std::vector<std::string> out = {kSeleccione};
  int prev = engine().current();
  int n = expense ? openTmx("TIPOEGRE", "TIPOEGRX") : openTmx("TIPOINGR", "TIPOINGX");
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    for (w->goTop(); !w->eof(); w->skip(1))
      if (!expense || field(w, "LGRUPO").asBool()) out.push_back(field(w, "GRUPO").asString());
    engine().close(n);
  }
  if (engine().area(prev)) engine().select(prev);
  return out;
}

const std::vector<std::string>& longOrderItems() {
  static const std::vector<std::string> v = {"Fecha", "Fecha y Tipo", "Tipo y Fecha", rt::W("Vehículo y Fecha"),
                                             rt::W("Fecha y Vehículo"), rt::W("Vehículo, Tipo y Fecha")};
  return v;
}
const std::vector<std::string>& shortOrderItems() {
  static const std::vector<std::string> v = {"Fecha", "Fecha y Tipo", "Tipo y Fecha"};
  return v;
}

TDialogPtr openReportDialog() { return g_open.empty() ? nullptr : g_open.back()->dlg; }

// ---------------------------------------------------------------- INFORMEGR1 / INFORMING1
void informEgr1(bool expense) {
  RT_FRAME(expense ? "INFORMEGR1" : "INFORMING1");
  int prev = engine().current();
  if (expense)
    setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4", "Contr5", "Contr6", "Contr7"});
  else
    setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4", "Contr5", "Contr6"});
  std::vector<std::string> types = reportTypeItems(expense), vehicles = reportVehicleItems();
  if (engine().area(prev)) engine().select(prev);

  ReportDialog rd;
  rd.dlg = newDialog(expense ? "Informe Egresos" : "Informe Ingresos", expense ? "DLG_INF_EGR" : "DLG_INF_ING");
  auto form = std::make_shared<Slot>();
  form->v = Value(1);
  std::vector<Value> ra = {bindSlot(form), obj(rd.dlg), Value(), Value::array({Value(105), Value(106), Value(107)})};
  auto radio = TRadMenu::ReDefine(Args(ra));
  auto yearLabel = label(rd, 182, "A\xF1o");
  auto year = edit(rd, 120, Value(currentYear()), "@ 9999", true);
  auto order = combo(rd, 108, longOrderItems(), true);
  auto type = combo(rd, 101, types, true);
  auto vehicle = combo(rd, 102, vehicles, true);
  auto from = edit(rd, 103, Value(rt::Date{}), "@ 99-99-9999", false);
  auto to = edit(rd, 104, Value(rt::Date{}), "@ 99-99-9999", false);
  hand(rd, "Contr1", radio, Value(0));
  hand(rd, "Contr2", order, Value(""));
  hand(rd, "Contr3", type, Value(""));
  hand(rd, "Contr4", vehicle, Value(""));
  hand(rd, "Contr5", from, Value(rt::Date{}));
  hand(rd, "Contr6", to, Value(rt::Date{}));
  hand(rd, "Contr7", year, Value(0));

  auto apply = [=](int option) {
    bool monthly = option == 3;
    order->SetItems(option == 1 ? longOrderItems() : shortOrderItems());
    order->VarPut(Value("Fecha"));
    order->Select(1);
    if (monthly) {
      yearLabel->Show();
      year->Show();
      order->Disable();
      from->Disable();
      to->Disable();
    } else {
      yearLabel->Hide();
      year->Hide();
      order->Enable();
      from->Enable();
      to->Enable();
    }
    order->Refresh();
  };
  radio->bChange = block([apply, radio](Args) {
    apply(radio->nOption());
    return Value();
  });
  std::string fam = expense ? "InfEgr" : "InfIng";
  buttons(rd, [radio, fam] {
    int o = radio->nOption();
    return o == 3 ? fam + "M1" : fam + (o == 2 ? "2" : "1");
  });
  Value init = block([yearLabel, year](Args) {
    yearLabel->Hide();
    year->Hide();
    return Value();
  });
  run(rd, expense ? "HMARCO202A" : "HMARCO202B", prev, init);
}

// ---------------------------------------------------------------- INFORMEGR2
void informEgr2() {
  RT_FRAME("INFORMEGR2");
  int prev = engine().current();
  setMembersEmpty({"Contr1", "Contr2", "Contr3", "Contr4"});
  if (auto o = oinfegr()) {
    o->add("Contr5", Value(rt::Date{}));
    o->add("Contr6", Value(rt::Date{}));
  }
  std::vector<std::string> vehicles = reportVehicleItems();
  ReportDialog rd;
  rd.dlg = newDialog("Informe Consumo Combustible", "DLG_INF_EGR2");
  auto vehicle = combo(rd, 103, vehicles, false);
  auto from = edit(rd, 104, Value(rt::Date{}), "@ 99-99-9999", false);
  auto to = edit(rd, 105, Value(rt::Date{}), "@ 99-99-9999", false);
  hand(rd, "Contr2", vehicle, Value(""));
  hand(rd, "Contr3", from, Value(rt::Date{}));
  hand(rd, "Contr4", to, Value(rt::Date{}));
  buttons(rd, [] { return std::string("InfEgr3"); });
  run(rd, "HMARCO203A", prev);
}

// ---------------------------------------------------------------- INFORMING2
void informIng2() {
  RT_FRAME("INFORMING2");
  int prev = engine().current();
  setMembersEmpty({"Contr1", "Contr2"});
  std::vector<std::string> vehicles = reportVehicleItems();
  ReportDialog rd;
  rd.dlg = newDialog("Informe Utilidades [Ingresos - Egresos]", "DLG_INF_RESUL");
  auto year = edit(rd, 101, Value(currentYear()), "@ 9999", true);
  auto vehicle = combo(rd, 102, vehicles, true);
  hand(rd, "Contr1", year, Value(0));
  hand(rd, "Contr2", vehicle, Value(""));
  buttons(rd, [] { return std::string("InfMBr1"); });
  run(rd, "HMARCO203B", prev);
}

// ---------------------------------------------------------------- report page
TDialogPtr paginaInf(TPages& pages, bool expense) {
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kPageBack));
  Value p = obj(page);
  auto args = [](std::vector<Value> v, size_t n) {
    v.resize(n);
    return v;
  };
  auto a1 = args({Value(16), Value(150), p, Value(expense ? "Informes:  Egresos" : "Informes:  Ingresos"),
                  Value(260), Value(30), obj(kit::TFont::New("Arial", 0, -16, true)), Value(0LL), Value(),
                  Value(true)},
                 13);
  TSTSay::New(Args(a1));
  auto a2 = args({Value(60), Value(250), Value(230), Value(455), p, Value("GRAY BOX")}, 6);
  TSLine::New(Args(a2));
  auto a3 = args({Value(68), Value(262), p, Value("Seleccione Informe"), Value(185), Value(26),
                  obj(kit::TFont::New("Arial", 0, -16, true, false, 0, 0, 0, true)), Value(25700LL), Value(),
                  Value(true)},
                 13);
  TSTSay::New(Args(a3));
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  std::vector<std::pair<std::string, std::function<void()>>> labels;
  std::weak_ptr<TDialog> owner;
  if (expense)
    labels = {{"- Egresos", [] { informEgr1(true); }},
              {"- Consumo Combustible", [] { informEgr2(); }},
              {rt::W("- Gráficos Estadísticos"), [] {}}};
  else
    labels = {{"- Ingresos", [] { informEgr1(false); }},
              {"- Utilidad [Ingresos-Egresos]", [] { informIng2(); }},
              {rt::W("- Gráficos Estadísticos"), [] {}}};
  int row = 110;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto a = args({Value(row), Value(275), p, Value(labels[i].first), Value(200), Value(22),
                   obj(kit::TFont::New("Arial", 0, -12, true)), Value(off)},
                  13);
    auto say = TSTSay::New(Args(a));
    say->oCursor = kit::TCursor::New("HAND");
    std::weak_ptr<TSTSay> wsay = say;
    std::function<void()> open = labels[i].second;
    bool chart = i == 2;
    std::weak_ptr<TPages> wpages = std::dynamic_pointer_cast<TPages>(pages.shared_from_this());
    say->bLClicked = block([wsay, open, chart, expense, wpages](Args) {
      if (chart) {
        const char* fn = expense ? "DLGSELGRAFIC" : "DLGSELGRAFICING";
        Value wnd;
        if (auto pg = wpages.lock()) wnd = obj(pg->oWnd);
        if (rt::findFunction(fn)) rt::callFunction(fn, std::vector<Value>{wnd});
      } else {
        open();
      }
      if (auto s = wsay.lock())
        if (rt::findFunction("RESTAURACLRSAYINF"))
          rt::callFunction("RESTAURACLRSAYINF", std::vector<Value>{obj(s)});
      return Value();
    });
    say->lWantClick = true;
    say->bMMoved = block([wsay](Args a) {
      if (auto s = wsay.lock())
        if (rt::findFunction("MISENSITIBSAYINF"))
          rt::callFunction("MISENSITIBSAYINF", std::vector<Value>{a[0], a[1], obj(s)});
      return Value();
    });
    row += 30;
  }
  const char* pictureVar = expense ? "HBMPTMP2" : "HBMPTMP3";
  page->bPainted = block([pictureVar](Args a) {
    kit::HDC dc = a[0].asInt();
    if (!dc) return Value();
    Value frame = var("HMARCO1"), picture = var(pictureVar);
    if (frame.asInt()) kit::DrawBitmap(dc, frame.asInt(), 0, 0);
    if (picture.asInt()) kit::DrawBitmap(dc, picture.asInt(), 49, 10);
    return Value();
  });
  return page;
}

void registerRegisterReportFunctions() {
  registerSumsFunctions();
  rt::registerFunction("INFORMEGR1", [](Args) { informEgr1(true); return Value(); });
  rt::registerFunction("INFORMING1", [](Args) { informEgr1(false); return Value(); });
  rt::registerFunction("INFORMEGR2", [](Args) { informEgr2(); return Value(); });
  rt::registerFunction("INFORMING2", [](Args) { informIng2(); return Value(); });
  rt::registerFunction("PAGINAINFEGR", [](Args a) {
    auto pages = a[0].as<TPages>();
    return pages ? obj(paginaInf(*pages, true)) : Value();
  });
  rt::registerFunction("PAGINAINFING", [](Args a) {
    auto pages = a[0].as<TPages>();
    return pages ? obj(paginaInf(*pages, false)) : Value();
  });
}

}  // namespace rb
