// The RTF reader and the formatted-text box.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QTextBrowser>
#include <QScrollBar>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "kit/richtext.h"
#include "kit/services.h"
#include "kit/winapi.h"

using namespace kit;

namespace {

// One table row: a case name, the RTF given to the reader, and the text expected back from
// rtf::plainText.
struct TextCase {
  const char* name;
  const char* rtf;
  const char* plain;  // plainText of the model
};

// Each paragraph in the expected text ends with "\n", the last one too. Input that does not start
// as RTF is shown as its lines, with CRLF folded to "\n". Empty input gives no paragraphs and so
// no newline at all.
const TextCase kTextCases[] = {
    {"paragraphs", R"({\rtf1 uno\par dos\par tres})", "uno\ndos\ntres\n"},
    {"empty paragraph kept", R"({\rtf1 a\par\par b})", "a\n\nb\n"},
    {"escaped braces and backslash", R"({\rtf1 \{x\}\\y})", "{x}\\y\n"},
    {"hex bytes are Windows-1252", R"({\rtf1 a\'f1o \'80})", "año €\n"},
    {"unicode with fallback skipped", R"({\rtf1 \u241?o\uc2\u8364 xxy})", "ño€y\n"},
    {"negative unicode", R"({\rtf1 \u-3913?})", "\xEF\x82\xB7\n"},
    {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80\n"},
    {"lone surrogate replaced", R"({\rtf1 \u55357?x})", "\xEF\xBF\xBDx\n"},
    {"line end is not text", "{\\rtf1 a\r\nb}", "ab\n"},
    {"tab and line", R"({\rtf1 a\tab b\line c})", "a\tb\nc\n"},
    {"special words", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\n"},
    {"no-break space", R"({\rtf1 a\~b})", "a\xC2\xA0" "b\n"},
    {"optional hyphen dropped", R"({\rtf1 ab\-cd})", "abcd\n"},
    {"starred group skipped", R"({\rtf1 {\*\generator Foo;}{\*\unknown xx {nested}}ok})", "ok\n"},
    {"info and stylesheet skipped", R"({\rtf1{\info{\title T}}{\stylesheet{\s0 Normal;}}x})", "x\n"},
    {"picture skipped", R"({\rtf1 a{\pict\wmetafile8 0123abcd}b})", "ab\n"},
    {"binary data skipped", "{\\rtf1 a{\\pict\\bin4 }}{}b}c}", "ac\n"},
    {"field result kept", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt enlace}}})", "enlace\n"},
    {"font and colour tables give no text",
     R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1 Times;}}{\colortbl;\red255\green0\blue0;}hola})", "hola\n"},
    {"table rows and cells",
     R"({\rtf1 antes\par\trowd\cellx1000\cellx2000\intbl A\cell B\cell\row\trowd\cellx1000\cellx2000\intbl C\cell D\cell\row\pard despues\par})",
     "antes\nA\tB\nC\tD\ndespues\n"},
    {"table at the end", R"({\rtf1\trowd\cellx500\intbl x\cell\row})", "x\n"},
    {"unclosed groups", R"({\rtf1 {\b abc)", "abc\n"},
    {"text after the closing brace ignored", R"({\rtf1 a}zzz)", "a\n"},
    {"not rtf shows lines", "uno\r\ndos", "uno\ndos\n"},
    {"empty text", "", ""},
};

// Each entry of kTextCases becomes its own test of this fixture.
class RtfText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtfText, GivesThePlainText) {
  const auto& c = GetParam();
  // This checks the reader and rtf::plainText together: the document is built by rtf::parse and
  // then flattened.
  EXPECT_EQ(rtf::plainText(rtf::parse(c.rtf)), c.plain);
}

// The name lambda builds a test name from the case name, so a failure reports which case broke.
INSTANTIATE_TEST_SUITE_P(Cases, RtfText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) {
                           std::string n;
                           // Only letters and digits are kept, because gtest names must be
                           // identifiers; for example "tab and line" becomes "tab_and_line".
                           for (const char* p = i.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                           return n;
                         });

// The format of the first run of the first paragraph.
rtf::CharFormat firstFormat(const char* text) {
  // A document without blocks, or a first paragraph without runs, returns a default CharFormat.
  // The callers then compare against the defaults.
  auto d = rtf::parse(text);
  if (d.blocks.empty() || d.blocks[0].para.runs.empty()) return {};
  return d.blocks[0].para.runs[0].fmt;
}

TEST(Rtf, CharacterFormatFollowsGroupsAndPlain) {
  // "a" sits before any control word and "i" follows \plain, so both keep the default format.
  // \fs28 is in half-points and gives 14 points. \cf2 picks the third colour-table entry, because
  // index 0 is the empty ";" entry.
  auto d = rtf::parse(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\froman Times New Roman;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue128;}
a{\b\i\ul\f1\fs28\cf2 b}c\b d\b0 e\ul f\ulnone g\cf1 h\plain i})");
  // The raw newline after the colour table is not text, so the document holds one paragraph.
  ASSERT_EQ(d.blocks.size(), 1u);
  const auto& runs = d.blocks[0].para.runs;
  std::vector<std::string> texts;
  for (const auto& r : runs) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  EXPECT_EQ(runs[0].fmt, rtf::CharFormat());
  const auto& b = runs[1].fmt;
  EXPECT_TRUE(b.bold && b.italic && b.underline);
  EXPECT_EQ(b.font, "Times New Roman");
  EXPECT_DOUBLE_EQ(b.points, 14);
  // Colours are packed with red in the low byte and blue shifted by 16: entry 2 is red 0, green 0,
  // blue 128, which gives 128u << 16.
  EXPECT_EQ(b.colour, 128u << 16);
  EXPECT_EQ(runs[2].fmt, rtf::CharFormat());  // the group's end restores
  EXPECT_TRUE(runs[3].fmt.bold);
  EXPECT_FALSE(runs[4].fmt.bold);
  EXPECT_TRUE(runs[5].fmt.underline);
  EXPECT_FALSE(runs[6].fmt.underline);
  EXPECT_EQ(runs[7].fmt.colour, 255u);
  EXPECT_EQ(runs[8].fmt, rtf::CharFormat());
  // The empty first table entry is stored as kAutoColour, so the indices of the stored colours
  // match the \cf numbers.
  EXPECT_EQ(d.colours, (std::vector<uint32_t>{rtf::kAutoColour, 255u, 128u << 16}));
}

TEST(Rtf, UnknownFontOrColourFallsBackToTheBoxDefaults) {
  // The colour table has two entries (auto, then 1/2/3), so \cf9 points past it; font 7 was never
  // declared.
  auto f = firstFormat(R"({\rtf1{\colortbl;\red1\green2\blue3;}\f7\cf9 x})");
  EXPECT_EQ(f.font, "");
  EXPECT_EQ(f.colour, rtf::kAutoColour);
  // \cf0 names the auto entry itself, which gives the same result as an unknown index.
  EXPECT_EQ(firstFormat(R"({\rtf1\cf0 x})").colour, rtf::kAutoColour);
  // A font-table entry closed by its group rather than ";".
  EXPECT_EQ(firstFormat(R"({\rtf1{\fonttbl{\f3 Courier New}}\f3 x})").font, "Courier New");
}

TEST(Rtf, ParagraphFormat) {
  // \qc and \qr persist across \par. Only \pard clears alignment before \li720 and the tabs are
  // set; \qj then applies to the last paragraph.
  auto d = rtf::parse(R"({\rtf1\qc centro\par\qr derecha\par\pard\li720\tx1440\tx2880 izquierda\par\qj j})");
  ASSERT_EQ(d.blocks.size(), 4u);
  EXPECT_EQ(d.blocks[0].para.align, rtf::Align::Center);
  EXPECT_EQ(d.blocks[1].para.align, rtf::Align::Right);
  EXPECT_EQ(d.blocks[2].para.align, rtf::Align::Left);  // \pard resets
  EXPECT_EQ(d.blocks[2].para.leftIndent, 720);
  // Tab stops keep their twip values in source order.
  EXPECT_EQ(d.blocks[2].para.tabs, (std::vector<int>{1440, 2880}));
  EXPECT_EQ(d.blocks[3].para.align, rtf::Align::Justify);
}

TEST(Rtf, TableCellsKeepTheirEdgesAndParagraphs) {
  // A \par inside a cell starts a second paragraph in that cell, not a new block. The \pard after
  // \row ends the table, so "fin" becomes an ordinary block.
  auto d = rtf::parse(R"({\rtf1\trowd\cellx1200\cellx3000\intbl {\b L}\par otra\cell 5\cell\row\pard fin})");
  ASSERT_EQ(d.blocks.size(), 2u);
  ASSERT_TRUE(d.blocks[0].isTable);
  const auto& row = d.blocks[0].rows.at(0);
  ASSERT_EQ(row.cells.size(), 2u);
  EXPECT_EQ(row.cells[0].rightEdge, 1200);
  EXPECT_EQ(row.cells[1].rightEdge, 3000);
  // The paragraphs of a cell are joined with "\n"; no newline follows the last one.
  EXPECT_EQ(row.cells[0].text(), "L\notra");
  EXPECT_TRUE(row.cells[0].paras[0].runs[0].fmt.bold);
  EXPECT_EQ(d.blocks[1].para.text(), "fin");
}

// With 100000 nested groups and numbers too large for any integer, the parse must finish and still
// give the right text.
TEST(Rtf, DeepNestingAndHugeParametersAreBounded) {
  std::string deep = "{\\rtf1 ";
  // Each nested group sets bold, so this also pushes 100000 saved formats.
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += "y}";
  EXPECT_EQ(rtf::plainText(rtf::parse(deep)), "xy\n");
  EXPECT_EQ(rtf::plainText(rtf::parse(R"({\rtf1\fs999999999999999999 a\uc99999999999\u99999999999999 bcd})")),
            "a\xEF\xBF\xBF\n");
  // Fallback characters stop at the group's end.
  EXPECT_EQ(rtf::plainText(rtf::parse(R"({\rtf1\uc3{\u241 a}bc})")), "\xC3\xB1" "bc\n");
}

// ---- the box

class RichBox : public ::testing::Test {
 protected:
  // Init must run before any window is made; every box in these tests is a child of this 300 by
  // 400 parent.
  void SetUp() override {
    Init();
    parent = TWindow::New(0, 0, 300, 400, "caja");
    parent->Create();
  }
  // Destroying the parent takes its child boxes with it; the check covers a SetUp that failed to
  // create it.
  void TearDown() override {
    if (parent && parent->hWnd) DestroyWindow(parent->hWnd);
  }
  TWindowPtr parent;
};

TEST_F(RichBox, ShowsTheTextWithItsFormatAndScrollsToTheTop) {
  // The colour passed here becomes the browser's Base palette colour checked below.
  auto box = TRichText::New(10, 10, 200, 80, parent, rt::Value(14809850));
  ASSERT_TRUE(box->hWnd);
  std::string rtfText = R"({\rtf1{\colortbl;\red255\green0\blue0;}{\b\cf1 Enero}\par)";
  // Sixty extra paragraphs overflow the 80-pixel box, so the scroll bar gets a real range to test
  // GoTop against.
  for (int i = 0; i < 60; ++i) rtfText += "linea " + std::to_string(i) + "\\par ";
  rtfText += R"(\trowd\cellx1000\cellx2000\intbl Lunes\cell 1 y 2\cell\row})";
  box->SetRtf(rtfText);
  EXPECT_NE(box->PlainText().find("Enero"), std::string::npos);
  EXPECT_NE(box->PlainText().find("Lunes"), std::string::npos);
  // The box is backed by a QTextBrowser found among the children of its widget; the checks read
  // its document directly.
  auto* browser = WidgetOf(box->hWnd)->findChild<QTextBrowser*>();
  ASSERT_TRUE(browser);
  QTextBlock first = browser->document()->begin();
  QTextCharFormat cf = first.begin().fragment().charFormat();
  EXPECT_EQ(cf.fontWeight(), QFont::Bold);
  EXPECT_EQ(cf.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(browser->palette().color(QPalette::Base), QColor(250, 250, 225));
  bool hasTable = false;
  // An RTF table must turn into a QTextTable frame under the document's root frame.
  for (auto* f : browser->document()->rootFrame()->childFrames()) hasTable = hasTable || qobject_cast<QTextTable*>(f);
  EXPECT_TRUE(hasTable);
  // Scrolling to the bottom first makes the later check at 0 show that GoTop really moved the
  // view.
  browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
  box->GoTop();
  EXPECT_EQ(box->ScrollPos(), 0);
}

TEST_F(RichBox, AMissingFileEmptiesTheBox) {
  auto box = TRichText::New(0, 0, 100, 50, parent);
  box->SetRtf(R"({\rtf1 algo})");
  EXPECT_FALSE(box->PlainText().empty());
  EXPECT_FALSE(box->LoadFile("/nonexistent/Calend9.rtf"));
  // A failed load clears the text that SetRtf had set rather than leaving it in place.
  EXPECT_EQ(box->PlainText(), "");
  auto path = std::filesystem::temp_directory_path() / "rb_rtf_box_test.rtf";
  std::ofstream(path) << R"({\rtf1 desde archivo})";
  EXPECT_TRUE(box->LoadFile(path.string()));
  // The box's PlainText has no trailing newline, unlike rtf::plainText.
  EXPECT_EQ(box->PlainText(), "desde archivo");
  std::filesystem::remove(path);
}

}  // namespace
