// Transform pictures and memo word wrap.
#include <algorithm>

#include "rt/ops.h"
#include "rt/vars.h"
#include "stdlib_util.h"

namespace rt {

namespace {

// Template characters that each take one character of the value; any other template character is
// copied literally.
bool isSlot(char c) {
  return c == '9' || c == '#' || c == 'N' || c == 'X' || c == 'A' || c == '!' || c == 'L' || c == 'Y' || c == '*' ||
         c == '$' || c == 'n' || c == 'x' || c == 'a';
}
// Digit positions in numeric templates; also used to count integer and decimal slots.
bool isNumSlot(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }

struct Picture {
  std::string funcs;  // upper case function letters
  // Everything after the first space that follows an '@' function list, or the whole picture when
  // it has no '@'.
  std::string tpl;
  bool has(char f) const { return funcs.find(f) != std::string::npos; }
};

// "@E 999.99" gives funcs "E" and tpl "999.99"; "@!" gives funcs "!" and an empty template.
Picture parsePicture(std::string_view p) {
  Picture r;
  if (!p.empty() && p[0] == '@') {
    size_t sp = p.find(' ');
    std::string_view f = p.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
    r.funcs = upper(f);
    if (sp != std::string_view::npos) r.tpl = std::string(p.substr(sp + 1));
  } else {
    r.tpl = std::string(p);
  }
  return r;
}

std::string numberWithTemplate(const Number& n, const Picture& pic) {
  const std::string& t = pic.tpl;
  bool euro = pic.has('E');
  size_t dpos = t.find('.');
  int decSlots = 0;
  if (dpos != std::string::npos)
    for (size_t i = dpos + 1; i < t.size(); ++i)
      if (isNumSlot(t[i])) ++decSlots;
  int intSlots = 0;
  for (size_t i = 0; i < std::min(dpos, t.size()); ++i)
    if (isNumSlot(t[i])) ++intSlots;
  double x = n.asDouble();
  // The value is formatted to exactly as many decimals as the template has slots after its '.'.
  std::string digits = formatFixed(x, decSlots);
  bool neg = !digits.empty() && digits[0] == '-';
  if (neg) digits.erase(0, 1);
  std::string ip = digits, fp;
  if (size_t p = digits.find('.'); p != std::string::npos) {
    ip = digits.substr(0, p);
    fp = digits.substr(p + 1);
  }
  // A negative value below one in a single integer slot drops its "0", so -0.5 in "9.99" gives ip
  // "", need 1, and output "-.50".
  if (ip == "0" && intSlots > 0 && decSlots > 0 && intSlots == 1 && neg) ip.clear();
  bool paren = pic.has('(') && neg;
  int need = int(ip.size()) + (neg && !paren ? 1 : 0);
  // Overflow, including a bare "*" from formatFixed, stars every slot, comma and point. For
  // example, 1234 in "999" gives "***".
  if (need > intSlots || digits == "*") {
    std::string out(t);
    for (auto& c : out)
      if (isNumSlot(c) || c == ',' || c == '.') c = '*';
    return out;
  }
  std::string out(t);
  // Integer part, right to left.
  int di = int(ip.size()) - 1;
  bool signDone = !neg || paren;
  size_t end = std::min(dpos, t.size());
  // Filled right to left: digits first, then the minus in the first free slot, then blanks, except
  // '*' and '$' slots keep their symbol. So 12 in "9,999" gives "   12", because commas show only
  // while digits remain.
  for (size_t k = end; k > 0; --k) {
    size_t i = k - 1;
    char c = t[i];
    if (isNumSlot(c)) {
      if (di >= 0) out[i] = ip[size_t(di--)];
      else if (!signDone) { out[i] = '-'; signDone = true; }
      else out[i] = c == '*' ? '*' : c == '$' ? '$' : ' ';
    } else if (c == ',') {
      if (di >= 0) out[i] = euro ? '.' : ',';
      else if (!signDone) { out[i] = '-'; signDone = true; }
      else out[i] = ' ';
    }
  }
  if (dpos != std::string::npos) {
    out[dpos] = euro ? ',' : '.';
    size_t fi = 0;
    for (size_t i = dpos + 1; i < t.size(); ++i)
      if (isNumSlot(t[i])) out[i] = fi < fp.size() ? fp[fi++] : '0';
      else if (t[i] == ',') out[i] = euro ? '.' : ',';
  }
  // With '(' the minus is never placed; the whole result is wrapped in parentheses instead.
  if (paren) out = "(" + out + ")";
  return out;
}

std::string textWithTemplate(const std::string& s, const Picture& pic) {
  const std::string& t = pic.tpl;
  // Each slot consumes the next input character, or a space once the input runs out. Without R a
  // literal also consumes one, overwriting it: "12345" in "99-99" gives "12-45" without R and
  // "12-34" with R.
  bool insert = pic.has('R');
  std::string out;
  size_t si = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (isSlot(c)) {
      char ch = si < s.size() ? s[si] : ' ';
      ++si;
      if (c == '!') ch = upper(std::string(1, ch))[0];
      out += ch;
    } else {
      out += c;
      if (!insert) ++si;
    }
  }
  return out;
}

std::string logicalText(bool b, const Picture& pic) {
  // A 'Y' in the template or the functions switches to Y/N. Only the first matching template
  // position gets the letter, and later ones are blanked.
  bool yn = pic.tpl.find('Y') != std::string::npos || pic.has('Y');
  std::string s = yn ? (b ? "Y" : "N") : (b ? "T" : "F");
  if (pic.tpl.empty()) return s;
  std::string out(pic.tpl);
  bool placed = false;
  for (auto& c : out)
    if (c == 'L' || c == 'Y' || c == '#' || c == 'X' || c == '9' || c == '!' || c == 'N' || c == 'A') {
      c = placed ? ' ' : s[0];
      placed = true;
    }
  return out;
}

}  // namespace

std::string transform(const Value& v, std::string_view picture) {
  Picture pic = parsePicture(picture);
  std::string out;
  switch (v.type()) {
    case Type::Number: {
      const Number& n = v.asNumber();
      // With Z a zero prints as blanks, as wide as the template or as the default number text.
      if (pic.has('Z') && n.asDouble() == 0) {
        size_t w = pic.tpl.empty() ? numToStr(n).size() : pic.tpl.size();
        return std::string(w, ' ');
      }
      if (!pic.tpl.empty()) out = numberWithTemplate(n, pic);
      else {
        out = numToStr(n);
        if (pic.has('(') && n.asDouble() < 0) {
          // The absolute value is re-formatted with the same decimals, and one leading pad space
          // gives way to '(' placed just before the first digit.
          std::string a = numToStr(Number::ofDouble(-n.asDouble(), uint8_t(numDecimals(n))));
          size_t b = a.find_first_not_of(' ');
          out = a.substr(0, b ? b - 1 : 0) + "(" + a.substr(b) + ")";
        }
        if (pic.has('E'))
          for (auto& c : out) c = c == '.' ? ',' : c == ',' ? '.' : c;
      }
      // B left-justifies by moving the leading spaces to the end, so the width stays the same.
      if (pic.has('B')) {
        size_t b = out.find_first_not_of(' ');
        if (b != std::string::npos && b) out = out.substr(b) + std::string(b, ' ');
      }
      if (pic.has('C') && n.asDouble() > 0) out += " CR";
      if (pic.has('X') && n.asDouble() < 0) out += " DB";
      return out;
    }
    case Type::String: {
      const std::string& s = v.asString();
      out = pic.tpl.empty() ? s : textWithTemplate(s, pic);
      if (pic.has('!')) out = upper(out);
      return out;
    }
    case Type::Date: {
      if (pic.has('E')) {
        // The whole settings object is copied and restored, so only this one dtoc call sees the
        // dd/mm/yy format.
        Settings saved = settings();
        settings().dateFormat = "dd/mm/yy";
        out = dtoc(v.asDate());
        settings() = saved;
      } else {
        out = dtoc(v.asDate());
      }
      if (!pic.tpl.empty()) out = textWithTemplate(out, pic);
      return out;
    }
    case Type::Logical: return logicalText(v.asBool(), pic);
    case Type::Nil: return {};
    default: return {};
  }
}

std::vector<std::string> wrapLines(std::string_view text, int width, int tabSize, bool wrap) {
  std::vector<std::string> lines;
  // Widths and tab sizes below 1 are raised to 1, which keeps the modulo below nonzero and the
  // wrap loop advancing.
  if (width < 1) width = 1;
  if (tabSize < 1) tabSize = 1;
  size_t pos = 0, n = text.size();
  while (pos < n) {
    // One paragraph up to a hard (CR LF, LF) or soft (0x8D LF) line end.
    size_t e = pos;
    while (e < n && text[e] != '\n' && text[e] != '\r' && static_cast<unsigned char>(text[e]) != 0x8D) ++e;
    std::string para;
    for (size_t i = pos; i < e; ++i) {
      // Tabs expand to the next multiple of tabSize counted from the paragraph's start; with
      // tabSize 4, "ab\tc" becomes "ab  c".
      if (text[i] == '\t') para.append(size_t(tabSize - int(para.size()) % tabSize), ' ');
      else para += text[i];
    }
    size_t next = e;
    if (next < n) {
      unsigned char c = static_cast<unsigned char>(text[next]);
      ++next;
      // CR LF and 0x8D LF are consumed as one line end; a lone CR or 0x8D also ends the paragraph.
      // Text ending in a line end gets no extra empty line, and empty text yields no lines.
      if ((c == '\r' || c == 0x8D) && next < n && text[next] == '\n') ++next;
    }
    size_t w = size_t(width);
    size_t i = 0;
    // An empty paragraph, such as between two line ends, still counts as one empty line.
    if (para.empty()) lines.emplace_back();
    while (i < para.size()) {
      if (para.size() - i <= w) {
        lines.push_back(para.substr(i));
        break;
      }
      // Without wrapping, only the first width characters of an over-long paragraph are kept and
      // the rest is dropped.
      if (!wrap) {
        lines.push_back(para.substr(i, w));
        break;
      }
      size_t cut = std::string::npos;
      // Looks for the last space at or before position i + w; the break space itself is skipped.
      // With no space, the line is cut hard at width characters.
      for (size_t k = i + w; k > i; --k)
        if (para[k] == ' ') { cut = k; break; }
      if (cut != std::string::npos) {
        lines.push_back(para.substr(i, cut - i));
        i = cut + 1;
      } else {
        lines.push_back(para.substr(i, w));
        i += w;
      }
    }
    pos = next;
  }
  return lines;
}

namespace lib {

void registerTextFunctions() {
  registerFunction("TRANSFORM", [](Args a) -> Value {
    // A non-string picture raises an argument error with its own sub-code.
    if (!a[1].isString()) return argErr("TRANSFORM", a, 1122);
    return Value(transform(a[0], a[1].asString()));
  });
  registerFunction("MLCOUNT", [](Args a) -> Value {
    if (!a[0].isString()) return Value(0);
    // Width defaults to 79 and is clamped to 1..65536; tab size defaults to 4 and is clamped to
    // 1..64; wrapping is on unless a logical says otherwise.
    int w = int(std::clamp<int64_t>(intArg(a, 1, 79), 1, 1 << 16));
    int tab = int(std::clamp<int64_t>(intArg(a, 2, 4), 1, 64));
    bool wrap = a[3].isLogical() ? a[3].asBool() : true;
    return Value((long long)wrapLines(a[0].asString(), w, tab, wrap).size());
  });
  registerFunction("MEMOLINE", [](Args a) -> Value {
    int w = int(std::clamp<int64_t>(intArg(a, 1, 79), 1, 1 << 16));
    // A non-string memo still yields a full line of width spaces.
    if (!a[0].isString()) return Value(std::string(size_t(w), ' '));
    int64_t line = intArg(a, 2, 1);
    int tab = int(std::clamp<int64_t>(intArg(a, 3, 4), 1, 64));
    bool wrap = a[4].isLogical() ? a[4].asBool() : true;
    auto lines = wrapLines(a[0].asString(), w, tab, wrap);
    // Line numbers are 1-based; one out of range gives an empty string, which resize then pads to
    // width spaces.
    std::string s = line >= 1 && size_t(line) <= lines.size() ? lines[size_t(line - 1)] : std::string();
    s.resize(size_t(w), ' ');
    return Value(std::move(s));
  });
}

}  // namespace lib
}  // namespace rt
