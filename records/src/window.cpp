// The records window "Control Fichas": its tables, lists, page labels and pages, the progress
// window, the reports page, and the routines other windows reuse.
#include <iterator>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "common.h"
#include "controls/vmeter.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "records/records.h"
#include "records/assignments.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/object.h"
#include "shell_ui/report_links.h"
#include "shell_ui/startup.h"
#include "shell_state/tpublic.h"
#include "state.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using namespace rec;
using rt::dbf::engine;

namespace {

// Shared state of the records window, reached through ws(). It holds the open window, the progress
// dialog and its meter while pages are built, the menu background bitmap, the pages, and the exit
// flag that only the "Salir" label sets.
struct WindowState {
  TDialogPtr wnd;
  TDialogPtr progress;
  std::shared_ptr<TVMeter> meter;
  kit::HGDI background = 0;
  bool exit = false;
  std::shared_ptr<TPages> pages;
};
// A function-local static, so there is one state for the whole process, created on first use.
WindowState& ws() {
  static WindowState s;
  return s;
}

void letMessagesThrough() { kit::SysRefresh(); }

// Returns the named variable, replacing any non-array value with a new empty array that is stored
// back under that name. Callers then edit the returned array's items directly.
Value list(const char* name) {
  Value v = var(name);
  if (!v.isArray()) {
    v = Value::array();
    putVar(name, v);
  }
  return v;
}

// The bitmap of an entry of the named bitmap set, read with the kit's reader (0 when missing).
kit::HGDI bitmapOf(const std::string& entry) {
  Value set = var("OABMPS");
  auto pub = set.isObject() ? std::dynamic_pointer_cast<TPublic>(set.asObject()) : nullptr;
  // Yields 0 when OABMPS is not a TPublic object, when the entry is undefined, or when the entry's
  // file name is not a non-empty string.
  if (!pub || !pub->isDef(entry)) return 0;
  Value file = pub->get(entry);
  if (!file.isString() || file.asString().empty()) return 0;
  return kit::ReadBitmap(rt::hostPath(file.asString()));
}

// Opens the layout's table file with its index under a fresh alias built from the prefix, sets
// order 1 and goes to the top. The table name must have a layout, because the result of findLayout
// is dereferenced unchecked.
std::string openTable(const char* table, const char* prefix) {
  const TableLayout* l = findLayout(table);
  std::string alias = getNewAlias(prefix);
  std::vector<Value> a = {Value(tableFileOf(*l)), Value(alias), Value(indexFileOf(*l))};
  dbUse(Args(a));
  if (WorkArea* w = area(alias)) {
    w->setOrder(1);
    w->goTop();
  }
  return alias;
}

// Closes every work area of the engine, not only the five opened by fichas.
void closeEveryTable() { engine().closeAll(); }

}  // namespace

// Rebuilds the three group lists from the type table. A record with LGRUPO true adds {GRUPO} to
// AGRUPO, and any other record adds {GRUPO, SUBGRUPO} to ASUBGRUPO. ASUBGRUPO2 gets only the
// subgroups of the first group. For example, records (A, group), (A, x) and (B, y) give AGRUPO
// {{A}}, ASUBGRUPO {{A,x},{B,y}} and ASUBGRUPO2 {{x}}.
void loadGroupLists(const std::string& cTypeAlias) {
  Value g = list("AGRUPO"), s = list("ASUBGRUPO"), s2 = list("ASUBGRUPO2");
  auto& gi = g.asArray()->items;
  auto& si = s.asArray()->items;
  auto& s2i = s2.asArray()->items;
  gi.clear(), si.clear(), s2i.clear();
  WorkArea* w = area(cTypeAlias);
  // The lists were cleared first, so an unknown alias leaves all three empty.
  if (!w) return;
  for (w->goTop(); !w->eof(); w->skip(1)) {
    Value grp = field(w, "GRUPO"), sub = field(w, "SUBGRUPO");
    if (field(w, "LGRUPO").asBool()) gi.push_back(Value::array({grp}));
    else si.push_back(Value::array({grp, sub}));
  }
  if (!gi.empty()) {
    // This is an exact string comparison, so trailing spaces in the field values count.
    std::string first = gi.front().asArray()->items[0].asString();
    for (auto& e : si)
      if (e.asArray()->items[0].asString() == first) s2i.push_back(Value::array({e.asArray()->items[1]}));
  }
  // Leaves the type table at its first record for whatever reads it next.
  w->goTop();
}

// True when ASUBGRUPO2 holds a usable subgroup. A non-array or an empty list gives false. A single
// entry counts only if its first element is not blank. Two or more entries give true without being
// inspected.
bool buscaSubGrpInGrp() {
  Value v = var("ASUBGRUPO2");
  if (!v.isArray()) return false;
  const auto& items = v.asArray()->items;
  if (items.empty()) return false;
  if (items.size() == 1) {
    Value e = items[0];
    if (e.isArray()) e = e.asArray()->items.empty() ? Value() : e.asArray()->items[0];
    return !blank(e);
  }
  return true;
}

// Opens DatEgre1 under a new alias, switches to the SubTEgreso order and seeks the subgroup
// right-trimmed and padded to 60 characters. For example, "Gas  " becomes "Gas" followed by 57
// spaces. The area is then closed again.
bool buscaMovim4Grp(const std::string& cSubgroup) {
  int prev = engine().current();
  std::string alias = openTable("DatEgre1", "EgTm");
  bool found = false;
  if (WorkArea* w = area(alias)) {
    w->setOrder(w->orderNumber("SubTEgreso"));
    found = w->seek(Value(pad(trimR(cSubgroup), 60)), false, false);
    engine().close(w->number());
  }
  // Opening the table changed the current area, so the caller's area is reselected when it still
  // exists.
  if (engine().area(prev)) engine().select(prev);
  return found;
}

// Sets fixed colour slots on a TXBrowse. Slots 4 and 10 take a pair of colours and the others take
// one. Any other value is ignored.
void colorBrw(const Value& oBrw) {
  auto b = oBrw.as<TXBrowse>();
  if (!b) return;
  for (int slot : {5, 11}) b->SetColorSlot(slot, Value(0LL));
  for (int slot : {6, 12}) b->SetColorSlot(slot, Value(58368LL));
  b->SetColorSlot(3, Value(0LL));
  b->SetColorSlot(4, Value::array({Value(16777215LL), Value(6579300LL)}));
  b->SetColorSlot(9, Value(0LL));
  b->SetColorSlot(10, Value::array({Value(16777215LL), Value(5921370LL)}));
}

void miSensitibSayInf(int nRow, int nCol, const Value& oSay) {
  // The off colour comes from COLOROFFINF when it is numeric, else 16777215. The same default is
  // repeated in restauraClrSayInf and paginaInfFic, and all three must agree.
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  labelHover(oSay, nRow, nCol, 16763080, off);
}

void restauraClrSayInf(const Value& oSay) {
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  labelRestore(oSay, off);
}

// Adds the reports page: a title, a link box sized for the four reports, and one label per report.
// A click on a label calls its report function by name and then restores the label's colour. Mouse
// moves highlight the label.
TDialogPtr paginaInfFic(TPages& pages) {
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kLightGrey));
  Value p = obj(page);
  TSTSay::New(args({Value(16), Value(150), p, Value("Informes:  Fichas"), Value(260), Value(30),
                    Value(rt::ObjectPtr(font("Arial", 16, true))), Value(0LL), Value(), Value(true)},
                   13));
  const std::pair<const char*, const char*> reports[] = {{"- Veh\xED" "culos", "INFORMVEHIC"},
                                                         {"- Propietarios", "INFORMPROPI"},
                                                         {"- Conductores", "INFORMCONDU"},
                                                         {"- Vencimientos", "INFORMVENCIM"}};
  namespace rl = reportlinks;
  const int count = int(std::size(reports));
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  rl::addLinkBox(p, count, off);
  int row = rl::kLinkTop;
  for (auto& [text, fn] : reports) {
    auto say = TSTSay::New(args({Value(row), Value(rl::kLinkLeft), p, Value(text), Value(rl::kLinkWidth),
                                 Value(rl::kLinkHeight), Value(rt::ObjectPtr(font("Arial", 12, true))), Value(off),
                                 Value(rl::panelColour(off))},
                                13));
    say->oCursor = kit::TCursor::New("HAND");
    // The label's own blocks hold only a weak pointer to it, so they do not keep it alive.
    std::weak_ptr<TSTSay> wsay = say;
    std::string name = fn, what = std::string(text).substr(2);
    say->bLClicked = block([wsay, name, what](Args) {
      rt::callFunction(name);
      if (auto s = wsay.lock()) restauraClrSayInf(obj(s));
      return Value();
    });
    say->lWantClick = true;
    say->bMMoved = block([wsay](Args a) {
      if (auto s = wsay.lock()) miSensitibSayInf(int(a[0].asInt()), int(a[1].asInt()), obj(s));
      return Value();
    });
    row += rl::kLinkStep;
  }
  // The handles are read once, when the page is built. The paint block keeps these values, so
  // fichas must set HMARCO1 and HBMPTMP1 before the pages are created.
  kit::HGDI frame = var("HMARCO1").isNumber() ? kit::HGDI(var("HMARCO1").asInt()) : 0;
  kit::HGDI picture = var("HBMPTMP1").isNumber() ? kit::HGDI(var("HBMPTMP1").asInt()) : 0;
  page->bPainted = block([frame, picture](Args a) {
    kit::HDC dc = a[0].asInt();
    if (!dc) return Value();
    if (frame) kit::DrawBitmap(dc, frame, 0, 0);
    if (picture) kit::DrawBitmap(dc, picture, 49, 10);
    return Value();
  });
  return page;
}

// Builds a small popup holding a meter and activates it. The dialog and meter stay in the shared
// state so that createPages can advance the meter and end the dialog.
void msgMetContV() {
  auto& s = ws();
  s.progress = TDialog::New(1, 1, 23, 300, "", "", Value(), false,
                            Value((long long)(kit::WS_POPUP | kit::WS_THICKFRAME)), Value(0LL), Value(16777215LL), nullptr,
                            nullptr, true);
  s.meter = TVMeter::New(args({Value(2), Value(5), Value(), Value(100), obj(s.progress), Value(140), Value(7), Value(),
                               Value(true)},
                              18));
  s.progress->ActivateDlg({}, {}, {}, true, {}, false);
}

// Builds the six pages in a fixed order: vehicles, owners, drivers, assignments, expense types and
// reports. This order gives the page numbers that the menu labels select. The meter totals 5, one
// step per page before the reports page.
void createPages(const Value& oWnd, const Value& aLabels, const std::string& cVehAlias, const std::string& cOwnAlias,
                 const std::string& cDrvAlias, const std::string& cAsgAlias, const std::string& cTypeAlias) {
  auto& s = ws();
  msgMetContV();
  s.meter->SetTotal(5);
  s.meter->Set(Value(0));
  letMessagesThrough();
  auto wnd = oWnd.as<TDialog>();
  s.pages = std::make_shared<TPages>();
  s.pages->NewInit(args({Value(1), Value(150), Value(400), Value(620), oWnd, Value(true)}, 6));
  s.pages->FitParentClient();
  TPages& pages = *s.pages;
  int step = 0;
  // Captures step by reference, so the meter moves 1, 2, … 5 with each completed page.
  auto stepDone = [&] {
    s.meter->Set(Value(++step));
    letMessagesThrough();
  };
  // Puts the pages object first, so the function called by name receives (oPages, aliases…).
  auto byName = [&](const char* fn, std::vector<Value> a) {
    a.insert(a.begin(), obj(s.pages));
    rt::callFunction(fn, Args(a));
  };
  paginaVeh1(pages, cVehAlias, cOwnAlias, cDrvAlias);
  stepDone();
  paginaPro1(pages, cOwnAlias, cVehAlias, cDrvAlias);
  stepDone();
  paginaCon1(pages, cDrvAlias, cVehAlias, cOwnAlias);
  stepDone();
  byName("PAGINACXV1", {Value(cVehAlias), Value(cOwnAlias), Value(cDrvAlias), Value(cAsgAlias)});
  stepDone();
  byName("PAGINAEGR1", {Value(cTypeAlias)});
  stepDone();
  paginaInfFic(pages);
  // Labels 2 to 7 (the first is the title) show pages 1 to 6.
  if (aLabels.isArray()) {
    const auto& labels = aLabels.asArray()->items;
    std::weak_ptr<TPages> wp = s.pages;
    // Label n selects page n. With the labels built by fichas, labels[3] ("Conductores") calls
    // SetOption(3), the drivers page. Index 7 ("Salir") falls outside the loop and keeps its own
    // click block.
    for (int n = 1; n <= 6 && n < int(labels.size()); ++n)
      if (auto say = labels[n].as<TSTSay>()) {
        say->bLClicked = block([wp, n](Args) {
          if (auto p = wp.lock()) p->SetOption(n);
          return Value();
        });
        say->lWantClick = true;
      }
  }
  // A page may find its table moved while it was hidden (an owner added from the vehicle
  // dialog leaves the owners on the new row): its browse fills its rows from the top, with the
  // rows above the current one as far as they exist.
  std::weak_ptr<TPages> shownPages = s.pages;
  pages.bChange = block([shownPages](Args a) {
    auto p = shownPages.lock();
    int n = int(a[0].asInt());
    // The page number is 1-based; a missing pages object or a number outside 1 to the page count
    // does nothing.
    if (!p || n < 1 || n > int(p->aDialogs.size())) return Value();
    for (auto& c : p->aDialogs[size_t(n - 1)]->aControls)
      if (auto b = std::dynamic_pointer_cast<TXBrowse>(c); b && b->hWnd) {
        b->UpStable();
        b->Repaint();
      }
    return Value();
  });
  pages.SetOption(1);
  // Ends the progress window and drops both pointers, so the meter is not reused.
  if (s.progress) s.progress->End();
  s.progress = nullptr;
  s.meter = nullptr;
  letMessagesThrough();
}

// Opens the modal records window, or returns at once when it is already open. Before the dialog
// runs, it declares the privates, stores the bitmap handles in publics and opens the five tables.
// The dialog's init block builds the pages. After the dialog ends, it clears the shared state and
// frees the bitmaps.
void fichas() {
  auto& s = ws();
  if (s.wnd) return;  // already open
  s.exit = false;
  // The privates declared below belong to this scope, which lasts while the modal window runs.
  rt::PrivateScope scope;
  for (const char* n : {"OTREE", "OTREE2"}) rt::declarePrivate(n, Value());
  for (const char* n : {"ACONDUCTS", "AVEHICULS", "ACONDXVEH", "AGRUPO", "ASUBGRUPO", "ASUBGRUPO2", "AGRUPOT",
                        "ASUBGRUPOT", "ASUBGRUPOT2"})
    rt::declarePrivate(n, Value::array());
  const std::pair<const char*, const char*> bitmaps[] = {
      {"HMARCO1", "Marco9a"},      {"HMARCO201", "FdoFichVeh"}, {"HMARCO202", "FdoFichPro"},
      {"HMARCO203", "FdoFichCon"}, {"HMARCO204", "FdoFichACn"}, {"HMARCO205", "InfFichVeh"},
      {"HMARCO206", "InfFichPro"}, {"HMARCO207", "InfFichCon"}, {"HMARCO208", "InfFichVen"},
      {"HBMPTMP1", "FdoInfFichas"}};
  // Only non-zero handles are kept, so only bitmaps that were actually read get deleted. Each
  // public is still declared, holding 0 when its bitmap is missing.
  std::vector<kit::HGDI> read;
  for (auto& [pub, entry] : bitmaps) {
    kit::HGDI h = bitmapOf(entry);
    if (h) read.push_back(h);
    rt::declarePublic(pub);
    rt::setVar(pub, Value((long long)h));
  }
  s.background = bitmapOf("FdoMenu100");

  std::string typeAlias = openTable("TipoEgre", "Arrg");
  // Fills the group lists while the type table has just been opened.
  loadGroupLists(typeAlias);
  std::string asgAlias = openTable("CondxVeh", "DtPr");
  std::string ownAlias = openTable("DatPropi", "DtPr");
  std::string drvAlias = openTable("DatCondu", "DtCn");
  std::string vehAlias = openTable("DatVehic", "DtVh");

  auto brush = kit::TBrush::New("", 0, "", "Brush0");
  long long style = kit::DS_MODALFRAME | kit::WS_POPUP | kit::WS_VISIBLE | kit::WS_CAPTION | kit::WS_THICKFRAME;
  auto wnd = TDialog::New(0, 0, 400, 620, "Control Fichas", "", Value(), false, Value(style), Value(), Value(), brush,
                          nullptr, true);
  wnd->lTransparent = true;
  s.wnd = wnd;
  Value w = obj(wnd);
  auto hand = kit::TCursor::New("HAND");
  std::vector<Value> labels;
  auto title = TSTSay::New(args({Value(10), Value(8), w, Value("Men\xFA Fichas"), Value(140), Value(28),
                                 Value(rt::ObjectPtr(font("Arial", 16, true, true, true))), Value(345605LL), Value(),
                                 Value(true)},
                                13));
  labels.push_back(obj(title));
  const char* names[] = {"Veh\xED" "culos", "Propietarios", "Conductores", "Asignar Conductores", "Tipo Egresos", "Informes",
                         "Salir"};
  int row = 50;
  // Labels 0–5 open pages, and label 6 ("Salir") is taller with a larger font. Rows advance by 28:
  // 50, 78, … 190 for the sixth label and 218 for "Salir".
  for (int i = 0; i < 7; ++i) {
    bool salir = i == 6;
    auto say = TSTSay::New(args({Value(row), Value(12), w, Value(names[i]), Value(136), Value(salir ? 24 : 20),
                                 Value(rt::ObjectPtr(font("Arial", salir ? 14 : 12, true, false, true))),
                                 Value(16711680LL)},
                                13));
    say->oCursor = hand;
    {
      Value no(false);
      say->send("_Cargo", Args(&no, 1));
    }
    std::weak_ptr<TSTSay> wsay = say;
    say->bMMoved = block([wsay](Args a) {
      if (auto x = wsay.lock()) labelHover(obj(x), int(a[0].asInt()), int(a[1].asInt()), kLabelHighlight, kLabelNormal);
      return Value();
    });
    // Salir is the only path that sets exit. The valid block refuses any other attempt to close
    // the window.
    if (salir) {
      say->lWantClick = true;
      say->bLClicked = block([](Args) {
        auto& st = ws();
        st.exit = true;
        // All tables, including the vehicle table, are closed before the window ends.
        closeEveryTable();
        if (st.wnd) st.wnd->End();
        return Value();
      });
    }
    labels.push_back(obj(say));
    row += salir ? 40 : 28;
  }
  Value aLabels = Value::array(labels);
  kit::HGDI bg = s.background;
  Value painted = block([bg](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && bg) kit::DrawBitmap(dc, bg, 290, 25);
    return Value();
  });
  // Captures the aliases and labels by value. The pages are built only when the dialog activates.
  Value init = block([=](Args) {
    createPages(w, aLabels, vehAlias, ownAlias, drvAlias, asgAlias, typeAlias);
    return Value();
  });
  Value valid = block([vehAlias](Args) {
    if (!ws().exit) return Value(false);
    // Closes the vehicle area when it is still open, since Salir has usually closed it already.
    if (WorkArea* v = area(vehAlias)) engine().close(v->number());
    return Value(true);
  });
  wnd->ActivateDlg({}, {}, painted, true, valid, true, init);
  // Runs after the modal loop returns and drops the mouse and click blocks of the window's
  // controls.
  for (auto& c : wnd->aControls) c->bMMoved = c->bLClicked = Value();
  s.pages = nullptr;
  s.wnd = nullptr;
  if (s.background) kit::DeleteObject(s.background);
  s.background = 0;
  for (auto h : read) kit::DeleteObject(h);
  // The publics go back to 0, so anything reading them afterwards does not get a deleted handle.
  for (auto& [pub, entry] : bitmaps) rt::setVar(pub, Value(0LL));
}

// Null whenever the records window is not open.
TDialogPtr openRecordsWindow() { return ws().wnd; }

// A record page's builder called by name: (oPages, three aliases); NIL without the pages.
static rt::NativeFn pageFunction(TDialogPtr (*build)(TPages&, const std::string&, const std::string&, const std::string&)) {
  // Returns NIL when the first argument is not a TPages.
  return [build](Args a) {
    auto p = a[0].as<TPages>();
    return p ? obj(build(*p, a[1].asString(), a[2].asString(), a[3].asString())) : Value();
  };
}

// Registers each routine under a name for calls with positional arguments. CREATEPAGES takes the
// type alias from a[7], skipping a[6]. BUSCAMOVIM4GRP reads the subgroup from a[2].
void registerRecordsFunctions() {
  registerAssignmentFunctions();
  using rt::registerFunction;
  registerFunction("FICHAS", [](Args) { fichas(); return Value(); });
  registerFunction("CREATEPAGES", [](Args a) {
    createPages(a[0], a[1], a[2].asString(), a[3].asString(), a[4].asString(), a[5].asString(), a[7].asString());
    return Value();
  });
  registerFunction("MSGMETCONTV", [](Args) { msgMetContV(); return Value(); });
  registerFunction("COLORBRW", [](Args a) { colorBrw(a[0]); return Value(); });
  registerFunction("PAGINAINFFIC", [](Args a) {
    auto p = a[0].as<TPages>();
    return p ? obj(paginaInfFic(*p)) : Value();
  });
  registerFunction("MISENSITIBSAYINF", [](Args a) {
    miSensitibSayInf(int(a[0].asInt()), int(a[1].asInt()), a[2]);
    return Value();
  });
  registerFunction("RESTAURACLRSAYINF", [](Args a) { restauraClrSayInf(a[0]); return Value(); });
  registerFunction("BUSCASUBGRPINGRP", [](Args) { return Value(buscaSubGrpInGrp()); });
  registerFunction("BUSCAMOVIM4GRP", [](Args a) { return Value(buscaMovim4Grp(a[2].asString())); });
  registerFunction("PAGINAVEH1", pageFunction(paginaVeh1));
  registerFunction("NEWVEHICULO", [](Args a) {
    newVehiculo(a[0].asString(), a[1].asString(), a[2], a[3].asString(), a[4].asString());
    return Value();
  });
  registerFunction("GRABAVEHIC", [](Args a) { return Value(grabaVehic(a[0], a[1].asString(), a[2].asString())); });
  registerFunction("SALEVEHIC", [](Args a) {
    return Value(saleVehic(a[0], a[1].asString(), a[2], a[3].asString()));
  });
  registerFunction("CARGALINEAS", [](Args a) { return cargaLineas(a[0], a[1]); });
  registerFunction("BUSCAPROP", [](Args a) { buscaProp(a[0].asString(), a[1]); return Value(); });
  registerFunction("PAGINAPRO1", pageFunction(paginaPro1));
  registerFunction("PAGINACON1", pageFunction(paginaCon1));
  registerFunction("NEWPROPIETAR", [](Args a) {
    newPropietar(a[0].asString(), a[1].asString(), a[2], a[3].asString(), a[4].asString());
    return Value();
  });
  registerFunction("NEWCONDUCTOR", [](Args a) {
    newConductor(a[0].asString(), a[1].asString(), a[2], a[3].asString());
    return Value();
  });
  registerFunction("GRABAPROPI", [](Args a) { return Value(grabaPropi(a[0], a[1].asString(), a[2].asString())); });
  registerFunction("GRABACONDU", [](Args a) { return Value(grabaCondu(a[0], a[1].asString())); });
  registerFunction("SALEPROPI", [](Args a) {
    return Value(salePropi(a[0], a[1].asString(), a[2], a[3].asString(), a[4].asString()));
  });
  registerFunction("SALECONDU", [](Args a) {
    return Value(saleCondu(a[0], a[1].asString(), a[2], a[3].asString()));
  });
  registerFunction("BUSCAPROP2", [](Args a) { buscaProp2(a[0].asString(), a[1]); return Value(); });
}

}  // namespace rb
