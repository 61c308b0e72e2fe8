/*
 * Lays a text report file out on a PageSink. layTextReport reads the file in 4096-byte chunks and
 * cuts it into lines. For each line, limpia drops 0x1A bytes and decode replaces the printer byte
 * sequences of the code table with |*#expression type| markup. haceControl then splits the line
 * into text and markup pieces, which uneaCont merges, and poneWind places them: font codes become
 * sink fonts through poneLaFont and fontForBytes, other codes change page, spacing or margin, and
 * text goes to the sink directly or through pinta1. One PrintState carries row, margin, characters
 * per line, pitch flags and the widest text across all of these calls.
 */
#include "reports/textrep.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "printing/rawport.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_state/oem2ansi.h"

namespace rb {

using rt::Value;

namespace {

// Piece that uneaCont puts in place of the CR+LF code; pieceType reports it as SAL, and poneWind
// places it as an empty text that still counts as a placed piece.
const std::string kSalto = "|*SALTO_LINEA|";
// Matches only when a table entry's expression trims to CHR(13)+CHR(10) and its type is CNT,
// because decode builds markup from exactly those parts.
const std::string kCrLfCode = "|*#CHR(13)+CHR(10)CNT|";

// Evaluates an escape expression and returns its bytes; a result that is not a string gives an
// empty string, which decode skips, so an empty search never loops.
std::string bytesOf(const std::string& expr) {
  Value v;
  rt::protect([&] { v = rt::evalText(expr); });
  return v.isString() ? v.asString() : std::string();
}

// The code types treated as fonts: uneaCont merges runs of them and poneWind sends them to
// poneLaFont.
bool isFontType(const std::string& t) { return t == "FNT" || t == "AT1" || t == "AT0"; }

// hayLineas searches for any of these bytes; a piece holding one is drawn byte by byte by pinta1
// instead of going whole to sink.text.
const std::string kBoxChars = "\xDA\xC4\xC2\xBF\xB3\xC3\xC5\xB4\xC0\xC1\xD9\xC9\xCD\xCB\xBB\xBA\xCC\xCE\xB9\xC8\xCA\xBC";

// Printable text for the sink: OEM converted unless the report is ANSI; control bytes dropped.
std::string shown(std::string_view s, bool ansi) {
  std::string t;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) t += c;
  return ansi ? t : oemToAnsi(std::string_view(t));
}

}  // namespace

// Each usable entry is an array of at least two items, and its first two items become the code. A
// non-array argument gives an empty table, and entries that are not arrays or are shorter are
// skipped.
std::vector<EscapeCode> codeTable(const Value& acodigos) {
  std::vector<EscapeCode> v;
  if (!acodigos.isArray()) return v;
  for (const Value& e : acodigos.asArray()->items) {
    if (!e.isArray() || e.asArray()->items.size() < 2) continue;
    v.push_back({e.asArray()->items[0].asString(), e.asArray()->items[1].asString()});
  }
  return v;
}

std::vector<EscapeCode> codeTable() { return codeTable(rt::getVar("ACODIGOS")); }

// Codes apply in table order, and each pass splits only segments that are still text. Bytes inside
// markup made by an earlier code are therefore never matched again, and earlier codes win where
// sequences overlap. Example: a code with expression X, type FNT and bytes "ab" turns "xaby" into
// "x", "|*#XFNT|", "y".
std::string decode(std::string_view line, const std::vector<EscapeCode>& codes) {
  // Segments: text (false) and inserted markup (true); only text is searched.
  std::vector<std::pair<bool, std::string>> seg{{false, std::string(line)}};
  for (const EscapeCode& c : codes) {
    std::string bytes = bytesOf(c.expr);
    if (bytes.empty()) continue;
    // pieceType later reads the type back as the three characters before the closing bar.
    std::string markup = "|*#" + rt::trimSpaces(c.expr) + c.type + "|";
    std::vector<std::pair<bool, std::string>> next;
    for (auto& s : seg) {
      if (s.first) {
        next.push_back(std::move(s));
        continue;
      }
      size_t start = 0;
      // Matches are found left to right without overlap; start jumps past each match, and the text
      // between matches becomes its own segment.
      for (size_t p; (p = s.second.find(bytes, start)) != std::string::npos; start = p + bytes.size()) {
        if (p > start) next.push_back({false, s.second.substr(start, p - start)});
        next.push_back({true, markup});
      }
      if (start < s.second.size()) next.push_back({false, s.second.substr(start)});
    }
    seg = std::move(next);
  }
  std::string out;
  for (auto& s : seg) out += s.second;
  return out;
}

std::string limpia(std::string_view line) {
  std::string s(line);
  s.erase(std::remove(s.begin(), s.end(), '\x1A'), s.end());
  return s;
}

// Returns SAL for kSalto, the three-letter type of a markup piece of at least eight characters,
// and an empty string for text. Example: "|*#CHR(15)FNT|" gives FNT; the lone "|" that haceControl
// emits counts as text.
std::string pieceType(std::string_view p) {
  if (p == kSalto) return "SAL";
  if (p.size() >= 8 && p.substr(0, 3) == "|*#" && p.back() == '|') return std::string(p.substr(p.size() - 4, 3));
  return "";
}

// Takes the number of the last CHR( in the code, ignoring case. Example: "CHR(27)+CHR(108)+CHR(5)"
// gives 5; a code with no CHR( or no digits gives 0.
int lastChrNumber(std::string_view code) {
  std::string up = rt::upper(code);
  size_t p = up.rfind("CHR(");
  if (p == std::string::npos) return 0;
  size_t e = up.find(')', p);
  return std::atoi(std::string(up.substr(p + 4, e == std::string::npos ? std::string::npos : e - p - 4)).c_str());
}

// Splits a decoded line into text and markup pieces in order and raises st.widest to the longest
// text piece. Trailing spaces of a first text piece that is followed by a code are not measured:
// "ab  |*#XFNT|cde" measures 2, then 3.
std::vector<std::string> haceControl(std::string_view line, PrintState& st) {
  std::vector<std::string> pieces;
  std::string text;
  auto flushText = [&](bool beforeCode) {
    if (text.empty()) return;
    std::string measured = text;
    if (beforeCode && pieces.empty())
      while (!measured.empty() && measured.back() == ' ') measured.pop_back();
    st.widest = std::max(st.widest, int(measured.size()));
    pieces.push_back(text);
    text.clear();
  };
  size_t i = 0;
  while (i < line.size()) {
    if (line.compare(i, 3, "|*#") == 0) {
      size_t end = line.find('|', i + 3);
      if (end != std::string_view::npos) {
        flushText(true);
        pieces.emplace_back(line.substr(i, end - i + 1));
        i = end + 1;
        continue;
      }
      // An unclosed code: its first "|" is a piece of its own, the rest is text.
      flushText(true);
      pieces.emplace_back("|");
      i += 1;
      continue;
    }
    text += line[i++];
  }
  flushText(false);
  return pieces;
}

// Turns the CR+LF code into kSalto, records the MRI margin in characters and merges font codes
// that do not directly follow text into an earlier font piece. A merge drops that piece's type and
// bar and appends + and the new expression and type, so "|*#AFNT|" and "|*#BAT1|" become
// "|*#A+BAT1|"; poneLaFont then evaluates the joined expression as one byte string.
std::vector<std::string> uneaCont(const std::vector<std::string>& in, PrintState& st) {
  std::vector<std::string> out;
  int lastTextAt = -1;     // in out
  int fontAfterText = -1;  // the font piece right after the last text piece
  // Starts non-empty, so a font code at the very start does not count as following text.
  std::string prevType = "none";
  for (size_t i = 0; i < in.size(); ++i) {
    std::string p = in[i];
    std::string t = pieceType(p);
    if (t == "CNT" && p == kCrLfCode) {
      out.push_back(kSalto);
    } else if (isFontType(t)) {
      bool afterText = prevType.empty();
      int target = -1;
      if (!afterText) {
        // A font code right after text stays its own piece and is remembered. Later font codes
        // join it, even across other codes, until more text arrives; before any text, they join a
        // font piece at index 0.
        if (fontAfterText >= 0) target = fontAfterText;
        else if (lastTextAt < 0 && !out.empty() && isFontType(pieceType(out[0]))) target = 0;
      }
      if (target >= 0) {
        std::string& q = out[size_t(target)];
        q = q.substr(0, q.size() - 4) + "+" + p.substr(3);
      } else {
        out.push_back(p);
        if (afterText) fontAfterText = int(out.size()) - 1;
      }
    } else if (t == "MRI") {
      st.marginChars = std::min(lastChrNumber(p), 33);
      out.push_back(p);
    } else {
      out.push_back(p);
      if (t.empty()) {
        lastTextAt = int(out.size()) - 1;
        fontAfterText = -1;
      }
    }
    prevType = t;
  }
  return out;
}

// Turns evaluated font bytes into a TextFont and updates the pitch flags in st. The first matching
// style sequence or a form feed is removed first. The remaining bytes are then matched whole
// against the table below and afterwards checked for contained sequences, so one code can give
// different flags depending on its other bytes.
TextFont fontForBytes(std::string b, PrintState& st, double horzRes, double vertRes) {
  const std::string ESC = "\x1B";
  TextFont f;
  auto has = [&](const std::string& s) { return b.find(s) != std::string::npos; };
  auto drop = [&](const std::string& s) {
    size_t p = b.find(s);
    if (p != std::string::npos) b.erase(p, s.size());
  };
  if (has(ESC + "E")) { f.bold = true; drop(ESC + "E"); }
  else if (has(ESC + "4")) { f.italic = true; drop(ESC + "4"); }
  else if (has(ESC + "-\x01")) { f.underline = true; drop(ESC + "-\x01"); }
  else if (has(ESC + "-1")) { f.underline = true; drop(ESC + "-1"); }
  else if (has("\f")) drop("\f");
  // The first font ever seen clears all three flags, so the first measurement starts from none
  // set.
  if (!st.fontSeen) {
    st.elite = st.condensed = st.expanded = false;
    st.fontSeen = true;
  }
  const std::string SI = "\x0F", SO = "\x0E", DC2 = "\x12", DC4 = "\x14";
  auto set = [&](int e, int c, int x) {  // -1 leaves the flag
    if (e >= 0) st.elite = e;
    if (c >= 0) st.condensed = c;
    if (x >= 0) st.expanded = x;
  };
  if (b == ESC + "P" || b == ESC + "!" + std::string(1, '\0')) set(0, 0, 0);
  else if (b == ESC + "M" || b == ESC + "!\x01") set(1, 0, 0);
  else if (b == SI || b == ESC + "!\x04") set(0, 1, 0);
  else if (b == ESC + "M" + SI || b == SI + ESC + "M" || b == ESC + "!\x05") set(1, 1, 0);
  else if (b == SO || b == ESC + "! ") set(-1, -1, 1);
  else if (b == ESC + "M" + SO || b == SO + ESC + "M") set(1, -1, 1);
  else if (b == SO + SI || b == SI + SO) set(-1, 1, 1);
  // Contained sequences override the whole match. DC2 clears condensed, and otherwise DC4 clears
  // expanded. DC4+SI ends with condensed on and expanded off, DC2+SO with condensed off and
  // expanded on, and ESC P anywhere clears all three flags.
  if (has(DC4 + SI)) set(-1, 1, 0);
  if (has(DC2)) set(-1, 0, -1);
  else if (has(DC4)) set(-1, -1, 0);
  if (has(DC4 + SI)) set(-1, 1, 0);
  else if (has(DC2 + SO)) set(-1, 0, 1);
  if (has(ESC + "P")) set(0, 0, 0);

  double n;
  int k;
  bool e = st.elite, c = st.condensed, x = st.expanded;
  // n is the characters per line for the flag combination and k a correction added to each
  // character's width. With elite and condensed in landscape, n follows the widest text: widest
  // 170 gives n 180 and k 0.
  if (!e && !c && !x) { n = 80; k = -2; }
  else if (e && !c && !x) { n = 96; k = -2; }
  else if (!e && c && !x) { n = 137; k = -1; }
  else if (e && c && !x) { n = st.landscape ? st.widest + 10 : 160; k = n == 160 ? -1 : 0; }
  else if (!e && !c && x) { n = 40; k = -4; }
  else if (!e && c && x) { n = 68.5; k = -2; }
  else if (e && c && x) { n = 80; k = -2; }
  else { n = 48; k = -3; }
  // Without st.nt the correction is dropped.
  if (!st.nt) k = 0;
  st.cpl = n;
  f.cpl = n;
  f.k = k;
  // Portrait uses horzRes and landscape uses vertRes. Example in portrait with no flags and
  // horzRes 4800: (4800/80 + 0.5 - 2) * 0.95 = 55.575.
  f.width = st.landscape ? (vertRes / n + 0.5 + k) * 1.05 : (horzRes / n + 0.5 + k) * 0.95;
  f.height = vertRes / st.linesPerPage;
  return f;
}

// Cuts the expression out after an optional |*# prefix, up to the first FNT|, AT1| or AT0|.
// Example: "|*#CHR(27)+CHR(80)FNT|" evaluates "CHR(27)+CHR(80)"; a string with none of these
// endings is evaluated whole.
TextFont poneLaFont(std::string_view code, PrintState& st, double horzRes, double vertRes) {
  std::string c(code);
  size_t from = c.compare(0, 3, "|*#") == 0 ? 3 : 0;
  size_t to = std::string::npos;
  for (const char* t : {"FNT|", "AT1|", "AT0|"}) to = std::min(to, c.find(t, from));
  std::string expr = c.substr(from, to == std::string::npos ? std::string::npos : to - from);
  return fontForBytes(bytesOf(expr), st, horzRes, vertRes);
}

bool hayLineas(std::string_view text) { return text.find_first_of(kBoxChars) != std::string_view::npos; }

// A single PrintState that lives for the whole program and is shared by every caller;
// layTextReport keeps its own local state instead.
PrintState& scriptPrintState() {
  static PrintState st;
  return st;
}

// Passes ansi true, so a byte that is not a stroke is written without OEM conversion.
void pintaLinea(unsigned char ch, double x, PrintState& st, PageSink& sink) {
  pinta1(std::string(1, char(ch)), x, st, sink, true);
}

// PINTA1: a piece with box characters, character by character.
void pinta1(const std::string& piece, double col, PrintState& st, PageSink& sink, bool ansi) {
  // Positions are in centimetres. x advances by the sink's text width per byte. Strokes fill a
  // cell of width w (page width over st.cpl, or the advance when cpl is 0) and height h (0.4
  // without a sink text height). Example: 280 mm height, vertRes 3300 and text height 50 give h =
  // 280/66/10 = 0.424.
  double x = col;
  double step = sink.textWidthB();
  double hB = sink.textHeightB();
  double h = hB > 0 ? (sink.vertSizeMm() / (sink.vertRes() / hB)) / 10 : 0.4;
  double w = st.cpl > 0 ? sink.horzSizeMm() / st.cpl / 10 : step;
  const double d = 0.03, gap = 0.08;
  // m is the stroke row, where half-height vertical strokes end or begin.
  double y = st.row, m = y + h / 2 + d;
  for (unsigned char ch : piece) {
    double cx = x + w / 2;
    auto hFull = [&](double r) { sink.line(r, x, r, x + w); };
    auto hRight = [&](double r) { sink.line(r, cx, r, x + w); };
    auto hLeft = [&](double r) { sink.line(r, x, r, cx + 0.01); };
    auto vFull = [&](double c) { sink.line(y, c, y + h + d, c); };
    auto vLow = [&](double c) { sink.line(m, c, y + h + d, c); };
    auto vUp = [&](double c) { sink.line(y, c, y + h / 2 + d, c); };
    // Double lines: two strokes 0.08 cm apart.
    auto H2 = [&](auto f) { f(m - gap); f(m); };
    // Vertical double strokes sit at the centre and 0.08 to its left.
    auto V2 = [&](auto f) { f(cx - gap); f(cx); };
    // Each stroke byte is built from halves: right and left halves meet the centre cx, low and up
    // halves meet m, so neighbouring cells join.
    switch (ch) {
      case 0xC4: hFull(m); break;
      case 0xB3: vFull(cx); break;
      case 0xDA: hRight(m); vLow(cx); break;
      case 0xBF: hLeft(m); vLow(cx); break;
      case 0xC0: hRight(m); vUp(cx); break;
      case 0xD9: hLeft(m); vUp(cx); break;
      case 0xC2: hFull(m); vLow(cx); break;
      case 0xC1: hFull(m); vUp(cx); break;
      case 0xC3: vFull(cx); hRight(m); break;
      case 0xB4: vFull(cx); hLeft(m); break;
      case 0xC5: hFull(m); vFull(cx); break;
      case 0xCD: H2(hFull); break;
      case 0xBA: V2(vFull); break;
      case 0xC9: H2(hRight); V2(vLow); break;
      case 0xBB: H2(hLeft); V2(vLow); break;
      case 0xC8: H2(hRight); V2(vUp); break;
      case 0xBC: H2(hLeft); V2(vUp); break;
      case 0xCB: H2(hFull); V2(vLow); break;
      case 0xCA: H2(hFull); V2(vUp); break;
      case 0xCC: V2(vFull); H2(hRight); break;
      case 0xB9: V2(vFull); H2(hLeft); break;
      case 0xCE: H2(hFull); V2(vFull); break;
      // Any other byte goes through shown. Control bytes vanish and single spaces are skipped, so
      // neither reaches the sink.
      default: {
        std::string s = shown(std::string(1, char(ch)), ansi);
        if (!s.empty() && s != " ") sink.text(y, x, s);
      }
    }
    x += step;
  }
}

// Places the pieces of one line. Only text and SAL pieces are written; codes change font, page,
// spacing or margin for the pieces after them. pos is the data offset just after the line.
void poneWind(const std::vector<std::string>& pieces, PrintState& st, PageSink& sink, size_t pos, size_t size,
              bool ansi) {
  double w = st.cpl > 0 ? sink.horzSizeMm() / st.cpl / 10 : 0;
  bool marked = false;
  int n = 0;
  double prevCol = 0, prevWidth = 0;
  for (const std::string& p : pieces) {
    std::string t = pieceType(p);
    if (isFontType(t)) {
      sink.setFont(poneLaFont(p, st, sink.horzRes(), sink.vertRes()));
      // A new font can change st.cpl, so the cell width is recomputed.
      w = st.cpl > 0 ? sink.horzSizeMm() / st.cpl / 10 : 0;
      continue;
    }
    if (t == "CNT") {
      // A page opens only when at least two bytes of data follow the line; size 0 is tested first
      // because size - 1 would wrap.
      if (p.find("CHR(12)") != std::string::npos && size > 0 && pos < size - 1) {
        sink.newPage();
        st.row = 0;
      }
      continue;
    }
    if (t == "VSP") {
      st.spacing = rt::upper(p).find("CHR(27)+CHR(50)") != std::string::npos ? 36 : lastChrNumber(p);
      continue;
    }
    if (t == "MRI") {
      // marked makes each later piece of this line add the margin again to its column.
      st.margin = std::min(lastChrNumber(p), 33) * w + 0.62;
      marked = true;
      continue;
    }
    if (t == "LNP" || (!t.empty() && t != "SAL")) continue;
    // Only the first placed piece advances the row, so a line of codes alone leaves the row
    // unchanged. Example in portrait: spacing 36 gives 0.0118 * 36 = 0.4248, and spacing 30 gives
    // 0.0118 * 30 * 1.198 = 0.4241.
    ++n;
    double col;
    if (n == 1) {
      col = st.margin;
      double s = st.spacing;
      st.row += 0.0118 * s * (st.landscape ? 0.82 : 1.0) * (s != 36 ? 1.198 : 1.0);
    } else {
      // A later piece starts where the previous one ended: the previous column plus its length in
      // cells, scaled by 1.325 in landscape.
      col = prevCol + prevWidth + (marked ? st.margin : 0);
    }
    // Every piece (the first too) takes the offset, so columns meet the box lines.
    double offset = st.margin == 0 ? 0.62 : 0;
    double width = (t == "SAL" ? 0 : double(p.size())) * w * (st.landscape ? 1.325 : 1.0);
    if (t == "SAL") sink.text(st.row, 0.1, "");
    else if (hayLineas(p)) pinta1(p, col + offset, st, sink, ansi);
    else sink.text(st.row, col + offset, shown(p, ansi));
    prevCol = col;
    prevWidth = width;
  }
}

// Returns false only when the file cannot be opened; a cancel still returns true. saltos gets at
// most width + 4 bytes, and at least 1. ancho seeds the widest text.
bool layTextReport(const std::string& file, int width, int ancho, PageSink& sink,
                   const std::vector<EscapeCode>& codes) {
  std::ifstream in(rt::hostPath(file), std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PrintState st;
  st.widest = ancho;
  size_t most = size_t(std::max(1, width + 4));
  sink.setFont(poneLaFont("|*#CHR(27)+CHR(80)FNT|", st, sink.horzRes(), sink.vertRes()));
  st.widest += st.marginChars;
  // Orientation is fixed once, before any line: up to 160 characters gives portrait, and beyond
  // that landscape with 62 lines per page.
  if (st.widest <= 160) {
    sink.setOrientation(false, 1);
  } else {
    st.landscape = true;
    st.linesPerPage = 62;
    sink.setOrientation(true, 5);
  }
  size_t pos = 0;
  const size_t kChunk = 4096;
  while (pos < data.size()) {
    std::string_view chunk = std::string_view(data).substr(pos, kChunk);
    bool last = pos + chunk.size() >= data.size();
    size_t off = 0;
    while (off < chunk.size()) {
      std::string_view rest = chunk.substr(off);
      // When saltos returns 0 in a chunk that is not the last, the next chunk starts at this
      // remainder; in the last chunk the remainder becomes one line.
      size_t k = saltos(rest, most);
      if (k == 0) {
        if (!last) break;
        k = rest.size();
      }
      std::string line = decode(limpia(rest.substr(0, k)), codes);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      auto pieces = uneaCont(haceControl(line, st), st);
      off += k;
      poneWind(pieces, st, sink, pos + off, data.size());
    }
    // A chunk from which saltos returns no line ends the layout.
    if (off == 0) break;
    pos += off;
    // The sink hears of each chunk and may cancel, which ends the loop.
    sink.chunkRead();
    if (sink.cancelled()) break;
  }
  return true;
}

// Trailing separators are removed first, and a path of only separators checks the host root.
// Filesystem errors become a false result instead of an exception.
bool lisDir(const std::string& folder) {
  std::error_code ec;
  std::string f = folder;
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  if (f.empty()) return std::filesystem::is_directory(rt::hostPath("\\"), ec);
  return std::filesystem::is_directory(rt::hostPath(f), ec);
}

}  // namespace rb
