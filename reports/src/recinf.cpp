// Record report dialogs.
#include "reports/recinf.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/say.h"
#include "controls/widgets.h"
#include "dbf/engine.h"
#include "kit/gdi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"
#include "shell_ui/report_links.h"
#include "tables/netuse.h"

namespace rb {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

// The dialogs' background colour.
constexpr long long kGrey = 15790320;  // 240, 240, 240

// A null pointer becomes nil.
Value obj(const std::shared_ptr<rt::Object>& o) { return o ? Value(rt::ObjectPtr(o)) : Value(); }
Value block(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }
Value var(const char* name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }
// Pads the arguments with nil up to the count that the control constructor reads by position.
std::vector<Value> sized(std::vector<Value> v, size_t n) {
  v.resize(n);
  return v;
}

// Holds a control's value. The shared pointer lives as long as the get/set block that captures it.
struct Slot {
  Value v;
};
// A call with a non-nil first argument stores it; every call returns the stored value.
Value bindSlot(const std::shared_ptr<Slot>& s) {
  return block([s](Args a) {
    if (a.size() > 0 && !a[0].isNil()) s->v = a[0];
    return s->v;
  });
}

// A running dialog, plus the controls handed to a public parameter object, each with the value its
// get/set block answers once the dialog has closed.
struct RecDialog {
  TDialogPtr dlg;
  std::vector<std::pair<std::shared_ptr<TControl>, Value>> handed;
};
// A stack of running record dialogs, pushed and popped around ActivateDlg in run;
// openRecordReportDialog returns the innermost.
std::vector<RecDialog*> g_open;
// Range pickers being shown, innermost last; openRangePicker reads it.
std::vector<TDialogPtr> g_pickers;

// The public variable's value as a TPublic; null when the variable is missing or holds another
// kind of value.
std::shared_ptr<TPublic> object(const char* name) { return var(name).as<TPublic>(); }

// Stores the control as a member of the public object, so that the scripts the dialog runs can
// read it, and records it so that run can detach it after closing.
void hand(RecDialog& rd, const char* objName, const char* member, const std::shared_ptr<TControl>& c, Value empty) {
  if (auto o = object(objName)) o->add(member, obj(c));
  rd.handed.push_back({c, empty});
}

TDialogPtr newDialog(const std::string& title, int height, int width) {
  auto d = TDialog::New(0, 0, 0, 0, title, "", Value(), false, Value(), Value(0LL), Value(kGrey), nullptr, nullptr,
                        true, Value(), nullptr, Value(), width, height);
  return d;
}

void groupBox(RecDialog& rd, int top, int left, int bottom, int right, const std::string& text) {
  TGroup::New(Args(sized({Value(top), Value(left), Value(bottom), Value(right), Value(text), obj(rd.dlg), Value(0LL),
                          Value(kGrey), Value(true)},
                         11)));
}

std::shared_ptr<TRadMenu> radio(RecDialog& rd, int top, int left, const std::vector<std::string>& items, int width,
                                std::function<void()> onChange) {
  // The option starts at 1, and onChange runs on every change.
  auto s = std::make_shared<Slot>();
  s->v = Value(1);
  std::vector<Value> texts;
  for (auto& t : items) texts.push_back(Value(t));
  return TRadMenu::New(Args(sized({Value(top), Value(left), Value::array(texts), bindSlot(s), obj(rd.dlg), Value(),
                                   block([onChange](Args) {
                                     onChange();
                                     return Value();
                                   }),
                                   Value(0LL), Value(kGrey), Value(), Value(), Value(), Value(width), Value(18), Value(),
                                   Value(), Value(), Value(true)},
                                  19)));
}

TComboBoxPtr combo(RecDialog& rd, int top, int left, int width, const std::vector<std::string>& items,
                   std::function<void()> onChange, bool courier) {
  auto s = std::make_shared<Slot>();
  // The value starts at the first item, or at empty text when there are no items.
  s->v = Value(items.empty() ? std::string() : items.front());
  std::vector<Value> list;
  for (auto& i : items) list.push_back(Value(i));
  Value change = onChange ? block([onChange](Args) {
    onChange();
    return Value();
  })
                          : Value();
  // With courier set, the list uses Courier New so the vehicle lines keep their column alignment.
  auto font = courier ? Value(rt::ObjectPtr(kit::TFont::New("Courier New", 0, -11))) : Value();
  return TComboBox::New(Args(sized({Value(top), Value(left), bindSlot(s), Value::array(list), Value(width), Value(24),
                                    obj(rd.dlg), Value(), change, Value(), Value(), Value(), Value(true), font},
                                   14)));
}

TGetPtr edit(RecDialog& rd, int top, int left, int width, const Value& initial, const char* picture, bool yearSpin) {
  auto s = std::make_shared<Slot>();
  s->v = initial;
  std::vector<Value> a(29);
  a[0] = Value(top), a[1] = Value(left), a[2] = bindSlot(s), a[3] = obj(rd.dlg), a[4] = Value(width), a[5] = Value(22);
  a[6] = Value(picture), a[13] = Value(true);
  // For the year field, true, 1990 and 2200 go into argument positions 24, 27 and 28.
  if (yearSpin) a[24] = Value(true), a[27] = Value(1990), a[28] = Value(2200);
  return TGet::New(Args(a));
}

std::shared_ptr<TSay> label(RecDialog& rd, int top, int left, const std::string& t, int width) {
  return TSay::New(Args(sized({Value(top), Value(left), Value(t), obj(rd.dlg), Value(), Value(), Value(), Value(), Value(),
                               Value(true), Value(0LL), Value(kGrey), Value(width), Value(18)},
                              14)));
}

void button(RecDialog& rd, int top, int left, const std::string& caption, std::function<void()> action, int width = 90,
            int height = 28) {
  TButtonBmp::New(Args(sized({Value(top), Value(left), Value(caption), obj(rd.dlg), block([action](Args) {
                                action();
                                return Value();
                              }),
                              Value(width), Value(height), Value(), Value(), Value(), Value(true)},
                             19)));
}

// Imprimir calls EJECUTAR with the script name, but only when that function is registered. With a
// non-zero gap, Salir sits gap pixels below Imprimir; with a zero gap it sits on the same row, 140
// pixels to the right.
void printAndExit(RecDialog& rd, int top, std::function<std::string()> script, int left = 312, int gap = 40) {
  // The raw pointer stays valid because run is called on the same rd while it is still in scope.
  RecDialog* self = &rd;
  button(rd, top, left, "&Imprimir", [script] {
    std::string name = script();
    if (rt::findFunction("EJECUTAR")) rt::callFunction("EJECUTAR", std::vector<Value>{Value(name)});
  });
  button(rd, gap ? top + gap : top, gap ? left : left + 140, "&Salir", [self] { self->dlg->End(Value()); });
}

void run(RecDialog& rd, const char* frame, Value init = {}) {
  std::string f = frame;
  // Draws the bitmap whose handle is held in the named public, at 0,0 and 417 by 60, only when
  // both the device context and the handle are non-zero.
  Value painted = block([f](Args a) {
    kit::HDC dc = a[0].asInt();
    Value h = var(f.c_str());
    if (dc && h.asInt()) kit::DrawBitmap(dc, h.asInt(), 0, 0, 417, 60);
    return Value();
  });
  int prev = engine().current();
  // rd is on the g_open stack only while ActivateDlg runs.
  g_open.push_back(&rd);
  rd.dlg->ActivateDlg({}, {}, painted, true, {}, true, init);
  g_open.pop_back();
  // After closing, each handed control answers its recorded empty value and combos lose their
  // items. Parameter object members that still refer to these controls then read blanks, for
  // example Contr1 reads 0.
  for (auto& [c, empty] : rd.handed) {
    Value e = empty;
    c->bSetGet = block([e](Args) { return e; });
    if (auto cb = std::dynamic_pointer_cast<TComboBox>(c)) {
      cb->aItems.clear();
      cb->nAt = 0;
    }
  }
  // The area selected before opening is reselected, since the pickers and scripts may select
  // others.
  if (engine().area(prev)) engine().select(prev);
}


// ---------------------------------------------------------------- range pickers
// Picker families: the vehicle, owner and driver reports.
enum Family { kVeh = 1, kPro = 2, kCon = 3 };

// The fields whose values, joined, make the range key of an order (the order's key
// expression: "_Field->Marca+_Field->Linea" ...); the driver report's form 4 keys on plates.
std::vector<const char*> keyFields(int family, int order, bool vehiclesOfDriver) {
  // For example, vehicle order 3 yields MODELO, MARCA and LINEA, joined in that order; vehicle
  // orders outside 2 to 4 key on PLACA.
  if (family == kVeh) {
    switch (order) {
      case 2: return {"MARCA", "LINEA"};
      case 3: return {"MODELO", "MARCA", "LINEA"};
      case 4: return {"PROPIET"};
      default: return {"PLACA"};
    }
  }
  // For owners and drivers, order 2 keys on the name field and any other order keys on DOC_NUM.
  if (family == kCon && vehiclesOfDriver) return {"PLACA"};
  if (order == 2) return {family == kPro ? "PROPIET" : "CONDUCT"};
  return {"DOC_NUM"};
}

// The field searched under each column heading.
const std::vector<std::pair<std::string, const char*>>& searchFields(int family) {
  static const std::vector<std::pair<std::string, const char*>> veh = {
      {"Placa", "PLACA"}, {"Marca", "MARCA"}, {"Linea", "LINEA"}, {"Modelo", "MODELO"},
      {"Propietario", "PROPIET"}, {"Documento", "DOC_PROP"}};
  static const std::vector<std::pair<std::string, const char*>> pro = {{"Documento", "DOC_NUM"},
                                                                        {"Nombre", "PROPIET"}};
  // Drivers, and the vehicle columns of the form-4 picker.
  static const std::vector<std::pair<std::string, const char*>> con = {
      {"Documento", "DOC_NUM"}, {"Nombre", "CONDUCT"}, {"Placa", "PLACA"}, {"Marca", "MARCA"},
      {"Linea", "LINEA"}, {"Modelo", "MODELO"}, {"Propietario", "PROPIET"}};
  // Any family other than vehicles and owners gets the driver list.
  return family == kVeh ? veh : family == kPro ? pro : con;
}

// The column of the previous search step of each family (1 at start).
int& searchColumn(int family) {
  // Indexed by family & 3, so any int maps to one of the four entries.
  static int col[4] = {1, 1, 1, 1};
  return col[family & 3];
}

}  // namespace

// Joins the text of each key field of the current record in the current area; fields the table
// lacks are skipped. Returns false with no get, no area or at eof.
bool actuaGet(int family, const TGetPtr& get, int order, bool vehiclesOfDriver) {
  WorkArea* w = engine().area(engine().current());
  if (!get || !w || w->eof()) return false;
  std::string k;
  for (auto f : keyFields(family, order, vehiclesOfDriver))
    if (int pos = w->fieldPos(f)) k += w->fieldGet(pos).asString();
  get->VarPut(Value(k));
  get->Refresh();
  return true;
}

// One incremental search step. Only characters (as typed: keypad digits arrive as digits)
// and Backspace count; navigation and other control keys leave the text alone.
void searchStep(int family, int key, rt::Object* label, std::string& text, TXBrowse& b) {
  // The browse's own area when it shows one; otherwise the current area.
  WorkArea* w = engine().area(b.nSource == TXBrowse::Src::Area && b.nArea ? b.nArea : engine().current());
  int col = b.nColSel;
  int& last = searchColumn(family);
  // Key 8 is Backspace; characters run from 32 to 255, excluding 127.
  bool typed = key == 8 || (key >= 32 && key <= 255 && key != 127);
  // Moving to another column starts a new search text.
  if (col != last) text.clear();
  if (key == 8) {
    if (!text.empty()) text.pop_back();
  } else if (typed) {
    // letters count in capitals (Windows-1252: a-z and the accented letters)
    bool lower = (key >= 'a' && key <= 'z') || (key >= 0xE0 && key <= 0xFE && key != 0xF7);
    // For example, 'a' (97) becomes 'A' (65) and 0xE9 becomes 0xC9. 0xF7 is excluded from the
    // accented range.
    text += char(lower ? key - 32 : key);
  }
  last = col;
  // A search runs after a character or a Backspace, as long as some text is left.
  if (typed && w && !text.empty()) {
    uint32_t rec = w->recno();
    // The selected column is 1-based; out of range it gives an empty heading, which matches no
    // field.
    std::string heading = col >= 1 && size_t(col) <= b.aCols.size() ? b.aCols[size_t(col - 1)]->cHeader : std::string();
    int pos = 0;
    // The field whose heading matches the column; the last match wins.
    for (auto& [h, f] : searchFields(family))
      if (h == heading) pos = w->fieldPos(f);
    if (pos) {
      bool found = false;
      // A linear scan from the top for the first record whose field text starts with the search
      // text. The comparison is case-sensitive, so it relies on the stored data being upper-case
      // like the search text.
      for (w->goTop(); !w->eof(); w->skip(1))
        if (w->fieldGet(pos).asString().rfind(text, 0) == 0) {
          found = true;
          break;
        }
      // With no match, the record that was current before the scan is restored.
      if (!found) w->goTo(rec);
    }
  }
  if (label) {
    label->call("SetText", Value(text));
    label->call("Refresh");
  }
}

// All four columns go back to 1. The next step then clears its text only when its column differs
// from 1.
void resetRangeSearch() {
  for (int f = 0; f < 4; ++f) searchColumn(f) = 1;
}

namespace {

struct PickCol {
  const char* heading;
  const char* field;
  int width;
};
// The public variables naming the table and its index, the alias prefix, the order tag, the browse
// columns, and the family and order handed to actuaGet.
struct PickPlan {
  const char* tableVar;
  const char* indexVar;
  const char* prefix;
  std::string tag;  // "" : the order the table opens with
  std::vector<PickCol> cols;
  int family;
  int order;
  bool vehiclesOfDriver = false;
};

// Orders outside 2 to 4 behave as order 1: tag "Placa" with five columns.
PickPlan vehicleSpec(int order) {
  static const std::vector<PickCol> o1 = {{"Placa", "PLACA", 80}, {"Marca", "MARCA", 165}, {"Linea", "LINEA", 145},
                                          {"Modelo", "MODELO", 50}, {"Propietario", "PROPIET", 279}};
  switch (order) {
    case 2: return {"DATVEHIC", "DATVEHIX", "Tmx1", "MarLinU", {{"Marca", "MARCA", 174}, {"Linea", "LINEA", 155}}, kVeh, 2};
    case 3:
      return {"DATVEHIC", "DATVEHIX", "Tmx1", "PlaMarLinU",
              {{"Modelo", "MODELO", 50}, {"Marca", "MARCA", 165}, {"Linea", "LINEA", 145}}, kVeh, 3};
    case 4:
      return {"DATVEHIC", "DATVEHIX", "Tmx1", "PropietarU",
              {{"Propietario", "PROPIET", 328}, {"Documento", "DOC_PROP", 90}}, kVeh, 4};
    default: return {"DATVEHIC", "DATVEHIX", "Tmx1", "Placa", o1, kVeh, 1};
  }
}
// Order 2 shows the name first under the name tag. Any other order shows the document first under
// "Nit" and is passed on as order 1.
PickPlan personSpec(int family, int order) {
  bool owner = family == kPro;
  const char* name = owner ? "PROPIET" : "CONDUCT";
  std::vector<PickCol> cols = order == 2 ? std::vector<PickCol>{{"Nombre", name, 264}, {"Documento", "DOC_NUM", 105}}
                                         : std::vector<PickCol>{{"Documento", "DOC_NUM", 105}, {"Nombre", name, 264}};
  return {owner ? "DATPROPI" : "DATCONDU", owner ? "DATPROPX" : "DATCONDX", owner ? "TmX1" : "TmC1",
          order == 2 ? (owner ? "Propiet" : "Conduct") : "Nit", cols, family, order == 2 ? 2 : 1};
}
// The driver report's form 4: the vehicle table in the order it opens with.
PickPlan vehiclesOfDriverSpec() {
  PickPlan v = vehicleSpec(1);
  v.prefix = "TmV1", v.tag = "", v.family = kCon, v.vehiclesOfDriver = true;
  return v;
}

// Opens the table under a new alias and shows a browse in a popup. Choosing a row copies its key
// into get and ends the popup. The picker's area is always closed afterwards, and the previous
// selection is restored.
void picker(const PickPlan& sp, const TGetPtr& get, const TDialogPtr& owner) {
  if (!get) return;
  int prev = engine().current();
  kit::RECT ownerRect{};
  // The owner's position is read only when the owner has a window.
  bool placed = owner && owner->hWnd;
  if (placed) ownerRect = kit::GetWindowRect(owner->hWnd);
  std::string alias = getNewAlias(sp.prefix);
  std::vector<Value> a = {var(sp.tableVar), Value(alias), var(sp.indexVar)};
  dbUse(Args(a));
  WorkArea* w = engine().area(engine().areaOf(alias));
  // If the table did not open, the previous area is reselected and nothing is shown.
  if (!w) {
    if (engine().area(prev)) engine().select(prev);
    return;
  }
  int area = w->number();
  // The tag is set only when the table has it; otherwise the opening order stays.
  if (!sp.tag.empty() && w->orderNumber(sp.tag)) w->setOrder(w->orderNumber(sp.tag));
  w->goTop();
  auto dlg = TDialog::New(0, 0, 0, 0, "", "", Value(), false, Value(kit::WS_POPUP), Value(0LL), Value(kGrey), nullptr,
                          nullptr, true, Value(), nullptr, Value(), 392, 320);
  auto b = TXBrowse::New(8, 8, 374, 236, dlg, alias);
  b->oFont = kit::TFont::New("Ms Sans Sefif", 0, -10);
  b->SetColor(Value(0LL), Value(16448250LL));
  b->lColMovable = false;
  b->nLineStyle = 4;
  b->l3DLook = true;
  b->nRowDelta = 1;
  b->nHeaderDelta = 5;
  // An empty table gives a length of 0; otherwise the key count is used.
  b->nLen = w->eof() ? 0 : (long long)w->keyCount();
  // The COLORBRW hook is applied only when it is defined.
  if (rt::findFunction("COLORBRW")) rt::callFunction("COLORBRW", std::vector<Value>{obj(b)});
  for (auto& c : sp.cols) b->AddCol(rt::W(c.heading), Value(c.field), c.width);
  RecDialog rd;
  rd.dlg = dlg;
  label(rd, 252, 10, "Buscando:", 70);
  auto text = std::make_shared<std::string>();
  auto found = label(rd, 252, 85, "", 290);
  std::weak_ptr<TDialog> wd = dlg;
  PickPlan plan = sp;
  // Reselects the picker's area before reading the key, because the current area may have changed.
  // wd is weak so that blocks stored on the dialog's browse do not keep the dialog alive.
  auto take = [plan, wd, get, area] {
    if (engine().area(area)) {
      engine().select(area);
      actuaGet(plan.family, get, plan.order, plan.vehiclesOfDriver);
    }
    if (auto d = wd.lock()) d->End(Value());
  };
  b->bLDblClick = block([take](Args) {
    take();
    return Value();
  });
  // Enter chooses a row just as a double click does.
  b->bEnter = b->bLDblClick;
  int family = sp.family;
  TXBrowse* bp = b.get();
  TSay* fl = found.get();
  // Each key runs one search step on the picker's area, then moves the browse to the record found.
  b->bKeyChar = block([family, bp, area, fl, text](Args a) {
    if (!engine().area(area)) return Value();
    engine().select(area);
    searchStep(family, int(a[0].asInt()), fl, *text, *bp);
    bp->GoToBook(engine().area(area)->recno());
    bp->Refresh();
    return Value();
  });
  button(rd, 280, 60, "S&eleccionar", take);
  button(rd, 280, 230, "S&alir", [wd] {
    if (auto d = wd.lock()) d->End(Value());
  });
  // Kept on g_pickers only while the popup is active.
  g_pickers.push_back(dlg);
  // Shown 10 pixels above and 170 to the right of the report dialog's top-left corner.
  dlg->ActivateDlg({}, {}, {}, !placed, {}, true, block([b, dlg, placed, ownerRect](Args) {
    if (placed) dlg->Move(ownerRect.top - 10, ownerRect.left + 170);
    b->SetFocus();
    return Value();
  }));
  g_pickers.pop_back();
  // The range field takes the focus and the cursor goes on from it as after Enter there. The
  // Enter is posted: it acts once the report dialog is active again, whose activation hands
  // the focus back to the button that opened the picker.
  if (get->hWnd) {
    get->SetFocus();
    std::weak_ptr<TGet> wg = get;
    QTimer::singleShot(0, [wg] {
      auto g = wg.lock();
      if (!g || !g->hWnd || !kit::IsWindow(g->hWnd) || !g->oWnd) return;
      kit::TWindowPtr parent = g->oWnd;
      g->SetFocus();
      parent->nLastKey = kit::VK_RETURN;
      parent->GoNextCtrl(g->hWnd);
    });
  }
  // The alias opened by the picker is closed whether or not a row was chosen.
  engine().close(area);
  if (engine().area(prev)) engine().select(prev);
}

}  // namespace

void filtInf(int family, const TGetPtr& get, const TDialogPtr& dlg, int order, bool vehiclesOfDriver) {
  // An order below 1 is treated as 1.
  order = std::max(1, order);
  if (family == kVeh) picker(vehicleSpec(order), get, dlg);
  else if (family == kCon && vehiclesOfDriver) picker(vehiclesOfDriverSpec(), get, dlg);
  else picker(personSpec(family, order), get, dlg);
}

namespace {
// Form, order and range: the vehicle, owner and driver reports.
struct RangeSpec {
  const char* objName;
  std::string title;
  int height;
  const char* frame;
  std::vector<std::string> forms;
  std::vector<std::string> orders;
  std::string family;  // "InfVeh" ...
  bool drivers = false;
};

void rangeDialog(const RangeSpec& sp) {
  RT_FRAME(sp.family == "InfVeh" ? "INFORMVEHIC" : sp.family == "InfPro" ? "INFORMPROPI" : "INFORMCONDU");
  // Contr1 and Contr2 start nil; the range members start as 40 spaces, matching what blank writes.
  if (auto o = object(sp.objName)) {
    o->add("Contr1", Value());
    o->add("Contr2", Value());
    o->add("Contr3", Value(std::string(40, ' ')));
    o->add("Contr4", Value(std::string(40, ' ')));
  }
  RecDialog rd;
  rd.dlg = newDialog(sp.title, sp.height, 415);
  // The forms group grows by 20 pixels per form; with three forms its bottom is 140.
  int formsBottom = 80 + 20 * int(sp.forms.size());
  groupBox(rd, 62, 20, formsBottom, 300, "Forma: ");
  auto from = std::make_shared<TGetPtr>(), to = std::make_shared<TGetPtr>();
  auto order = std::make_shared<TComboBoxPtr>();
  auto form = std::make_shared<std::shared_ptr<TRadMenu>>();
  // Both range fields are reset to 40 spaces whenever the form or the order changes.
  auto blank = [from, to] {
    for (auto g : {*from, *to})
      if (g) {
        g->VarPut(Value(std::string(40, ' ')));
        g->Refresh();
      }
  };
  bool drivers = sp.drivers;
  auto orders = sp.orders;
  *form = radio(rd, 78, 40, sp.forms, 240, [blank, drivers, order, form, orders] {
    if (drivers && *order && *form) {
      // In the driver report, form 4 limits the order list to "Placa"; any other form restores the
      // full list.
      std::vector<std::string> items = (*form)->nOption() == 4 ? std::vector<std::string>{"Placa"} : orders;
      (*order)->SetItems(items);
      (*order)->VarPut(Value(items.front()));
      (*order)->Select(1);
      (*order)->Refresh();
    }
    blank();
  });
  // The order group starts just below the forms group, and the filter group starts 48 pixels
  // lower.
  int top = formsBottom + 4;
  groupBox(rd, top, 20, top + 44, 300, "Ordenado por: ");
  *order = combo(rd, top + 16, 40, 240, sp.orders, blank, false);
  top += 48;
  groupBox(rd, top, 20, top + 66, 300, "Filtro: ");
  int family = sp.family == "InfVeh" ? kVeh : sp.family == "InfPro" ? kPro : kCon;
  std::weak_ptr<TDialog> wd = rd.dlg;
  auto pick = [family, order, form, wd](const std::shared_ptr<TGetPtr>& g) {
    // The order is the combo's nAt, or 1 before the combo exists. Driver form 4 makes the picker
    // list vehicles.
    filtInf(family, *g, wd.lock(), *order ? (*order)->nAt : 1, family == kCon && *form && (*form)->nOption() == 4);
  };
  // Each field is followed in the tab order by its "<-" button.
  label(rd, top + 16, 30, "Desde: ", 50);
  *from = edit(rd, top + 14, 80, 180, Value(std::string(10, ' ')), "@!", false);
  button(rd, top + 14, 266, "<-", [pick, from] { pick(from); }, 26, 22);
  label(rd, top + 42, 30, "Hasta: ", 50);
  *to = edit(rd, top + 40, 80, 180, Value(std::string(10, ' ')), "@!", false);
  button(rd, top + 40, 266, "<-", [pick, to] { pick(to); }, 26, 22);
  hand(rd, sp.objName, "Contr1", *form, Value(0));
  hand(rd, sp.objName, "Contr2", *order, Value(""));
  hand(rd, sp.objName, "Contr3", *from, Value(""));
  hand(rd, sp.objName, "Contr4", *to, Value(""));
  std::string fam = sp.family;
  auto f = *form;
  // The script name is the family plus the form number; "InfPro" with form 3 gives "InfPro3", and
  // a form below 1 counts as 1.
  printAndExit(rd, 90, [fam, f] { return fam + std::to_string(std::max(1, f->nOption())); });
  run(rd, sp.frame);
}

// The order item chosen in a report dialog (Contr2's nAt).
int optionOfMember(const char* objName) {
  auto o = object(objName);
  // Returns 1 when the object or Contr2 is missing, or when Contr2 is not a combo.
  if (!o || !o->isDef("Contr2")) return 1;
  auto c = o->get("Contr2").as<TComboBox>();
  return c ? std::max(1, c->nAt) : 1;
}
// A form given as the radio group or as its option number.
int formOf(const Value& v) {
  // A value that is neither a radio group nor a number gives 0.
  if (auto r = v.as<TRadMenu>()) return r->nOption();
  return v.isNumber() ? int(v.asInt()) : 0;
}

}  // namespace

// Null when no record report dialog is running.
TDialogPtr openRecordReportDialog() { return g_open.empty() ? nullptr : g_open.back()->dlg; }
// Null when no range picker is shown.
TDialogPtr openRangePicker() { return g_pickers.empty() ? nullptr : g_pickers.back(); }

void informVehic() {
  rangeDialog({"OINFVEH", rt::W("Informe Vehículos"), 285, "HMARCO205", {"Resumido", "Detallado "},
               {"Placa", rt::W("Marca + Línea"), rt::W("Modelo + Marca + Línea"), "Propietario"}, "InfVeh"});
}
void informPropi() {
  rangeDialog({"OINFPRO", "Informe Propietarios", 285, "HMARCO206", {"Resumido", "Detallado ", rt::W("Vehículos")},
               {"Documento", "Nombre"}, "InfPro"});
}
void informCondu() {
  rangeDialog({"OINFCON", "Informe Conductores", 305, "HMARCO207",
               {"Resumido", "Detallado ", rt::W("Vehículos por Conductor"), rt::W("Conductores por Vehículo")},
               {"Documento", "Nombre"}, "InfCon", true});
}

void informVencim() {
  RT_FRAME("INFORMVENCIM");
  // The due-dates dialog uses the vehicle report's parameter object and clears all four of its
  // members.
  if (auto o = object("OINFVEH"))
    for (const char* m : {"Contr1", "Contr2", "Contr3", "Contr4"}) o->add(m, Value());
  std::vector<std::string> vehicles = {"Seleccione....."};
  {
    int prev = engine().current();
    std::string alias = getNewAlias("Tmx1");
    std::vector<Value> a = {var("DATVEHIC"), Value(alias), var("DATVEHIX")};
    dbUse(Args(a));
    if (WorkArea* w = engine().area(engine().areaOf(alias))) {
      auto f = [w](const char* n) { return w->fieldGet(w->fieldPos(n)).asString(); };
      // Each entry is the plate, two spaces, the trimmed brand, a space and the line, after a
      // leading placeholder item.
      for (w->goTop(); !w->eof(); w->skip(1)) vehicles.push_back(f("PLACA") + "  " + rt::trimSpaces(f("MARCA")) + " " + f("LINEA"));
      // The temporary alias is closed as soon as the list is built.
      engine().close(w->number());
    }
    if (engine().area(prev)) engine().select(prev);
  }
  RecDialog rd;
  rd.dlg = newDialog("Informe Vencimientos", 300, 415);
  groupBox(rd, 64, 20, 154, 390, "Forma: ");  // month and year inside it
  auto month = std::make_shared<TComboBoxPtr>();
  auto year = std::make_shared<TGetPtr>();
  auto yearLabel = std::make_shared<std::shared_ptr<TSay>>();
  auto form = std::make_shared<std::shared_ptr<TRadMenu>>();
  auto rule = [month, year, yearLabel, form] {
    // Month, year and the year label are shown only for option 2.
    bool show = *form && (*form)->nOption() == 2;
    for (std::shared_ptr<TControl> c : {std::shared_ptr<TControl>(*month), std::shared_ptr<TControl>(*year),
                                        std::shared_ptr<TControl>(*yearLabel)})
      if (c) show ? c->Show() : c->Hide();
  };
  *form = radio(rd, 80, 40, {"Listado General" + std::string(11, ' '), "Vencimientos por mes "}, 200, rule);
  *month = combo(rd, 84, 250, 120,
                 {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre",
                  "Noviembre", "Diciembre"},
                 nullptr, false);
  *yearLabel = label(rd, 128, 250, rt::W("Año:"), 40);
  // The year field starts at the current year from the script functions YEAR and DATE.
  int yearNow = int(rt::callFunction("YEAR", std::vector<Value>{rt::callFunction("DATE")}).asInt());
  *year = edit(rd, 124, 295, 75, Value(yearNow), "@ 9999", true);
  groupBox(rd, 162, 20, 215, 390, rt::W("Vehículo: "));
  auto vehicle = combo(rd, 180, 35, 340, vehicles, nullptr, true);
  hand(rd, "OINFVEH", "Contr1", *form, Value(0));
  hand(rd, "OINFVEH", "Contr2", *month, Value(""));
  hand(rd, "OINFVEH", "Contr3", *year, Value(0));
  hand(rd, "OINFVEH", "Contr4", vehicle, Value(""));
  // With a zero gap and left 90, Salir sits on the same row at 230.
  printAndExit(rd, 235, [] { return std::string("InfVen1"); }, 90, 0);
  Value init = block([rule](Args) {
    rule();
    return Value();
  });
  // Month and year hidden while form 1 is selected, also when the dialog opens.
  run(rd, "HMARCO208", init);
}


// ---------------------------------------------------------------- INFORMES01
namespace {

// The menu window and its pages. exit is set by the Salir link and returned by the window's valid
// block.
struct ControlWindow {
  TDialogPtr wnd;
  std::shared_ptr<TPages> pages;
  bool exit = false;
};
// Points at the running menu only while its ActivateDlg runs.
ControlWindow* g_control = nullptr;

std::shared_ptr<TSTSay> link(const Value& parent, int row, int col, const std::string& text, int width, int height,
                             kit::TFontPtr font, long long colour, Value back = Value()) {
  auto say = TSTSay::New(Args(sized({Value(row), Value(col), parent, Value(text), Value(width), Value(height),
                                     obj(font), Value(colour), back},
                                    13)));
  // Every link shows the HAND cursor.
  say->oCursor = kit::TCursor::New("HAND");
  return say;
}

// One page: its title, the "Seleccione Informe" group and its links.
TDialogPtr reportPage(TPages& pages, const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& links) {
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(kGrey));
  Value p = obj(page);
  TSTSay::New(Args(sized({Value(16), Value(150), p, Value(title), Value(260), Value(30),
                          obj(kit::TFont::New("Arial", 0, -16, true)), Value(0LL), Value(), Value(true)},
                         13)));
  namespace rl = reportlinks;
  const int count = int(links.size());
  // The link colour comes from COLOROFFINF when it is a number; otherwise 16777215 is used.
  long long off = var("COLOROFFINF").isNumber() ? var("COLOROFFINF").asInt() : 16777215;
  rl::addLinkBox(p, count, off);
  int row = rl::kLinkTop;
  for (auto& [text, fn] : links) {
    auto say = link(p, row, rl::kLinkLeft, text, rl::kLinkWidth, rl::kLinkHeight, kit::TFont::New("Arial", 0, -12, true),
                    off, rl::panelColour(off));
    std::weak_ptr<TSTSay> ws = say;
    std::string name = fn;
    say->lWantClick = true;
    // A click calls the link's named function when it is registered, then RESTAURACLRSAYINF on the
    // link, if the link still exists.
    say->bLClicked = block([ws, name](Args) {
      if (rt::findFunction(name)) rt::callFunction(name);
      if (auto x = ws.lock())
        if (rt::findFunction("RESTAURACLRSAYINF")) rt::callFunction("RESTAURACLRSAYINF", std::vector<Value>{obj(x)});
      return Value();
    });
    // Mouse moves pass their first two arguments and the link to MISENSITIBSAYINF, when that
    // function exists.
    say->bMMoved = block([ws](Args a) {
      if (auto x = ws.lock())
        if (rt::findFunction("MISENSITIBSAYINF"))
          rt::callFunction("MISENSITIBSAYINF", std::vector<Value>{a[0], a[1], obj(x)});
      return Value();
    });
    row += rl::kLinkStep;
  }
  // Each page paints the HMARCO1 bitmap when there is both a device context and a handle.
  page->bPainted = block([](Args a) {
    kit::HDC dc = a[0].asInt();
    Value frame = var("HMARCO1");
    if (dc && frame.asInt()) kit::DrawBitmap(dc, frame.asInt(), 0, 0);
    return Value();
  });
  return page;
}

// Page n (1 Fichas, 2 Ingresos, 3 Egresos) of the report pages.
void paginaInf(ControlWindow& cw, int n) {
  // Any n other than 1 to 3 adds no page.
  if (n == 1)
    reportPage(*cw.pages, "Informes:  Fichas",
               {{rt::W("- Vehículos"), "INFORMVEHIC"}, {"- Propietarios", "INFORMPROPI"}, {"- Conductores", "INFORMCONDU"}});
  else if (n == 2)
    reportPage(*cw.pages, "Informes:  Ingresos", {{"- Ingresos", "INFORMING1"}});
  else if (n == 3)
    reportPage(*cw.pages, "Informes:  Egresos", {{"- Egresos", "INFORMEGR1"}});
}

void createPagesInf(ControlWindow& cw) {
  std::vector<Value> a = {Value(1), Value(150), Value(400), Value(620), obj(cw.wnd), Value(true)};
  cw.pages = TPages::New(Args(a));
  for (int n = 1; n <= 3; ++n) paginaInf(cw, n);
  // Page 1 is shown first.
  cw.pages->SetOption(1);
}

}  // namespace

void informes01() {
  RT_FRAME("INFORMES01");
  ControlWindow cw;
  auto brush = kit::TBrush::New("", 0, "", "Brush0");
  long long style = kit::DS_MODALFRAME | kit::WS_POPUP | kit::WS_VISIBLE | kit::WS_CAPTION | kit::WS_SYSMENU |
                    kit::WS_MINIMIZEBOX | kit::WS_THICKFRAME;
  cw.wnd = TDialog::New(0, 0, 400, 620, "Control Informes", "", Value(), false, Value(style), Value(), Value(), brush,
                        nullptr, true);
  Value w = obj(cw.wnd);
  TSTSay::New(Args(sized({Value(10), Value(8), w, Value(rt::W("Menú Informes")), Value(140), Value(28),
                          obj(kit::TFont::New("Arial", 0, -16, true, true, 0, 0, 0, true)), Value(345605LL), Value(),
                          Value(true)},
                         13)));
  ControlWindow* self = &cw;
  int row = 50;
  const char* names[] = {"Fichas", "Ingresos", "Egresos", "Salir"};
  for (int i = 0; i < 4; ++i) {
    bool salir = i == 3;
    // Salir is taller, uses a larger font and leaves a 40-pixel gap; the other links step 28
    // pixels.
    auto say = link(w, row, 12, names[i], 136, salir ? 24 : 20,
                    kit::TFont::New("Arial", 0, salir ? -14 : -12, true, false, 0, 0, 0, true), 16711680LL);
    say->lWantClick = true;
    say->bLClicked = block([self, i, salir](Args) {
      // Salir sets exit, closes every work area and ends the window; the other links switch to
      // page i + 1.
      if (salir) {
        self->exit = true;
        engine().closeAll();
        self->wnd->End();
      } else if (self->pages) {
        self->pages->SetOption(i + 1);
      }
      return Value();
    });
    row += salir ? 40 : 28;
  }
  Value painted = block([](Args a) {
    kit::HDC dc = a[0].asInt();
    if (!dc) return Value();
    struct Pic {
      const char* file;
      int row, col;
    } pics[] = {{".\\BMPS\\Daro1.BMP", 260, 35}, {".\\BMPS\\REZIDOZI3.BMP", 320, 20}};
    // Each picture is read from disk on every paint and deleted after drawing; missing files are
    // skipped.
    for (auto& p : pics) {
      kit::HGDI h = kit::ReadBitmap(rt::hostPath(p.file));
      if (h) {
        kit::DrawBitmap(dc, h, p.row, p.col);
        kit::DeleteObject(h);
      }
    }
    return Value();
  });
  // The pages are built in the init block, once the window exists.
  Value init = block([self](Args) {
    createPagesInf(*self);
    return Value();
  });
  Value valid = block([self](Args) { return Value(self->exit); });
  g_control = &cw;
  cw.wnd->ActivateDlg({}, {}, painted, true, valid, true, init);
  g_control = nullptr;
}

TDialogPtr openControlInformes() { return g_control ? g_control->wnd : nullptr; }

void registerRecInfFunctions() {
  rt::registerFunction("INFORMES01", [](Args) { informes01(); return Value(); });
  // FILTINFVEH(oGet, oDlg), FILTINFPRO(oGet, oDlg), FILTINFCON(oGet, oDlg, oForm): the range
  // pickers for the order chosen in the report's parameter object.
  rt::registerFunction("FILTINFVEH", [](Args a) {
    // The order is the item chosen in the report's Contr2.
    filtInf(kVeh, a[0].as<TGet>(), a[1].as<TDialog>(), optionOfMember("OINFVEH"));
    return Value();
  });
  rt::registerFunction("FILTINFPRO", [](Args a) {
    filtInf(kPro, a[0].as<TGet>(), a[1].as<TDialog>(), optionOfMember("OINFPRO"));
    return Value();
  });
  rt::registerFunction("FILTINFCON", [](Args a) {
    // A third argument naming form 4 makes the driver picker list vehicles.
    filtInf(kCon, a[0].as<TGet>(), a[1].as<TDialog>(), optionOfMember("OINFCON"), formOf(a[2]) == 4);
    return Value();
  });
  // ACTUAGETVEH(oGet [, nOrder]), ACTUAGETPRO(oGet [, nOrder]), ACTUAGETCON(oGet [, nOrder [, oForm]]):
  // the current record's range key into the field; the order defaults to the report's choice.
  auto actua = [](int family, const char* objName) {
    return [family, objName](Args a) {
      // A numeric second argument overrides the report's order choice.
      int order = a[1].isNumber() ? int(a[1].asInt()) : optionOfMember(objName);
      return Value(actuaGet(family, a[0].as<TGet>(), order, family == kCon && formOf(a[2]) == 4));
    };
  };
  rt::registerFunction("ACTUAGETVEH", actua(kVeh, "OINFVEH"));
  rt::registerFunction("ACTUAGETPRO", actua(kPro, "OINFPRO"));
  rt::registerFunction("ACTUAGETCON", actua(kCon, "OINFCON"));
  // BUSCAINCREMENTVH/PR/CN(nKey, oSay, @cText, oBrw): one incremental search step over the
  // browse's table; the browse is the caller's to refresh.
  auto busca = [](int family) {
    return [family](Args a) {
      auto b = a[3].as<TXBrowse>();
      std::string text = a[2].isString() ? a[2].asString() : std::string();
      // The text is updated in place and written back through by-reference argument 2, even when
      // there is no browse.
      if (b) searchStep(family, int(a[0].asInt()), a[1].asObject().get(), text, *b);
      rt::setByRef(2, Value(text));
      return Value(true);
    };
  };
  rt::registerFunction("BUSCAINCREMENTVH", busca(kVeh));
  rt::registerFunction("BUSCAINCREMENTPR", busca(kPro));
  rt::registerFunction("BUSCAINCREMENTCN", busca(kCon));
  // The report pages of the open "Control Informes" window when it has none yet, and its pages
  // one by one; nothing when no such window is open.
  rt::registerFunction("CREATEPAGESINF", [](Args) {
    // Pages are built only for an open menu window with a handle that has no pages yet.
    if (g_control && g_control->wnd && g_control->wnd->hWnd && !g_control->pages) createPagesInf(*g_control);
    return Value();
  });
  for (int n = 1; n <= 3; ++n)
    rt::registerFunction("PAGINAINF" + std::to_string(n), [n](Args) {
      if (g_control && g_control->pages) paginaInf(*g_control, n);
      return Value();
    });
  rt::registerFunction("INFORMVEHIC", [](Args) { informVehic(); return Value(); });
  rt::registerFunction("INFORMPROPI", [](Args) { informPropi(); return Value(); });
  rt::registerFunction("INFORMCONDU", [](Args) { informCondu(); return Value(); });
  rt::registerFunction("INFORMVENCIM", [](Args) { informVencim(); return Value(); });
}

}  // namespace rb
