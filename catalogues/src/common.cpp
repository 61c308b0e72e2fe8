/*
 * Shared helpers for the catalogue editors. They cover fixed-width text, work-area lookup, and
 * public array lists in which a single blank row marks an empty list. They also scan a table for
 * duplicates under a fresh alias and show the standard message boxes. Editors are built with
 * newEditorDialog and run with runEditorDialog, which keeps a stack that editorDialog reads while
 * the modal dialog is open. Name prompts go through askEntry, which calls either the replaceable
 * hook or the real entry window and then applies the request's case and length rules.
 */
#include "common.h"

#include <QFontMetrics>
#include <algorithm>
#include <filesystem>

#include "catalogues/catalogues.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/say.h"
#include "dbf/path.h"
#include "kit/gdi.h"
#include "kit/winapi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;

namespace cat {

std::string trim(const std::string& s) { return rt::trimSpaces(s); }

// Cuts to n characters, then pads with spaces: "FORD" with n 6 gives "FORD  ", and "MERCEDES" with
// n 4 gives "MERC".
std::string padTo(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

// Answers an empty string when there is no area or the field is not found (fieldPos not above 0).
std::string fieldText(WorkArea* w, const char* name) {
  if (!w) return {};
  int p = w->fieldPos(name);
  return p > 0 ? w->fieldGet(p).asString() : std::string();
}

WorkArea* area(const std::string& alias) { return engine().area(engine().areaOf(alias)); }

// When the alias is not open (areaOf answers 0), the current area is left unchanged.
WorkArea* selectArea(const std::string& alias) {
  int n = engine().areaOf(alias);
  if (!n) return nullptr;
  engine().select(n);
  return engine().area(n);
}

// Declares the public variable if needed, and replaces any non-array value with a new empty array.
rt::ArrayPtr globalList(const char* name) {
  Value v = rt::varExists(name) ? rt::getVar(name) : Value();
  if (!v.isArray()) {
    v = Value::array();
    if (!rt::varExists(name)) rt::declarePublic(name);
    rt::setVar(name, v);
  }
  return v.asArray();
}

void setGlobalList(const char* name, const rt::ArrayPtr& list) {
  if (!rt::varExists(name)) rt::declarePublic(name);
  rt::setVar(name, Value(list));
}

// Array rows answer column col, or an empty string past their end; a plain string row answers
// itself for any column.
std::string rowText(const Value& row, size_t col) {
  if (row.isArray()) {
    const auto& it = row.asArray()->items;
    return col < it.size() ? it[col].asString() : std::string();
  }
  return row.isString() ? row.asString() : std::string();
}

// A first row that is blank after trimming counts as empty, which matches the placeholder row that
// removeRow leaves behind.
bool listEmpty(const rt::ArrayPtr& list) {
  return !list || list->items.empty() || trim(rowText(list->items.front())).empty();
}

Value oneRow(const std::string& text) { return Value::array({Value(text)}); }

// Removes every row whose trimmed first column equals the trimmed text, duplicates included. It
// then puts back one blank row if none remain.
void removeRow(const rt::ArrayPtr& list, const std::string& text) {
  auto& it = list->items;
  std::string t = trim(text);
  it.erase(std::remove_if(it.begin(), it.end(), [&](const Value& r) { return trim(rowText(r)) == t; }), it.end());
  if (it.empty()) it.push_back(oneRow(""));
}

// The sort is stable, so rows with equal keys keep their order. Keys compare byte by byte, so case
// and CP1252 accents order by character code.
void sortList(const rt::ArrayPtr& list, size_t col) {
  std::stable_sort(list->items.begin(), list->items.end(),
                   [col](const Value& a, const Value& b) { return rowText(a, col) < rowText(b, col); });
}

// nArrayAt is 1-based. The result is empty when the browse is empty or its position lies outside
// the list.
std::string selectedText(const TXBrowsePtr& b, size_t col) {
  if (!b || !b->aArrayData || b->lEmpty()) return {};
  long long i = b->nArrayAt;
  if (i < 1 || i > (long long)b->aArrayData->items.size()) return {};
  return rowText(b->aArrayData->items[size_t(i - 1)], col);
}

// Seeks the text in column 1 first. Otherwise it goes to the fallback clamped to 1..nLen: a
// fallback of 7 with 5 rows goes to row 5, and with nLen 0 it goes to row 1.
void selectListRow(const TXBrowsePtr& b, const std::string& text, long long fallback) {
  if (!b) return;
  if (!trim(text).empty() && b->SeekRow(1, Value(text))) return;
  b->GoToBook(std::clamp(fallback, 1LL, std::max(1LL, b->nLen)));
}

// Opens the table again under a new alias, so the caller's area and record pointer stay untouched.
// The scan skips record number except, so an edited row does not match itself, and it stops at the
// first match. The net error flag is cleared and the previous area reselected even when the open
// fails, in which case the answer is false.
bool tableHas(const std::string& tableFile, const std::function<bool(WorkArea*)>& pred, uint32_t except) {
  int prev = engine().current();
  std::string alias = getNewAlias("Dup");
  bool found = false;
  if (engine().use(true, tableFile, alias, 1, true)) {
    int here = engine().current();
    WorkArea* w = engine().area(here);
    for (w->goTop(); !w->eof(); w->skip(1))
      if (w->recno() != except && pred(w)) {
        found = true;
        break;
      }
    engine().close(here);
  }
  engine().setNetErr(false);
  engine().select(prev);
  return found;
}

void duplicateBox(const std::string& kind, const std::string& name) {
  prompts().msgStop(kind + "  " + trim(name) + "  ya existe.....", kAtencion);
}

void recordGoneBox() {
  prompts().msgStop("El registro ya no existe: fue borrado en otra terminal.", kAtencion);
}

void entryChangedBox() { prompts().msgStop("El registro fue modificado o borrado en otra terminal.", kAtencion); }

// A deleted row answers Undecided. On Write the lock is kept for the caller's write; every other
// outcome unlocks and becomes TakeStored.
StoredCheck rowAsRead(WorkArea* w, const StoredRecord& read, bool& gone) {
  gone = w->deleted();
  StoredCheck check = gone ? StoredCheck::Undecided : checkStored(read, true);
  if (check == StoredCheck::Write) return check;
  w->unlock(0);
  // The name was typed in a dialog closed already: Esc, as taking the stored values, leaves the
  // row as the other workstation stored it, for the list to show.
  return gone ? StoredCheck::Undecided : StoredCheck::TakeStored;
}

// True only for the second button, "Si"; "No" or closing the box answers false.
bool askDelete(const std::string& text) {
  return prompts().alert(text, {"   &No   ", "   &Si   "}, kAtencion) == 2;
}

// The bitmap is read once, when the painter is made. A missing file leaves a null handle, and the
// block then draws nothing. The block expects the device context number as its first argument.
Value bandPainter(const std::string& entry, int width, int height) {
  auto bmp = std::make_shared<kit::HGDI>(0);
  std::string path = rt::hostPath(bitmapSetPath(entry));
  if (!path.empty() && std::filesystem::exists(path)) *bmp = kit::ReadBitmap(path);
  return Value(rt::makeBlock([bmp, width, height](rt::Args a) {
    if (*bmp && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), *bmp, 0, 0, width, height);
    return Value();
  }));
}

namespace {
// The editors open now, innermost last; nested editors push and pop in turn.
std::vector<TDialogPtr>& running() {
  static std::vector<TDialogPtr> r;
  return r;
}
}  // namespace

// The resource named resName supplies the real layout. The caption is kept in cCaption so the init
// block can set the window text once the window exists.
TDialogPtr newEditorDialog(const std::string& resName, const std::string& title, long long back) {
  auto dlg = TDialog::New(0, 0, 10, 40, title, resName, {}, false, {}, {}, Value(back));
  dlg->cCaption = title;
  return dlg;
}

// Pushes before activation so that editorDialog answers this dialog while it runs modally, and
// pops after ActivateDlg returns.
void runEditorDialog(const TDialogPtr& dlg, const TXBrowsePtr& focus) {
  running().push_back(dlg);
  Value init = Value(rt::makeBlock([dlg, focus](rt::Args) {
    kit::SetWindowText(dlg->hWnd, dlg->cCaption);
    if (focus && focus->hWnd) focus->SetFocus();
    return Value();
  }));
  dlg->ActivateDlg({}, {}, dlg->bPainted, true, {}, true, init);
  running().pop_back();
}

// Rebinds control id of the dialog's resource to action: ReDefine receives the id, a block that
// runs action, and the dialog.
void button(const TDialogPtr& dlg, int id, std::function<void()> action) {
  Value v[3] = {Value(id), Value(rt::makeBlock([action](rt::Args) { action(); return Value(); })), Value(dlg)};
  TButton::ReDefine(rt::Args(v, 3));
}

TDialogPtr currentEditor() { return running().empty() ? nullptr : running().back(); }

}  // namespace cat

TDialogPtr editorDialog() { return cat::currentEditor(); }

// ---- the entry dialog

namespace {
NameEntryDialog& entryHook() {
  static NameEntryDialog f;
  return f;
}
}  // namespace

// Answers the previous hook so a test can put it back afterwards.
NameEntryDialog setEntryDialog(NameEntryDialog f) {
  NameEntryDialog old = entryHook();
  entryHook() = std::move(f);
  return old;
}

// A hook's answer is normalised like the window's. With length 20, a 25-character answer is cut to
// 20, and with upper set it is uppercased.
std::optional<std::string> askEntry(const EntryRequest& req) {
  std::optional<std::string> r = entryHook() ? entryHook()(req) : entryDialogWindow(req);
  if (r && req.upper) *r = rt::upper(*r);
  if (r && int(r->size()) > req.length) r->resize(size_t(req.length));
  return r;
}

std::optional<std::string> entryDialogWindow(const EntryRequest& req) {
  // Rows and columns of the entry dialogs are dialog units: 1.5 pixels across, 1.625 down.
  auto px = [](int du) { return du * 3 / 2; };
  auto py = [](int du) { return du * 13 / 8; };
  kit::TBrushPtr brush = req.nameLayout ? kit::TBrush::Bitmap("Brush0") : nullptr;
  auto dlg = TDialog::New(0, 0, req.height, req.width, req.title, "", {}, false, {}, {}, {}, brush, nullptr, true);
  // Its labels are drawn on the textured brush, not on a band of their own.
  if (brush) dlg->lTransparent = true;
  // Padded to the request's length so the entry accepts exactly that many characters.
  Value text(cat::padTo(req.initial, size_t(req.length)));
  bool saved = false;
  const int labelRow = req.nameLayout ? 12 : 5, labelCol = req.nameLayout ? 5 : 12;
  const int getRow = req.nameLayout ? 20 : 12, getCol = req.nameLayout ? 5 : 12;
  const int getWidth = req.nameLayout ? 200 : req.wide ? 165 : 115, getHeight = req.nameLayout ? 10 : 9;
  // For example, getRow 12 gives py(12) = 19 pixels, and a button width of px(50) gives 75.
  int getTop = py(getRow);
  {
    Value v[14];
    int labelTop = py(labelRow), labelHeight = py(8);
    if (req.nameLayout) {
      auto font = kit::TFont::New("MS Sans Serif", 0, -12, true);
      // The bold text is taller than the rows left above the entry: the label is as tall as
      // its line and ends a little above the entry.
      QFontMetrics fm(kit::QFontOf(font->hFont));
      labelHeight = std::max(labelHeight, fm.height() + kit::AccentRoom(fm));
      // Lifts the label so its bottom ends 3 pixels above the entry.
      labelTop = std::min(labelTop, py(getRow) - 3 - labelHeight);
      v[5] = Value(font);
      v[10] = Value(req.labelColour);
    } else {
      // The rows leave less than a line between the label and the entry: the entry starts
      // below the label's line, as the fields of the record dialogs start below theirs.
      getTop = std::max(getTop, labelTop + labelHeight);
    }
    v[0] = Value(labelTop), v[1] = Value(px(labelCol));
    std::string label = req.nameLayout ? req.label : req.title;
    v[2] = Value(rt::makeBlock([label](rt::Args) { return Value(label); }));
    // The label runs to the dialog's right edge: "Digite nombre del Tipo de Carrocería" is
    // wider than the entry field.
    int labelWidth = req.nameLayout ? px(getWidth) : std::max(px(getWidth), req.width - 2 * px(labelCol));
    v[3] = Value(dlg), v[9] = Value(true), v[12] = Value(labelWidth), v[13] = Value(labelHeight);
    TSay::New(rt::Args(v, 14));
  }
  {
    Value v[14];
    v[0] = Value(getTop), v[1] = Value(px(getCol));
    // Reads and writes the local text, which is read after the modal ActivateDlg returns.
    v[2] = Value(rt::makeBlock([&text](rt::Args a) {
      if (a.size() > 0) text = a[0];
      return text;
    }));
    v[3] = Value(dlg), v[4] = Value(px(getWidth)), v[5] = Value(py(getHeight));
    if (req.upper) v[6] = Value("@!");
    v[13] = Value(true);
    TGet::New(rt::Args(v, 14));
  }
  auto addButton = [&](int row, int col, const char* caption, bool save) {
    Value v[18];
    v[0] = Value(py(row)), v[1] = Value(px(col)), v[2] = Value(caption), v[3] = Value(dlg);
    // A weak pointer, so the block stored on the dialog's own button does not keep the dialog
    // alive.
    std::weak_ptr<TDialog> wd = dlg;
    v[4] = Value(rt::makeBlock([wd, save, &saved](rt::Args) {
      if (save) saved = true;
      if (auto d = wd.lock()) d->End(Value(save ? 1 : 2));
      return Value();
    }));
    v[5] = Value(px(50)), v[6] = Value(py(12)), v[10] = Value(true);
    if (!save) v[16] = Value(true);  // cancel: leaves without checking the entry
    TButtonBmp::New(rt::Args(v, 18));
  };
  if (req.nameLayout) {
    addButton(40, 43, "&Grabar", true);
    addButton(40, 113, "&Cancelar", false);
  } else {
    addButton(28, req.wide ? 40 : 14, "&Grabar", true);
    addButton(28, req.wide ? 100 : 74, "S&alir", false);
  }
  dlg->ActivateDlg({}, {}, {}, true, {}, true, {});
  // Only "&Grabar" sets saved; "S&alir", "&Cancelar" or Esc answer nothing.
  if (!saved) return std::nullopt;
  return text.asString();
}

// ---- browse look and lists

void catalogueBrowseLook(TXBrowse& b, int headerExtra) {
  b.nLineStyle = 0;
  b.lColMovable = false;
  b.Set3DLook(true);
  b.lHScroll = false;
  b.nRowDelta = 4;
  b.nHeaderDelta = headerExtra;
  b.SetColorSlot(5, Value(0));
  b.SetColorSlot(6, Value(58368));
  b.SetColorSlot(11, Value(0));
  b.SetColorSlot(12, Value(58368));
  b.SetColorSlot(3, Value(0));
  b.SetColorSlot(4, Value::array({Value(16777215), Value(6579300)}));
  b.SetColorSlot(9, Value(0));
  b.SetColorSlot(10, Value::array({Value(16777215), Value(5921370)}));
}

// nLen is 0 for a list whose first row is blank, so the placeholder row is not shown. Refresh runs
// only once the browse has a window.
void bindList(TXBrowse& b, const rt::ArrayPtr& list) {
  b.SetArray(list);
  b.nLen = cat::listEmpty(list) ? 0 : (long long)list->items.size();
  if (b.hWnd) b.Refresh();
}

}  // namespace rb
