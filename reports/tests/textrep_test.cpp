// Text reports: escape translation, splitting and merging of codes, fonts, and the laid-out
// page (text runs and line segments) on a recording sink.
#include "reports/textrep.h"

#include "fixture.h"

using namespace reptest;
using rb::EscapeCode;

namespace {

// A letter page at 300 dpi: 2550 x 3300 pixels, 215.9 x 279.4 mm.
struct RecordingSink : rb::PageSink {
  // One text call as recorded, with the page count at that moment and the bold and cpl of the font
  // last set.
  struct Run {
    int page;
    double row, col;
    std::string text;
    bool bold;
    double cpl;
  };
  // The endpoints of one line call.
  struct Seg {
    double r1, c1, r2, c2;
  };
  std::vector<Run> runs;
  std::vector<Seg> segs;
  // The page count starts at 1 and grows on each newPage, so its final value is the number of
  // pages used.
  int page = 1;
  rb::TextFont font;
  bool landscape = false;
  int paper = 0;
  // The four sizes swap when setOrientation chooses landscape.
  double horzRes() override { return landscape ? 3300 : 2550; }
  double vertRes() override { return landscape ? 2550 : 3300; }
  double horzSizeMm() override { return landscape ? 279.4 : 215.9; }
  double vertSizeMm() override { return landscape ? 215.9 : 279.4; }
  void setFont(const rb::TextFont& f) override { font = f; }
  // The current font width is converted from pixels at 300 per inch to centimetres: width / 300
  // inches, times 2.54. The height is returned unconverted.
  double textWidthB() override { return font.width / 300 * 2.54; }
  double textHeightB() override { return font.height; }
  void text(double row, double col, const std::string& t) override {
    runs.push_back({page, row, col, t, font.bold, font.cpl});
  }
  void line(double r1, double c1, double r2, double c2) override { segs.push_back({r1, c1, r2, c2}); }
  void newPage() override { ++page; }
  void setOrientation(bool l, int p) override {
    landscape = l;
    paper = p;
  }
  // Only non-empty runs are kept, so empty text calls do not count in the expectations.
  std::vector<std::string> texts() const {
    std::vector<std::string> v;
    for (auto& r : runs)
      if (!r.text.empty()) v.push_back(r.text);
    return v;
  }
};

// Each pair maps a CHR(...) expression to a three-letter tag for decode. The three-byte entry
// comes ahead of its two-byte prefix, and the first decode expectation requires the longer match.
std::vector<EscapeCode> epson() {
  return {{"CHR(27)+CHR(77)+CHR(15)", "FNT"}, {"CHR(27)+CHR(69)", "FNT"}, {"CHR(27)+CHR(70)", "AT0"},
          {"CHR(27)+CHR(77)", "FNT"},         {"CHR(27)+CHR(80)", "FNT"}, {"CHR(15)", "FNT"},
          {"CHR(14)", "FNT"},                 {"CHR(13)+CHR(10)", "CNT"}, {"CHR(12)", "CNT"},
          {"CHR(27)+CHR(108)+CHR(5)", "MRI"}, {"CHR(27)+CHR(51)+CHR(24)", "VSP"}};
}

const std::string ESC = "\x1B";

}  // namespace

// Each recognised sequence is wrapped as "|*#" + expression + tag + "|", and the bytes between
// sequences are kept. Input without codes comes back unchanged.
TEST_F(ReportsTest, DecodeReplacesEveryOccurrenceOutsideInsertedMarkup) {
  auto codes = epson();
  EXPECT_EQ(rb::decode(ESC + "M\x0F" "abc" + ESC + "Mx\r\n", codes),
            "|*#CHR(27)+CHR(77)+CHR(15)FNT|abc|*#CHR(27)+CHR(77)FNT|x|*#CHR(13)+CHR(10)CNT|");
  EXPECT_EQ(rb::decode("sin codigos", codes), "sin codigos");
  // An entry without a control byte whose byte occurs in the markup it inserts still ends.
  std::vector<EscapeCode> bad = {{"CHR(72)", "FNT"}, {"CHR(40)", "FNT"}};
  // The "(" of the inserted "CHR(72)" is not decoded again, so inserted markup is not rescanned.
  EXPECT_EQ(rb::decode("aHb(", bad), "a|*#CHR(72)FNT|b|*#CHR(40)FNT|");
  // limpia drops \x1A bytes wherever they occur.
  EXPECT_EQ(rb::limpia("a\x1A" "b\x1A"), "ab");
}

TEST_F(ReportsTest, SplittingAndMerging) {
  rb::PrintState st;
  st.widest = 10;
  // Text pieces keep their spaces. widest grows to the longest text piece, here 20 characters, and
  // it only grows from its starting value of 10.
  auto pieces = rb::haceControl("ab   |*#CHR(27)+CHR(69)FNT|texto largo de linea|*#CHR(13)+CHR(10)CNT|", st);
  EXPECT_EQ(pieces, (std::vector<std::string>{"ab   ", "|*#CHR(27)+CHR(69)FNT|", "texto largo de linea",
                                               "|*#CHR(13)+CHR(10)CNT|"}));
  EXPECT_EQ(st.widest, 20);
  // An unclosed code: its "|" alone, the rest as text.
  EXPECT_EQ(rb::haceControl("ab|*#CHR(27", st), (std::vector<std::string>{"ab", "|", "*#CHR(27"}));

  // Font codes before any text merge into one; CR LF becomes a line break.
  auto merged = rb::uneaCont({"|*#CHR(27)+CHR(69)FNT|", "|*#CHR(27)+CHR(77)FNT|", "texto", "|*#CHR(13)+CHR(10)CNT|"}, st);
  // Adjacent font codes join their expressions with "+" under one tag, and the CR LF code becomes
  // the line-break marker.
  EXPECT_EQ(merged, (std::vector<std::string>{"|*#CHR(27)+CHR(69)+CHR(27)+CHR(77)FNT|", "texto", "|*SALTO_LINEA|"}));
  // When an AT0 code follows a FNT code, the merged code takes the last tag. The MRI code asks for
  // 40, which caps marginChars at 33.
  merged = rb::uneaCont({"a", "|*#CHR(27)+CHR(69)FNT|", "|*#CHR(27)+CHR(70)AT0|", "b", "|*#CHR(27)+CHR(108)+CHR(40)MRI|"}, st);
  EXPECT_EQ(merged, (std::vector<std::string>{"a", "|*#CHR(27)+CHR(69)+CHR(27)+CHR(70)AT0|", "b",
                                               "|*#CHR(27)+CHR(108)+CHR(40)MRI|"}));
  EXPECT_EQ(st.marginChars, 33) << "at most 33";
}

// For each case the width is (2550 / cpl + 0.5 + k) * 0.95 pixels. Pica, for example, gives
// (31.875 + 0.5 - 2) * 0.95 = 28.85625. The height is always 3300 / 60 = 55. In the pairs the
// order of the bytes does not change the result.
TEST_F(ReportsTest, FontTranslationTables) {
  const std::string SI = "\x0F", SO = "\x0E", DC2 = "\x12", DC4 = "\x14";
  struct Case {
    std::string bytes;
    bool elite, condensed, expanded;
    double cpl;
    int k;
  } cases[] = {
      {ESC + "P", 0, 0, 0, 80, -2},
      {ESC + "!" + std::string(1, '\0'), 0, 0, 0, 80, -2},
      {ESC + "M", 1, 0, 0, 96, -2},
      {ESC + "!\x01", 1, 0, 0, 96, -2},
      {SI, 0, 1, 0, 137, -1},
      {ESC + "!\x04", 0, 1, 0, 137, -1},
      {ESC + "M" + SI, 1, 1, 0, 160, -1},
      {SI + ESC + "M", 1, 1, 0, 160, -1},
      {ESC + "!\x05", 1, 1, 0, 160, -1},
      {SO, 0, 0, 1, 40, -4},
      {ESC + "! ", 0, 0, 1, 40, -4},
      {ESC + "M" + SO, 1, 0, 1, 48, -3},
      {SO + ESC + "M", 1, 0, 1, 48, -3},
      {SO + SI, 0, 1, 1, 68.5, -2},
      {SI + SO, 0, 1, 1, 68.5, -2},
      {DC4 + SI, 0, 1, 0, 137, -1},
      {DC2, 0, 0, 0, 80, -2},
      {DC2 + SO, 0, 0, 1, 40, -4},
  };
  for (const auto& c : cases) {
    rb::PrintState st;
    rb::TextFont f = rb::fontForBytes(c.bytes, st, 2550, 3300);
    EXPECT_EQ(st.elite, c.elite) << rt::upper(c.bytes).size() << " case cpl " << c.cpl;
    EXPECT_EQ(st.condensed, c.condensed) << c.cpl;
    EXPECT_EQ(st.expanded, c.expanded) << c.cpl;
    EXPECT_DOUBLE_EQ(f.cpl, c.cpl);
    EXPECT_EQ(f.k, c.k) << c.cpl;
    EXPECT_DOUBLE_EQ(f.width, (2550 / c.cpl + 0.5 + c.k) * 0.95);
    EXPECT_DOUBLE_EQ(f.height, 3300.0 / 60);
  }
  // Elite, condensed and expanded together: 80.
  rb::PrintState st;
  // The state carries across calls: after elite and condensed have been set, SO adds expanded, and
  // cpl returns to 80.
  rb::fontForBytes(ESC + "M" + SI, st, 2550, 3300);
  EXPECT_DOUBLE_EQ(rb::fontForBytes(SO, st, 2550, 3300).cpl, 80);
  // ESC "M" then SO: elite and expanded, 48.
  rb::PrintState s2;
  // poneLaFont takes the markup form, and the state accumulates across calls in the same way.
  rb::poneLaFont("|*#CHR(27)+CHR(77)FNT|", s2, 2550, 3300);
  EXPECT_DOUBLE_EQ(rb::poneLaFont("|*#CHR(14)FNT|", s2, 2550, 3300).cpl, 48);
  // Bold elite from one merged code; landscape elite condensed takes the widest line + 10.
  rb::PrintState s3;
  // One merged code sets both bold and elite, giving cpl 96.
  rb::TextFont b = rb::poneLaFont("|*#CHR(27)+CHR(69)+CHR(27)+CHR(77)FNT|", s3, 2550, 3300);
  EXPECT_TRUE(b.bold);
  EXPECT_DOUBLE_EQ(b.cpl, 96);
  rb::PrintState s4;
  s4.landscape = true;
  s4.widest = 200;
  // In landscape, elite condensed uses cpl = widest + 10 = 210 with k 0. The width divides 2550,
  // the second size argument here, and scales by 1.05 instead of 0.95.
  rb::TextFont l = rb::fontForBytes(ESC + "M" + SI, s4, 3300, 2550);
  EXPECT_DOUBLE_EQ(l.cpl, 210);
  EXPECT_EQ(l.k, 0);
  EXPECT_DOUBLE_EQ(l.width, (2550 / 210.0 + 0.5) * 1.05);
}

TEST_F(ReportsTest, BoldThenPicaTextRunsAndPages) {
  write("r.txt", ESC + "Enegrita" + ESC + "Pnormal\r\nsegunda\r\n\ftercera\r\n\f");
  RecordingSink s;
  // With the numeric arguments 80 and 80 the sink stays portrait with paper code 1.
  ASSERT_TRUE(rb::layTextReport("r.txt", 80, 80, s, epson()));
  EXPECT_EQ(s.paper, 1);
  EXPECT_FALSE(s.landscape);
  ASSERT_EQ(s.texts(), (std::vector<std::string>{"negrita", "normal", "segunda", "tercera"}));
  auto run = [&](const char* t) {
    for (auto& r : s.runs)
      if (r.text == t) return r;
    return RecordingSink::Run{};
  };
  EXPECT_TRUE(run("negrita").bold);
  EXPECT_FALSE(run("normal").bold);
  EXPECT_DOUBLE_EQ(run("negrita").row, run("normal").row);
  // "negrita" has 7 characters. At 80 cpl across 215.9 mm each character is 0.269875 cm, so
  // "normal" starts 1.889125 cm further right on the same row.
  EXPECT_NEAR(run("normal").col - run("negrita").col, 7 * 215.9 / 80 / 10, 1e-9);
  EXPECT_NEAR(run("negrita").col, 0.62, 1e-9) << "the first piece takes the offset too";
  EXPECT_GT(run("segunda").row, run("normal").row);
  EXPECT_EQ(run("tercera").page, 2);
  EXPECT_EQ(s.page, 2) << "a form feed as the last byte starts no page";
}

// With arguments 80 and 400, the layout switches the sink to landscape with paper code 5.
TEST_F(ReportsTest, WidthUnsetPrintsLandscapeOnLegal) {
  write("r.txt", "x\r\n");
  RecordingSink s;
  ASSERT_TRUE(rb::layTextReport("r.txt", 80, 400, s, epson()));
  EXPECT_TRUE(s.landscape);
  EXPECT_EQ(s.paper, 5);
}

TEST_F(ReportsTest, BoxCharactersBecomeLineSegments) {
  write("r.txt", "\xDA\xC4\xC4\xBF\r\ntexto\r\n\xCD\r\n");
  RecordingSink s;
  ASSERT_TRUE(rb::layTextReport("r.txt", 80, 80, s, epson()));
  // The box bytes produce only segments, and "texto" is the only text.
  EXPECT_EQ(s.segs.size(), 6u + 2u) << "two per corner, one per line, two for the double line";
  EXPECT_EQ(s.texts(), std::vector<std::string>{"texto"});
  // w is one character cell in centimetres at 80 cpl. The corner's first segment starts half a
  // cell right of the 0.62 offset.
  double w = 215.9 / 80 / 10;
  auto& corner = s.segs[0];  // right half of the top-left corner
  EXPECT_NEAR(corner.c1, 0.62 + w / 2, 1e-9);
  EXPECT_DOUBLE_EQ(corner.r1, corner.r2);
  auto& d1 = s.segs[6];
  auto& d2 = s.segs[7];
  // The two segments of the double line lie 0.08 apart in row.
  EXPECT_NEAR(d2.r1 - d1.r1, 0.08, 1e-9);
}

TEST_F(ReportsTest, MarginSpacingLongLinesChunksAndCodePages) {
  std::string f = ESC + "l\x05" "con margen\r\n" + ESC + "3\x18" "espaciado\r\n" + std::string(30, 'z') + "\r\n";
  for (int i = 0; i < 300; ++i) f += "linea " + std::to_string(i) + "\r\n";
  f += "\xA4\xA5\r\n";  // ñ Ñ in code page 850
  write("r.txt", f);
  RecordingSink s;
  // With width 10, lines over 14 characters are cut into pieces: 30 z's give 14, 14 and 2.
  ASSERT_TRUE(rb::layTextReport("r.txt", 10, 80, s, epson()));
  auto t = s.texts();
  ASSERT_GE(t.size(), 305u);
  EXPECT_EQ(t[0], "con margen");
  // The margin code of 5 moves the first run 5 cells right of the 0.62 offset.
  EXPECT_NEAR(s.runs[0].col, 5 * 215.9 / 80 / 10 + 0.62, 1e-9);
  EXPECT_EQ(t[2], std::string(14, 'z')) << "a line longer than width + 4 is cut";
  EXPECT_EQ(t[3], std::string(14, 'z'));
  EXPECT_EQ(t[4], "zz");
  // All 300 lines appear in order even though they span several pages.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(t[size_t(5 + i)], "linea " + std::to_string(i));
  EXPECT_EQ(t.back(), rt::W("ñÑ"));

  RecordingSink a;
  rb::PrintState st;
  st.cpl = 80;
  // The text is passed straight to poneWind with cpl preset to 80 in the state.
  rb::poneWind({"\xF1\xD1"}, st, a, 0, 10, true);
  EXPECT_EQ(a.texts(), std::vector<std::string>{"\xF1\xD1"}) << "ANSI text is printed unchanged";
}

// lisDir accepts lower case and a trailing backslash, returns false for a missing folder, and
// leaves the current path as it was.
TEST_F(ReportsTest, LisDirTestsWithoutChangingFolder) {
  auto before = std::filesystem::current_path();
  EXPECT_TRUE(rb::lisDir("INFORMES"));
  EXPECT_TRUE(rb::lisDir("informes\\"));
  EXPECT_FALSE(rb::lisDir("NOEXISTE"));
  EXPECT_EQ(std::filesystem::current_path(), before);
}
