#include <gtest/gtest.h>

#include <algorithm>

#include "rt/runtime.h"
#include "shell_state/alert_layout.h"

using namespace rt;
using rb::AlertRect;
using rb::AlertTextKind;

namespace {
// 6 pixels per character, "W" 8; line height 13.
rb::AlertMetrics metrics() {
  rb::AlertMetrics m;
  // ntFamily and captionWidth keep their defaults here, so heights add 40 and the title bar adds
  // no width of its own.
  m.textWidth = [](std::string_view s) {
    int w = 0;
    for (char c : s) w += c == 'W' ? 8 : 6;
    return w;
  };
  m.lineHeight = 13;
  return m;
}

rb::AlertRequest request(std::string msg, std::vector<std::string> buttons = {"&Aceptar"}, std::string title = "T",
                         int def = 1) {
  return rb::AlertRequest{std::move(msg), std::move(buttons), std::move(title), def};
}
}  // namespace

TEST(AlertRequest, DefaultsConversionAndLineBreaks) {
  // With no arguments, every field takes its default text, one default button and default button
  // 1.
  auto r = rb::alertRequest(Args());
  EXPECT_EQ(r.message, W("Diálogo de Alerta"));
  EXPECT_EQ(r.buttons, std::vector<std::string>{"&Aceptar"});
  EXPECT_EQ(r.title, W("Atención..."));
  EXPECT_EQ(r.defaultButton, 1);

  // Here ';' becomes a line break, the OEM message and title are converted, and the fifth argument
  // is ignored.
  std::vector<Value> a{Value("Acci\xA2n;borrada"), Value::array({Value("   &No   "), Value("   &Si   ")}),
                       Value("Atenci\xA2n....."), Value(2), Value("icono")};
  r = rb::alertRequest(Args(a));
  EXPECT_EQ(r.message, "Acci\xF3n\nborrada");
  EXPECT_EQ(r.buttons.size(), 2u);
  EXPECT_EQ(r.title, "Atenci\xF3n.....");
  EXPECT_EQ(r.defaultButton, 2);

  // An empty button array still gives the single default caption.
  std::vector<Value> empty{Value("x"), Value::array({})};
  EXPECT_EQ(rb::alertRequest(Args(empty)).buttons, std::vector<std::string>{"&Aceptar"});
}

TEST(AlertLines, BreakingAt254) {
  EXPECT_EQ(rb::alertLines("Uno\nDos"), (std::vector<std::string>{"Uno", "Dos"}));
  // Trailing blanks are trimmed, "\r\n" ends a line, and an empty line is kept.
  EXPECT_EQ(rb::alertLines("a  \r\n\r\nb "), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(rb::alertLines("").empty());

  std::string words;
  while (words.size() < 700) words += "palabra ";
  for (const auto& ln : rb::alertLines(words)) {
    EXPECT_LE(ln.size(), 254u);
    EXPECT_NE(ln.back(), ' ');
    EXPECT_EQ(ln.substr(0, 7), "palabra");  // wrapped at a blank, never inside a word
  }
  // A word with no blank is cut hard at 254 characters, so 300 characters give lines of 254 and
  // 46.
  std::string word(300, 'x');
  auto lines = rb::alertLines(word);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 254u);
  EXPECT_EQ(lines[1].size(), 46u);
  // a blank just after the 254th character still lets the line end there
  std::string exact = std::string(254, 'y') + " z";
  EXPECT_EQ(rb::alertLines(exact), (std::vector<std::string>{std::string(254, 'y'), "z"}));
}

TEST(AlertLayout, TwoLinesAndOneButton) {
  // "Uno" and "Dos" are each 18 wide, so the text width is 18 + 10 = 28 and the height is 2 × 13 =
  // 26.
  auto L = rb::layoutAlert(request("Uno\nDos", {"&Aceptar"}, "Aviso"), metrics());
  EXPECT_EQ(L.text, "Uno\nDos\n");
  EXPECT_EQ(L.textWidth, 28);
  EXPECT_EQ(L.textHeight, 26);
  EXPECT_EQ(L.textKind, AlertTextKind::Label);
  EXPECT_EQ(L.icon, (AlertRect{18, 20, 32, 32}));
  EXPECT_EQ(L.textArea, (AlertRect{70, 25, 28, 26}));
  // W = max(28 + 80, 30 + 80) = 110; B = 48 + 30; T = 26 + 50; H = int(22.1 + 76 + 40)
  EXPECT_EQ(L.width, 110);
  EXPECT_EQ(L.height, 138);
  EXPECT_EQ(L.buttonWidth, 78);
  ASSERT_EQ(L.buttons.size(), 1u);
  // left = (110 - 1 × 78 - (1 + 14)) / 2 = 8, and the button's height is int(13 × 1.7) = 22.
  EXPECT_EQ(L.buttons[0], (AlertRect{(110 - 78 - 15) / 2, 76, 78, 22}));
  // Default button 1 gives position 2, which is focus 1, the first button.
  EXPECT_EQ(L.focus, 1);

  auto m = metrics();
  m.ntFamily = false;
  // Without ntFamily the last term is 35, so int(22.1 + 76 + 35) = 133.
  EXPECT_EQ(rb::layoutAlert(request("Uno\nDos"), m).height, 133);
  // a one-line message still reserves 20 pixels of text height for the button row
  EXPECT_EQ(rb::layoutAlert(request("x"), metrics()).buttons[0].top, 70);
}

TEST(AlertLayout, Focus) {
  struct Case {
    int def, buttons, focus;
  } cases[] = {{1, 2, 1}, {2, 2, 2}, {3, 2, 1}, {0, 2, 0}, {-1, 2, 1}, {2, 1, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "default " << c.def << " of " << c.buttons);
    std::vector<std::string> b(c.buttons, "&Si");
    EXPECT_EQ(rb::layoutAlert(request("x", b, "T", c.def), metrics()).focus, c.focus);
  }
}

TEST(AlertLayout, ScrollingBoxes) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "linea;";
  forty.pop_back();
  // Forty ';'-separated lines give 40 × 13 = 520, which is over 400. The box scrolls vertically
  // and is 30 + 10 = 40 wide.
  auto tall = rb::layoutAlert(rb::alertRequest(Args(std::vector<Value>{Value(forty)})), metrics());
  EXPECT_EQ(tall.textHeight, 520);
  EXPECT_EQ(tall.textKind, AlertTextKind::ScrollVertical);
  EXPECT_EQ(tall.textArea.height, 400);
  EXPECT_EQ(tall.textArea.width, 40);
  // Buttons sit at the clipped height plus 50: 400 + 50 = 450.
  EXPECT_EQ(tall.buttons[0].top, 450);

  auto wide = rb::layoutAlert(request(std::string(100, 'W')), metrics());  // an 800-pixel line
  EXPECT_EQ(wide.textWidth, 810);
  EXPECT_EQ(wide.textKind, AlertTextKind::ScrollBoth);
  EXPECT_EQ(wide.textArea.width, 500);
  EXPECT_EQ(wide.textArea.height, 100);  // a scrolling box is at least 100 high
  // The width is clipped to 500, so the dialog is 500 + 80 = 580, and the 13-pixel height is
  // raised to 100.
  EXPECT_EQ(wide.width, 580);

  std::replace(forty.begin(), forty.end(), ';', '\n');
  auto both = rb::layoutAlert(request(std::string(100, 'W') + "\n" + forty), metrics());
  EXPECT_EQ(both.textKind, AlertTextKind::ScrollBoth);
  EXPECT_EQ(both.textArea, (AlertRect{70, 25, 500, 400}));
}

TEST(AlertLayout, LongCaptionsAndWideTitlesWidenTheDialog) {
  std::vector<std::string> caps(3, std::string(30, 'c'));
  auto L = rb::layoutAlert(request("corto", caps), metrics());
  // Thirty characters are 180 pixels, plus 30, giving 210. The row needs 630 + 5 × 7 = 665 > 120,
  // so the width becomes 675 and left = (675 - 647) / 2 = 14.
  EXPECT_EQ(L.buttonWidth, 210);
  EXPECT_EQ(L.width, 3 * 210 + 5 * 7 + 10);
  ASSERT_EQ(L.buttons.size(), 3u);
  int left = (L.width - 3 * 210 - 17) / 2;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(L.buttons[i].left, left + 220 * i);
  EXPECT_LE(L.buttons.back().right(), L.width);
  EXPECT_GT(L.buttons[0].left, 0);

  auto T = rb::layoutAlert(request("corto", {"&Aceptar"}, std::string(60, 't')), metrics());
  // Sixty 't' characters are 360 pixels, plus 80, which beats the text area's 120.
  EXPECT_EQ(T.width, 360 + 80);
  // the title bar's own need widens it further, and the button stays in the middle
  auto m = metrics();
  m.captionWidth = [](std::string_view s) { return int(s.size()) * 9 + 106; };
  auto C = rb::layoutAlert(request("corto", {"&Aceptar"}, std::string(60, 't')), m);
  // The caption width 60 × 9 + 106 = 646 wins. The button left is (646 - 93) / 2 = 276, centered
  // at 315, within 8 of 323.
  EXPECT_EQ(C.width, 60 * 9 + 106);
  ASSERT_EQ(C.buttons.size(), 1u);
  EXPECT_NEAR(C.buttons[0].left + C.buttons[0].width / 2, C.width / 2, 8);

  // five or more buttons: the row's gaps would push the last one out; it stays inside
  std::vector<std::string> five(5, std::string(10, 'b'));
  // Five 90-wide buttons: the row makes the width 509, left is 20, and the last button ends at
  // 510. The width then becomes 510 + 20 = 530.
  auto F = rb::layoutAlert(request("x", five), metrics());
  EXPECT_LE(F.buttons.back().right(), F.width);
}
