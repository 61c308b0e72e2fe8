/*
 * Helpers for the records window: text and blank tests, runtime variables read and written by
 * name, work-area lookup, record locking around edits and deletes, Spanish prompts, and browses,
 * buttons and dialogs built in one look. An edit first takes its record with lockCurrent or
 * appendOrLock, writes it, then unlockCurrent commits and releases it. deleteCurrent re-reads,
 * confirms, locks and deletes, then gives the browse the old key position. Fonts are cached in a
 * static map for the program's life. pickRow runs a modal list whose buttons report the choice
 * through shared flags.
 */
#include "common.h"

#include <map>

#include "browse/xbrowse.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/widgets.h"
#include "kit/services.h"
#include "records/records.h"
#include "rt/object.h"
#include "tables/loaders.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {
namespace rec {

using rt::dbf::engine;

// Only trailing spaces go, so "  ab  " becomes "  ab"; trim removes both sides.
std::string trimR(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string trim(std::string s) { return rt::trimSpaces(s); }
// Numbers, logicals and every other type are never blank, so a zero counts as filled.
bool blank(const Value& v) {
  if (v.isNil()) return true;
  if (v.isDate()) return v.asDate().empty();
  if (v.isString()) return trim(v.asString()).empty();
  return false;
}

Value var(std::string_view name) { return rt::varExists(name) ? rt::getVar(name) : Value(); }
void putVar(std::string_view name, const Value& v) {
  // A missing name is declared public first, so setVar always has a variable to write.
  if (!rt::varExists(name)) rt::declarePublic(name);
  rt::setVar(name, v);
}
// The name is captured by value, so the block keeps working after the caller's string is gone;
// with an argument it assigns and then answers the new value.
Value varBlock(const std::string& name) {
  return Value(rt::makeBlock([name](Args a) {
    if (a.size() > 0) putVar(name, a[0]);
    return var(name);
  }));
}
Value block(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }
Value obj(const std::shared_ptr<rt::Object>& o) { return o ? Value(rt::ObjectPtr(o)) : Value(); }
// Only pads: 3 values with n = 12 gain 9 NILs, while a vector longer than n is kept whole.
Args args(std::vector<Value> v, size_t n) {
  if (v.size() < n) v.resize(n);
  return Args(std::move(v));
}

WorkArea* area(std::string_view alias) { return engine().area(engine().areaOf(alias)); }
WorkArea* select(std::string_view alias) {
  WorkArea* w = area(alias);
  if (w) engine().select(w->number());
  return w;
}
Value field(WorkArea* w, std::string_view name) {
  if (!w) return Value();
  int p = w->fieldPos(name);
  // A position of 0 or less means no such field and answers NIL, as a null area does.
  return p > 0 ? w->fieldGet(p) : Value();
}
bool keyTaken(WorkArea* w, const std::string& key) {
  uint32_t at = w->recno();
  // A hit on the record we stand on is the record's own key and does not count; goTo(at) restores
  // the position whatever the seek moved to.
  bool taken = w->seek(Value(key), false, false) && w->recno() != at;
  w->goTo(at);
  return taken;
}
std::string fieldText(WorkArea* w, std::string_view name) { return field(w, name).asString(); }

void stopBox(const std::string& text) { prompts().msgStop(text, kAttention); }

bool askDelete(const std::string& text) {
  // "No" is the first button, so 2 means "Si".
  return prompts().alert(text, {"   &No   ", "   &Si   "}, kAttention) == 2;
}
int askChanges() { return prompts().alert(kChangesText, {"   &Si   ", "   &No   ", "&Cancelar"}, kChangesTitle); }
void beep() { kit::MsgBeep(); }

// Answer 2 closes without saving, answer 1 closes only when save() succeeds, and any other answer
// keeps the dialog open; for example, answer 1 with a failing save returns false and close never
// runs.
bool leaveDialog(bool differs, const std::function<bool()>& save, const std::function<void()>& close) {
  if (differs) {
    beep();
    int answer = askChanges();
    if (answer != 2 && !(answer == 1 && save())) return false;
  }
  close();
  return true;
}

bool lockCurrent(bool& deletedElsewhere) {
  deletedElsewhere = false;
  WorkArea* w = rt::dbf::currentArea();
  // With no area the flag stays false; an area at end of file reports the record as gone.
  if (!w || w->eof()) {
    deletedElsewhere = w != nullptr;
    return false;
  }
  if (!lockR()) return false;
  w = rt::dbf::currentArea();
  // A record found deleted once locked is released at once, so a false return never leaves a lock
  // behind.
  if (w->deleted()) {
    deletedElsewhere = true;
    w->unlock(0);
    return false;
  }
  return true;
}
bool appendNew() { return appendLock(); }
bool appendOrLock(WorkArea* w, const std::string& key, bool& deleted, bool& appended) {
  // The spot is taken before the seek so a cancelled append can return to the old record or end of
  // file.
  Spot spot(w);
  appended = false;
  if (!w->seek(Value(key), false, false)) {
    if (appendNew()) return appended = true;
    spot.back();
    return false;
  }
  // True with deleted set means the key was found deleted and nothing is locked, so callers must
  // test deleted before writing.
  return lockCurrent(deleted) || deleted;
}
void unlockCurrent() {
  if (WorkArea* w = rt::dbf::currentArea()) {
    // Commit comes before unlock so the written fields are flushed while the lock is still held.
    w->commit();
    w->unlock(0);
  }
}

void estabilizar(const Value& oBrw) {
  if (oBrw.isNil()) return;
  sendIfKnown(oBrw, "UpStable");
  sendIfKnown(oBrw, "Refresh");
}
void resyncInsert(const Value& oBrw) {
  if (!oBrw.isNil()) estabilInc(oBrw);
}
long long keyPosition() {
  WorkArea* w = rt::dbf::currentArea();
  // Zero when no area is current or it is at end of file.
  return w && !w->eof() ? (long long)w->keyNo() : 0;
}

kit::TFontPtr font(const std::string& face, int height, bool bold, bool italic, bool underline) {
  static std::map<std::string, kit::TFontPtr> fonts;
  // For example "Arial", 10, bold and italic gives the key "Arial/10bi"; equal arguments reuse the
  // same font object.
  std::string key = face + "/" + std::to_string(height) + (bold ? "b" : "") + (italic ? "i" : "") + (underline ? "u" : "");
  auto& f = fonts[key];
  if (!f) f = kit::TFont::New(face, 0, -height, bold, italic, 0, 0, 0, underline);
  return f;
}

Value send(const Value& target, std::string_view msg, std::vector<Value> a) {
  return sendIfKnown(target, msg, Args(std::move(a)));
}
void refreshAll(const Value& aControls) {
  if (!aControls.isArray()) return;
  for (const auto& c : aControls.asArray()->items) sendIfKnown(c, "Refresh");
}

void SavedVars::save(const std::vector<std::string>& names) {
  // Clearing first lets a second save replace the first; hadMe keeps restore from creating _ME
  // when it did not exist.
  vars.clear();
  for (const auto& n : names) vars.emplace_back(n, var(n));
  hadMe = rt::varExists("_ME");
  me = var("_ME");
}
void SavedVars::restore() const {
  for (const auto& [n, v] : vars) putVar(n, v);
  if (hadMe) putVar("_ME", me);
}

void browseLook(TXBrowse& b, long long pane) {
  b.nLineStyle = 4;
  b.l3DLook = true;
  b.nRowDelta = 1;
  b.nHeaderDelta = 5;
  b.lColMovable = false;
  b.lHScroll = false;
  b.SetColor(Value(0LL), Value(pane));
}

TXBrowsePtr recordBrowse(const TDialogPtr& page, const std::string& alias, int top, int left, int width, int height) {
  auto b = TXBrowse::New(top, left, width, height, page, alias);
  browseLook(*b, 16448250);
  WorkArea* w = area(alias);
  // The row count comes from the order's key count, 0 when the table is closed or empty.
  b->nLen = w && !w->eof() ? (long long)w->keyCount() : 0;
  colorBrw(obj(b));
  return b;
}

void pageButtons(const Value& page, const std::function<Value(const char* mode)>& action) {
  const char* bmps[] = {"Boton1", "Boton2", "Boton3"};
  const char* tips[] = {"Nueva Ficha", "Modificar Ficha", "Borrar Ficha"};
  const char* modes[] = {"N", "M", "B"};
  for (int i = 0; i < 3; ++i) {
    // Buttons sit 46 apart from column 12: 12, 58 and 104.
    auto b = TBtnBmp::New(args({Value(10), Value(12 + 46 * i), Value(42), Value(42), Value(bmps[i]), Value(), action(modes[i]),
                                page, Value(), Value(), Value(), Value(), Value(), Value(tips[i])},
                               19));
    b->oCursor = kit::TCursor::New("HAND");
  }
}

TDialogPtr recordDialog(const std::string& title, const std::string& resource) {
  auto dlg = TDialog::New(0, 0, 10, 40, title, resource);
  dlg->SetColor(Value(0LL), Value(kLightGrey));
  dlg->lTransparent = true;
  return dlg;
}

TControlPtr dialogButton(int id, const Value& action, const Value& dlg) {
  return TButton::ReDefine(args({Value(id), action, dlg, Value(), Value(), Value(), Value(), Value(), Value(), Value(true)}, 11));
}

TControlPtr notesMemo(int id, const Value& dlg) {
  auto memo = TMultiGet::ReDefine(args({Value(id), varBlock("MOBSERV1"), dlg}, 12));
  // A weak pointer keeps the block stored on the memo from holding the memo alive; posting
  // EM_SETSEL 0,0 puts the caret at the start once focus handling is done.
  memo->bGotFocus = block([wm = std::weak_ptr<TMultiGet>(memo)](Args) {
    if (auto m = wm.lock(); m && m->hWnd) kit::PostMessage(m->hWnd, kit::EM_SETSEL, 0, 0);
    return Value();
  });
  return memo;
}

bool stillThere(WorkArea* w, long long pos, const Value& oBrw, bool withBrowse) {
  // Going to the same record number re-reads it, so a deletion made in another terminal becomes
  // visible.
  w->goTo(w->recno());
  if (!w->deleted()) return true;
  stopBox(kAlreadyDeleted);
  if (withBrowse) estabilDel(oBrw, Value(pos));
  return false;
}

void deleteCurrent(const std::string& alias, const Value& oBrw, const std::function<bool(WorkArea*)>& confirm) {
  WorkArea* w = select(alias);
  if (!w || w->eof()) return;
  // The key position is taken before any deletion, since the browse needs where the row was.
  long long pos = keyPosition();
  if (!stillThere(w, pos, oBrw) || !confirm(w)) return;
  // confirm can run any code, so the alias is selected again before the current area is locked.
  select(alias);
  bool gone = false;
  if (!lockCurrent(gone)) {
    if (gone) {
      stopBox(kAlreadyDeleted);
      estabilDel(oBrw, Value(pos));
    }
    return;
  }
  rt::dbf::currentArea()->deleteRecord();
  unlockCurrent();
  estabilDel(oBrw, Value(pos));
}

bool pickRow(const std::string& alias, const std::string& title, const char* head1, const char* field1, const char* head2,
             const char* field2, int height, TDialogPtr& open) {
  WorkArea* w = area(alias);
  if (!w) return false;
  auto dlg = TDialog::New(0, 0, 0, 0, title, "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true, Value(),
                          nullptr, Value(), 470, height);
  Value d = obj(dlg);
  auto b = TXBrowse::New(8, 8, 450, 280, dlg, alias);
  browseLook(*b, 16777215);
  b->nLen = w->eof() ? 0 : (long long)w->keyCount();
  b->AddCol(head1, Value(field1), 120);
  b->AddCol(head2, Value(field2), 310);
  // The flags live on the heap because the blocks holding them can outlive this call; the dialog
  // is held weakly to avoid a cycle through its own buttons.
  auto chosen = std::make_shared<bool>(false), closing = std::make_shared<bool>(false);
  std::weak_ptr<TDialog> wd = dlg;
  auto choose = [chosen, closing, wd](bool yes) {
    *chosen = yes;
    *closing = true;
    if (auto x = wd.lock()) x->End();
  };
  Value pick = block([choose](Args) {
    choose(true);
    return Value();
  });
  b->bLDblClick = pick;
  b->bEnter = pick;
  TButton::New(args({Value(300), Value(120), Value("S&elecccionar"), d, pick, Value(100), Value(28), Value(), Value(), Value(),
                     Value(true)},
                    18));
  TButton::New(args({Value(300), Value(250), Value("&Cancelar"), d, block([choose](Args) {
                       choose(false);
                       return Value();
                     }),
                     Value(100), Value(28), Value(), Value(), Value(), Value(true)},
                    18));
  // The previous holder is put back afterwards, so a picker opened from another picker leaves the
  // outer one registered.
  TDialogPtr previous = open;
  open = dlg;
  // It closes only through its buttons, Enter or a double click.
  dlg->ActivateDlg({}, {}, {}, true, block([closing](Args) { return Value(*closing); }), true);
  open = previous;
  return *chosen;
}

}  // namespace rec
}  // namespace rb
