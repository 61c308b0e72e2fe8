// The get's edit buffer: every picture the program uses, typed key by key.
#include <gtest/gtest.h>

#include "controls/get.h"
#include "rt/func.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"

using rb::GetBuffer;
using rt::Value;

namespace {
struct Case {
  const char* picture;
  Value start;
  std::string keys;
  std::string shown;  // the buffer after the keys
  Value result;
};

struct GetBufferTest : ::testing::Test {
  void SetUp() override {
    static bool once = false;
    if (!once) rt::registerStdlib();
    once = true;
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
  }
};

void typeKeys(GetBuffer& b, const std::string& keys) {
  for (char c : keys) {
    if (c == '\b') b.BackSpace();
    else b.Insert((unsigned char)c);
  }
}
}  // namespace

TEST_F(GetBufferTest, PicturesOfTheProgram) {
  const Case cases[] = {
      {"@! NNN-NNN", Value("       "), "abc123", "ABC-123", Value("ABC-123")},
      {"@! NNN-NNN", Value("ABC-123"), "x", "XBC-123", Value("XBC-123")},
      {"@! NNN-NNN", Value("       "), "a-b", "AB -   ", Value("AB -   ")},  // "-" is not a letter or digit
      {"@! 9999", Value("    "), "12a3", "123 ", Value("123 ")},
      {"@!", Value("     "), rt::W("ñandu"), rt::W("ÑANDU"), Value(rt::W("ÑANDU"))},
      {"@", Value("abc"), "xy", "xyc", Value("xyc")},
      {"@K!", Value("VIEJO"), "n", "N    ", Value("N    ")},
      {"@ 99:99", Value("     "), "0930", "09:30", Value("09:30")},
      {"@ 99-99-9999", Value(rt::Date{}), "15032024", "15-03-2024", Value::date(2024, 3, 15)},
      {"@ 99-99-9999", Value(rt::Date{}), "3102", "31-02-    ", Value(rt::Date{})},
      {"@ 99,999,999", Value(0), "12500", "12500", Value(12500)},
      {"@ 99,999", Value(0), "1234567", "12345", Value(12345)},  // five digits at most
      {"@ 999,999,999.99", Value::num(0, 2), "1234.5", "1234.5", Value::num(1234.5, 2)},
      {"@ 99,999.99", Value::num(0, 2), "12.345", "12.34", Value::num(12.34, 2)},
      {"@K 99999", Value(7), "12", "12", Value(12)},
      {"999", Value(5), "42x", "42", Value(42)},
      {"99.99", Value::num(0, 2), "1.25", "1.25", Value::num(1.25, 2)},
      {"@K 9,999", Value(3), "2000", "2000", Value(2000)},
      {"@ 9999", Value(1990), "2\b\b2015", "2015", Value(2015)},
  };
  for (const auto& c : cases) {
    GetBuffer b;
    b.Start(c.start, c.picture);
    typeKeys(b, c.keys);
    EXPECT_EQ(b.text, c.shown) << c.picture << " keys " << c.keys;
    Value r = b.Result();
    if (c.result.isDate()) {
      EXPECT_EQ(r.asDate().jd, c.result.asDate().jd) << c.picture;
    } else if (c.result.isNumber()) {
      EXPECT_DOUBLE_EQ(r.asDouble(), c.result.asDouble()) << c.picture;
    } else {
      EXPECT_EQ(r.asString(), c.result.asString()) << c.picture;
    }
  }
}

TEST_F(GetBufferTest, DisplayWhenNotFocused) {
  EXPECT_EQ(GetBuffer::Display(Value(12500), "@ 99,999,999"), "    12,500");
  EXPECT_EQ(GetBuffer::Display(Value::num(1234.5, 2), "@ 999,999,999.99"), "      1,234.50");
  EXPECT_EQ(GetBuffer::Display(Value::date(2024, 3, 5), "@ 99-99-9999"), "05-03-2024");
  EXPECT_EQ(GetBuffer::Display(Value(rt::Date{}), "@ 99-99-9999"), "  -  -    ");
  EXPECT_EQ(GetBuffer::Display(Value("abc-def"), "@! NNN-NNN"), "ABC-DEF");
}

TEST_F(GetBufferTest, BadDateIsToldApart) {
  GetBuffer b;
  b.Start(Value(rt::Date{}), "@ 99-99-9999");
  EXPECT_FALSE(b.BadDate());  // blank is a date (the empty one)
  typeKeys(b, "31022024");
  EXPECT_TRUE(b.BadDate());
  b.Start(Value(rt::Date{}), "@ 99-99-9999");
  typeKeys(b, "29022024");
  EXPECT_FALSE(b.BadDate());
  // a picture with a year too long for any number: a bad date, not a C++ exception
  b.Start(Value(rt::Date{}), "@ 99-99-999999999999");
  typeKeys(b, "0102999999999999");
  EXPECT_TRUE(b.BadDate());
}

// A click leaves the caret somewhere in the blank padding before the first key.
TEST_F(GetBufferTest, TypingAfterAClickInThePadding) {
  struct ClickCase {
    const char* picture;
    Value start;
    int clickedAt;
    std::string keys;
    std::string shown;
  } cases[] = {
      {"@!", Value(std::string(15, ' ')), 9, "800200", "800200         "},          // empty text: from the start
      {"@!", Value("ANA" + std::string(12, ' ')), 10, " B", "ANA B          "},     // after the text
      {"@!", Value("ANA" + std::string(12, ' ')), 1, "X", "AXA            "},       // inside the text: as clicked
      {"@ 99-99-9999", Value(rt::Date{}), 9, "01022015", "01-02-2015"},            // empty date: from the start
      {"@! NNN-NNN", Value("   -   "), 6, "ABC123", "ABC-123"},                     // empty plate
  };
  for (auto& c : cases) {
    GetBuffer b;
    b.Start(c.start, c.picture);
    b.pos = c.clickedAt;
    for (char k : c.keys) b.TypeKey((unsigned char)k);
    EXPECT_EQ(b.text, c.shown) << c.picture << " clicked at " << c.clickedAt;
  }
}
