// The register window: menu panel, the register page with its browse in five orders and
// the delete, the report page, and the closing through "Salir" only.
#include <QFileInfo>

#include "controls/button.h"
#include "dbf/engine.h"
#include "internal.h"
#include "kit/frame.h"
#include "kit/gdi.h"
#include "registers/registers.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "tables/fieldvars.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace reg {

// The title of attention messages, built once and shared.
const std::string& attention() {
  static const std::string t = rt::W("Atención.....");
  return t;
}


// Answers the variable itself only when it holds an array. Otherwise it answers a fresh empty
// array that no variable holds, so items pushed into it are not kept anywhere.
Value listVar(const char* name) {
  Value v = rt::varExists(name) ? rt::getVar(name) : Value();
  return v.isArray() ? v : Value::array();
}

// This is the table name that tableOpenOrSay puts into its message.
std::string registerTableText(const RegisterKind& kind) { return kind.expense ? "egresos" : "ingresos"; }

// areaOf answers a positive number only for an open alias. Otherwise the result is nullptr.
WorkArea* registerArea(const std::string& alias) {
  int n = engine().areaOf(alias);
  return n > 0 ? engine().area(n) : nullptr;
}

// goTo on the same record reads it again, so a deletion made from another station shows. The
// answer is false at end of file or for a null area.
bool deletedMeanwhile(WorkArea* w) {
  if (!w || w->eof()) return false;
  w->goTo(w->recno());
  return w->deleted();
}

// The browse length is the key count of the current order. It is 0 for a null area or one at end
// of file.
void setBrowseLength(TXBrowse& b, WorkArea* w) {
  b.nLen = w && !w->eof() ? (long long)w->keyCount() : 0;
}

// estabilDel receives the key position the cursor had before the delete.
void resyncAfterDelete(const Value& browse, long long position) {
  estabilDel(browse, Value(position));
  // Nothing left to show: the area leaves the deleted record for the end of file, so that
  // the next action finds nothing under the cursor.
  WorkArea* w = rt::dbf::currentArea();
  // If the cursor still sits on a deleted record, the area goes to the top and the browse length
  // is recounted from the live keys.
  if (w && !w->eof() && w->deleted()) {
    w->goTop();
    if (auto b = browse.as<TXBrowse>()) {
      setBrowseLength(*b, w);
      b->Refresh();
    }
  }
}

// The focus text colour goes into slots 5 and 11 and the focus background into slots 6 and 12. The
// other slots get fixed values.
void listColours(TXBrowse& b, long long focusText, long long focusBack) {
  for (int slot : {5, 11}) b.SetColorSlot(slot, Value(focusText));
  for (int slot : {6, 12}) b.SetColorSlot(slot, Value(focusBack));
  b.SetColorSlot(3, Value(0));
  b.SetColorSlot(4, Value::array({Value(16777215), Value(6579300)}));
  b.SetColorSlot(9, Value(0));
  b.SetColorSlot(10, Value::array({Value(16777215), Value(5921370)}));
}

// A null object gives an empty Value.
Value objectValue(const std::shared_ptr<rt::Object>& o) { return o ? Value(rt::ObjectPtr(o)) : Value(); }
Value blockOf(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }

}  // namespace reg

using namespace reg;

namespace {

// Points at the window only while openRegister's modal loop runs, and is null otherwise. Every
// script entry point checks it first.
RegisterWindow* g_window = nullptr;

// Answers an empty text when the variable is missing or does not hold a string.
std::string globalText(const char* name) {
  Value v = rt::varExists(name) ? rt::getVar(name) : Value();
  return v.isString() ? v.asString() : std::string();
}

// DBUSE of a table of the table set under a fresh alias; the area number, 0 when refused.
int openTable(const char* tableVar, const char* indexVar, const std::string& alias) {
  // The arguments are given in the order table, alias, index. Success is judged by whether the
  // alias is open, not by dbUse's result.
  std::vector<Value> a = {Value(globalText(tableVar)), Value(alias), Value(globalText(indexVar))};
  dbUse(Args(a));
  return engine().areaOf(alias);
}

// Answers an empty Value when the field is missing.
Value field(WorkArea* w, const char* name) {
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p) : Value();
}

Value row(std::vector<Value> items) { return Value::array(std::move(items)); }

void declareList(const char* name) { rt::declarePrivate(name, Value::array()); }

// Step 3: every vehicle in plate order into AVEHICULOS1 and AVEHICULOS2.
void readVehicles() {
  // These are references into the window's lists declared in openRegister step 1. Rows pushed here
  // are only kept there if those variables hold arrays.
  auto& v1 = listVar("AVEHICULOS1").asArray()->items;
  auto& v2 = listVar("AVEHICULOS2").asArray()->items;
  int prev = engine().current();
  int n = openTable("DATVEHIC", "DATVEHIX", getNewAlias("DtVh"));
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    // The "Placa" order is used when it exists. Otherwise max picks order 1.
    if (w->orderCount() > 0) w->setOrder(std::max(1, w->orderNumber("Placa")));
    for (w->goTop(); !w->eof(); w->skip(1)) {
      Value plate = field(w, "PLACA");
      std::string desc = rt::trimSpaces(field(w, "MARCA").asString()) + "  " + field(w, "LINEA").asString();
      v1.push_back(row({plate, Value(desc)}));
      v2.push_back(plate);
    }
    // The vehicle table is closed before the previous area is selected again.
    engine().close(n);
  }
  if (engine().area(prev)) engine().select(prev);
}

// Step 4 (expenses): the groups and subgroups of TipoEgre, then the placeholders.
void readExpenseTypes() {
  auto& groups = listVar("AGRUPO").asArray()->items;
  auto& subs = listVar("ASUBGRUPO").asArray()->items;
  auto& subs2 = listVar("ASUBGRUPO2").asArray()->items;
  int n = openTable("TIPOEGRE", "TIPOEGRX", getNewAlias("TpEg"));
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    // Order 1 decides the sequence in which groups and subgroups are listed.
    if (w->orderCount() > 0) w->setOrder(1);
    for (w->goTop(); !w->eof(); w->skip(1)) {
      // Rows marked LGRUPO are groups. Every other row becomes a [group, subgroup] pair.
      if (field(w, "LGRUPO").asBool()) groups.push_back(row({field(w, "GRUPO")}));
      else subs.push_back(row({field(w, "GRUPO"), field(w, "SUBGRUPO")}));
    }
    engine().close(n);
  }
  // ASUBGRUPO2 collects the subgroups of the first group, with names compared untrimmed. This runs
  // before the placeholders below, so a placeholder group never adds rows to it.
  if (!groups.empty()) {
    const std::string& first = groups[0].asArray()->items[0].asString();
    for (auto& s : subs)
      if (s.asArray()->items[0].asString() == first) subs2.push_back(row({s.asArray()->items[1]}));
  }
  // The placeholders ensure each list has at least one row, even when the catalogue is empty.
  if (groups.empty()) groups.push_back(row({Value("")}));
  if (subs.empty()) subs.push_back(row({Value(""), Value("")}));
  if (subs2.empty()) subs2.push_back(row({Value("")}));
}

// Answers 0 when the picture path is empty or the file is missing.
kit::HGDI readPicture(const char* key) {
  std::string path = rt::hostPath(bitmapSetPath(key));
  return !path.empty() && QFileInfo::exists(QString::fromStdString(path)) ? kit::ReadBitmap(path) : 0;
}

// Passes the height as negative, with width 0.
kit::TFontPtr font(const char* face, int height, bool bold, bool italic = false, bool underline = false) {
  return kit::TFont::New(face, 0, -height, bold, italic, 0, 0, 0, underline);
}

std::shared_ptr<TSTSay> label(kit::TWindowPtr parent, int top, int left, const std::string& text, int width, int height,
                              kit::TFontPtr f, Value colour, bool raised, Value action = {}) {
  // The thirteen arguments are positional. Slots 8 and 11 are left empty.
  std::vector<Value> a(13);
  a[0] = Value(top), a[1] = Value(left), a[2] = objectValue(parent), a[3] = Value(text);
  a[4] = Value(width), a[5] = Value(height), a[6] = objectValue(f), a[7] = colour;
  a[9] = Value(raised), a[10] = action, a[12] = Value(true);
  return TSTSay::New(Args(a));
}

std::vector<std::string> bitmapNames() { return {"Boton1", "Boton2", "Boton3"}; }

}  // namespace

RegisterWindow* openRegisterWindow() { return g_window; }

// The entries are in the same order as kind->tags. Each gives the menu item text and the label
// shown on the page.
const std::array<OrderChoice, 5>& orderChoices() {
  static const std::array<OrderChoice, 5> c = {{{"&1. Fecha", "Fecha"},
                                                {"&2. Fecha + Placa", "Fecha + Placa"},
                                                {"&3. Placa + Fecha", "Placa + Fecha"},
                                                {"&4. Tipo + Fecha", "Tipo + Fecha"},
                                                {"&5. Placa + Tipo +Fecha", "Placa + Tipo + Fecha"}}};
  return c;
}

const RegisterKind& expenseRegister() {
  static const RegisterKind k{
      true, "EGRESOS01", "CREATEPAGESEGR", "PAGINAREGEGR", "PAGINAINFEGR", "MENUPOP", "CAMBMENUPOP", "EDITAEGRESO",
      "GRABAEGRE", "DATEGRE1", "DATEGR1X", "Egre", "Control Egresos", rt::W("Menú Egresos"), "Registrar Egresos",
      "FdoMenu200",
      {{"HMARCO1", "Marco9a"}, {"HBMPTMP2", "FdoInfEgres"}, {"HMARCO201A", "MovEgresos"},
       {"HMARCO202A", "InfEgre001"}, {"HMARCO203A", "InfEgre002"}, {"HMARCO204A", "EstEgre001"}},
      "HMARCO201A", "Tipo Egreso", "TIP_EGR", "FECH_EGR", {"FechEgre", "FechPlca", "PlacaFech", "TipoFech", "PlaTipFec"},
      "Seguro desea borrar egreso del  ", "DLG_EGRESOS", "Registro de Egresos"};
  return k;
}

const RegisterKind& incomeRegister() {
  static const RegisterKind k{
      false, "INGRESOS01", "CREATEPAGESING", "PAGINAREGING", "PAGINAINFING", "MENUPOPING", "CAMBMENUPOPING",
      "EDITAINGRESO", "GRABAINGR", "DATINGR1", "DATING1X", "Ingr", "Control Ingresos", rt::W("Menú Ingresos"),
      "Registrar Ingresos", "FdoMenu300",
      {{"HMARCO1", "Marco9a"}, {"HBMPTMP3", "FdoInfIngres"}, {"HMARCO201B", "MovIngress"},
       {"HMARCO202B", "InfIngr001"}, {"HMARCO203B", "InfIngr002"}, {"HMARCO204B", "EstIngr001"}},
      "HMARCO201B", "Tipo Ingreso", "TIP_ING", "FECH_ING", {"FechIngr", "FechPlca", "PlacaFech", "TipoFech", "PlaTipFec"},
      "Seguro desea borrar ingreso del  ", "DLG_INGRESOS", "Registro de Ingresos"};
  return k;
}

// ---------------------------------------------------------------- orders
void RegisterWindow::changeOrder(int choice) {
  if (choice < 1 || choice > 5) return;
  WorkArea* w = registerArea(alias);
  if (w) {
    engine().select(w->number());
    int n = w->orderNumber(kind->tags[size_t(choice - 1)]);
    if (n > 0) w->setOrder(n);
  }
  orderText = orderChoices()[size_t(choice - 1)].label;
  if (orderLabel) {
    orderLabel->SetText(orderText);
    orderLabel->Refresh();
  }
  if (browse) {
    // Every tag holds every live movement: the key count carries over to the new order.
    if (browse->nLen < 0 || (w && w->eof())) setBrowseLength(*browse, w);
    // UpStable settles the cursor under the new order before the browse repaints.
    browse->UpStable();
    browse->Refresh();
  }
  if (browse && browse->hWnd) browse->SetFocus();
}

void RegisterWindow::popOrderMenu() {
  // The menu is built anew on each call. Each item captures this and its choice number.
  auto menu = kit::TMenu::New(true);
  for (int i = 1; i <= 5; ++i)
    menu->Add(orderChoices()[size_t(i - 1)].item, blockOf([this, i](Args) {
                changeOrder(i);
                return Value();
              }),
              "MN_Vehic1");
  // Just below the button, at its left edge.
  if (orderButton && orderButton->hWnd) {
    kit::RECT r = kit::GetClientRect(orderButton->hWnd);
    // Opens one pixel below the button's client area.
    menu->Activate(r.bottom + 1, 0, orderButton);
  } else {
    menu->Activate(0, 0, wnd);
  }
}

void RegisterWindow::salir() {
  // closeFlag must be set before End: the dialog's valid block refuses to close until it is true,
  // and then it closes the register area.
  closeFlag = true;
  rt::callFunction("DBCLOSEALL");
  if (wnd) wnd->End();
}

// ---------------------------------------------------------------- delete
namespace {

void deleteMovement(const RegisterKind& kind, const std::string& alias, const Value& browse) {
  // With no vehicles loaded, deleting does nothing and gives no message.
  if (listVar("AVEHICULOS2").asArray()->items.empty()) return;
  if (!tableOpenOrSay(alias, registerTableText(kind))) return;
  WorkArea* w = registerArea(alias);
  // Nothing under the cursor: nothing to ask about.
  if (w->eof()) return;
  engine().select(w->number());
  // The key position is taken before the check, so resyncAfterDelete can come back near the
  // removed record.
  long long position = (long long)w->keyNo();
  if (deletedMeanwhile(w)) {
    prompts().msgStop("La ficha ya fue borrada en otra terminal.", attention());
    resyncAfterDelete(browse, position);
    return;
  }
  std::string date = rt::callFunction("DTOC", std::vector<Value>{field(w, kind.dateField)}).asString();
  std::string text = kind.deleteText + date + rt::W("  del vehículo  ") + field(w, "PLACA").asString() + "  ?";
  // Button 1, "No", is the default. An answer of 2 means "Si".
  int answer = prompts().alert(text, {"   &No   ", "   &Si   "}, attention(), 1);
  if (answer == 2) {
    // The position is read again, since the prompt may have run a while.
    position = (long long)w->keyNo();
    // If lockR answers false, nothing is deleted and the browse is not resynced.
    if (lockR()) {
      // The deletion is checked again under the lock, because another station may have deleted the
      // record during the prompt.
      if (w->deleted()) {
        w->unlock(0);
        prompts().msgStop("La ficha ya fue borrada en otra terminal.", attention());
      } else {
        // The record is committed before it is unlocked, so other stations see the deletion once
        // the lock is released.
        w->deleteRecord();
        w->commit();
        w->unlock(0);
      }
      resyncAfterDelete(browse, position);
    }
  }
  if (auto b = browse.as<TXBrowse>(); b && b->hWnd) b->SetFocus();
}

}  // namespace

void editMovement(const RegisterKind& kind, const std::string& mode, const std::string& alias, const Value& browse);

// ---------------------------------------------------------------- the register page
namespace {

// Selects the register area and builds the page. It stores the page, buttons, order label and
// browse into rw so changeOrder and the script functions can reach them.
TDialogPtr registerPage(RegisterWindow& rw, const std::shared_ptr<TPages>& pages, const std::string& alias) {
  const RegisterKind& kind = *rw.kind;
  if (WorkArea* w = registerArea(alias)) engine().select(w->number());
  TDialogPtr page = pages->AddPage("");
  page->SetColor(Value(0), Value(15790320));
  rw.regPage = page;
  Value pageV = objectValue(page);
  auto hand = kit::TCursor::New("HAND");
  const char* tips[] = {"Nueva Ficha", "Modificar Ficha", "Borrar Ficha"};
  const char* modes[] = {"N", "M", "B"};
  rw.buttons.clear();
  // The new, modify and delete buttons sit at lefts 12, 54 and 96. Each passes its mode, "N", "M"
  // or "B", to editMovement.
  for (int i = 0; i < 3; ++i) {
    std::vector<Value> a(19);
    a[0] = Value(6), a[1] = Value(12 + 42 * i), a[2] = Value(""), a[3] = pageV;
    std::string mode = modes[i];
    // rw lives on openRegister's stack until ActivateDlg returns, so the blocks must not run after
    // that.
    RegisterWindow* self = &rw;
    a[4] = blockOf([self, mode](Args) {
      editMovement(*self->kind, mode, self->alias, objectValue(self->browse));
      if (self->browse && self->browse->hWnd) self->browse->SetFocus();
      return Value();
    });
    a[5] = Value(36), a[6] = Value(36), a[10] = Value(true), a[18] = Value(bitmapNames()[size_t(i)]);
    auto b = TButtonBmp::New(Args(a));
    b->cToolTip = tips[i];
    b->oCursor = hand;
    rw.buttons.push_back(b);
  }
  label(page, 12, 150, kind.pageTitle, 300, 26, font("Arial", 16, true), Value(0), true);
  // The order button and its labels.
  {
    std::vector<Value> a(16);
    a[0] = Value(50), a[1] = Value(12), a[2] = Value(96), a[3] = Value(22), a[4] = pageV;
    a[5] = Value("Ordenar por:");
    RegisterWindow* self = &rw;
    a[6] = blockOf([self](Args) {
      self->popOrderMenu();
      if (self->browse && self->browse->hWnd) self->browse->SetFocus();
      return Value();
    });
    a[9] = Value("NOBORDER"), a[10] = Value(0), a[11] = Value(16777215);
    a[12] = Value::array({Value(1341695), Value(16777215)}), a[13] = Value(4);
    rw.orderButton = TSButton::New(Args(a));
  }
  label(page, 53, 120, "Ordenado por:", 84, 18, font("MS Sans Serif", 8, true), Value(0), false);
  // This label is kept in rw so changeOrder can rewrite it.
  rw.orderLabel = label(page, 53, 206, rw.orderText, 200, 18, font("MS Sans Serif", 8, true), Value(8388608), false);
  // The browse of the register.
  auto b = TXBrowse::New(80, 1, 468, 290, page, alias);
  rw.browse = b;
  b->AddCol("Placa", Value("PLACA"), 80);
  b->AddCol("Fecha", Value(std::string(kind.dateField)), 72);
  b->AddCol(kind.typeTitle, Value(std::string(kind.typeField)), 149);
  b->AddCol("Detalle", Value("DETALLE"), 149);
  // The browse length is taken from the area as it stands when the page is built.
  setBrowseLength(*b, registerArea(alias));
  b->nLineStyle = 4;
  b->Set3DLook(true);
  b->nRowDelta = 1;
  b->nHeaderDelta = 5;
  b->lColMovable = false;
  b->lHScroll = false;
  b->SetColor(Value(0), Value(16448250));
  listColours(*b, 0, 58368);
  RegisterWindow* self = &rw;
  // A double click opens the current movement in modify mode.
  b->bLDblClick = blockOf([self](Args) {
    editMovement(*self->kind, "M", self->alias, objectValue(self->browse));
    return Value();
  });
  // Paints the HMARCO1 picture at the page origin when that handle is nonzero.
  page->bPainted = blockOf([self](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = rt::varExists("HMARCO1") ? rt::getVar("HMARCO1") : Value();
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0);
    return Value();
  });
  return page;
}

void createPages(RegisterWindow& rw) {
  // The register page is built first, so option 1 is the register and option 2 is the report page.
  // The report page comes from the kind's script function.
  std::vector<Value> a = {Value(1), Value(150), Value(400), Value(620), objectValue(rw.wnd), Value(true)};
  rw.pages = TPages::New(Args(a));
  rw.pages->FitParentClient();
  registerPage(rw, rw.pages, rw.alias);
  rt::callFunction(rw.kind->reportPageFn, std::vector<Value>{objectValue(rw.pages), objectValue(rw.wnd)});
  // Weak: the pages hold the window that holds the labels.
  std::weak_ptr<TPages> pages = rw.pages;
  // Only the first two labels switch pages. The third, "Salir", keeps its closing action.
  for (int i = 0; i < 2 && i < int(rw.pageLabels.size()); ++i) {
    rw.pageLabels[size_t(i)]->bLClicked = blockOf([pages, i](Args) {
      if (auto p = pages.lock()) p->SetOption(i + 1);
      return Value();
    });
    rw.pageLabels[size_t(i)]->lWantClick = true;
  }
  // The window opens on the register page, with focus in the browse.
  rw.pages->SetOption(1);
  if (rw.browse && rw.browse->hWnd) rw.browse->SetFocus();
}

}  // namespace

// ---------------------------------------------------------------- opening
void openRegister(const RegisterKind& kind) {
  // The steps run in order: lists, pictures, catalogues, table, then window. The window runs
  // modally inside ActivateDlg, and everything is released once it returns.
  RT_FRAME(kind.openFn);
  // 1. The window-scoped lists.
  declareList("AVEHICULOS1");
  declareList("AVEHICULOS2");
  if (kind.expense) {
    declareList("AGRUPO");
    declareList("ASUBGRUPO");
    declareList("ASUBGRUPO2");
  }
  // 2. The pictures.
  RegisterWindow rw;
  rw.kind = &kind;
  // Each picture global receives its handle, or 0 when the file is missing.
  for (auto& [global, key] : kind.pictures) publica(global, Value((long long)readPicture(key)));
  rw.menuPicture = readPicture(kind.menuPicture);
  // 3, 4. Vehicles and the type catalogue.
  readVehicles();
  // Only the expense register reads the group catalogue; the income register loads through
  // cargaIngresos.
  if (kind.expense) readExpenseTypes();
  else cargaIngresos();
  // 5. The register table, current while the window is open.
  rw.alias = getNewAlias(kind.aliasPrefix);
  // When the table opens under the fresh alias, it is selected, set to order 1 and put at the top.
  int n = openTable(kind.tableVar, kind.indexVar, rw.alias);
  if (WorkArea* w = n ? engine().area(n) : nullptr) {
    engine().select(n);
    if (w->orderCount() > 0) w->setOrder(1);
    w->goTop();
  }
  rw.orderText = orderChoices()[0].label;
  // 6. The window.
  auto brush = kit::TBrush::New("", 0, "", "Brush0");
  long long style = kit::WS_POPUP | kit::WS_CAPTION | kit::WS_THICKFRAME | kit::DS_MODALFRAME;
  rw.wnd = TDialog::New(0, 0, 400, 620, kind.title, "", {}, false, Value(style), {}, {}, brush, nullptr, true);
  // 7. The menu panel.
  Value wndV = objectValue(rw.wnd);
  auto hand = kit::TCursor::New("HAND");
  rw.titleLabel = label(rw.wnd, 14, 10, kind.menuTitle, 136, 24, font("Arial", 16, true, true, true), Value(345605), true);
  auto pageFont = font("Arial", 12, true, false, true);
  const char* names[] = {"Registro", "Informes", "Salir"};
  for (int i = 0; i < 3; ++i) {
    // The labels sit at tops 70, 104 and 138.
    auto l = label(rw.wnd, 70 + 34 * i, 24, names[i], 110, 22, pageFont, Value(16711680), false);
    l->lWantClick = true;
    l->oCursor = hand;
    l->bMMoved = blockOf([](Args a) {
      rt::callFunction("MISENSITIBSAY", std::vector<Value>{a[0], a[1], a[3]});
      return Value();
    });
    rw.pageLabels.push_back(l);
  }
  RegisterWindow* self = &rw;
  // The third label, "Salir", is the only way to close the window.
  rw.pageLabels[2]->bLClicked = blockOf([self](Args) {
    self->salir();
    return Value();
  });
  // g_window must be set before ActivateDlg, because the init block reaches the window through
  // script functions that read it.
  g_window = &rw;
  // 8. The menu-panel picture; 9. the pages when the window initialises.
  Value painted = blockOf([self](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && self->menuPicture) kit::DrawBitmap(dc, self->menuPicture, 290, 25);
    return Value();
  });
  // Refuses to close until salir has set closeFlag. When closing, it closes the register area if
  // it is still open.
  Value valid = blockOf([self](Args) {
    if (self->closeFlag)
      if (int a = engine().areaOf(self->alias)) engine().close(a);
    return Value(self->closeFlag);
  });
  // Calls kind.pagesFn, whose registered body replaces pageLabels from the array and builds the
  // pages.
  Value init = blockOf([self, &kind](Args) {
    std::vector<Value> labels;
    for (auto& l : self->pageLabels) labels.push_back(objectValue(l));
    rt::callFunction(kind.pagesFn, std::vector<Value>{objectValue(self->wnd), Value::array(labels), Value(self->alias)});
    return Value();
  });
  rw.wnd->ActivateDlg({}, {}, painted, true, valid, true, init);
  // Cleared once the modal loop ends, so late script calls find no window.
  g_window = nullptr;
  // Released with the window.
  if (rw.menuPicture) kit::DeleteObject(rw.menuPicture);
  for (auto& [global, key] : kind.pictures) {
    Value h = rt::getVar(global);
    if (h.asInt()) kit::DeleteObject(h.asInt());
    rt::setVar(global, Value(0));
  }
  // The controls are dropped before rw leaves scope.
  rw.buttons.clear();
  rw.pageLabels.clear();
  rw.browse.reset();
  rw.pages.reset();
}

void editMovementDelete(const RegisterKind& kind, const std::string& alias, const Value& browse) {
  deleteMovement(kind, alias, browse);
}

// ---------------------------------------------------------------- names for scripts
void registerEntryFunctions();

void registerRegistersFunctions() {
  for (const RegisterKind* k : {&expenseRegister(), &incomeRegister()}) {
    const RegisterKind& kind = *k;
    // Both kinds are static, so the lambdas can keep references to them.
    rt::registerFunction(kind.openFn, [&kind](Args) {
      openRegister(kind);
      return Value();
    });
    rt::registerFunction(kind.pagesFn, [](Args a) {
      if (g_window) {
        // pageLabels is replaced only when an array is passed. Items that are not TSTSay objects
        // are dropped.
        if (a[1].isArray()) {
          g_window->pageLabels.clear();
          for (auto& l : a[1].asArray()->items)
            if (auto s = l.as<TSTSay>()) g_window->pageLabels.push_back(s);
        }
        createPages(*g_window);
      }
      return Value();
    });
    rt::registerFunction(kind.regPageFn, [](Args a) {
      auto pages = a[0].as<TPages>();
      if (!g_window || !pages) return Value();
      // Uses the alias passed in when it is a string, else the open window's alias.
      return objectValue(registerPage(*g_window, pages, a[1].isString() ? a[1].asString() : g_window->alias));
    });
    rt::registerFunction(kind.menuFn, [](Args) {
      if (g_window) g_window->popOrderMenu();
      return Value();
    });
    rt::registerFunction(kind.changeMenuFn, [](Args a) {
      if (!g_window) return Value();
      // Accepts "3" or 3. A non-numeric text gives 0, which changeOrder ignores, yet the current
      // order text is still written back to argument 2.
      int choice = a[0].isString() ? std::atoi(a[0].asString().c_str()) : int(a[0].asInt());
      g_window->changeOrder(choice);
      rt::setByRef(2, Value(g_window->orderText));
      return Value();
    });
    rt::registerFunction(kind.editFn, [&kind](Args a) {
      // Missing arguments fall back to the open window's alias and browse. The mode is upper-cased
      // before editMovement sees it.
      std::string alias = a[1].isString() ? a[1].asString() : g_window ? g_window->alias : std::string();
      Value browse = a[2].isObject() ? a[2] : g_window ? objectValue(g_window->browse) : Value();
      editMovement(kind, rt::upper(a[0].asString()), alias, browse);
      return Value();
    });
  }
  // The entry dialog's functions are registered after these.
  registerEntryFunctions();
}

}  // namespace rb
