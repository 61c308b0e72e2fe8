// TGet and TMultiGet: bound values edited through pictures.
#include "controls/get.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/dialog.h"
#include "kit/services.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/settings.h"
#include "rt/vars.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Windows-1252 upper case, as UPPER() gives it.
static int upperCp(int c) {
  char ch = char(c);
  return (unsigned char)rt::upper(std::string_view(&ch, 1))[0];
}
// Letters for the 'A' and 'N' slots: ASCII letters plus each byte from 0xC0 up, except the two
// excluded.
static bool isLetterCp(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7); }
// Picture characters that stand for a typed position; every other template character is shown as
// it is and skipped by the caret.
static bool isSlot(char c) { return c == '9' || c == '#' || c == 'N' || c == 'X' || c == 'A' || c == '!' || c == 'L' || c == 'Y'; }

// ---------------------------------------------------------------- GetBuffer
static void splitPicture(const std::string& p, std::string& funcs, std::string& tpl) {
  // A picture starting with '@' holds function letters up to the first blank, upper-cased, and a
  // template after it: "@!K 999" gives "!K" and "999", and "@!" gives no template.
  funcs.clear();
  tpl.clear();
  if (!p.empty() && p[0] == '@') {
    size_t sp = p.find(' ');
    funcs = p.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
    for (auto& c : funcs) c = char(toupper((unsigned char)c));
    if (sp != std::string::npos) tpl = p.substr(sp + 1);
  } else {
    tpl = p;
  }
}

// Day, month and year in order of first appearance in the date format, so "mm/dd/yyyy" gives
// "mdy"; a format lacking any of the three falls back to "dmy".
std::string GetBuffer::dateOrder() const {
  const std::string& f = rt::settings().dateFormat;
  std::string order;
  for (char c : f) {
    char l = char(tolower((unsigned char)c));
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  return order.size() == 3 ? order : "dmy";
}

// Each position of a free text is editable; with a template only slot characters are, and
// positions past the template are not.
bool GetBuffer::editable(int i) const {
  if (i < 0 || i >= int(text.size())) return false;
  if (mask.empty()) return true;
  return i < int(mask.size()) && isSlot(mask[i]);
}
// Returns text.size() when no editable position is at or after i.
int GetBuffer::nextEditable(int i) const {
  while (i < int(text.size()) && !editable(i)) ++i;
  return i;
}
// Returns -1 when no editable position is at or before i.
int GetBuffer::prevEditable(int i) const {
  while (i >= 0 && !editable(i)) --i;
  return i;
}

// The last position of the run of like template positions that holds i (the whole text for a
// free text): Delete, Backspace and inserting move characters only inside it.
int GetBuffer::groupEnd(int i) const {
  // With template "999-99" and i of 1 the result is 2, the end of the first run of '9's; a run
  // ends wherever the template character changes.
  if (mask.empty()) return int(text.size()) - 1;
  int e = i;
  while (e + 1 < int(text.size()) && e + 1 < int(mask.size()) && mask[size_t(e) + 1] == mask[size_t(i)]) ++e;
  return e;
}

// Removes the character at i; the rest of its group moves left and a blank fills its end.
void GetBuffer::closeUp(int i) {
  int e = groupEnd(i);
  for (int k = i; k < e; ++k) text[size_t(k)] = text[size_t(k) + 1];
  text[size_t(e)] = ' ';
}

// Loads the buffer from a value and picture and resets all typing state; each type's branch leaves
// text, mask, width and pos ready for Insert.
void GetBuffer::Start(const Value& v, const std::string& picture) {
  typedPos = -1;
  std::string funcs;
  splitPicture(picture, funcs, mask);
  upper = funcs.find('!') != std::string::npos;
  clearFirst = funcs.find('K') != std::string::npos;
  firstKey = true;
  changed = false;
  original = v;
  type = v.isNil() ? 'C' : v.typeLetter();
  pos = 0;
  // Numbers are edited as plain text without a template: the template only counts digits before
  // and after its '.', so "999.99" allows 3 integer and 2 decimal digits and shows the number with
  // 2 decimals.
  if (type == 'N') {
    const rt::Number& n = v.asNumber();
    if (!mask.empty()) {
      size_t dp = mask.find('.');
      intDigits = 0;
      decimals = 0;
      for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == '9' || mask[i] == '#') (dp != std::string::npos && i > dp ? decimals : intDigits)++;
    } else {
      // Without a template, 10 integer digits are allowed and decimals come from the number, or
      // from the SET DECIMALS setting for a number carrying that marker.
      intDigits = 10;
      decimals = n.isInt ? 0 : (n.dec == rt::Number::kSetDecimals ? rt::settings().decimals : n.dec);
    }
    char buf[64];
    if (decimals > 0) std::snprintf(buf, sizeof buf, "%.*f", decimals, n.asDouble());
    else std::snprintf(buf, sizeof buf, "%lld", (long long)std::llround(n.asDouble()));
    text = buf;
    mask.clear();
    // Integer digits, the dot with its decimals, and one more position: 3 and 2 give 7.
    width = intDigits + (decimals ? decimals + 1 : 0) + 1;
    pos = 0;
    return;
  }
  if (type == 'D') {
    // Without a template the date format becomes one, each letter a '9' and separators kept:
    // "dd/mm/yyyy" becomes "99/99/9999".
    if (mask.empty()) {
      std::string f = rt::settings().dateFormat;
      for (auto& c : f) c = isalpha((unsigned char)c) ? '9' : c;
      mask = f;
    }
    int slots = int(std::count_if(mask.begin(), mask.end(), isSlot));
    std::string digits(slots, ' ');
    if (!v.asDate().empty()) {
      std::string s = rt::callFunction("DTOS", std::vector<Value>{v}).asString();  // YYYYMMDD
      // The year takes the slots left after day and month, between 2 and 4 digits taken from the
      // end of the four-digit year: 6 slots show its last two digits.
      int ylen = std::max(2, slots - 4);
      std::string y = s.substr(4 - std::min(4, ylen), std::min(4, ylen)), m = s.substr(4, 2), d = s.substr(6, 2);
      std::string parts;
      for (char o : dateOrder()) parts += o == 'd' ? d : o == 'm' ? m : y;
      digits = parts.substr(0, slots);
    }
    // Slots are filled with the ordered digits and literals copied in; a blank date leaves every
    // slot blank.
    text.assign(mask.size(), ' ');
    for (size_t i = 0, k = 0; i < mask.size(); ++i) text[i] = isSlot(mask[i]) ? digits[k++] : mask[i];
    width = int(text.size());
    pos = nextEditable(0);
    return;
  }
  if (type == 'L') {
    text = v.asBool() ? "T" : "F";
    mask.clear();
    width = 1;
    return;
  }
  // Each slot takes the string's character at the same index (blank past its end), upper-cased for
  // '@!' or a '!' slot: "ab" with "!X-X" gives "Ab- ".
  std::string s = v.asString();
  if (!mask.empty()) {
    text.assign(mask.size(), ' ');
    for (size_t i = 0; i < mask.size(); ++i) {
      if (isSlot(mask[i])) {
        char c = i < s.size() ? s[i] : ' ';
        if (upper || mask[i] == '!') c = char(upperCp((unsigned char)c));
        text[i] = c;
      } else {
        text[i] = mask[i];
      }
    }
  } else {
    text = s;
    if (upper)
      for (auto& c : text) c = char(upperCp((unsigned char)c));
  }
  width = int(text.size());
  pos = nextEditable(0);
}

// A click may leave the caret anywhere in the blank padding: typing into an empty field starts
// at its first position, typing into a free text goes on right after its last character.
bool GetBuffer::TypeKey(int ch) {
  CaretForTyping();
  bool ok = Insert(ch);
  typedPos = pos;
  return ok;
}

void GetBuffer::CaretForTyping() {
  if (pos == typedPos) return;  // the caret stands where the last key left it
  // Numbers and logicals keep their caret, and so does a '@K' field whose first key will clear it.
  if (type != 'C' && type != 'D') return;
  if (firstKey && clearFirst) return;
  bool empty = true;
  for (int i = 0; i < int(text.size()) && empty; ++i)
    if (editable(i) && text[size_t(i)] != ' ') empty = false;
  if (empty) {
    pos = nextEditable(0);
  } else if (type == 'C' && mask.empty()) {
    size_t end = text.find_last_not_of(' ');
    int after = end == std::string::npos ? 0 : int(end) + 1;
    if (pos > after) pos = after;
  }
}

bool GetBuffer::Insert(int ch) {
  if (type == 'N') {
    // The first key into a number replaces the whole text.
    if (firstKey) {
      text.clear();
      pos = 0;
      firstKey = false;
    }
    // A comma is taken as the decimal point.
    if (ch == ',') ch = '.';
    size_t dot = text.find('.');
    // A minus only first and once, a dot only with decimals and once, a digit only while its side
    // has room: with 3 integer digits a fourth before the dot is refused.
    if (ch == '-') {
      if (pos != 0 || (!text.empty() && text[0] == '-')) return false;
    } else if (ch == '.') {
      if (decimals == 0 || dot != std::string::npos) return false;
    } else if (ch >= '0' && ch <= '9') {
      bool inDecimals = dot != std::string::npos && size_t(pos) > dot;
      std::string ip = dot == std::string::npos ? text : text.substr(0, dot);
      int intCount = int(std::count_if(ip.begin(), ip.end(), ::isdigit));
      int decCount = dot == std::string::npos ? 0 : int(text.size() - dot - 1);
      if (inDecimals ? decCount >= decimals : intCount >= intDigits) return false;
    } else {
      return false;
    }
    text.insert(text.begin() + std::min<size_t>(pos, text.size()), char(ch));
    ++pos;
    changed = true;
    return true;
  }
  if (type == 'L') {
    int u = upperCp(ch);
    if (u != 'T' && u != 'F' && u != 'Y' && u != 'N' && u != 'S') return false;
    text = (u == 'T' || u == 'Y' || u == 'S') ? "T" : "F";
    changed = true;
    return true;
  }
  // '@K': the first key blanks every editable position and starts at the first one.
  if (firstKey && clearFirst) {
    for (int i = 0; i < int(text.size()); ++i)
      if (editable(i)) text[i] = ' ';
    pos = nextEditable(0);
  }
  firstKey = false;
  pos = nextEditable(pos);
  if (pos >= int(text.size())) return false;
  // A free text accepts any character as an 'X' slot; each date slot accepts digits only.
  char m = mask.empty() ? 'X' : mask[pos];
  if (type == 'D') m = '9';
  int c = ch;
  bool ok = true;
  switch (m) {
    case '9': ok = (c >= '0' && c <= '9') || (type == 'C' && (c == ' ')); break;
    case '#': ok = (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+'; break;
    case 'A': ok = isLetterCp(c); break;
    case 'N': ok = isLetterCp(c) || (c >= '0' && c <= '9'); break;
    case 'L': case 'Y': c = upperCp(c); ok = c == 'T' || c == 'F' || c == 'Y' || c == 'N'; break;
    default: break;
  }
  if (!ok) return false;
  if (upper || m == '!') c = upperCp(c);
  // Insert mode shifts the characters from the caret to the group's end right by one: group "ab "
  // with the caret on 'a' and 'x' typed gives "xab".
  if (insertMode && type == 'C') {
    int e = groupEnd(pos);
    if (text[size_t(e)] != ' ') return false;  // the group is full: nothing is pushed out
    for (int k = e; k > pos; --k) text[size_t(k)] = text[size_t(k) - 1];
  }
  text[pos] = char(c);
  // The caret jumps over template literals to the next slot.
  pos = nextEditable(pos + 1);
  changed = true;
  return true;
}

// Numbers erase the character left of the caret; other types close up the previous editable
// position inside its group, so literals are never removed.
void GetBuffer::BackSpace() {
  if (type == 'N') {
    if (pos > 0 && pos <= int(text.size())) {
      text.erase(text.begin() + pos - 1);
      --pos;
      changed = true;
    }
    firstKey = false;
    return;
  }
  int p = prevEditable(pos - 1);
  if (p < 0) return;
  closeUp(p);
  pos = p;
  changed = true;
  firstKey = false;
}

// Closes up at the caret's slot or the next one; at the end of the text nothing happens.
void GetBuffer::Delete() {
  if (type == 'N') {
    if (pos < int(text.size())) text.erase(text.begin() + pos), changed = true;
    return;
  }
  int p = nextEditable(pos);
  if (p >= int(text.size())) return;
  closeUp(p);
  changed = true;
  firstKey = false;
}

// Positions are removed from the right end down, so each closeUp's shift never moves a character
// still to be removed; a logical ignores ranges.
void GetBuffer::DeleteRange(int from, int to) {
  from = std::clamp(from, 0, int(text.size()));
  to = std::clamp(to, from, int(text.size()));
  if (from == to) return;
  if (type == 'N') {
    text.erase(size_t(from), size_t(to - from));
  } else if (type == 'L') {
    return;
  } else {
    for (int i = to - 1; i >= from; --i)
      if (editable(i)) closeUp(i);
  }
  pos = from;
  typedPos = from;
  changed = true;
  firstKey = false;
}

// Takes the slot characters in date order, 2 each for day and month and the rest for the year,
// with blanks inside a part dropped; an empty or non-digit part fails, and blank reports that
// every slot was blank.
static bool dateParts(const GetBuffer& b, const std::string& order, int& y, int& m, int& d, bool& blank) {
  std::string digits;
  for (size_t i = 0; i < b.text.size() && i < b.mask.size(); ++i)
    if (isSlot(b.mask[i])) digits += b.text[i];
  blank = digits.find_first_not_of(' ') == std::string::npos;
  if (blank) return false;
  int ylen = int(digits.size()) - 4;
  size_t at = 0;
  y = m = d = 0;
  for (char o : order) {
    int len = o == 'y' ? ylen : 2;
    std::string part = digits.substr(at, len);
    at += len;
    part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    int n = std::stoi(part);
    (o == 'y' ? y : o == 'm' ? m : d) = n;
  }
  // Short years fall in the century window set by the epoch: with epoch 1950, 49 becomes 2049 and
  // 50 becomes 1950.
  if (ylen <= 2) {
    int epoch = rt::settings().epoch;
    int base = epoch / 100 * 100;
    y += base;
    if (y < epoch) y += 100;
  }
  return true;
}

// A blank date is not bad; unreadable parts, or parts that Value::date turns into an empty date,
// are.
bool GetBuffer::BadDate() const {
  if (type != 'D') return false;
  int y, m, d;
  bool blank;
  if (!dateParts(*this, dateOrder(), y, m, d, blank)) return !blank;
  return Value::date(y, m, d).asDate().empty();
}

// Numbers: empty, "-" or "." count as 0; with decimals the result keeps that many, otherwise it is
// rounded to an integer. An unreadable date gives an empty date, and strings are padded with
// blanks back to the original value's length.
Value GetBuffer::Result() const {
  switch (type) {
    case 'N': {
      std::string t = text;
      double x = t.empty() || t == "-" || t == "." ? 0.0 : std::atof(t.c_str());
      if (decimals > 0) return rt::Value::num(x, decimals);
      return rt::Value((long long)std::llround(x));
    }
    case 'D': {
      int y, m, d;
      bool blank;
      if (!dateParts(*this, dateOrder(), y, m, d, blank)) return rt::Value(rt::Date{});
      return rt::Value::date(y, m, d);
    }
    case 'L': return rt::Value(text == "T");
  }
  std::string s = text;
  size_t olen = original.isString() ? original.asString().size() : 0;
  if (s.size() < olen) s.append(olen - s.size(), ' ');
  return rt::Value(s);
}

// Numbers go through rt::transform, with no picture when it is empty; other types show the text a
// fresh buffer starts with.
std::string GetBuffer::Display(const rt::Value& v, const std::string& picture) {
  if (v.isNumber()) {
    std::string funcs, tpl;
    splitPicture(picture, funcs, tpl);
    if (tpl.empty() && funcs.empty()) return rt::transform(v, "");
    return rt::transform(v, picture);
  }
  GetBuffer b;
  b.Start(v, picture);
  return b.text;
}

// ---------------------------------------------------------------- TGet
rt::ClassInfo& TGet::ci() {
  static rt::ClassDef<TGet> d("TGET", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cPicture", &TGet::cPicture)
        .var("lReadOnly", &TGet::lReadOnly)
        .var("lPassword", &TGet::lPassword)
        .var("lSpinner", &TGet::lSpinner)
        .var("bMin", &TGet::bMin)
        .var("bMax", &TGet::bMax)
        .var("bUp", &TGet::bUp)
        .var("bDown", &TGet::bDown)
        .method("New", [](TGet& g, Args a) { g.NewInit(a); return selfOf(g); })
        .method("ReDefine", [](TGet& g, Args a) { g.ReDefineInit(a); return selfOf(g); })
        .method("Refresh", [](TGet& g, Args) { g.Refresh(); return Value(); })
        .method("Assign", [](TGet& g, Args) { g.Assign(); return Value(); })
        .method("GetValue", [](TGet& g, Args) { return g.GetValue(); })
        .method("SetValue", [](TGet& g, Args a) { g.SetValue(a[0]); return Value(); })
        .method("VarPut", [](TGet& g, Args a) { g.SetValue(a[0]); return Value(); })
        .method("Inc", [](TGet& g, Args) { g.Inc(); return Value(); })
        .method("Dec", [](TGet& g, Args) { g.Dec(); return Value(); })
        .method("SetReadOnly", [](TGet& g, Args a) { g.SetReadOnly(a.has(0) ? a[0].asBool() : true); return Value(); })
        .prop("cText", [](TGet& g) { return Value(g.hWnd ? GetWindowText(g.hWnd) : std::string()); },
              [](TGet& g, const Value& v) { g.SetValue(v); });
  }
  return d.info();
}

// DLGC_WANTALLKEYS makes the dialog pass Tab, Enter and Esc to the field, where KeyChar handles
// them itself.
TGet::TGet() { nDlgCode = Value(DLGC_WANTALLKEYS); }

TGetPtr TGet::New(Args a) {
  auto g = std::make_shared<TGet>();
  g->NewInit(a);
  return g;
}

// Width defaults to 8 pixels per shown character plus 8, at least 24, so "abcde" gives 48; height
// defaults to 22. Rows and columns count 14 and 8 pixels unless pixel is set.
void TGet::NewInit(Args a) {
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  bSetGet = a[2];
  oWnd = a[3].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  cPicture = a[6].asString();
  bValid = a[7];
  oFont = a[10].as<TFont>();
  lDrag = a[11].asBool();
  if (auto c = a[12].as<TCursor>()) oCursor = c;
  bool pixel = a[13].asBool();
  cMsg = a[14].asString();
  lUpdate = a[15].asBool();
  bWhen = a[16];
  lCenter = a[17].asBool();
  lRight = a[18].asBool();
  bChange = a[19];
  lReadOnly = a[20].asBool();
  lPassword = a[21].asBool();
  bool noBorder = a[22].asBool();
  nHelpId = a[23];
  lSpinner = a[24].asBool();
  bUp = a[25];
  bDown = a[26];
  bMin = a[27];
  bMax = a[28];
  Value v = VarGet();
  std::string shown = GetBuffer::Display(v, cPicture);
  int w = a.has(4) ? int(a[4].asInt()) : std::max(8 * int(shown.size()) + 8, 24);
  int h = a.has(5) ? int(a[5].asInt()) : 22;
  if (!pixel) {
    row *= 14;
    col *= 8;
  }
  nTop = row;
  nLeft = col;
  nBottom = row + h;
  nRight = col + w;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (noBorder ? 0LL : (long long)WS_BORDER);
  // Numbers and lRight align right.
  if (v.isNumber() || lRight) nStyle |= ES_RIGHT;
  if (lCenter) nStyle |= ES_CENTER;
  if (lReadOnly) nStyle |= ES_READONLY;
  if (lPassword) nStyle |= ES_PASSWORD;
  cCaption = shown;
  if (a[8].isNumber() || a[9].isNumber()) SetColor(a[8], a[9]);
  CreateOrDefine("EDIT");
  // Without a window yet, Initiate adds the arrows and text later.
  if (hWnd) {
    AddArrows();
    Refresh();
  }
  if (lDrag) CheckDots();
}

TGetPtr TGet::ReDefine(Args a) {
  auto g = std::make_shared<TGet>();
  g->ReDefineInit(a);
  return g;
}

void TGet::ReDefineInit(Args a) {
  long long id = a[0].asInt();
  bSetGet = a[1];
  nHelpId = a[3];
  cPicture = a[4].asString();
  bValid = a[5];
  if (a[6].isNumber() || a[7].isNumber()) SetColor(a[6], a[7]);
  oFont = a[8].as<TFont>();
  if (auto c = a[9].as<TCursor>()) oCursor = c;
  cMsg = a[10].asString();
  lUpdate = a[11].asBool();
  bWhen = a[12];
  bChange = a[13];
  lReadOnly = a[14].asBool();
  lSpinner = a[15].asBool();
  bUp = a[16];
  bDown = a[17];
  bMin = a[18];
  bMax = a[19];
  cSysClass = "EDIT";
  Redefine(id, a[2].as<TWindow>());
}

void TGet::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  if (lReadOnly) SendMsg(EM_SETREADONLY, 1);
  // A numeric variable right-aligns the edit, as NewInit does with ES_RIGHT.
  if (VarGet().isNumber()) SetWindowLong(hWnd, GetWindowLong(hWnd) | ES_RIGHT);
  AddArrows();
  Refresh();
}

// A spin field shows its up and down arrows at its right edge, inside its frame.
void TGet::AddArrows() {
  // Returns when the arrows already sit inside this edit, so the calls from NewInit and Initiate
  // create them once.
  if (!lSpinner || !hWnd || (hSpin && GetParent(hSpin) == hWnd)) return;
  RECT rc = GetClientRect(hWnd);
  // Arrow width is three quarters of the client height, kept within 11 to 16 pixels: a 20-pixel
  // field gets 15.
  int height = rc.bottom - rc.top, width = std::clamp(height * 3 / 4, 11, 16);
  hSpin = CreateWindow("msctls_updown32", "", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, rc.right - width, 0, width, height, hWnd, 0);
}

void TGet::SetReadOnly(bool l) {
  lReadOnly = l;
  if (hWnd) SendMsg(EM_SETREADONLY, l ? 1 : 0);
}

// With focus the buffer restarts from the variable and is shown with its caret; without focus the
// formatted display text is shown.
void TGet::Refresh(bool) {
  if (!hWnd) return;
  if (GetFocus() == hWnd) {
    oGet.Start(VarGet(), cPicture);
    ShowBuffer();
  } else {
    oGet.changed = false;  // the variable is shown: text typed before is no longer to be assigned
    SetWindowText(hWnd, GetBuffer::Display(VarGet(), cPicture));
  }
}

void TGet::ShowBuffer() {
  if (!hWnd) return;
  SetWindowText(hWnd, oGet.text);
  SendMsg(EM_SETSEL, oGet.pos, oGet.pos);
}

// Clamped to the buffer length and ordered, so a reversed or out-of-range selection still gives
// from <= to.
std::pair<int, int> TGet::selection() {
  LRESULT sel = SendMsg(EM_GETSEL);
  int n = int(oGet.text.size());
  int from = std::clamp(int(LOWORD(sel)), 0, n), to = std::clamp(int(HIWORD(sel)), 0, n);
  return {std::min(from, to), std::max(from, to)};
}

// Writes back only after an edit, and never a date that does not parse.
void TGet::Assign() {
  if (oGet.changed && !oGet.BadDate()) VarPut(oGet.Result());
}

void TGet::SetValue(const Value& v) {
  VarPut(v);
  Refresh();
}

// bUp and bDown blocks replace the step entirely. Otherwise the value steps by 1 from the typed
// text while focused and edited, else from the variable, limited by bMin and bMax (blocks
// evaluated): 9 with bMax 10 goes to 10 and then stays 10.
void TGet::Spin(int dir) {
  if (!lSpinner || lReadOnly) return;
  Value b = dir > 0 ? bUp : bDown;
  if (b.isBlock()) {
    b.asBlock()->call({});
    Refresh();
    return;
  }
  Value v = GetFocus() == hWnd && oGet.changed ? oGet.Result() : VarGet();
  double x = v.asDouble() + dir;
  if (bMin.isBlock() || bMin.isNumber()) x = std::max(x, rt::evalIfBlock(bMin).asDouble());
  if (bMax.isBlock() || bMax.isNumber()) x = std::min(x, rt::evalIfBlock(bMax).asDouble());
  VarPut(v.asNumber().isInt ? Value((long long)x) : Value::num(x, v.asNumber().dec));
  Refresh();
  if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{selfOf(*this)});
}
void TGet::Inc() { Spin(1); }
void TGet::Dec() { Spin(-1); }

// Pending text is assigned first so validation sees it; a bad date sounds a TONE and refuses
// without reaching the base check.
bool TGet::lValid() {
  if (GetFocus() == hWnd || oGet.changed) Assign();
  if (oGet.BadDate()) {
    rt::callFunction("TONE", std::vector<Value>{Value(880), Value(1)});
    return false;
  }
  return TControl::lValid();
}

Value TGet::GotFocus(HWND hCtlLost) {
  // back from a refused check with a date that is not one: the typed text stays
  if (!oGet.BadDate()) oGet.Start(VarGet(), cPicture);
  // A password field keeps the control's own text instead of the buffer.
  if (!lPassword) ShowBuffer();
  return TControl::GotFocus(hCtlLost);
}

// Assigns before the base handler, then shows the formatted value, except while a bad date is kept
// for correction.
Value TGet::KillFocus(HWND hNew) {
  Assign();
  Value r = TControl::KillFocus(hNew);
  if (hWnd && IsWindow(hWnd) && !oGet.BadDate()) SetWindowText(hWnd, GetBuffer::Display(VarGet(), cPicture));
  return r;
}

// Tab, Enter and Esc commit the typed text and go to the base handler. Every other key is applied
// to the buffer and 0 returned: the selection and Insert toggle are read, the key applied, the
// text redrawn and assigned at once, then bChange runs.
Value TGet::KeyChar(int nKey, LPARAM nFlags) {
  if (nKey == VK_TAB || nKey == VK_RETURN || nKey == VK_ESCAPE) {
    if (GetFocus() == hWnd) Assign();
    return TControl::KeyChar(nKey, nFlags);
  }
  if (lReadOnly || GetFocus() != hWnd) return Value(0);
  if (bKeyChar.isBlock()) {
    Value r = bKeyChar.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), selfOf(*this)});
    if (r.isLogical() && !r.asBool()) return Value(0);
  }
  auto [from, to] = selection();
  // lReplacing survives only while nothing is selected and the caret stands where the last key
  // left it.
  if (to > from || from != oGet.typedPos) lReplacing = false;  // the caret moved
  oGet.pos = from;
  oGet.insertMode = GetKeyToggle(VK_INSERT);
  bool done = false;
  if (nKey == VK_BACK) {
    if (to > from) oGet.DeleteRange(from, to);
    else oGet.BackSpace();
    oGet.typedPos = oGet.pos;
    lReplacing = false;
    done = true;
  } else if (nKey >= 32) {
    // Typed over a selection: the selection goes (unless the picture refuses the key) and what
    // is typed next goes in its place, inserted, until the caret is moved.
    GetBuffer b = oGet;
    // Working on a copy means a refused key leaves text and selection as they were.
    bool selected = to > from;
    if (selected) b.DeleteRange(from, to);
    b.insertMode = b.insertMode || selected || lReplacing;
    done = b.TypeKey(nKey);
    if (done) {
      oGet = b;
      lReplacing = selected || lReplacing;
    } else {
      rt::callFunction("TONE", std::vector<Value>{Value(440), Value(1)});
    }
  }
  if (done) {
    ShowBuffer();
    Assign();
    if (bChange.isBlock()) bChange.asBlock()->call(std::vector<Value>{Value(nKey), Value(nFlags), selfOf(*this)});
  }
  return Value(0);
}

Value TGet::KeyDown(int nKey, LPARAM nFlags) {
  switch (nKey) {
    case VK_UP:
    case VK_DOWN:
      // A spin field steps its value; the others move to the previous or next control.
      if (lSpinner && !lReadOnly) {
        Spin(nKey == VK_UP ? 1 : -1);
        return Value(0);
      }
      // A plain field commits and moves the focus, noting the key in the parent's nLastKey.
      if (oWnd) {
        Assign();
        oWnd->nLastKey = nKey;
        if (nKey == VK_UP) oWnd->GoPrevCtrl(hWnd);
        else oWnd->GoNextCtrl(hWnd);
      }
      return Value(0);
    // Page Up and Page Down step the value; Spin ignores them unless the field is a writable
    // spinner.
    case VK_PRIOR: Inc(); return Value(0);
    case VK_NEXT: Dec(); return Value(0);
    // Delete goes through the buffer so template literals stay and the group closes up.
    case VK_DELETE:
      if (!lReadOnly && GetFocus() == hWnd) {
        auto [from, to] = selection();
        oGet.pos = from;
        if (to > from) oGet.DeleteRange(from, to);
        else oGet.Delete();
        oGet.typedPos = oGet.pos;
        ShowBuffer();
        Assign();
      }
      return Value(0);
  }
  return TControl::KeyDown(nKey, nFlags);
}

// The arrows of a spin field: the up arrow steps the value up, the down arrow down.
Value TGet::VScroll(WPARAM wp, LPARAM lp) {
  // Only notifications from this field's own arrows are taken; other scrolls go to the base.
  if (!hSpin || lp != hSpin) return TControl::VScroll(wp, lp);
  if (LOWORD(wp) == SB_LINEUP) Spin(1);
  else if (LOWORD(wp) == SB_LINEDOWN) Spin(-1);
  return Value(0);
}

Value TGet::MouseWheel(int nKeys, int nDelta, int nX, int nY) {
  if (lSpinner) {
    // Any wheel turn steps by one, up for a positive delta.
    Spin(nDelta > 0 ? 1 : -1);
    return Value(0);
  }
  return TControl::MouseWheel(nKeys, nDelta, nX, nY);
}

// ---------------------------------------------------------------- TMultiGet
rt::ClassInfo& TMultiGet::ci() {
  static rt::ClassDef<TMultiGet> d("TMULTIGET", &TControl::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.var("lReadOnly", &TMultiGet::lReadOnly)
        .var("lUpper", &TMultiGet::lUpper)
        .var("lCaretTop", &TMultiGet::lCaretTop)
        .method("New", [](TMultiGet& g, Args a) { g.NewInit(a); return selfOf(g); })
        .method("ReDefine", [](TMultiGet& g, Args a) { g.ReDefineInit(a); return selfOf(g); })
        .method("Refresh", [](TMultiGet& g, Args) { g.Refresh(); return Value(); })
        .method("Assign", [](TMultiGet& g, Args) { g.Assign(); return Value(); });
  }
  return d.info();
}

TMultiGet::TMultiGet() { nDlgCode = Value(DLGC_WANTALLKEYS); }

TMultiGetPtr TMultiGet::New(Args a) {
  auto g = std::make_shared<TMultiGet>();
  g->NewInit(a);
  return g;
}

void TMultiGet::NewInit(Args a) {
  int row = int(a[0].asInt()), col = int(a[1].asInt());
  bSetGet = a[2];
  oWnd = a[3].as<TWindow>();
  if (!oWnd) oWnd = GetWndDefault();
  // Defaults to 200 by 60 pixels; vertical scroll bar unless noV, horizontal only when asked.
  int w = a.has(4) ? int(a[4].asInt()) : 200, h = a.has(5) ? int(a[5].asInt()) : 60;
  oFont = a[6].as<TFont>();
  bool hscroll = a[7].asBool();
  if (auto c = a[10].as<TCursor>()) oCursor = c;
  bool pixel = a[11].asBool();
  cMsg = a[12].asString();
  lUpdate = a[13].asBool();
  bWhen = a[14];
  bChange = a[16];
  lReadOnly = a[17].asBool();
  bool noV = a[18].asBool(), noBorder = a[19].asBool();
  lUpper = a[20].asBool();
  if (!pixel) {
    row *= 14;
    col *= 8;
  }
  nTop = row, nLeft = col, nBottom = row + h, nRight = col + w;
  nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | (noBorder ? 0LL : (long long)WS_BORDER) |
           (noV ? 0LL : (long long)WS_VSCROLL) | (hscroll ? (long long)WS_HSCROLL : 0LL) | (lReadOnly ? (long long)ES_READONLY : 0LL);
  if (a[8].isNumber() || a[9].isNumber()) SetColor(a[8], a[9]);
  cCaption = VarGet().asString();
  CreateOrDefine("EDIT");
  if (hWnd) Refresh();
}

TMultiGetPtr TMultiGet::ReDefine(Args a) {
  auto g = std::make_shared<TMultiGet>();
  g->ReDefineInit(a);
  return g;
}

void TMultiGet::ReDefineInit(Args a) {
  long long id = a[0].asInt();
  bSetGet = a[1];
  nHelpId = a[3];
  oFont = a[4].as<TFont>();
  if (auto c = a[5].as<TCursor>()) oCursor = c;
  cMsg = a[6].asString();
  lUpdate = a[7].asBool();
  bWhen = a[8];
  lReadOnly = a[9].asBool();
  bChange = a[10];
  lUpper = a[11].asBool();
  cSysClass = "EDIT";
  Redefine(id, a[2].as<TWindow>());
}

void TMultiGet::Initiate(HWND hDlg) {
  TControl::Initiate(hDlg);
  if (!hWnd) return;
  if (lReadOnly) SendMsg(EM_SETREADONLY, 1);
  Refresh();
}

// A memo is shown and stored without the blanks that pad its end: a click or a key after them
// would put the typed text behind or before a stray blank.
static std::string withoutEndBlanks(std::string s) {
  size_t e = s.find_last_not_of(' ');
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

void TMultiGet::Refresh(bool) {
  if (hWnd) SetWindowText(hWnd, withoutEndBlanks(VarGet().asString()));
}

// A text left as it was shown keeps the variable as it is, except that a blank one becomes empty.
void TMultiGet::Assign() {
  if (!hWnd || lReadOnly) return;
  std::string now = withoutEndBlanks(GetWindowText(hWnd)), was = VarGet().asString();
  // A variable "abc   " shown as "abc" and left unchanged is not rewritten.
  if (now != withoutEndBlanks(was) || (now.empty() && !was.empty())) VarPut(Value(now));
}

Value TMultiGet::GotFocus(HWND h) {
  // lCaretTop puts the caret at the start of the text on each focus.
  if (lCaretTop && hWnd) SendMsg(EM_SETSEL, 0, 0);
  return TControl::GotFocus(h);
}

Value TMultiGet::KillFocus(HWND h) {
  Assign();
  return TControl::KillFocus(h);
}

// Returns nil for Enter and ordinary keys, 0 for keys taken here; with lUpper each printable key
// is inserted upper-cased through EM_REPLACESEL instead of the typed character.
Value TMultiGet::KeyChar(int nKey, LPARAM nFlags) {
  if (nKey == VK_TAB || nKey == VK_ESCAPE) return TControl::KeyChar(nKey, nFlags);
  if (nKey == VK_RETURN) return Value();  // a new line
  if (lReadOnly) return Value(0);
  if (lUpper && nKey >= 32) {
    std::string s(1, char(upperCp(nKey)));
    SendMsg(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
    return Value(0);
  }
  return Value();
}

Value TMultiGet::MouseMove(int nRow, int nCol, int nFlags) { return TControl::MouseMove(nRow, nCol, nFlags); }

}  // namespace rb
