#include "kit/rtf.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "rt/text.h"

namespace kit::rtf {

namespace {

// Past this depth braces are only counted in overflow_, so the innermost kept State goes on
// applying to the deeper text.
constexpr size_t kMaxDepth = 256;        // deeper groups are read as if flat
constexpr size_t kMaxWord = 32;          // control words are at most this long
// The clamp is applied after each digit, so "\fs99999999" reads as 1 << 24 and the parameter
// cannot overflow a long.
constexpr long kMaxParam = 1 << 24;      // parameters are clamped to this
constexpr size_t kMaxCells = 64;         // cells in one row
constexpr size_t kMaxTabs = 64;          // tab stops in one paragraph

// Encodes one code point as UTF-8, writing U+FFFD for zero, for lone surrogate halves and for
// values past 0x10FFFF. For example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Where a group's text bytes go: into the paragraph, nowhere, into a font name, or into
// colour-table entries.
enum class Dest { Text, Skip, FontTable, ColourTable };

// Per-group state, copied into each nested group on "{" and dropped on its "}", so a format change
// ends with the group that made it.
struct State {
  CharFormat fmt;
  // Font number set by "\f" inside the font table; it stays -1 until one is seen, so names read
  // before any number are not stored.
  int fontNo = -1;
  int uc = 1;
  Dest dest = Dest::Text;
  bool starred = false;  // "\*" seen at the start of this group
};

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // The bottom State is never popped. A "}" with only two States left ends the whole read, and so
  // does reaching the end of the input.
  Document run() {
    // Anything that does not start with exactly "{\rtf" is read as plain lines.
    doc_.isRtf = s_.substr(0, 5) == "{\\rtf";
    if (!doc_.isRtf) return plain();
    stack_.push_back(State());
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '{') {
        ++pos_;
        // A waiting high surrogate is written as U+FFFD before any group boundary, and any
        // remaining fallback count is cancelled.
        flushHighSurrogate();
        skipping_ = 0;
        if (stack_.size() < kMaxDepth) {
          // The new group inherits its parent's state, except that "\*" has to be seen again
          // within it.
          State st = stack_.back();
          st.starred = false;
          stack_.push_back(st);
        } else {
          ++overflow_;
        }
      } else if (c == '}') {
        ++pos_;
        flushHighSurrogate();
        skipping_ = 0;
        if (overflow_ > 0) {
          --overflow_;
        } else if (stack_.size() > 2) {
          endGroup();
          stack_.pop_back();
        } else {
          pos_ = s_.size();  // the document's closing brace
        }
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        // Raw line ends are not text; only a "\" before a line end, or a paragraph word, makes a
        // paragraph.
        ++pos_;
      } else {
        ++pos_;
        if (skipping_ > 0) {
          --skipping_;
          continue;
        }
        text(uint8_t(c));
      }
    }
    // The last paragraph counts only when it has runs. finishTable then closes any row and table
    // that are still open.
    endParagraph(false);
    finishTable();
    return std::move(doc_);
  }

 private:
  // Splits the input on "\n", drops "\r" and converts each line from cp1252. Every line ended by
  // "\n" becomes a block, even an empty one, but a final line with no "\n" is kept only when it is
  // non-empty.
  Document plain() {
    std::string line;
    auto push = [&] {
      Block b;
      Run r;
      r.text = rt::cp1252ToUtf8(line);
      if (!r.text.empty()) b.para.runs.push_back(std::move(r));
      doc_.blocks.push_back(std::move(b));
      line.clear();
    };
    for (size_t i = 0; i < s_.size(); ++i) {
      char c = s_[i];
      if (c == '\r') continue;
      if (c == '\n') push();
      else line += c;
    }
    if (!line.empty()) push();
    return std::move(doc_);
  }

  State& st() { return stack_.back(); }

  // Characters of the current destination.
  void text(uint8_t c) {
    // Font and colour tables consume their bytes here, and only the Text destination reaches the
    // paragraph.
    switch (st().dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        // Each ";" ends one font entry. The name is stored under the current "\f" number, and a
        // later entry with the same number replaces the earlier one.
        if (c == ';') {
          if (st().fontNo >= 0) fonts_[st().fontNo] = rt::trimSpaces(fontName_);
          fontName_.clear();
        } else {
          // Font names are capped at 256 bytes of UTF-8.
          if (fontName_.size() < 256) fontName_ += rt::cp1252ToUtf8(std::string(1, char(c)));
        }
        return;
      case Dest::ColourTable:
        if (c == ';') {
          // An entry with no "\red", "\green" or "\blue" becomes kAutoColour. Otherwise red takes
          // the low byte, so red 255 with blue 16 gives 0x1000FF.
          doc_.colours.push_back(colourSet_ ? uint32_t(red_ | (green_ << 8) | (blue_ << 16)) : kAutoColour);
          red_ = green_ = blue_ = 0;
          colourSet_ = false;
        }
        return;
      case Dest::Text: break;
    }
    // A zero byte, as from "\'00", adds nothing.
    if (c == 0) return;
    std::string u = rt::cp1252ToUtf8(std::string(1, char(c)));
    addText(u);
  }

  void addText(const std::string& u) {
    flushHighSurrogate();
    addRaw(u);
  }
  // Appends to the last run when its format is equal, so text in one format stays a single run;
  // outside the Text destination nothing is added.
  void addRaw(const std::string& u) {
    if (st().dest != Dest::Text) return;
    auto& runs = para_.runs;
    if (!runs.empty() && runs.back().fmt == st().fmt) runs.back().text += u;
    else runs.push_back({u, st().fmt});
  }
  // Uses addRaw rather than addText, so it does not call itself again.
  void flushHighSurrogate() {
    if (!highSurrogate_) return;
    highSurrogate_ = 0;
    std::string u;
    appendUtf8(u, 0xFFFD);
    addRaw(u);
  }


  void control() {
    ++pos_;  // the backslash
    if (pos_ >= s_.size()) return;
    char c = s_[pos_];
    if (!std::isalpha(uint8_t(c))) {
      ++pos_;
      symbol(c);
      return;
    }
    size_t start = pos_;
    while (pos_ < s_.size() && std::isalpha(uint8_t(s_[pos_])) && pos_ - start < kMaxWord) ++pos_;
    // The word keeps at most kMaxWord letters, and the letters beyond it are passed over so they
    // are not read as text.
    std::string word(s_.substr(start, pos_ - start));
    while (pos_ < s_.size() && std::isalpha(uint8_t(s_[pos_]))) ++pos_;  // over-long words are cut
    bool hasParam = false, neg = false;
    long param = 0;
    // A "-" counts as a sign only when a digit follows it, so in "\li-" the hyphen is left to be
    // read as text.
    if (pos_ < s_.size() && s_[pos_] == '-' && pos_ + 1 < s_.size() && std::isdigit(uint8_t(s_[pos_ + 1]))) {
      neg = true;
      ++pos_;
    }
    while (pos_ < s_.size() && std::isdigit(uint8_t(s_[pos_]))) {
      hasParam = true;
      param = std::min<long>(kMaxParam, param * 10 + (s_[pos_] - '0'));
      ++pos_;
    }
    if (neg) param = -param;
    if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;  // the delimiting space belongs to the word
    if (skipping_ > 0) {
      // A control word stands for one fallback character of "\u".
      --skipping_;
      return;
    }
    word_(word, hasParam, param);
  }

  // Handles a backslash followed by a non-letter: "\'hh" hex bytes, "\*", the escaped braces and
  // backslash, and the special spaces and hyphens.
  void symbol(char c) {
    switch (c) {
      case '\'': {
        int v = 0, n = 0;
        // Reads up to two hex digits, so "\'e9" gives 233 as a cp1252 byte and "\'4" alone gives
        // 4. A "\'" with no digits adds nothing.
        while (n < 2 && pos_ < s_.size() && std::isxdigit(uint8_t(s_[pos_]))) {
          char h = s_[pos_++];
          v = v * 16 + (std::isdigit(uint8_t(h)) ? h - '0' : (std::tolower(uint8_t(h)) - 'a' + 10));
          ++n;
        }
        if (skipping_ > 0) {
          --skipping_;
          return;
        }
        if (n > 0) text(uint8_t(v));
        return;
      }
      // This is handled before the fallback check, so it never consumes a fallback count.
      // groupStart() only checks that the stack holds more than the bottom state, which is the
      // case throughout "{\rtf", so the group is set to Skip.
      case '*': st().starred = true; if (groupStart()) st().dest = Dest::Skip; return;
      default: break;
    }
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    switch (c) {
      // These go through text(), so inside a font table they become part of the name.
      case '\\': case '{': case '}': text(uint8_t(c)); return;
      case '~': addText("\xC2\xA0"); return;
      case '_': addText("\xE2\x80\x91"); return;
      case '\r': case '\n': endParagraph(true); return;  // "\" + line end is a paragraph
      case '\t': addText("\t"); return;
      default: return;  // "\-", "\|", "\:" and unknown symbols
    }
  }

  // True when "\*" is the first thing of its group (only then it marks a destination).
  bool groupStart() const { return stack_.size() > 1; }

  // Acts on one control word and its parameter: character and paragraph format, destinations,
  // special characters, table cells and rows.
  void word_(const std::string& w, bool hasParam, long p) {
    State& s = st();
    // A toggle word with no parameter, or with a nonzero one, turns on; "\b0" turns it off.
    bool on = !hasParam || p != 0;
    if (w == "bin") {
      // Binary data, in any destination: its bytes follow the word and are skipped.
      if (hasParam && p > 0) pos_ = std::min(s_.size(), pos_ + size_t(p));
      return;
    }
    // Destinations.
    static const char* const kSkip[] = {
        "stylesheet", "info",      "pict",     "header",   "headerl",   "headerr",   "headerf",  "footer",
        "footerl",    "footerr",   "footerf",  "footnote", "object",    "fldinst",   "themedata", "colorschememapping",
        "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl",
        "revtbl",     "pgdsctbl",  "xe",       "tc",       "nonshppict", "shp",      "bkmkstart", "bkmkend",
        "annotation", "atnid",     "atnauthor", "comment", "title",     "author",    "operator", "keywords",
        "subject",    "doccomm",   "company",  "category", "template",  "mmathPr",   "wgrffmtfilter", "pnseclvl"};
    // Each listed destination is skipped as a whole. Nested groups inherit Skip, so their text and
    // words are ignored until the group closes.
    for (const char* k : kSkip)
      if (w == k) {
        s.dest = Dest::Skip;
        return;
      }
    if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (w == "colortbl") {
      s.dest = Dest::ColourTable;
      red_ = green_ = blue_ = 0;
      colourSet_ = false;
      return;
    }
    // Inside a skipped group only "\bin" and the destination words still act.
    if (s.dest == Dest::Skip) return;
    if (s.dest == Dest::FontTable) {
      if (w == "f" && hasParam) s.fontNo = int(p);
      return;
    }
    if (s.dest == Dest::ColourTable) {
      // Channel values are clamped to 0..255, and any other word in the colour table is ignored.
      int v = int(std::clamp<long>(p, 0, 255));
      if (w == "red") red_ = v, colourSet_ = true;
      else if (w == "green") green_ = v, colourSet_ = true;
      else if (w == "blue") blue_ = v, colourSet_ = true;
      return;
    }
    if (w == "uc") { s.uc = int(std::clamp<long>(p, 0, 16)); return; }
    if (w == "u") {
      long v = p < 0 ? p + 65536 : p;
      uint32_t cp = uint32_t(std::clamp<long>(v, 0, 0xFFFF));
      std::string u;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        flushHighSurrogate();
        highSurrogate_ = cp;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        if (highSurrogate_) {
          // The pair is joined as 0x10000 + (hi - 0xD800) * 1024 + (lo - 0xDC00), so 0xD83D
          // followed by 0xDE00 gives 0x1F600.
          appendUtf8(u, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00));
          highSurrogate_ = 0;
          addRaw(u);
        } else {
          appendUtf8(u, 0xFFFD);
          addRaw(u);
        }
      } else {
        appendUtf8(u, cp);
        addText(u);
      }
      skipping_ = s.uc;
      return;
    }
    // Character format.
    if (w == "plain") { s.fmt = CharFormat(); return; }
    if (w == "b") { s.fmt.bold = on; return; }
    if (w == "i") { s.fmt.italic = on; return; }
    if (w == "ul") { s.fmt.underline = on; return; }
    if (w == "ulnone") { s.fmt.underline = false; return; }
    // An unknown font number clears the font name instead of keeping the previous one.
    if (w == "f") {
      auto it = fonts_.find(int(p));
      s.fmt.font = it == fonts_.end() ? std::string() : it->second;
      return;
    }
    // Converts half-points to points with a cap of 3276 half-points, so "\fs24" gives 12; no
    // parameter, or zero, gives 0.
    if (w == "fs") { s.fmt.points = hasParam && p > 0 ? std::min(p, 3276L) / 2.0 : 0; return; }
    if (w == "cf") {
      // An index outside the colour table read so far gives kAutoColour.
      s.fmt.colour = hasParam && p >= 0 && size_t(p) < doc_.colours.size() ? doc_.colours[size_t(p)] : kAutoColour;
      return;
    }
    // Paragraph format.
    if (w == "pard") {
      para_.align = Align::Left;
      para_.leftIndent = 0;
      para_.tabs.clear();
      inTable_ = false;
      return;
    }
    if (w == "ql") { para_.align = Align::Left; return; }
    if (w == "qc") { para_.align = Align::Center; return; }
    if (w == "qr") { para_.align = Align::Right; return; }
    if (w == "qj") { para_.align = Align::Justify; return; }
    if (w == "li") { para_.leftIndent = int(std::max(0L, p)); return; }
    if (w == "tx") {
      if (para_.tabs.size() < kMaxTabs) para_.tabs.push_back(int(std::max(0L, p)));
      return;
    }
    // Page and section breaks end a paragraph in the same way as "\par".
    if (w == "par" || w == "page" || w == "sect") { endParagraph(true); return; }
    if (w == "line") { addText("\n"); return; }
    if (w == "tab") { addText("\t"); return; }
    // Special characters.
    if (w == "emdash") { addText("\xE2\x80\x94"); return; }
    if (w == "endash") { addText("\xE2\x80\x93"); return; }
    if (w == "bullet") { addText("\xE2\x80\xA2"); return; }
    if (w == "lquote") { addText("\xE2\x80\x98"); return; }
    if (w == "rquote") { addText("\xE2\x80\x99"); return; }
    if (w == "ldblquote") { addText("\xE2\x80\x9C"); return; }
    if (w == "rdblquote") { addText("\xE2\x80\x9D"); return; }
    // Tables.
    if (w == "trowd") {
      // Starts a row definition by forgetting the previous cell edges; rows already read keep
      // their own edges.
      rowEdges_.clear();
      return;
    }
    if (w == "cellx") {
      // Each "\cellx" adds the right edge of the next cell, up to kMaxCells.
      if (rowEdges_.size() < kMaxCells) rowEdges_.push_back(int(std::max(0L, p)));
      return;
    }
    if (w == "intbl") { inTable_ = true; return; }
    if (w == "cell") { endCell(); return; }
    if (w == "row") { endRow(); return; }
  }

  void endGroup() {
    // A font-table entry may end with its group instead of ";".
    if (st().dest == Dest::FontTable && st().fontNo >= 0 && !fontName_.empty()) {
      fonts_[st().fontNo] = rt::trimSpaces(fontName_);
      fontName_.clear();
    }
  }

  // Ends the paragraph being read; "explicit" for a paragraph mark (an empty paragraph then counts).
  void endParagraph(bool explicitMark) {
    flushHighSurrogate();
    // Without a mark, an empty paragraph is dropped, so the end of the input adds no blank block.
    if (!explicitMark && para_.runs.empty()) return;
    // Alignment, indent and tabs stay in para_ for the next paragraph; only the runs are cleared.
    Paragraph p = para_;
    para_.runs.clear();
    if (inTable_) {
      // Inside a table the paragraph goes to the current cell, at most 4096 per cell.
      if (cell_.paras.size() < 4096) cell_.paras.push_back(std::move(p));
      return;
    }
    // A paragraph outside the table first closes any table being built, so blocks stay in reading
    // order.
    finishTable();
    Block b;
    b.para = std::move(p);
    doc_.blocks.push_back(std::move(b));
  }

  // Pending runs become the cell's last paragraph, and a cell with no paragraph gets an empty one.
  // Its right edge is the "\cellx" at the same index, or 0 when the row defined fewer edges; cells
  // past kMaxCells are dropped. inTable_ stays set, so the next paragraph belongs to the next
  // cell.
  void endCell() {
    flushHighSurrogate();
    if (!para_.runs.empty() || cell_.paras.empty()) {
      Paragraph p = para_;
      para_.runs.clear();
      cell_.paras.push_back(std::move(p));
    }
    if (row_.cells.size() < kMaxCells) {
      size_t i = row_.cells.size();
      cell_.rightEdge = i < rowEdges_.size() ? rowEdges_[i] : 0;
      row_.cells.push_back(std::move(cell_));
    }
    cell_ = Cell();
    inTable_ = true;
  }

  void endRow() {
    // A cell that has text not yet closed by "\cell" is closed first; rows with no cells are not
    // added.
    if (!para_.runs.empty() || !cell_.paras.empty()) endCell();
    if (!row_.cells.empty()) table_.push_back(std::move(row_));
    row_ = Row();
    inTable_ = false;
  }

  // Closes any open row and emits the collected rows as one table block. It runs before each
  // non-table paragraph and at the end of the input.
  void finishTable() {
    if (!row_.cells.empty() || !cell_.paras.empty()) endRow();
    if (table_.empty()) return;
    Block b;
    b.isTable = true;
    b.rows = std::move(table_);
    // Clears the moved-from vector, so the next table starts empty.
    table_.clear();
    doc_.blocks.push_back(std::move(b));
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  size_t overflow_ = 0;
  int skipping_ = 0;
  // High half of a surrogate pair waiting for its low half; 0 when none is waiting.
  uint32_t highSurrogate_ = 0;
  Document doc_;
  std::map<int, std::string> fonts_;
  std::string fontName_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colourSet_ = false;
  Paragraph para_;
  bool inTable_ = false;
  // Cell right edges from "\cellx" since the last "\trowd", used by position in endCell.
  std::vector<int> rowEdges_;
  Cell cell_;
  Row row_;
  std::vector<Row> table_;
};

}  // namespace

std::string Paragraph::text() const {
  std::string s;
  for (const auto& r : runs) s += r.text;
  return s;
}

// A cell's paragraphs are joined by "\n", with no line end after the last one.
std::string Cell::text() const {
  std::string s;
  for (size_t i = 0; i < paras.size(); ++i) {
    if (i) s += '\n';
    s += paras[i].text();
  }
  return s;
}

Document parse(std::string_view text) { return Reader(text).run(); }

// Each paragraph block ends with "\n". Each table row is one line with its cells separated by
// tabs, and a cell's own line breaks appear inside that line.
std::string plainText(const Document& doc) {
  std::string out;
  for (const auto& b : doc.blocks) {
    if (!b.isTable) {
      out += b.para.text();
      out += '\n';
      continue;
    }
    for (const auto& r : b.rows) {
      for (size_t i = 0; i < r.cells.size(); ++i) {
        if (i) out += '\t';
        out += r.cells[i].text();
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace kit::rtf
