/*
 * Shows a value in a window with three pages: an object's variables or an array's items, the
 * object's messages, and the caller's stack. TInspect::New makes one inspection per value, fills
 * its rows with collect, and records it in a single process-wide Shared history keyed by name.
 * SetFocus then loads the chosen page into the browse list. Choosing an array or object row opens
 * a further level through New; choosing a message sends it after a question; other variable rows
 * are edited in place by a block that writes back to the item or member. Esc drops the newest
 * level, and closing the window clears the whole shared state through Forget, so the combo box,
 * tabs and list blocks always act on the inspection at nAt.
 */
#include "inspector/inspect.h"

#include <algorithm>

#include "kit/dialog.h"
#include "kit/objects.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rb {

using rt::Args;
using rt::Value;

namespace {

const char* const kCrLf = "\r\n";

// One browse row: type letter, name and shown text, read by list columns 1 to 3 in that order.
Value row(const std::string& type, const std::string& name, const std::string& text) {
  return Value::array({Value(type), Value(name), Value(text)});
}

// Lowers ASCII letters only and leaves other bytes as they are; it is used just to sort member
// names without regard to case.
std::string lowerText(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// The error guard of member reads: an error of the subsystem "Objects" ends the read with
// its description; the previous handler comes back however the read ends.
struct ReadGuard {
  // The handler that was in place before the guard; the destructor puts it back.
  rt::ErrorHandler old;
  ReadGuard() {
    // For an "Objects" error the description string is broken out to rt::protect's catch callback,
    // which makes it the read's result. For any other error the handler answers .F. from Error.
    old = rt::setErrorHandler([](const rt::ErrorPtr& e) {
      Value r = TInspect::Error(e);
      if (r.isString()) rt::doBreak(r);
      return r;
    });
  }
  ~ReadGuard() { rt::setErrorHandler(old); }
};

// Identity, not equality: true only when both hold the very same array or the same object, and
// scalars always differ. Select uses it so an array that contains itself does not open a level on
// itself.
bool sameValue(const Value& a, const Value& b) {
  if (a.isArray() && b.isArray()) return a.asArray() == b.asArray();
  if (a.isObject() && b.isObject()) return a.asObject() == b.asObject();
  return false;
}

// The window of the inspector: forgets the history when it goes.
class TInspectWnd : public kit::TWindow {
 public:
  Value Destroy() override {
    // Holds the window alive through Destroy, because Forget drops shared().oWnd, which may be the
    // last reference.
    auto keep = selfWnd();
    Value r = TWindow::Destroy();
    // Runs after the base Destroy, so the history and widget pointers are cleared whichever way
    // the window closes.
    TInspect::Forget();
    return r;
  }
};

// The combo box's variable, read and written through its get/set block; it holds the 1-based
// history position shown, and 0 when nothing is open.
Value g_comboVar = Value(0);

}  // namespace

// ---------------------------------------------------------------- class

rt::ClassInfo& TInspect::ci() {
  // Built once because both objects are function-local statics. The props expose fields of the
  // Shared state, not of the instance they are called on.
  static rt::ClassDef<TInspect> d("TINSPECT", &rt::Object::rootClass());
  static bool once = false;
  if (!once) {
    once = true;
    d.var("xClient", &TInspect::xClient)
        .var("cClient", &TInspect::cClient)
        .var("aMeth", &TInspect::aMeth)
        .var("aiVar", &TInspect::aiVar)
        .prop("IsVar", [](TInspect&) { return Value(shared().IsVar); })
        .prop("IsObj", [](TInspect&) { return Value(shared().IsObj); })
        .prop("nAt", [](TInspect&) { return Value(shared().nAt); })
        .prop("oWnd", [](TInspect&) { return shared().oWnd ? Value(rt::ObjectPtr(shared().oWnd)) : Value(); })
        .prop("oList", [](TInspect&) { return shared().oList ? Value(rt::ObjectPtr(shared().oList)) : Value(); })
        .prop("aStack", [](TInspect&) { return Value::array(shared().aStack); })
        .prop("aNames", [](TInspect&) {
          std::vector<Value> v;
          for (auto& n : shared().aNames) v.push_back(Value(n));
          return Value::array(v);
        })
        .method("New", [](TInspect&, Args a) {
          // The second argument is taken as the name only when it is a string; otherwise the name
          // is empty.
          return Value(rt::ObjectPtr(TInspect::New(a[0], a[1].isString() ? a[1].asString() : std::string())));
        })
        .method("SetFocus", [](TInspect& t, Args a) { t.SetFocus(a.has(0) ? int(a[0].asInt()) : 1); return Value(); })
        .method("Select", [](TInspect& t, Args) { t.Select(); return Value(); })
        .method("Getvalue", [](TInspect& t, Args) { return t.Getvalue(); })
        .method("Edit", [](TInspect& t, Args) { t.Edit(); return Value(); })
        .method("SendMsg", [](TInspect& t, Args) { t.SendMsg(); return Value(); })
        .method("KeyDown", [](TInspect& t, Args a) { return Value(t.KeyDown(int(a[0].asInt()))); })
        .method("Val2Char", [](TInspect&, Args a) { return Value(TInspect::Val2Char(a[0])); })
        .method("classtree", [](TInspect& t, Args) { t.classtree(); return Value(); })
        .method("Error", [](TInspect&, Args a) { return TInspect::Error(a[0].as<rt::Error>()); });
  }
  return d.info();
}

// One state for all inspections: one window, one history, one stack snapshot.
TInspect::Shared& TInspect::shared() {
  static Shared s;
  return s;
}

void TInspect::Forget() {
  // Swapping with a default Shared releases the old inspections and widget pointers when fresh
  // goes out of scope at return.
  Shared fresh;
  std::swap(shared(), fresh);
  g_comboVar = Value(0);
}

// ---------------------------------------------------------------- collecting

TInspectPtr TInspect::New(const Value& xValue, const std::string& cName) {
  auto t = std::make_shared<TInspect>();
  t->xClient = xValue;
  // With no name, an object is named by its class; an array keeps the given name, even an empty
  // one.
  t->cClient = cName.empty() && xValue.isObject() && xValue.asObject() ? xValue.asObject()->className() : cName;
  kit::SetWaitCursor(true);
  Shared& s = shared();
  // The stack is taken only for the first level of a history, so the Locals page keeps showing the
  // frame that first called the inspector.
  if (s.aClient.empty()) t->collectStack();
  t->collect();
  kit::SetWaitCursor(false);
  // Looked up after collect has rewritten an array's cClient. A name already present replaces the
  // inspection at that position and moves nAt there without dropping later levels. For example,
  // with names {"A","TCAR"}, a new TCAR sets nAt to 2 and replaces aClient[1].
  auto it = std::find(s.aNames.begin(), s.aNames.end(), t->cClient);
  if (it == s.aNames.end()) {
    s.aClient.push_back(t);
    s.aNames.push_back(t->cClient);
    if (s.oCombo) s.oCombo->Add(t->cClient);
    s.nAt = int(s.aClient.size());
  } else {
    s.nAt = int(it - s.aNames.begin()) + 1;
    s.aClient[size_t(s.nAt - 1)] = t;
  }
  return t;
}

void TInspect::collectStack() {
  Shared& s = shared();
  s.aStack.clear();
  // aStack and alBase's rows stay parallel: entry i of each describes the same value.
  s.alBase = std::make_shared<rt::Array>();
  std::string caller;
  const auto& frames = rt::callStack();
  // The calls that reached the inspector by name are marks on top of the caller's frame.
  size_t level = 0;
  while (level < frames.size() && frames[frames.size() - 1 - level].callMark) ++level;
  // When every frame is a mark, the stack stays empty and the header reads "Stack: " with no
  // caller.
  if (level < frames.size()) {
    const rt::CallFrame& f = frames[frames.size() - 1 - level];
    caller = f.name;
    auto add = [&](const std::string& name, const Value& v) {
      s.aStack.push_back(v);
      s.alBase->items.push_back(row(std::string(1, v.typeLetter()), name, Val2Char(v)));
    };
    // The order is parameters, then self if it is not NIL, then the privates of that frame level.
    for (size_t i = 0; i < f.params.size(); ++i) add("Param" + std::to_string(i + 1), f.params[i]);
    if (!f.self.isNil()) add("self", f.self);
    auto locals = rt::framePrivates(int(level));
    for (size_t i = 0; i < locals.size(); ++i) add("Local" + std::to_string(i + 1), locals[i].second);
  }
  // Header sets indexed 0 object variables, 1 messages, 2 array items, 3 stack; SetFocus picks one
  // by page and IsObj.
  s.aHeaders = {{"&", "Data", "Value"}, {"", "Message", ""}, {"&", "Index", "Value"}, {"&", "Stack: " + caller, "Value"}};
}

Value TInspect::readMember(const std::string& name) {
  auto o = xClient.asObject();
  // Anything that is not a live object reads as NIL.
  if (!o) return Value();
  Value result;
  ReadGuard guard;
  // The guard covers only this send; an "Objects" error reaches the second callback as its
  // description, which becomes the result.
  rt::protect([&] { result = o->send(name); }, [&](const Value& v) { result = v; });
  return result;
}

void TInspect::collect() {
  // aiVar rows and aMembers stay parallel, as do aMeth rows and aMessages, so row n names member
  // n.
  aMeth = std::make_shared<rt::Array>();
  aiVar = std::make_shared<rt::Array>();
  aMembers.clear();
  aMessages.clear();
  if (xClient.isArray()) {
    const auto& items = xClient.asArray()->items;
    // items keep their index order: a sorted "a[10]" before "a[2]" would misplace them
    for (size_t i = 0; i < items.size(); ++i) {
      // For example, cClient "aList" and item 3 give "aList[3]".
      std::string n = cClient + "[" + std::to_string(i + 1) + "]";
      aiVar->items.push_back(row(std::string(1, items[i].typeLetter()), n, Val2Char(items[i])));
      aMembers.push_back(n);
    }
    // Becomes the history name, for example " aList[1..9] "; a nested level opened from row
    // "aList[3]" becomes " aList[3][1..1] ".
    cClient = " " + cClient + "[1.." + std::to_string(items.size()) + "] ";
  } else if (xClient.isObject() && xClient.asObject()) {
    auto all = xClient.asObject()->classInfo().messages();
    std::vector<std::string> vars, meths;
    for (auto& m : all) {
      // Names starting with "_" are assignment messages and are never listed themselves.
      if (!m.empty() && m[0] == '_') continue;
      std::string assign = ("_" + m).substr(0, 10);
      // A message counts as a variable when an assignment "_"+name exists, comparing only the
      // first 10 characters on both sides. A read-only property such as NSPEED has no "_NSPEED",
      // so it lands among the methods.
      bool isVar = std::any_of(all.begin(), all.end(), [&](const std::string& x) { return x.substr(0, 10) == assign; });
      (isVar ? vars : meths).push_back(m);
    }
    auto byName = [](const std::string& a, const std::string& b) { return lowerText(a) < lowerText(b); };
    std::sort(vars.begin(), vars.end(), byName);
    std::sort(meths.begin(), meths.end(), byName);
    for (auto& v : vars) {
      // Each variable is read now, so a failing read shows its error text or .F. in the row.
      Value x = readMember(v);
      aiVar->items.push_back(row(std::string(1, x.typeLetter()), v, Val2Char(x)));
      aMembers.push_back(v);
    }
    for (auto& m : meths) {
      aMeth->items.push_back(row(" ", m, ""));
      aMessages.push_back(m);
    }
  }
  if (aiVar->items.empty()) {
    // The placeholder gets an empty member name; Getvalue, Select and Edit treat an empty name as
    // a row with nothing behind it.
    aiVar->items.push_back(row(" ", "No insVars", ""));
    aMembers.push_back("");
  }
  if (aMeth->items.empty()) {
    aMeth->items.push_back(row(" ", "No Methods", ""));
    aMessages.push_back("");
  }
}

// ---------------------------------------------------------------- pages

void TInspect::SetFocus(int nPage) {
  Shared& s = shared();
  // Any page outside 1 to 3 falls back to the variables page.
  if (nPage < 1 || nPage > 3) nPage = 1;
  // A value being edited is taken before its rows go, as a click on another row takes it.
  if (s.oList && s.oList->oEdit) s.oList->EndEdit(true);
  s.nPage = nPage;
  s.IsVar = nPage == 1;
  s.IsObj = xClient.isObject();
  // nAt follows this inspection's position, so the combo box, Esc and the list's blocks act on it.
  for (size_t i = 0; i < s.aClient.size(); ++i)
    if (s.aClient[i].get() == this) s.nAt = int(i) + 1;
  if (s.oTabs) s.oTabs->SetOption(nPage);
  if (s.oCombo) {
    // The combo variable is set before Select so that its get block answers the same position.
    g_comboVar = Value(s.nAt);
    s.oCombo->Select(s.nAt);
  }
  if (!s.oList) return;
  const std::vector<std::string>* heads = nullptr;
  // Headers change only once collectStack has filled all four sets; otherwise the columns keep
  // their previous headers.
  if (s.aHeaders.size() == 4)
    heads = &s.aHeaders[nPage == 1 ? (s.IsObj ? 0 : 2) : nPage == 2 ? 1 : 3];
  for (int c = 1; c <= 3 && heads; ++c)
    if (auto col = s.oList->Col(c)) col->cHeader = (*heads)[size_t(c - 1)];
  rt::ArrayPtr rows = nPage == 1 ? aiVar : nPage == 2 ? aMeth : s.alBase;
  // An empty page still gets one blank row for the browse to show.
  if (!rows || rows->items.empty()) rows = std::make_shared<rt::Array>(std::vector<Value>{row(" ", "", "")});
  s.oList->SetArray(rows);
  s.oList->GoTop();
  s.oList->Refresh();
}

int TInspect::nRow() const {
  Shared& s = shared();
  // Bookmark of the browse, a 1-based row; 1 when there is no list.
  return s.oList ? int(s.oList->BookMark()) : 1;
}

Value TInspect::Getvalue() {
  Shared& s = shared();
  int n = nRow();
  // On the stack page the value comes from the snapshot taken at the first level, not from the
  // live frame.
  if (s.nPage == 3) return n >= 1 && n <= int(s.aStack.size()) ? s.aStack[size_t(n - 1)] : Value();
  if (n < 1 || n > int(aMembers.size()) || aMembers[size_t(n - 1)].empty()) return Value();
  if (xClient.isArray()) {
    auto& items = xClient.asArray()->items;
    // Items are read live from the array and members are read again, so the value is current
    // rather than the row's text.
    return size_t(n) <= items.size() ? items[size_t(n - 1)] : Value();
  }
  return readMember(aMembers[size_t(n - 1)]);
}

void TInspect::Select() {
  Shared& s = shared();
  if (s.nPage == 2) {
    // On the messages page, Enter or a double click sends the message instead of opening or
    // editing.
    SendMsg();
    return;
  }
  int n = nRow();
  if (s.nPage == 1 && (n < 1 || n > int(aMembers.size()) || aMembers[size_t(n - 1)].empty())) return;
  if (s.nPage == 3 && (n < 1 || n > int(s.aStack.size()))) return;
  Value v = Getvalue();
  // Arrays and objects open a new level unless they are the value already shown.
  if ((v.isArray() || v.isObject()) && !sameValue(v, xClient)) {
    std::string name = s.nPage == 3 ? s.alBase->items[size_t(n - 1)].asArray()->items[1].asString()
                                    : aMembers[size_t(n - 1)];
    // Objects pass an empty name so that New names them by class; arrays are named by their row,
    // such as "aList[3]" or "Local2".
    auto t = New(v, v.isObject() ? std::string() : name);
    if (v.isArray() && s.nPage == 1) {
      // An array opened from the variables page remembers its parent for handBack. cFromVar is set
      // only when that parent is an object; an empty name means the parent is an array.
      t->oFrom = std::static_pointer_cast<TInspect>(shared_from_this());
      t->cFromVar = xClient.isObject() ? name : std::string();
    }
    t->SetFocus(1);
    return;
  }
  // Blocks are never edited, and the stack page is read-only.
  if (!v.isBlock() && s.nPage != 3) Edit();
}

// The edited text back to the value's own type.
static Value fromEditText(const Value& old, const std::string& text) {
  // Trimmed first, so "  Opel   " becomes "Opel". A blank edit of a NIL value stays NIL, while any
  // other text on NIL or a string becomes a string.
  std::string t = rt::trimSpaces(text);
  if (old.isNumber()) return rt::strToNum(t);
  if (old.isDate()) return Value(rt::ctod(t));
  if (old.isLogical()) {
    std::string u = rt::upper(t);
    // Any spelling not listed, ".F." included, gives false.
    return Value(u == ".T." || u == "T" || u == "Y" || u == "S" || u == ".Y." || u == ".S.");
  }
  if (old.isNil() && t.empty()) return Value();
  return Value(t);
}

void TInspect::Edit() {
  Shared& s = shared();
  if (s.nPage != 1 || !s.oList) return;
  int n = nRow();
  if (n < 1 || n > int(aMembers.size()) || aMembers[size_t(n - 1)].empty()) return;
  Value old = Getvalue();
  std::string text;
  // NIL and short strings are padded to 50 blanks so the edit has room to type; arrays, objects
  // and blocks return without editing.
  if (old.isNil()) text = std::string(50, ' ');
  else if (old.isString()) text = old.asString().size() < 50 ? old.asString() + std::string(50 - old.asString().size(), ' ') : old.asString();
  else if (old.isNumber()) text = Val2Char(old);
  else if (old.isDate()) text = rt::dtoc(old.asDate());
  else if (old.isLogical()) text = old.asBool() ? ".T." : ".F.";
  else return;
  auto self = std::static_pointer_cast<TInspect>(shared_from_this());
  std::string member = aMembers[size_t(n - 1)];
  // The block holds a shared pointer to the inspection, so it survives until the edit posts, along
  // with the row, member and old value used to convert the typed text.
  Value post(rt::makeBlock([self, n, member, old](Args a) {
    Value v = fromEditText(old, a[0].asString());
    if (self->xClient.isArray()) {
      auto& items = self->xClient.asArray()->items;
      if (size_t(n) <= items.size()) items[size_t(n - 1)] = v;
      // After the item is assigned, handBack hands the edited array to the object it came from.
      self->handBack();
    } else if (auto o = self->xClient.asObject()) {
      o->set(member, v);
      // Read back after the assignment so the row shows what the object actually kept, which may
      // differ from the text typed.
      v = self->readMember(member);
    }
    // Only the shown row's type and text are updated; the list reads them from aiVar.
    auto r = self->aiVar->items[size_t(n - 1)].asArray();
    r->items[0] = Value(std::string(1, v.typeLetter()));
    r->items[2] = Value(Val2Char(v));
    return Value();
  }));
  // The starting text is set only when EditCell opened an edit on column 3.
  if (s.oList->EditCell(3, post) && s.oList->oEdit) kit::SetWindowText(s.oList->oEdit->hWnd, text);
}

// An object's variable may answer a copy of its array (a TPublic's AVARS does): the object that
// gave the array, through the arrays it lies in, is sent the assignment of that variable with
// the array as edited.
void TInspect::handBack() {
  // Walks up through parent inspections held weakly, stopping when one is gone. For example,
  // editing AVARS[1][2] hands the pair to the AVARS level, whose object parent then receives
  // "AVARS" set to the edited array.
  auto from = oFrom.lock();
  if (!from) return;
  if (!cFromVar.empty()) {
    if (auto o = from->xClient.asObject()) o->set(cFromVar, xClient);
  } else if (from->xClient.isArray()) {
    from->handBack();
  }
}

void TInspect::SendMsg() {
  int n = nRow();
  if (n < 1 || n > int(aMessages.size()) || aMessages[size_t(n - 1)].empty()) return;
  auto o = xClient.asObject();
  if (!o) return;
  const std::string& name = aMessages[size_t(n - 1)];
  // The message is sent only on a yes; either way an information box follows.
  if (kit::MsgYesNo("Send Message " + name + " ?")) {
    Value r = o->send(name);
    kit::MsgInfo(std::string("Method returned:") + kCrLf + Val2Char(r));
  } else {
    kit::MsgInfo("Cancelled");
  }
}

int TInspect::KeyDown(int nKey) {
  // Answers 1 when the key is handled, that is Esc only, and 0 otherwise.
  if (nKey != kit::VK_ESCAPE) return 0;
  Shared& s = shared();
  if (s.nAt <= 1) {
    // At the first level the window closes, and its Destroy forgets the history; with no window
    // the history is forgotten directly.
    if (s.oWnd) s.oWnd->End();
    else Forget();
    return 1;
  }
  int keep = s.nAt - 1;
  // Drops the current level and any above it, removing one combo item per dropped level. For
  // example, with 4 levels and nAt 2, three levels go and the first is focused.
  while (int(s.aClient.size()) > keep) {
    s.aClient.pop_back();
    s.aNames.pop_back();
    if (s.oCombo) s.oCombo->Del(int(s.oCombo->aItems.size()));
  }
  s.nAt = keep;
  s.aClient[size_t(keep - 1)]->SetFocus(1);
  return 1;
}

std::string TInspect::Val2Char(const Value& x) {
  switch (x.typeLetter()) {
    case 'U': return "NIL";
    case 'A': return "{ ... }";
    case 'C': return "\"" + x.asString() + "\"";
    case 'D': return rt::dtoc(x.asDate());
    case 'L': return x.asBool() ? ".T." : ".F.";
    case 'N': {
      std::string t = rt::numToStr(x.asNumber());
      size_t b = t.find_first_not_of(' ');
      // Leading blanks from numToStr are cut, so 42 shows as "42".
      return b == std::string::npos ? t : t.substr(b);
    }
    case 'O': return "Object";
    case 'B': return "{ || ... }";
  }
  // A type letter not listed shows as empty text.
  return "";
}

void TInspect::classtree() {
  auto o = xClient.asObject();
  if (!o) return;
  std::vector<std::string> chain;
  // Ancestors are inserted at the front, so the root comes first and the object's own class last,
  // as in "Tree: \r\nOBJECT\r\nTCAR".
  for (auto c = o->classInfo().parent(); c; c = c->parent()) chain.insert(chain.begin(), c->name());
  std::string text = std::string("Tree: ") + kCrLf;
  for (auto& c : chain) text += c + kCrLf;
  text += o->className();
  kit::MsgInfo(text);
}

Value TInspect::Error(const rt::ErrorPtr& e) {
  // The subsystem is compared in upper case; a null error or any other subsystem answers .F.
  if (e && rt::upper(e->subSystem) == "OBJECTS") return Value(e->description);
  return Value(false);
}

// ---------------------------------------------------------------- the window

static void buildWindow() {
  TInspect::Shared& s = TInspect::shared();
  auto w = std::make_shared<TInspectWnd>();
  // rows 0 to 33, columns 3 to 44 of the 8 x 16 character cell
  w->nTop = 0, w->nLeft = 3 * 8, w->nBottom = 33 * 16, w->nRight = 44 * 8;
  w->cCaption = "Inspector";
  w->nStyle = kit::WS_OVERLAPPEDWINDOW | kit::WS_CLIPCHILDREN;
  w->nClrText = Value(0LL);              // N
  w->nClrPane = Value(0xFFFFFFLL);       // W
  // Opened by a script while a modal dialog runs (the report manager, a report dialog): the
  // window belongs to that dialog, above it and usable while it waits; otherwise it would lie
  // behind the program's windows, out of reach.
  if (kit::HWND dlg = kit::InnermostModalDialog()) w->hWndOwner = dlg;
  w->Create();
  w->SetFont(kit::TFont::New("Ms Sans Serif", 0, -8));
  s.oWnd = w;

  kit::RECT cr = w->GetCliRect();
  int width = cr.right - cr.left;
  std::vector<std::string> names = s.aNames;
  // The combo box is built from a positional argument array whose unset slots stay NIL. Slot 2 is
  // the get/set block over g_comboVar, slot 3 holds the history names, and slot 8 focuses the
  // inspection at the chosen position.
  std::vector<Value> a(23);
  a[0] = Value(0), a[1] = Value(0);
  a[2] = Value(rt::makeBlock([](Args x) {
    if (x.size() > 0) g_comboVar = x[0];
    return g_comboVar;
  }));
  std::vector<Value> items;
  for (auto& n : names) items.push_back(Value(n));
  a[3] = Value::array(items);
  a[4] = Value(width), a[5] = Value(22);  // a created combo box is as tall as given: the closed height
  a[6] = Value(rt::ObjectPtr(w));
  a[8] = Value(rt::makeBlock([](Args) {
    TInspect::Shared& sh = TInspect::shared();
    int n = int(g_comboVar.asInt());
    if (n >= 1 && n <= int(sh.aClient.size())) sh.aClient[size_t(n - 1)]->SetFocus(1);
    return Value();
  }));
  a[12] = Value(true);
  a[13] = Value(rt::ObjectPtr(kit::TFont::New("Ms Sans Serif", 0, -8, true)));
  s.oCombo = TComboBox::New(Args(a));

  // The list sits below the 24-pixel combo strip; the resize block repeats this geometry.
  auto b = TXBrowse::New(24, 0, width - 3, (cr.bottom - cr.top) - 48, w);
  b->AddCol("&", Value(1), 16);
  b->AddCol("Data", Value(2), 100);
  b->AddCol("Value", Value(3), 200);
  // Double click and Enter both act on the inspection at nAt, and do nothing if nAt is out of
  // range.
  auto select = Value(rt::makeBlock([](Args) {
    TInspect::Shared& sh = TInspect::shared();
    if (sh.nAt >= 1 && sh.nAt <= int(sh.aClient.size())) {
      auto t = sh.aClient[size_t(sh.nAt - 1)];
      t->Select();
    }
    return Value();
  }));
  b->bLDblClick = select;
  b->bEnter = select;
  b->bKeyDown = Value(rt::makeBlock([](Args x) {
    TInspect::Shared& sh = TInspect::shared();
    if (sh.nAt >= 1 && sh.nAt <= int(sh.aClient.size())) {
      auto t = sh.aClient[size_t(sh.nAt - 1)];
      return Value(t->KeyDown(int(x[0].asInt())));
    }
    return Value(0);
  }));
  s.oList = b;

  auto page = [](int n) {
    return Value(rt::makeBlock([n](Args) {
      TInspect::Shared& sh = TInspect::shared();
      if (sh.nAt >= 1 && sh.nAt <= int(sh.aClient.size())) sh.aClient[size_t(sh.nAt - 1)]->SetFocus(n);
      return Value();
    }));
  };
  s.oTabs = TTabs::New(w, {"&Vars", "&Methods", "&Locals"}, {page(1), page(2), page(3)});
  // Alt keys pressed in the list are handed to the tabs as their hot keys.
  b->bSysKeyDown = Value(rt::makeBlock([](Args x) {
    TInspect::Shared& sh = TInspect::shared();
    if (sh.oTabs) sh.oTabs->HotKey(int(x[0].asInt()));
    return Value();
  }));

  w->bResized = Value(rt::makeBlock([](Args) {
    TInspect::Shared& sh = TInspect::shared();
    if (sh.oWnd && sh.oList) {
      kit::RECT r = sh.oWnd->GetCliRect();
      // Same geometry as at creation, recomputed from the new client area.
      sh.oList->Move(24, 0, (r.right - r.left) - 3, (r.bottom - r.top) - 48);
      if (sh.oCombo) sh.oCombo->Move(0, 0, r.right - r.left, 22);
    }
    return Value();
  }));
  w->bGotFocus = Value(rt::makeBlock([](Args) {
    // Whenever the window gets focus, it passes the focus to the list so the keys go there.
    if (auto l = TInspect::shared().oList; l && l->hWnd) l->SetFocus();
    return Value(0);
  }));
}

Value Inspector(const Value& xValue, const std::string& cName) {
  TInspect::Shared& s = TInspect::shared();
  auto t = TInspect::New(xValue, cName);
  // A window whose handle is gone counts as absent, and a new one is built.
  bool fresh = !s.oWnd || !s.oWnd->hWnd;
  if (fresh) buildWindow();
  t->SetFocus(1);
  if (fresh) {
    auto w = s.oWnd;
    w->Activate();
  }
  // Answers the inspected value unchanged.
  return xValue;
}

void registerInspectorFunctions() {
  rt::registerFunction("INSPECTOR", [](Args a) {
    return Inspector(a[0], a[1].isString() ? a[1].asString() : std::string());
  });
  // Makes a bare inspection, with nothing collected, whose class methods a script can then call,
  // such as New.
  rt::registerFunction("TINSPECT", [](Args) {
    auto t = std::make_shared<TInspect>();
    return Value(rt::ObjectPtr(t));
  });
}

}  // namespace rb
