// The assignments page: the two trees, the assignment dialog, its pickers, the save and the
// delete.
#include "records/assignments.h"

#include <QTimer>
#include <algorithm>
#include <unordered_map>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "common.h"
#include "controls/button.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/say.h"
#include "dbf/functions.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "rt/func.h"
#include "tables/dictionary.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using namespace rec;
using rt::dbf::engine;

namespace {

// Separates the values inside a leaf's cargo; confirmation messages also use it to break lines.
constexpr const char* kCrLf = "\r\n";
constexpr long long kNavy = 8388608;
constexpr const char* kAssignmentsText = "conductores por veh\xED" "culo";  // the table as messages name it
inline constexpr const char* kPairTaken = "Ya existe una asignaci\xF3n de ese conductor a ese veh\xED" "culo.";
inline constexpr const char* kGone = "La asignaci\xF3n ya no existe: fue borrada o cambiada en otra terminal.";

// ---- state of the page and of its dialog (one of each: the window is modal) ----
struct PageState {
  std::weak_ptr<TDialog> page;
  std::string veh, own, drv, asg;
  std::weak_ptr<TRadMenu> radio;  // held by the page (its cargo)
  // The option used when no radio group can be reached. The radio's value block and buildTree keep
  // it current.
  Value option = Value(1);
  // Set on the first paint of the tracked page, so tree 1 is built once and only when the page
  // shows.
  bool built = false;
};
PageState& pageState() {
  static PageState s;
  return s;
}

// State of one open assignment dialog. The dialog's blocks hold it only weakly, so its own
// controls do not keep it alive.
struct AsgDialog {
  TDialogPtr dlg;
  std::string mode, asg, veh, drv;
  std::string editPlate, editDoc;  // the pair of the assignment being edited
  // Passed to writeOverStored on save to notice a change made elsewhere since the dialog read the
  // record.
  StoredRecord read;               // the assignment as the dialog read it
  std::vector<TControlPtr> controls;
  // The same controls keyed by resource id; the init block uses it to focus button 210.
  std::map<int, TControlPtr> byId;
  Value radio, tree, page;
  // The controls in creation order, as the array the pickers scan for their label ids.
  Value aControls() const {
    std::vector<Value> v;
    for (auto& c : controls) v.push_back(obj(c));
    return Value::array(v);
  }
};
// Saved and restored around each modal run, so an inner dialog does not leave a stale entry
// behind.
std::shared_ptr<AsgDialog>& asgDialog() {
  static std::shared_ptr<AsgDialog> s;
  return s;
}
TDialogPtr& pickerOpen() {
  static TDialogPtr d;
  return d;
}
TDialogPtr& detailsOpen() {
  static TDialogPtr d;
  return d;
}

// Pads with spaces or cuts to exactly n characters. For example, ("AB", 4) gives "AB  " and
// ("ABCDEF", 4) gives "ABCD"; seek keys need these fixed widths.
std::string padCut(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Non-strings answer a static empty string, so callers can take a reference without copying or
// checking the type.
const std::string& text(const Value& v) {
  static const std::string none;
  return v.isString() ? v.asString() : none;
}

std::string textVar(std::string_view name) { return text(var(name)); }

const std::vector<Value>& items(const Value& list) {
  static const std::vector<Value> none;
  return list.isArray() ? list.asArray()->items : none;
}

// An empty string for a non-array row or an index past its end.
const std::string& item(const Value& row, size_t i) {
  static const std::string none;
  const auto& it = items(row);
  return i < it.size() ? text(it[i]) : none;
}

// The values of a leaf, joined as its cargo.
std::string joinCargo(const Value& row) {
  return item(row, 0) + kCrLf + item(row, 1) + kCrLf + item(row, 2) + kCrLf + item(row, 3);
}

// For example, "A\r\nB\r\n\r\nD" splits into {"A","B","","D"}. "A\r\nB\r\nC\r\n" gives three
// pieces because an empty last piece is dropped, and an empty string gives none.
std::vector<std::string> splitCargo(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t p = s.find(kCrLf, at);
    if (p == std::string::npos) break;
    out.push_back(s.substr(at, p - at));
    at = p + 2;
  }
  if (at < s.size()) out.push_back(s.substr(at));
  return out;
}

// The fields a simple key expression ("PLACA+DOC_NUM") joins; empty when it is anything else.
std::vector<int> keyFields(WorkArea* w, const std::string& key) {
  std::vector<int> out;
  size_t at = 0;
  // The <= lets the empty piece after a trailing '+' be examined, and that piece is then refused.
  while (at <= key.size()) {
    size_t plus = key.find('+', at);
    std::string name = trim(key.substr(at, plus == std::string::npos ? std::string::npos : plus - at));
    int pos = name.empty() ? 0 : w->fieldPos(name);
    if (pos <= 0 || w->fieldGet(pos).type() != rt::Type::String) return {};
    out.push_back(pos);
    if (plus == std::string::npos) break;
    at = plus + 1;
  }
  return out;
}

// One table read whole under a fresh alias, in its first order, then closed. An order on
// plain text fields is read in record order and sorted here (ties in record order, as the
// index keeps them): the same list, without walking the index.
Value readTable(const char* table, const char* prefix, std::initializer_list<const char*> fields) {
  std::vector<Value> rows;
  const TableLayout* l = findLayout(table);
  // Without a layout, no table is opened and the list is empty.
  if (!l) return Value::array();
  std::string alias = getNewAlias(prefix);
  dbUse(Args(std::vector<Value>{Value(tableFileOf(*l)), Value(alias), Value(indexFileOf(*l))}));
  if (WorkArea* w = area(alias)) {
    std::vector<int> pos;
    for (const char* f : fields) pos.push_back(w->fieldPos(f));
    auto row = [&] {
      std::vector<Value> r;
      r.reserve(pos.size());
      for (int p : pos) r.push_back(p > 0 ? w->fieldGet(p) : Value(""));
      return Value::array(std::move(r));
    };
    w->setOrder(1);
    w->goTop();
    // An empty table or one without an order is read in plain record order.
    std::vector<int> key = w->order() && !w->eof() ? keyFields(w, w->orderKey(1)) : std::vector<int>{};
    // Only a blank condition or "!DELETED()" is reproduced here; any other filter falls back to
    // walking the index.
    if (!key.empty() && w->orderFor(1).find_first_not_of(" ") != std::string::npos &&
        rt::upper(trim(w->orderFor(1))) != "!DELETED()")
      key.clear();  // a condition other than the program's: the index decides
    if (key.empty()) {
      for (; !w->eof(); w->skip(1)) rows.push_back(row());
    } else {
      std::vector<std::pair<std::string, Value>> keyed;
      // Order 0 walks records physically. stable_sort then keeps equal keys in record order, the
      // way the index keeps them.
      w->setOrder(0);
      for (w->goTop(); !w->eof(); w->skip(1)) {
        std::string k;
        for (int p : key) k += w->fieldGet(p).asString();
        keyed.emplace_back(std::move(k), row());
      }
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      rows.reserve(keyed.size());
      for (auto& kv : keyed) rows.push_back(std::move(kv.second));
    }
    // The fresh alias is closed again, so reading leaves no extra area open.
    engine().close(w->number());
  }
  return Value::array(std::move(rows));
}

// The radio's option when a radio is given, else the stored option. Any value other than 2 counts
// as 1.
int currentOption(const Value& oRadio) {
  if (auto r = oRadio.as<TRadMenu>()) return r->nOption() == 2 ? 2 : 1;
  return pageState().option.asInt() == 2 ? 2 : 1;
}

// Falls back to the tracked page when oPage holds no dialog. Answers null when neither exists.
TTreeViewPtr rebuild(int option, const Value& oPage) {
  TDialogPtr page = oPage.as<TDialog>();
  if (!page) page = pageState().page.lock();
  if (!page) return nullptr;
  return option == 2 ? armarTree2(page) : armarTree1(page);
}

// OTREE holds the live tree. buildTree ends the old one and stores the new one, and poneACargos
// reads it.
TTreeViewPtr currentTree() { return var("OTREE").as<TTreeView>(); }

// The selected row's link when it is a leaf (indent level 3).
TTreeLinkPtr selectedLeaf(const TTreeViewPtr& tree) {
  if (!tree) return nullptr;
  TTreeLinkPtr l = tree->GetLinkAt(tree->GetCurSel());
  return l && l->IndentLevel == 3 ? l : nullptr;
}

// Positions the assignments area on plate + document; true when found.
bool seekPair(WorkArea* w, const std::string& plate, const std::string& doc) {
  if (!w) return false;
  const TableLayout* l = findLayout("CondxVeh");
  size_t plateLen = 7, docLen = 15;
  if (l)
    for (const auto& f : l->fields) {
      if (f.name == "PLACA") plateLen = size_t(f.width);
      if (f.name == "DOC_NUM") docLen = size_t(f.width);
    }
  w->setOrder(w->orderNumber("PlacaNit") ? w->orderNumber("PlacaNit") : 1);
  return w->seek(Value(padCut(plate, plateLen) + padCut(doc, docLen)), false, false);
}

// Tells the user the row vanished, and rebuilds so the tree no longer shows it.
void gone(int option, const Value& oPage) {
  prompts().msgStop(kGone, kAttention);
  rebuild(option, oPage);
}

// The pickers: the two variables take the chosen row's values, else keep theirs.
void picker(const std::string& alias, const char* what, const char* title, const char* head1, const char* head2,
            const char* field1, const char* field2, const char* var1, const char* var2, int label1, int label2,
            const Value& aControls) {
  if (!tableOpenOrSay(alias, what)) return;
  int prev = engine().current();
  // Kept so that cancelling the picker, or choosing no row, restores the previous values.
  Value keep1 = var(var1), keep2 = var(var2);
  WorkArea* w = select(alias);
  w->goTop();
  bool chosen = pickRow(alias, title, head1, field1, head2, field2, 360, pickerOpen());
  // Looked up again after the modal picker instead of reusing w, and checked for null before use.
  w = area(alias);
  if (chosen && w && !w->eof()) {
    putVar(var1, field(w, field1));
    putVar(var2, field(w, field2));
  } else {
    putVar(var1, keep1);
    putVar(var2, keep2);
  }
  // The dialog's labels show them.
  for (const Value& c : items(aControls))
    if (auto ctl = c.as<TControl>(); ctl && (ctl->nId == label1 || ctl->nId == label2)) send(c, "Refresh");
  // The picked table is left at its top, and the previous area is selected again.
  if (w) w->goTop();
  engine().select(prev);
}

}  // namespace

// ---------------------------------------------------------------- lists and trees
void actualizaArrays() {
  int prev = engine().current();
  putVar("ACONDUCTS", readTable("DatCondu", "Cond", {"DOC_NUM", "CONDUCT"}));
  putVar("AVEHICULS", readTable("DatVehic", "Vehi", {"PLACA", "MARCA"}));
  putVar("ACONDXVEH", readTable("CondxVeh", "CoxV", {"DOC_NUM", "CONDUCT", "PLACA", "MARCA"}));
  engine().select(prev);
}

// The document is padded or cut to 14 and the name trimmed and cut to 42. For example, ("123", "
// Ana ") gives "123" plus 11 spaces, then " -  Ana".
std::string leafDriverText(const std::string& doc, const std::string& name) {
  return padCut(doc, 14) + " -  " + trim(name).substr(0, 42);
}

std::string plateText(const std::string& plate, const std::string& brand) { return plate + " -  " + brand; }

namespace {

// Both trees: the top node, one middle node per row of `middles`, under each the assignments
// whose value at `key` equals the middle's first value, in ACONDXVEH order (one pass).
TTreeViewPtr buildTree(const TDialogPtr& page, int option) {
  // The previous tree is ended before the new one is made, so two trees never share the page.
  if (auto old = currentTree()) {
    old->End();
    putVar("OTREE", Value());
  }
  actualizaArrays();
  // Without a page the lists are still refreshed, but no tree is made.
  if (!page) return nullptr;
  std::vector<Value> a(21);
  a[0] = Value(78), a[1] = Value(1), a[2] = Value(468), a[3] = Value(321), a[4] = obj(page);
  a[5] = Value::array({Value("Mn_Audit1"), Value("mn_FoldClose"), Value("mn_FoldOpen"), Value("mn_Vehic1"), Value("mn_Trabaj2")});
  a[11] = Value(kNavy), a[12] = Value(16777215LL), a[13] = obj(font("Courier New", 11, false));
  a[16] = Value(true), a[17] = Value(3);
  TTreeViewPtr tree = TTreeView::New(Args(a));
  std::weak_ptr<TTreeView> wt = tree;
  // A weak pointer, so the tree's own right-click block does not keep the tree alive.
  tree->bRClicked = block([wt](Args x) {
    if (auto t = wt.lock()) menuTree(t, int(x[0].asInt()), int(x[1].asInt()));
    return Value();
  });
  const Value asg = var("ACONDXVEH");
  const auto& all = items(asg);
  // Option 1 groups assignments by plate (index 2) and option 2 by document (index 0). Each group
  // keeps ACONDXVEH order. The string_view keys point into asg's strings, which live until the
  // function returns.
  size_t key = option == 1 ? 2 : 0;  // plate, or document
  std::unordered_map<std::string_view, std::vector<size_t>> groups;
  groups.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) groups[item(all[i], key)].push_back(i);
  // The top node comes closed: closing every node and opening it again below leaves the same
  // rows as adding it open, with its rows made once.
  auto top = tree->GetRoot()->AddLastChild(option == 1 ? "Conductores por Veh\xED" "culo" : "Veh\xED" "culos por Conductor", 3, 2, false);
  const Value middles = var(option == 1 ? "AVEHICULS" : "ACONDUCTS");
  for (const Value& m : items(middles)) {
    const std::string &first = item(m, 0), &second = item(m, 1);
    auto node = option == 1 ? top->AddLastChild(plateText(first, second), 4, 4)
                            : top->AddLastChild(leafDriverText(trim(first), second), 5, 5);
    // A middle node is added even when nothing is assigned to it; it then stays childless.
    auto it = groups.find(first);
    if (it == groups.end()) continue;
    for (size_t i : it->second) {
      const Value& r = all[i];
      auto leaf = option == 1 ? node->AddLastChild(leafDriverText(item(r, 0), item(r, 1)), 0, 5)
                              : node->AddLastChild(plateText(item(r, 2), item(r, 3)), 0, 4);
      // The cargo holds all four values in both trees, so menuTree, the edit and the delete read
      // the same positions whichever option is shown.
      leaf->Cargo = Value(joinCargo(r));
    }
  }
  tree->CloseAll();  // rebuilds the rows, closes every node
  tree->Expand(0, 1);
  putVar("OTREE", obj(tree));
  // Recorded so currentOption, when called without a radio, matches the tree shown.
  pageState().option = Value(option);
  return tree;
}

}  // namespace

TTreeViewPtr armarTree1(const TDialogPtr& oPage) { return buildTree(oPage, 1); }
TTreeViewPtr armarTree2(const TDialogPtr& oPage) { return buildTree(oPage, 2); }

// Reads OTREE, not a tree given by the caller. Callers holding another tree swap OTREE around the
// call.
std::vector<std::string> poneACargos() {
  TTreeViewPtr tree = currentTree();
  if (!tree) return {};
  TTreeLinkPtr l = tree->GetLinkAt(tree->GetCurSel());
  if (!l || !l->Cargo.isString()) return {};
  return splitCargo(l->Cargo.asString());
}

void menuTree(const TTreeViewPtr& oTree, int, int) {
  if (!oTree || oTree->GetCurSel() <= 0 || !selectedLeaf(oTree)) return;
  // OTREE is swapped to oTree only for poneACargos, then put back.
  Value keep = var("OTREE");
  putVar("OTREE", obj(oTree));
  std::vector<std::string> vals = poneACargos();
  putVar("OTREE", keep);
  if (vals.empty()) return;
  auto dlg = TDialog::New(0, 0, 0, 0, "", "", Value(), false, Value(), Value(), Value(), kit::TBrush::Bitmap("Brush0"), nullptr,
                          true, Value(), nullptr, Value(), 520, 124);
  dlg->lTransparent = true;
  Value d = obj(dlg);
  const char* captions[] = {"Documento Conductor", "Nombre Conductor", "Veh\xED" "culo Placa", "Marca"};
  for (int i = 0; i < 4; ++i) {
    // Rows fall at 12, 38, 64 and 90, inside the 124-high window.
    int row = 12 + 26 * i;
    TSay::New(args({Value(row), Value(12), Value(captions[i]), d, Value(), Value(), Value(), Value(), Value(), Value(true),
                    Value(0LL), Value(), Value(140), Value(20)},
                   19));
    // Values missing from the cargo show as blank.
    std::string v = size_t(i) < vals.size() ? trim(vals[size_t(i)]) : std::string();
    TSay::New(args({Value(row), Value(156), Value(":  " + v), d, Value(), Value(), Value(), Value(), Value(), Value(true),
                    Value(kNavy), Value(), Value(350), Value(20)},
                   19));
  }
  // Kept and restored around the modal run, so openDetailsWindow answers the open window only
  // while it is shown.
  TDialogPtr previous = detailsOpen();
  detailsOpen() = dlg;
  dlg->ActivateDlg({}, {}, {}, true, {}, true);
  detailsOpen() = previous;
}

// ---------------------------------------------------------------- the dialog
void muestraCond(const std::string& cDrvAlias, const Value& aControls) {
  picker(cDrvAlias, "conductores", "Seleccione Conductor", "CC/NIT", "Nombre", "DOC_NUM", "CONDUCT", "MDOC_NUM",
         "MCONDUCT", 101, 102, aControls);
}

void muestraVeh(const std::string& cVehAlias, const Value& aControls) {
  picker(cVehAlias, "veh\xED" "culos", "Seleccione Veh\xED" "culo", "Placa", "Marca", "PLACA", "MARCA", "MPLACA", "MMARCA",
         103, 104, aControls);
}

// In mode "N" the variables start empty, with Lunes to Domingo as the days. In any other mode the
// selected leaf's pair is sought and the record loaded. The pair and the record as read are
// remembered for the save.
void newCondXVeh(const std::string& cMode, const std::string& cVehAlias, const Value&, const std::string&,
                 const std::string& cDrvAlias, const std::string& cAsgAlias, const Value& oRadio, const Value& oTree,
                 const Value& oPage) {
  static const std::vector<std::string> weekdays = {"Lunes", "Martes", "Mi\xE9rcoles", "Jueves", "Viernes", "Sabado", "Domingo"};
  // The dialog's close check reads LSALIRF1, and only the buttons set it.
  putVar("LSALIRF1", Value(false));
  if (!tableOpenOrSay(cAsgAlias, kAssignmentsText)) return;
  int prev = engine().current();
  WorkArea* w = select(cAsgAlias);
  auto st = std::make_shared<AsgDialog>();
  st->mode = cMode;
  st->asg = cAsgAlias;
  st->veh = cVehAlias;
  st->drv = cDrvAlias;
  st->radio = oRadio;
  st->tree = oTree;
  st->page = oPage;
  if (cMode == "N") {
    inicVar();
    putVar("MDIA_DES", Value("Lunes"));
    putVar("MDIA_HAS", Value("Domingo"));
  } else {
    TTreeViewPtr tree = oTree.as<TTreeView>() ? oTree.as<TTreeView>() : currentTree();
    // Outside "N", nothing opens without a selected leaf or with an empty table.
    if (!selectedLeaf(tree) || w->recCount() == 0) return;
    Value keep = var("OTREE");
    putVar("OTREE", obj(tree));
    std::vector<std::string> vals = poneACargos();
    putVar("OTREE", keep);
    std::string doc = vals.size() > 0 ? vals[0] : "", plate = vals.size() > 2 ? vals[2] : "";
    // The pair may have been deleted or changed at another workstation since the tree was built.
    if (!seekPair(w, plate, doc)) {
      gone(currentOption(oRadio), oPage);
      engine().select(prev);
      return;
    }
    igualVar();
    st->read = readStored();
    st->editPlate = plate;
    st->editDoc = doc;
  }

  auto dlg = recordDialog("Asignac\xEDon de Conductores", "DLG_CONDXVEH");
  st->dlg = dlg;
  Value d = obj(dlg);
  std::weak_ptr<AsgDialog> ws = st;
  auto add = [&](int id, TControlPtr c) {
    st->controls.push_back(c);
    st->byId[id] = c;
  };
  auto get = [&](int id, const char* v, const char* pict) {
    add(id, TGet::ReDefine(args({Value(id), varBlock(v), d, Value(), Value(pict)}, 20)));
  };
  get(105, "MCHOF_DES", "@ 99-99-9999");
  get(106, "MCHOF_HAS", "@ 99-99-9999");
  std::vector<Value> days;
  for (auto& s : weekdays) days.emplace_back(s);
  for (auto [id, v] : {std::pair<int, const char*>{107, "MDIA_DES"}, {108, "MDIA_HAS"}}) {
    std::vector<Value> box(17);
    box[0] = Value(id);
    box[1] = varBlock(v);
    box[2] = Value::array(days);
    box[3] = d;
    add(id, TComboBox::ReDefine(Args(box)));
  }
  get(109, "MHORA_DES", "@ 99:99");
  get(110, "MHORA_HAS", "@ 99:99");
  add(130, notesMemo(130, d));
  auto button = [&](int bid, Value action) {
    add(bid, dialogButton(bid, action, d));
  };
  button(200, block([ws](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    // LSALIRF1 takes the save's result. End is tried either way, and a failed save leaves it
    // false, so the close check keeps the dialog open for correction.
    putVar("LSALIRF1", Value(grabaCondXVeh(Value(), s->mode, s->asg, s->radio, s->tree, s->page)));
    s->dlg->End();
    return Value();
  }));
  button(201, block([ws](Args) {
    auto s = ws.lock();
    if (!s) return Value();
    // Cancel always allows the close.
    putVar("LSALIRF1", Value(true));
    s->dlg->End();
    return Value();
  }));
  auto pickButton = [&](int bid, const char* caption, const char* bmp, bool driver) {
    std::vector<Value> b = {Value(bid), block([ws, driver](Args) {
                              auto s = ws.lock();
                              if (!s) return Value();
                              // The pickers refresh labels 101 to 104 by looking for their ids in
                              // aControls.
                              if (driver) muestraCond(s->drv, s->aControls());
                              else muestraVeh(s->veh, s->aControls());
                              return Value();
                            }),
                            d, Value(), Value(), Value(), Value(), Value(), Value(std::string(11, ' ') + caption), Value(),
                            Value("TEXTRIGHT"), Value(bmp)};
    add(bid, TButtonBmp::ReDefine(args(b, 13)));
  };
  auto label = [&](int id, const char* v) {
    add(id, TSay::ReDefine(args({Value(id), varBlock(v), d, Value(), Value(kNavy), Value(), Value(true),
                                 obj(font("Arial", 12, true))},
                                8)));
  };
  pickButton(210, "Seleccionar Conductor", "Casco1", true);
  label(101, "MDOC_NUM");
  label(102, "MCONDUCT");
  pickButton(211, "Seleccionar Veh\xED" "culo", "Auto1", false);
  label(103, "MPLACA");
  label(104, "MMARCA");
  // Without a numeric HMARCO204 the handle is 0 and no header is drawn.
  kit::HGDI header = var("HMARCO204").isNumber() ? kit::HGDI(var("HMARCO204").asInt()) : 0;
  Value painted = block([header](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && header) kit::DrawBitmap(dc, header, 0, 0, 706, 60);
    return Value();
  });
  Value init = block([ws](Args) {
    if (auto s = ws.lock())
      if (auto b = s->byId[210]; b && b->hWnd) b->SetFocus();
    return Value(false);
  });
  // The previous entry is restored after the modal run, so openAssignmentDialog is null again once
  // this dialog closes.
  auto previous = asgDialog();
  asgDialog() = st;
  dlg->ActivateDlg({}, {}, painted, true, block([](Args) { return var("LSALIRF1"); }), true, init);
  asgDialog() = previous;
  // Only the field list is released: the per-field variables outlive the dialog.
  putVar("_ME", Value());
  engine().select(prev);
}

// Checks run in order: both a driver and a vehicle present, the edited assignment still there, the
// pair not taken. Only then is the record locked and written over, or appended.
bool grabaCondXVeh(const Value&, const std::string& cMode, const std::string& cAsgAlias, const Value& oRadio,
                   const Value& oTree, const Value& oPage) {
  (void)oTree;
  int option = currentOption(oRadio);
  WorkArea* w = select(cAsgAlias);
  if (!w) return false;
  // An assignment needs both a driver and a vehicle.
  if (blank(var("MDOC_NUM")) || blank(var("MPLACA"))) {
    prompts().msgStop(kIncomplete, kAttention);
    return false;
  }
  auto st = asgDialog();
  bool modify = cMode == "M";
  uint32_t editRec = 0;
  // Remembered so the duplicate probe leaves the record pointer where it was. A recno of 0 is not
  // restored.
  uint32_t remembered = w->recno();
  if (modify) {
    // The assignment being edited must still be there: another workstation's change of it is
    // the record its pair has now.
    if (!seekPair(w, st ? st->editPlate : "", st ? st->editDoc : "")) {
      gone(option, oPage);
      // Answers true so the dialog closes: there is nothing left to edit.
      return true;
    }
    editRec = w->recno();
  }
  // A pair another assignment already has is refused.
  bool found = seekPair(w, textVar("MPLACA"), textVar("MDOC_NUM"));
  // While modifying, finding its own record is no conflict. Saving with the pair unchanged finds
  // editRec itself.
  bool taken = found && (!modify || w->recno() != editRec);
  if (remembered) w->goTo(remembered);
  if (taken) {
    prompts().msgStop(kPairTaken, kAttention);
    return false;
  }
  if (modify) {
    // The assignment is written over in place, under its lock and only once the user has
    // answered for another workstation's change of it: no workstation ever sees it twice or
    // not at all, and a save given up (or a program gone meanwhile) leaves it as it was.
    w->goTo(editRec);
    bool deletedElsewhere = false;
    // A failed lock with deletedElsewhere closes the dialog after the message. Any other failure
    // keeps it open with nothing written.
    if (!lockCurrent(deletedElsewhere)) {
      if (!deletedElsewhere) return false;  // the lock's prompt cancelled
      gone(option, oPage);
      return true;
    }
    // The block updates the remembered pair to what the variables now hold and refreshes the
    // controls, so a later save seeks the pair as written.
    if (st && !writeOverStored(st->read, [&] {
          st->editPlate = textVar("MPLACA");
          st->editDoc = textVar("MDOC_NUM");
          for (auto& c : st->controls) c->Refresh();
        }))
      return false;
  } else if (!appendNew()) {
    return false;
  }
  replVar();  // releases the lock
  rebuild(option, oPage);
  return true;
}

// Steps run in order: a leaf selected, a confirmed question, the pair sought again, then locking
// and deleting. Every path selects the previous area again.
void borraArrays(const Value& oRadio, const Value& oTree, const std::string& cAsgAlias, const Value& oPage) {
  if (!tableOpenOrSay(cAsgAlias, kAssignmentsText)) return;
  int prev = engine().current();
  WorkArea* w = select(cAsgAlias);
  auto back = [prev] { engine().select(prev); };
  if (w->recCount() == 0) return back();
  TTreeViewPtr tree = oTree.as<TTreeView>() ? oTree.as<TTreeView>() : currentTree();
  TTreeLinkPtr leaf = selectedLeaf(tree);
  if (!leaf) return back();
  Value keep = var("OTREE");
  putVar("OTREE", obj(tree));
  std::vector<std::string> vals = poneACargos();
  putVar("OTREE", keep);
  if (vals.empty()) return back();
  int option = currentOption(oRadio);
  // The question names the leaf's text, and its wording follows which tree is shown.
  std::string question = std::string(option == 1 ? "Seguro desea borrar asignaci\xF3n del conductor"
                                                 : "Seguro desea borrar asignaci\xF3n del veh\xED" "culo") +
                         kCrLf + trim(leaf->GetText()) + "  ?";
  if (!askDelete(question)) return back();
  std::string doc = vals.size() > 0 ? vals[0] : "", plate = vals.size() > 2 ? vals[2] : "";
  bool deletedElsewhere = false;
  // Sought after the question, so a change made elsewhere while the user answered is noticed.
  if (!seekPair(w, plate, doc)) {
    gone(option, oPage);
    return back();
  }
  if (!lockCurrent(deletedElsewhere)) {
    if (deletedElsewhere) gone(option, oPage);
    return back();  // cancelled: nothing deleted, the tree stays
  }
  // Deleted under its lock, unlocked, and the tree rebuilt so the leaf disappears.
  w->deleteRecord();
  unlockCurrent();
  rebuild(option, oPage);
  back();
}

// ---------------------------------------------------------------- the page
TDialogPtr paginaCxV1(TPages& pages, const std::string& cVehAlias, const std::string& cOwnAlias,
                      const std::string& cDrvAlias, const std::string& cAsgAlias) {
  auto& ps = pageState();
  // A new page replaces all tracked state, including built, so the new page builds its own tree 1.
  ps = PageState{};
  ps.veh = cVehAlias, ps.own = cOwnAlias, ps.drv = cDrvAlias, ps.asg = cAsgAlias;
  // The lists are read with the first tree (when the page first shows), not while the
  // window opens: every build reads them again anyway.
  select(cAsgAlias);
  TDialogPtr page = pages.AddPage();
  ps.page = page;
  page->SetColor(Value(0LL), Value(kLightGrey));
  Value p = obj(page);
  std::weak_ptr<TDialog> wp = page;
  // The radio is reached at click time through the weak pointer in the state, since it is created
  // after these blocks.
  auto radioValue = [] { return obj(pageState().radio.lock()); };
  auto open = [=](const char* mode) {
    return block([=](Args) {
      std::string m = mode;
      // A button used before the first paint builds tree 1 first, so there is a leaf to act on.
      if (!currentTree()) rebuild(1, obj(wp.lock()));
      if (m == "B") borraArrays(radioValue(), var("OTREE"), cAsgAlias, obj(wp.lock()));
      else newCondXVeh(m, cVehAlias, Value(), cOwnAlias, cDrvAlias, cAsgAlias, radioValue(), var("OTREE"), obj(wp.lock()));
      if (auto t = currentTree(); t && t->hWnd) t->SetFocus();
      return Value();
    });
  };
  pageButtons(p, open);
  Value title = obj(font("Arial", 16, true));
  TSTSay::New(args({Value(6), Value(160), p, Value("Asignaci\xF3n de"), Value(140), Value(26), title, Value(0LL), Value(),
                    Value(true)},
                   13));
  TSTSay::New(args({Value(30), Value(160), p, Value("Conductores"), Value(140), Value(26), title, Value(0LL), Value(), Value(true)},
                   13));
  TSTSay::New(args({Value(6), Value(300), p, Value("Ordenar por:"), Value(130), Value(26), title, Value(0LL), Value(), Value(true)},
                   13));
  // Reads the option, or sets it first when given an argument.
  Value optionBlock = block([](Args a) {
    if (a.size() > 0) pageState().option = a[0];
    return pageState().option;
  });
  auto radio = TRadMenu::New(args({Value(34), Value(300), Value::array({Value("Conductores por veh\xED" "culo"),
                                                                         Value("Veh\xED" "culos por Conductor")}),
                                   optionBlock, p, Value(), block([wp](Args) {
                                     // Changing the option rebuilds the tree in the chosen
                                     // arrangement and gives it the focus.
                                     auto t = rebuild(currentOption(obj(pageState().radio.lock())), obj(wp.lock()));
                                     if (t && t->hWnd) t->SetFocus();
                                     return Value();
                                   }),
                                   Value(), Value(), Value(), Value(), Value(), Value(166), Value(18), Value(), Value(), Value(),
                                   Value(true)},
                                  19));
  ps.radio = radio;
  page->cargo = obj(radio);  // the radio group lives as long as its page
  auto fold = [&](int col, const char* bmp, const char* tip, bool openAll) {
    TBtnBmp::New(args({Value(56), Value(col), Value(20), Value(20), Value(bmp), Value(), block([openAll](Args) {
                         if (auto t = currentTree()) {
                           if (openAll) t->OpenAll();
                           else t->CloseAll();
                         }
                         kit::SysRefresh();
                         return Value();
                       }),
                       p, Value(), Value(), Value(), Value(), Value(), Value(tip), Value(false)},
                      19));
  };
  fold(12, "Mn_FoldClose", "Contraer items del \xE1rbol", false);
  fold(34, "Mn_FoldOpen", "Expandir items del \xE1rbol", true);
  kit::HGDI frame = var("HMARCO1").isNumber() ? kit::HGDI(var("HMARCO1").asInt()) : 0;
  // Tree 1 is built when the page first shows (not while the window opens).
  page->bPainted = block([frame, wp](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && frame) kit::DrawBitmap(dc, frame, 0, 0);
    // Acts only for the page currently tracked, and only once. singleShot(0) moves the build out
    // of the paint handler to the next pass of the event loop.
    if (!pageState().built && pageState().page.lock() == wp.lock()) {
      pageState().built = true;
      QTimer::singleShot(0, [wp] {
        // Skipped when the page's window is gone or a tree was built meanwhile, for example by a
        // button.
        if (auto pg = wp.lock(); pg && pg->hWnd && !currentTree()) rebuild(1, obj(pg));
      });
    }
    return Value();
  });
  return page;
}

TDialogPtr openAssignmentDialog() { return asgDialog() ? asgDialog()->dlg : nullptr; }
TDialogPtr openAssignmentPicker() { return pickerOpen(); }
TDialogPtr openDetailsWindow() { return detailsOpen(); }
// No radio is passed, so the stored option answers.
int assignmentOption() { return currentOption(Value()); }

// ---------------------------------------------------------------- scripts
void registerAssignmentFunctions() {
  using rt::registerFunction;
  registerFunction("PAGINACXV1", [](Args a) {
    auto pages = a[0].as<TPages>();
    // Nil when the first argument is not a TPages.
    return pages ? obj(paginaCxV1(*pages, a[1].asString(), a[2].asString(), a[3].asString(), a[4].asString())) : Value();
  });
  registerFunction("ACTUALIZAARRAYS", [](Args) { actualizaArrays(); return Value(); });
  registerFunction("ARMARTREE1", [](Args a) { return obj(armarTree1(a[0].as<TDialog>())); });
  registerFunction("ARMARTREE2", [](Args a) { return obj(armarTree2(a[0].as<TDialog>())); });
  registerFunction("MENUTREE", [](Args a) {
    menuTree(a[0].as<TTreeView>(), int(a[1].asInt()), int(a[2].asInt()));
    return Value();
  });
  registerFunction("NEWCONDXVEH", [](Args a) {
    newCondXVeh(a[0].asString(), a[1].asString(), a[2], a[3].asString(), a[4].asString(), a[5].asString(), a[6], a[7], a[8]);
    return Value();
  });
  registerFunction("GRABACONDXVEH", [](Args a) { return Value(grabaCondXVeh(a[0], a[1].asString(), a[2].asString(), a[3], a[4], a[5])); });
  registerFunction("BORRAARRAYS", [](Args a) {
    borraArrays(a[0], a[1], a[2].asString(), a[3]);
    return Value();
  });
  registerFunction("PONEACARGOS", [](Args) {
    std::vector<Value> v;
    for (auto& s : poneACargos()) v.emplace_back(s);
    return Value::array(v);
  });
  registerFunction("MUESTRACOND", [](Args a) { muestraCond(a[0].asString(), a[1]); return Value(); });
  registerFunction("MUESTRAVEH", [](Args a) { muestraVeh(a[0].asString(), a[1]); return Value(); });
  // Sent to a tree view: the data link of list row nPos (the tree itself when there is no such
  // row), taken out of the link list with lRemove; and the kit's deletion of every item of
  // its window.
  rt::ClassInfo& tv = TTreeView::ci();
  tv.addMethod("MILBGETDATA", [](rt::Object& o, Args a) {
    auto& t = static_cast<TTreeView&>(o);
    int n = int(a[1].asInt());
    // An index out of the link list's range answers the tree itself.
    if (n < 0 || n >= int(t.aDataLinks.size())) return Value(rt::ObjectPtr(t.shared_from_this()));
    return obj(t.LBGetData(t.hWnd, n, a[2].asBool()));
  });
  tv.addMethod("MIDELETEALL", [](rt::Object& o, Args) {
    auto& t = static_cast<TTreeView&>(o);
    if (t.hWnd) kit::SendMessage(t.hWnd, kit::LB_RESETCONTENT);
    return Value();
  });
}

}  // namespace rb
