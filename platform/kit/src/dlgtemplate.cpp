// The text format of dialog resources: parsing and writing templates. No GUI: the dialog
// functions in dialog.h build windows from these templates.
#include "kit/dlgtemplate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "rt/text.h"

namespace kit {

namespace {
// Returns an ASCII upper-cased copy. Keywords, style words and class names are all compared
// through it, so "begin", "Begin" and "BEGIN" match alike. The cast to unsigned char keeps bytes
// above 127 from reaching toupper as negative values.
std::string Upper(std::string s) {
  for (auto& c : s) c = char(toupper((unsigned char)c));
  return s;
}
}  // namespace

// Maps the symbolic words a template may write wherever a number is expected. LineParser::num
// looks a word up here after upper-casing it. The table is built once, on the first call. Combined
// entries are stored as their OR, so "LBS_STANDARD" reads as LBS_NOTIFY | LBS_SORT | WS_VSCROLL |
// WS_BORDER. "IDC_STATIC" reads as -1.
static const std::map<std::string, long long>& styleWords() {
  static const std::map<std::string, long long> m = {
      {"WS_OVERLAPPED", 0}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD}, {"WS_MINIMIZE", WS_MINIMIZE},
      {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED}, {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
      {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_MAXIMIZE", WS_MAXIMIZE}, {"WS_CAPTION", WS_CAPTION},
      {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
      {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
      {"WS_MINIMIZEBOX", WS_MINIMIZEBOX}, {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX}, {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
      {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT}, {"WS_EX_CONTEXTHELP", WS_EX_CONTEXTHELP},
      {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_SETFONT", DS_SETFONT}, {"DS_CENTER", DS_CENTER}, {"DS_3DLOOK", 4},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
      {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
      {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_LEFTTEXT", BS_LEFTTEXT}, {"BS_LEFT", BS_LEFT}, {"BS_RIGHT", BS_RIGHT},
      {"BS_CENTER", BS_CENTER}, {"BS_TOP", BS_TOP}, {"BS_BOTTOM", BS_BOTTOM}, {"BS_MULTILINE", BS_MULTILINE},
      {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
      {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_PASSWORD", ES_PASSWORD}, {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
      {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_READONLY", ES_READONLY}, {"ES_WANTRETURN", ES_WANTRETURN},
      {"ES_NUMBER", ES_NUMBER}, {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT},
      {"SS_ICON", SS_ICON}, {"SS_BLACKRECT", SS_BLACKRECT}, {"SS_GRAYRECT", SS_GRAYRECT}, {"SS_WHITERECT", SS_WHITERECT},
      {"SS_BLACKFRAME", SS_BLACKFRAME}, {"SS_SIMPLE", SS_SIMPLE}, {"SS_BITMAP", SS_BITMAP}, {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
      {"SS_NOTIFY", SS_NOTIFY}, {"SS_SUNKEN", SS_SUNKEN}, {"SS_NOPREFIX", 128},
      {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_NOREDRAW", LBS_NOREDRAW}, {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
      {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED}, {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE},
      {"LBS_HASSTRINGS", LBS_HASSTRINGS}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
      {"LBS_DISABLENOSCROLL", LBS_DISABLENOSCROLL}, {"LBS_STANDARD", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER},
      {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
      {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED}, {"CBS_OWNERDRAWVARIABLE", CBS_OWNERDRAWVARIABLE},
      {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
      {"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT}, {"CBS_DISABLENOSCROLL", CBS_DISABLENOSCROLL},
      {"CBS_UPPERCASE", CBS_UPPERCASE}, {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT},
      {"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES}, {"IDNO", IDNO}, {"IDC_STATIC", -1},
  };
  return m;
}

namespace {
// One token of a line. s holds the text of Str, Id and Brace tokens, and of numerals too large for
// long long. n holds the value of a Num. End is the default kind and is what next() returns once
// the line is used up.
struct Tok {
  enum T { End, Str, Num, Id, Comma, Bar, Brace } t = End;
  std::string s;
  long long n = 0;
};
// Splits one line into tokens on demand. It keeps its own copy of the line and a cursor that
// next() advances.
class Lexer {
 public:
  explicit Lexer(const std::string& line) : s_(line) {}
  Tok next() {
    while (i_ < s_.size() && isspace((unsigned char)s_[i_])) ++i_;
    Tok t;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    // "//" outside quotes ends the line: the cursor jumps to the end and End is returned, so the
    // rest of the line is a trailing comment.
    if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') { i_ = s_.size(); return t; }
    if (c == ',') { ++i_; t.t = Tok::Comma; return t; }
    if (c == '|') { ++i_; t.t = Tok::Bar; return t; }
    if (c == '{' || c == '}') { ++i_; t.t = Tok::Brace; t.s = std::string(1, c); return t; }
    // Quoted text: a doubled quote yields one quote character, \n becomes CR LF and \t a tab, and
    // any other backslash is kept as written. Example: "a""b\n" gives a"b followed by CR LF. A
    // missing closing quote lets the text run to the end of the line without an error.
    if (c == '"') {
      ++i_;
      t.t = Tok::Str;
      while (i_ < s_.size()) {
        if (s_[i_] == '"') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') { t.s += '"'; i_ += 2; continue; }
          ++i_;
          break;
        }
        if (s_[i_] == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'n' || s_[i_ + 1] == 't')) {
          t.s += s_[i_ + 1] == 'n' ? "\r\n" : "\t";
          i_ += 2;
          continue;
        }
        t.s += s_[i_++];
      }
      return t;
    }
    // A sign starts a number only when a digit follows it. So "-5" is a number, while a lone "-"
    // falls through to the word branch as a one-character Id.
    if (isdigit((unsigned char)c) || ((c == '-' || c == '+') && i_ + 1 < s_.size() && isdigit((unsigned char)s_[i_ + 1]))) {
      size_t st = i_;
      if (c == '-' || c == '+') ++i_;
      while (i_ < s_.size() && isalnum((unsigned char)s_[i_])) ++i_;
      // A number past the range of long long stays a word, which no statement takes.
      std::string digits = s_.substr(st, i_ - st);
      // errno is cleared first because strtoll only sets it on failure. ERANGE after the call is
      // the sole out-of-range signal.
      errno = 0;
      // Base 0 accepts C prefixes. The scan above takes letters as well as digits, so "0x1F"
      // arrives whole and reads as 31.
      t.n = std::strtoll(digits.c_str(), nullptr, 0);
      t.t = errno == ERANGE ? Tok::Id : Tok::Num;
      if (t.t == Tok::Id) t.s = digits;
      return t;
    }
    // A word is made of letters, digits, '_', '#' and '.'.
    size_t st = i_;
    while (i_ < s_.size() && (isalnum((unsigned char)s_[i_]) || s_[i_] == '_' || s_[i_] == '#' || s_[i_] == '.')) ++i_;
    // Any other character, such as '=' or '(', becomes a one-character Id. This way the cursor
    // always advances and next() cannot stall on an unexpected character.
    if (st == i_) ++i_;
    t.t = Tok::Id;
    t.s = s_.substr(st, i_ - st);
    return t;
  }
 private:
  std::string s_;
  size_t i_ = 0;
};

// Tokenizes the whole line up front, then the parse methods consume toks from index p. Each method
// returns false on failure, so callers chain them with && and stop at the first failure.
struct LineParser {
  std::vector<Tok> toks;
  size_t p = 0;
  std::string err;
  explicit LineParser(const std::string& line) {
    Lexer lx(line);
    for (Tok t = lx.next(); t.t != Tok::End; t = lx.next()) toks.push_back(t);
  }
  bool at_end() const { return p >= toks.size(); }
  // Consumes a comma if one is next and reports whether it did. Callers use it both for required
  // separators and to probe for optional trailing fields.
  bool comma() {
    if (!at_end() && toks[p].t == Tok::Comma) { ++p; return true; }
    return false;
  }
  // Accepts a numeric token or any word from styleWords(), so "IDOK" yields IDOK's value. A quoted
  // text or an unknown word fails, and the message names the offending token.
  bool num(long long& out) {
    if (at_end()) return fail("number expected");
    auto& t = toks[p];
    if (t.t == Tok::Num) { out = t.n; ++p; return true; }
    if (t.t == Tok::Id) {
      auto& m = styleWords();
      auto it = m.find(Upper(t.s));
      if (it != m.end()) { out = it->second; ++p; return true; }
    }
    return fail("number expected near '" + t.s + "'");
  }
  bool str(std::string& out) {
    if (at_end() || toks[p].t != Tok::Str) return fail("text in quotes expected");
    // Templates hold Windows-1252 text, so the UTF-8 source is converted here. quote() converts it
    // back when writing.
    out = rt::utf8ToCp1252(toks[p++].s);
    return true;
  }
  // style expression: term (| term)*; NOT word clears it.
  bool style(long long& set, long long& cleared) {
    set = 0;
    cleared = 0;
    bool any = false;
    while (!at_end()) {
      auto& t = toks[p];
      if (t.t == Tok::Id && Upper(t.s) == "NOT") {
        ++p;
        long long v;
        if (!num(v)) return false;
        cleared |= v;
      } else {
        long long v;
        if (!num(v)) return false;
        set |= v;
      }
      any = true;
      if (!at_end() && toks[p].t == Tok::Bar) { ++p; continue; }
      break;
    }
    return any || fail("style expected");
  }
  // Keeps only the first message, so the earliest failure survives when enclosing calls fail too.
  // It always returns false, so callers can return it directly.
  bool fail(const std::string& e) {
    if (err.empty()) err = e;
    return false;
  }
};
}  // namespace

// Parses the rest of a body line into it; lp.p already points past the keyword. There are two
// forms. The generic one is CONTROL "text", id, class, style, x, y, cx, cy [, exstyle]. The
// shorthand keywords fix the class and add default style bits. The final style is (base | set) &
// ~clr, so NOT can remove defaults: PUSHBUTTON "Go", 1, 0, 0, 50, 14, NOT WS_TABSTOP leaves
// WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON.
static bool parseControl(const std::string& kw, LineParser& lp, DlgItemTemplate& it) {
  std::string k = Upper(kw);
  long long base = WS_CHILD | WS_VISIBLE;
  long long id = -1, x, y, cx, cy, set = 0, clr = 0;
  auto rect = [&]() { return lp.num(x) && lp.comma() && lp.num(y) && lp.comma() && lp.num(cx) && lp.comma() && lp.num(cy); };
  // An absent trailing ", style" counts as success. A comma that is present must be followed by a
  // style expression.
  auto tailStyle = [&]() {
    if (lp.comma()) return lp.style(set, clr);
    return true;
  };
  if (k == "CONTROL") {
    std::string cls;
    if (!(lp.str(it.text) && lp.comma() && lp.num(id) && lp.comma())) return false;
    // The class may be quoted or a bare word. If it is neither, cls stays empty and parsing goes
    // on to the comma.
    if (!lp.at_end() && lp.toks[lp.p].t == Tok::Str) cls = lp.toks[lp.p++].s;
    else if (!lp.at_end() && lp.toks[lp.p].t == Tok::Id) cls = lp.toks[lp.p++].s;
    if (!(lp.comma() && lp.style(set, clr) && lp.comma() && rect())) return false;
    // The six built-in class names are stored upper-cased, so "Button" and "BUTTON" yield the same
    // class. Any other class name is kept exactly as written.
    it.cls = Upper(cls) == "BUTTON" || Upper(cls) == "EDIT" || Upper(cls) == "STATIC" || Upper(cls) == "LISTBOX" ||
                     Upper(cls) == "COMBOBOX" || Upper(cls) == "SCROLLBAR"
                 ? Upper(cls)
                 : cls;
    if (lp.comma()) {
      long long ex = 0, exc = 0;
      // Only the set part of the extended style is stored; NOT terms are parsed but have no effect
      // here.
      if (!lp.style(ex, exc)) return false;
      it.exStyle = ex;
    }
    base |= WS_VISIBLE;
  } else {
    // A shorthand keyword's class, the style bits it adds to base, and whether a quoted text
    // precedes the id. EDITTEXT, LISTBOX, COMBOBOX and SCROLLBAR take no text.
    struct Short { const char* kw; const char* cls; long long style; bool text; };
    static const Short shorts[] = {
        {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true}, {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
        {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true}, {"ICON", "STATIC", SS_ICON, true},
        {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true}, {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
        {"GROUPBOX", "BUTTON", BS_GROUPBOX, true}, {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
        {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true}, {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON, true},
        {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON, true}, {"STATE3", "BUTTON", BS_3STATE | WS_TABSTOP, true},
        {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
        {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, false},
        {"COMBOBOX", "COMBOBOX", CBS_DROPDOWN | WS_TABSTOP, false}, {"SCROLLBAR", "SCROLLBAR", SBS_HORZ, false},
    };
    const Short* sh = nullptr;
    for (auto& s : shorts)
      if (k == s.kw) sh = &s;
    if (!sh) return lp.fail("unknown control '" + kw + "'");
    it.cls = sh->cls;
    base |= sh->style;
    if (sh->text && !(lp.str(it.text) && lp.comma())) return false;
    if (!(lp.num(id) && lp.comma())) return false;
    // ICON takes only a position. Its size is optional and defaults to 0 by 0; a comma after y
    // must introduce both cx and cy.
    if (k == "ICON") {
      if (!(lp.num(x) && lp.comma() && lp.num(y))) return false;
      cx = cy = 0;
      if (lp.comma()) {
        if (!(lp.num(cx) && lp.comma() && lp.num(cy))) return false;
      }
      if (!tailStyle()) return false;
    } else {
      if (!rect() || !tailStyle()) return false;
    }
  }
  it.id = int(id);
  it.style = (base | set) & ~clr;
  it.x = int(x);
  it.y = int(y);
  it.cx = int(cx);
  it.cy = int(cy);
  // Tokens left after a complete control are an error, not silently dropped.
  if (!lp.at_end()) return lp.fail("unexpected text at the end of the line");
  return true;
}

// Reads the text line by line as a small state machine. Outside a body, a "name DIALOG x, y, cx,
// cy" header starts a new template, and statements after it set that template's fields. BEGIN or
// "{" enters the body, where each line is one control until END or "}". On the first error it
// returns nullopt and, when error is given, stores "line N: message" there.
std::optional<std::vector<DlgTemplate>> ParseDialogs(const std::string& text, std::string* error) {
  std::vector<DlgTemplate> out;
  // cur is taken again from out.back() after each emplace_back, because growing the vector may
  // move the earlier elements.
  DlgTemplate* cur = nullptr;
  bool inBody = false;
  int lineNo = 0;
  size_t pos = 0;
  auto bad = [&](const std::string& e) -> std::optional<std::vector<DlgTemplate>> {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + e;
    return std::nullopt;
  };
  // Using <= lets a final line without a newline be read. After that piece, pos is set past the
  // end to stop. Empty text yields one empty line, which is skipped.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t f = line.find_first_not_of(" \t");
    // Whole-line comments start with ';', '#' or '//' after any leading blanks.
    if (f == std::string::npos || line[f] == ';' || line[f] == '#' || line.compare(f, 2, "//") == 0) continue;
    LineParser lp(line);
    if (lp.toks.empty()) continue;
    auto& t0 = lp.toks[0];
    std::string k = Upper(t0.s);
    if (!inBody) {
      // The dialog name keeps the text of a word or quoted token. A numeric name is rewritten in
      // decimal, so "0x10 DIALOG ..." is named "16". The default style is set here; a later STYLE
      // replaces it rather than adding to it.
      if (lp.toks.size() >= 2 && lp.toks[1].t == Tok::Id && (Upper(lp.toks[1].s) == "DIALOG" || Upper(lp.toks[1].s) == "DIALOGEX")) {
        out.emplace_back();
        cur = &out.back();
        cur->name = t0.t == Tok::Num ? std::to_string(t0.n) : t0.s;
        lp.p = 2;
        long long x, y, cx, cy;
        if (!(lp.num(x) && lp.comma() && lp.num(y) && lp.comma() && lp.num(cx) && lp.comma() && lp.num(cy))) return bad(lp.err);
        cur->x = int(x), cur->y = int(y), cur->cx = int(cx), cur->cy = int(cy);
        cur->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        continue;
      }
      // A statement needs an open dialog. END clears cur, so anything other than a header between
      // two dialogs also lands here.
      if (!cur) return bad("DIALOG header expected");
      lp.p = 1;
      if (k == "STYLE") {
        long long s, c;
        if (!lp.style(s, c)) return bad(lp.err);
        cur->style = s & ~c;
      } else if (k == "EXSTYLE") {
        long long s, c;
        if (!lp.style(s, c)) return bad(lp.err);
        cur->exStyle = s & ~c;
      } else if (k == "CAPTION") {
        if (!lp.str(cur->caption)) return bad(lp.err);
      } else if (k == "FONT") {
        long long sz;
        std::string face;
        if (!(lp.num(sz) && lp.comma() && lp.str(face))) return bad(lp.err);
        cur->fontSize = int(sz);
        cur->fontFace = face;
      } else if (k == "BEGIN" || (t0.t == Tok::Brace && t0.s == "{")) {
        inBody = true;
      } else if (k == "UNITS") {
        // UNITS reads the text of the next token. A numeric token has empty text and so fails the
        // check below.
        std::string u = lp.at_end() ? std::string() : Upper(lp.toks[lp.p].s);
        if (u == "DLU") cur->units = DlgTemplate::Units::Dlu;
        else if (u == "HALFDLU") cur->units = DlgTemplate::Units::HalfDlu;
        else if (u == "PIXELS") cur->units = DlgTemplate::Units::Pixels;
        else return bad("UNITS takes DLU, HALFDLU or PIXELS");
      } else if (k == "CLASS" || k == "MENU" || k == "LANGUAGE" || k == "CHARACTERISTICS" || k == "VERSION") {
        // accepted and ignored
      } else {
        return bad("unknown statement '" + t0.s + "'");
      }
      continue;
    }
    // Closing the body also drops cur, so the next statement must be a new header.
    if (k == "END" || (t0.t == Tok::Brace && t0.s == "}")) {
      inBody = false;
      cur = nullptr;
      continue;
    }
    DlgItemTemplate it;
    lp.p = 1;
    if (!parseControl(t0.s, lp, it)) return bad(lp.err);
    cur->items.push_back(it);
  }
  // An unclosed body at the end of the text is an error. A header with no body at all is accepted.
  if (inBody) return bad("END missing");
  return out;
}

// Converts Windows-1252 bytes to UTF-8, doubles quotes, drops CR and writes LF as \n. So a stored
// CR LF becomes \n, which the lexer turns back into CR LF.
static std::string quote(const std::string& cp) {
  std::string u = rt::cp1252ToUtf8(cp), o = "\"";
  for (char c : u) {
    if (c == '"') o += "\"\"";
    else if (c == '\r') continue;
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o + "\"";
}
// A dialog's name as the reader takes it back: a plain word as it is, anything else in quotes
// (its bytes kept, quotes doubled, a line break and a backslash before "n" or "t" escaped as
// the reader unescapes them). A word starting with "#" would read as a comment line.
static std::string nameText(const std::string& name) {
  // An empty name still needs a first token for the header to be recognised.
  if (name.empty()) return "DLG_TEMPLATE";
  auto wordChar = [](char c) { return isalnum((unsigned char)c) || c == '_' || c == '#' || c == '.'; };
  // A word may not begin with a digit, or the lexer would read it as a number.
  bool word = !isdigit((unsigned char)name[0]) && name[0] != '#' && std::all_of(name.begin(), name.end(), wordChar);
  // A numeric name passes only if its text survives a trip through strtoll unchanged. "42" and
  // "-7" pass. "007" becomes "7" and "+5" becomes "5", so both are written in quotes, and reading
  // them back keeps the original text.
  bool number = name == std::to_string(std::strtoll(name.c_str(), nullptr, 10));
  if (word || number) return name;
  std::string o = "\"";
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '"') o += "\"\"";
    else if (c == '\r' && i + 1 < name.size() && name[i + 1] == '\n') o += "\\n", ++i;
    else if (c == '\t') o += "\\t";
    else o += c;
  }
  return o + "\"";
}
// Writes one template in the form ParseDialogs reads. Styles are written as decimal numbers, so no
// style words or NOT terms are needed. UNITS appears only for HalfDlu and Pixels, and EXSTYLE only
// when nonzero. CAPTION and FONT are always written. Every item becomes a generic CONTROL line
// with a quoted class, followed by its exStyle only when that is nonzero.
std::string DialogToText(const DlgTemplate& t) {
  std::string s = nameText(t.name) + " DIALOG " + std::to_string(t.x) + ", " +
                  std::to_string(t.y) + ", " + std::to_string(t.cx) + ", " + std::to_string(t.cy) + "\n";
  s += "STYLE " + std::to_string(t.style) + "\n";
  if (t.units == DlgTemplate::Units::HalfDlu) s += "UNITS HALFDLU\n";
  if (t.units == DlgTemplate::Units::Pixels) s += "UNITS PIXELS\n";
  if (t.exStyle) s += "EXSTYLE " + std::to_string(t.exStyle) + "\n";
  s += "CAPTION " + quote(t.caption) + "\n";
  s += "FONT " + std::to_string(t.fontSize) + ", " + quote(t.fontFace) + "\n";
  s += "BEGIN\n";
  for (auto& i : t.items)
    s += "  CONTROL " + quote(i.text) + ", " + std::to_string(i.id) + ", " + quote(i.cls) + ", " + std::to_string(i.style) +
         ", " + std::to_string(i.x) + ", " + std::to_string(i.y) + ", " + std::to_string(i.cx) + ", " + std::to_string(i.cy) +
         (i.exStyle ? ", " + std::to_string(i.exStyle) : std::string()) + "\n";
  s += "END\n";
  return s;
}

}  // namespace kit
