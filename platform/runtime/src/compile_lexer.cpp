// The expression compiler's lexer: a text to tokens.
#include <cstring>

#include "compile_internal.h"
#include "rt/ops.h"

namespace rt::expr {

namespace {

bool identStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool identChar(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string shownTok(const Tok& t) {
  switch (t.t) {
    case T::End: return "end of text";
    case T::Str: return "\"" + t.s + "\"";
    default: return "\"" + t.s + "\"";
  }
}

std::vector<Tok> lex(std::string_view src) {
  std::vector<Tok> out;
  size_t i = 0, n = src.size();
  // Reads past the end return 0, which is neither a digit, a letter nor an operator character, so
  // lookahead such as at(i + 1) needs no bounds check.
  auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(src[k]) : 0; };
  // Decides whether "[" opens a string or an index: after an operand or a closing bracket it
  // indexes, as in a[1], otherwise it starts a string closed by "]", as in x := [abc].
  auto operandEnd = [&]() {
    if (out.empty()) return false;
    const Tok& p = out.back();
    if (p.t == T::Num || p.t == T::Str || p.t == T::Ident || p.t == T::Macro || p.t == T::Logic) return true;
    return p.t == T::Op && (p.s == ")" || p.s == "]" || p.s == "}");
  };
  while (i < n) {
    unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
    Tok t;
    t.pos = i + 1;
    // A "&&" ends lexing, so the rest of the text is ignored and the End token follows at once.
    if (c == '&' && at(i + 1) == '&') break;  // comment to the end
    // A number may begin with a dot when a digit follows, as in ".5".
    if ((c >= '0' && c <= '9') || (c == '.' && at(i + 1) >= '0' && at(i + 1) <= '9')) {
      size_t s = i;
      while (at(i) >= '0' && at(i) <= '9') ++i;
      int dec = 0;
      // A dot not followed by a digit is left for the next token, so "1.AND.x" lexes as 1, .AND.,
      // X.
      if (at(i) == '.' && at(i + 1) >= '0' && at(i + 1) <= '9') {
        ++i;
        while (at(i) >= '0' && at(i) <= '9') ++i, ++dec;
      }
      // A letter directly after the digits is rejected, and the message includes that letter:
      // "12a" gives invalid number "12a".
      if (identStart(at(i))) throw SyntaxErr{"invalid number \"" + std::string(src.substr(s, i - s + 1)) + "\"", t.pos};
      t.t = T::Num;
      t.s = std::string(src.substr(s, i - s));
      t.val = strToNum(t.s);
      out.push_back(std::move(t));
      continue;
    }
    // Strings have no escapes and end at the first matching closing character, which is dropped
    // along with the opener.
    if (c == '"' || c == '\'' || (c == '[' && !operandEnd())) {
      char close = c == '[' ? ']' : char(c);
      size_t e = src.find(close, i + 1);
      if (e == std::string_view::npos) throw SyntaxErr{"unterminated string", t.pos};
      t.t = T::Str;
      t.s = std::string(src.substr(i + 1, e - i - 1));
      i = e + 1;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '.') {
      // Matched case-insensitively. The three-character words become logical constants (.T. and
      // .Y. true), and the longer ones become operator tokens.
      static const char* words[] = {".T.", ".F.", ".Y.", ".N.", ".AND.", ".OR.", ".NOT."};
      bool found = false;
      for (const char* w : words) {
        size_t len = std::strlen(w);
        if (i + len <= n && upper(src.substr(i, len)) == w) {
          t.s = w;
          i += len;
          found = true;
          break;
        }
      }
      if (!found) throw SyntaxErr{"unexpected \".\"", t.pos};
      if (t.s.size() == 3) {
        t.t = T::Logic;
        t.val = Value(t.s == ".T." || t.s == ".Y.");
      } else {
        t.t = T::Op;
      }
      out.push_back(std::move(t));
      continue;
    }
    // An identifier or macro is a run of pieces: literal names and &name variables. For
    // "pre&name.suffix" these are PRE, variable NAME, then SUFFIX once the dot is consumed.
    if (identStart(c) || (c == '&' && identStart(at(i + 1)))) {
      std::vector<MacroPiece> pieces;
      bool macro = false;
      while (true) {
        // Once a piece exists, the next literal may start with a digit, so "&x.1" gives variable X
        // then literal "1".
        if (identStart(at(i)) || (!pieces.empty() && identChar(at(i)))) {
          size_t s = i;
          while (identChar(at(i))) ++i;
          pieces.push_back({false, upper(src.substr(s, i - s))});
        } else if (at(i) == '&' && identStart(at(i + 1))) {
          size_t s = ++i;
          while (identChar(at(i))) ++i;
          pieces.push_back({true, upper(src.substr(s, i - s))});
          macro = true;
          if (at(i) == '.') ++i;  // the dot ends the macro name
        } else {
          break;
        }
      }
      // Without a variable piece the run is a single literal, because the literal loop consumes
      // every identifier character and only a following "&name" continues the run.
      if (!macro) {
        t.t = T::Ident;
        t.s = pieces[0].text;
      } else {
        t.t = T::Macro;
        // A macro token keeps the original source span rather than the upper-cased pieces.
        t.s = std::string(src.substr(t.pos - 1, i - (t.pos - 1)));
        t.pieces = std::move(pieces);
      }
      out.push_back(std::move(t));
      continue;
    }
    // Each longer operator comes before its prefixes ("**=" before "**" and "*", ":=" before ":",
    // "->" before "-"), so the first match is the longest.
    static const char* ops[] = {"**=", ":=", "+=", "-=", "*=", "/=", "%=", "^=", "++", "--", "**", "->",
                                "==",  "!=", "<>", "<=", ">=", "+",  "-",  "*",  "/",  "%",  "^",  "=",
                                "#",   "<",  ">",  "$",  "!",  "(",  ")",  "[",  "]",  "{",  "}",  ",",
                                "|",   ":",  "&",  "@"};
    bool found = false;
    for (const char* o : ops) {
      size_t len = std::strlen(o);
      if (src.substr(i, len) == o) {
        t.t = T::Op;
        t.s = o;
        i += len;
        found = true;
        break;
      }
    }
    if (!found) {
      std::string ch(1, char(c));
      throw SyntaxErr{"unexpected character \"" + ch + "\"", t.pos};
    }
    out.push_back(std::move(t));
  }
  Tok end;
  // The End token sits one past the last character, so errors at the end of the text report
  // position size + 1.
  end.pos = n + 1;
  out.push_back(end);
  return out;
}

}  // namespace rt::expr
