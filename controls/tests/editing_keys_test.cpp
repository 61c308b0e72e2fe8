// Editing keys in every kind of field of a resource dialog, sent as key events: Delete,
// Backspace, Insert, selections, the memo's blanks, the drop-down list's search.
#include <QComboBox>
#include <QLineEdit>
#include <map>

#include "controls/combobox.h"
#include "fixture.h"
#include "rt/ops.h"

using namespace rbtest;
using namespace kit;
using rb::TButton;
using rb::TComboBox;
using rb::TDialog;
using rb::TGet;
using rb::TMultiGet;

namespace {

enum Field { kText = 101, kUpper, kNumber, kDate, kMemo, kCombo };

struct EditDialog {
  Value text = Value(std::string(10, ' '));
  Value upper = Value(std::string(30, ' '));
  Value number = Value(0);
  Value date = Value(rt::Date{});
  Value memo = Value("");
  Value combo = Value("MOTO");
  std::shared_ptr<TDialog> dlg;

  Value& var(Field f) {
    switch (f) {
      case kText: return text;
      case kUpper: return upper;
      case kNumber: return number;
      case kDate: return date;
      case kMemo: return memo;
      default: return combo;
    }
  }
  void build() {
    dlg = TDialog::New(0, 0, 10, 40, "", "DLG_CTLKEYS");
    Value d{rt::ObjectPtr(dlg)};
    auto get = [&](int id, Value& v, const char* pict) {
      std::vector<Value> a = {Value(id), Value(bind(v)), d, Value(), Value(pict)};
      TGet::ReDefine(Args(a));
    };
    get(kText, text, "");
    get(kUpper, upper, "@!");
    get(kNumber, number, "@ 99,999,999");
    get(kDate, date, "@ 99-99-9999");
    TMultiGet::ReDefine(Args(args({Value(kMemo), Value(bind(memo)), d}, 12)));
    TComboBox::ReDefine(Args(args({Value(kCombo), Value(bind(combo)),
                                   Value::array({Value("CAMIONETA"), Value("CARRO"), Value("MOTO")}), d},
                                  17)));
    TButton::ReDefine(Args(args({Value(202), block([this](Args) {
                                   dlg->End();
                                   return Value();
                                 }),
                                 d, Value(), Value(), Value(), Value(), Value(), Value(), Value(true)},
                                10)));
  }
};

// A key as the X server sends it: Delete carries the DEL character as its text.
void press(HWND h, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QWidget* w = WidgetOf(h);
  if (auto c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) w = c->lineEdit();
  QString text = k == Qt::Key_Delete ? QString(QChar(0x7f)) : k == Qt::Key_Backspace ? QString(QChar(8)) : QString();
  QTest::sendKeyEvent(QTest::Press, w, k, text, m);
  QTest::sendKeyEvent(QTest::Release, w, k, text, m);
  pump();
}

// "{Home}{S-End}abc": named keys in braces ("S-" holds Shift), other characters typed.
void send(HWND h, const std::string& keys) {
  static const std::map<std::string, Qt::Key> named = {
      {"Home", Qt::Key_Home}, {"End", Qt::Key_End},     {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
      {"Del", Qt::Key_Delete}, {"BS", Qt::Key_Backspace}, {"Ins", Qt::Key_Insert}};
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      type(h, keys.substr(i, 1).c_str());
      continue;
    }
    size_t close = keys.find('}', i);
    std::string name = keys.substr(i + 1, close - i - 1);
    bool shift = name.rfind("S-", 0) == 0;
    press(h, named.at(shift ? name.substr(2) : name), shift ? Qt::ShiftModifier : Qt::NoModifier);
    i = close;
  }
}

std::string withoutEndBlanks(std::string s) {
  size_t e = s.find_last_not_of(' ');
  return s.substr(0, e == std::string::npos ? 0 : e + 1);
}

struct KeyCase {
  Field field;
  Value start;
  std::string keys;
  std::string shown;  // the field's text after the keys, without its end blanks
  Value stored;       // the bound value once Tab has left the field
};

}  // namespace

TEST_F(ControlsFixture, EditingKeysInEveryKindOfField) {
  auto pad = [](std::string s, size_t n) { return Value(s.append(n - s.size(), ' ')); };
  const KeyCase cases[] = {
      // free text, overwriting as the program starts
      {kText, pad("abcdef", 10), "{Home}{Del}", "bcdef", pad("bcdef", 10)},
      {kText, pad("abcdef", 10), "{Home}{Right}{Right}{BS}", "acdef", pad("acdef", 10)},
      {kText, pad("abcdef", 10), "{Home}x", "xbcdef", pad("xbcdef", 10)},
      {kText, pad("abcdef", 10), "{Home}{Ins}x", "xabcdef", pad("xabcdef", 10)},
      {kText, Value("abc"), "{Ins}{Home}x", "abc", Value("abc")},  // full: nothing pushed out
      {kText, pad("abcdef", 10), "{Home}{S-Right}{S-Right}{Del}", "cdef", pad("cdef", 10)},
      {kText, pad("abcdef", 10), "{Home}{S-Right}{BS}", "bcdef", pad("bcdef", 10)},
      {kText, pad("abcdef", 10), "{End}{S-Home}zz", "zz", pad("zz", 10)},
      // "@!": upper case, a selection replaced by typing
      {kUpper, pad("PEAJES Y PARQUEADEROS", 30), "{Home}{S-End}seguros", "SEGUROS", pad("SEGUROS", 30)},
      {kUpper, pad("PEAJES Y PARQUEADEROS", 30), "{Home}{Del}", "EAJES Y PARQUEADEROS", pad("EAJES Y PARQUEADEROS", 30)},
      {kUpper, pad("PEAJES", 30), "{Home}{Ins}x", "XPEAJES", pad("XPEAJES", 30)},
      // a number with a picture: the digits close up
      {kNumber, Value(12500), "{End}{BS}", "1250", Value(1250)},
      {kNumber, Value(12500), "{Home}{Del}", "2500", Value(2500)},
      {kNumber, Value(12500), "{Home}{S-End}7", "7", Value(7)},
      // a date: Delete closes up within the day, a selection cleared leaves an empty date
      {kDate, Value::date(2024, 3, 15), "{Home}{Del}", "5 -03-2024", Value::date(2024, 3, 5)},
      {kDate, Value::date(2024, 3, 15), "{Home}{S-End}{Del}", "  -  -", Value(rt::Date{})},
      {kDate, Value::date(2024, 3, 15), "{Home}{Ins}2", "25-03-2024", Value::date(2024, 3, 25)},  // positions stay
      // the memo: no stray blank before or after, an untouched blank one stays empty
      {kMemo, Value(" "), "", "", Value("")},
      {kMemo, Value(std::string(10, ' ')), "Sin SOAT", "Sin SOAT", Value("Sin SOAT")},
      {kMemo, Value("Nota  "), "{End}x", "Notax", Value("Notax")},
      // a drop-down list from a resource: the search only moves among the items
      {kCombo, Value("MOTO"), "ca", "CAMIONETA", Value("CAMIONETA")},
      {kCombo, Value("MOTO"), "car", "CARRO", Value("CARRO")},
      {kCombo, Value("MOTO"), "cax", "CAMIONETA", Value("CAMIONETA")},
      {kCombo, Value("MOTO"), "x", "MOTO", Value("MOTO")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.field)) + " " + c.keys);
    rt::settings().insert = false;
    EditDialog e;
    e.var(c.field) = c.start;
    e.build();
    std::string shown;
    bool fromStart = true;
    e.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& d) {
      HWND h = item(d, c.field);
      SetFocus(h);
      pump();
      send(h, c.keys);
      shown = withoutEndBlanks(GetWindowText(h));
      press(h, Qt::Key_Tab);
      if (auto le = qobject_cast<QLineEdit*>(WidgetOf(h))) fromStart = le->cursorPosition() == 0;
      d.End();
    }));
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(rt::valuesExactEqual(e.var(c.field), c.stored)) << rt::displayForm(e.var(c.field));
    EXPECT_TRUE(fromStart) << "a field left shows its first character";
  }
  rt::settings().insert = false;
}

TEST_F(ControlsFixture, InsertKeySwitchesTheInsertSettingAndTheLockKeyState) {
  rt::settings().insert = false;
  EditDialog e;
  e.build();
  e.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& d) {
    HWND h = item(d, kText);
    SetFocus(h);
    pump();
    press(h, Qt::Key_Insert);
    EXPECT_TRUE(rt::settings().insert);
    EXPECT_TRUE(GetKeyToggle(VK_INSERT));
    press(h, Qt::Key_Insert, Qt::ShiftModifier);  // Shift+Insert pastes, it does not switch
    EXPECT_TRUE(rt::settings().insert);
    press(h, Qt::Key_Insert);
    EXPECT_FALSE(GetKeyToggle(VK_INSERT));
    d.End();
  }));
}

// A label that names a button's letter ("&Mas..." visualiza ...) shares the letter with the
// button: Alt+letter moves the focus between the field after the label and the button, and
// presses neither; Space presses the button.
TEST_F(ControlsFixture, AltLetterSharedByALabelAndAButtonMovesTheFocusOnly) {
  EditDialog e;
  e.build();
  int logs = 0;
  Value d{rt::ObjectPtr(e.dlg)};
  TButton::ReDefine(Args(args({Value(203), block([&](Args) { return Value(++logs); }), d}, 10)));
  TGet::ReDefine(Args(args({Value(107), Value(bind(e.text)), d}, 5)));
  e.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& dl) {
    HWND h = item(dl, kText);
    SetFocus(h);
    pump();
    key(h, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), item(dl, 107));
    key(GetFocus(), Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(GetFocus(), item(dl, 203));
    EXPECT_EQ(logs, 0);
    key(GetFocus(), Qt::Key_Space);
    EXPECT_EQ(logs, 1);
    dl.End();
  }));
}

// A word chosen by a double click is replaced by what is typed.
TEST_F(ControlsFixture, DoubleClickedWordIsReplacedByTyping) {
  rt::settings().insert = false;
  EditDialog e;
  e.upper = Value(std::string("PEAJES Y PARQUEADEROS") + std::string(9, ' '));
  e.build();
  e.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& d) {
    HWND h = item(d, kUpper);
    SetFocus(h);
    pump();
    QTest::mouseDClick(WidgetOf(h), Qt::LeftButton, Qt::NoModifier, QPoint(8, WidgetOf(h)->height() / 2));
    pump();
    type(h, "cuotas");
    press(h, Qt::Key_Tab);
    d.End();
  }));
  EXPECT_EQ(e.upper.asString(), std::string("CUOTAS Y PARQUEADEROS") + std::string(9, ' '));
}

namespace {
// Every printable Windows-1252 character, in code order.
std::string printableCp1252() {
  std::string s;
  for (int c = 0x20; c <= 0xFF; ++c) {
    if (c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) continue;  // unassigned
    s += char(c);
  }
  return s;
}

// A character key as the X server sends it: the key code is the upper-case character, the text
// the character itself ("&" is key 0x26, which is also the Up arrow's virtual key).
void typeChar(HWND h, char cp) {
  QWidget* w = WidgetOf(h);
  if (auto c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) w = c->lineEdit();
  QString text = QString::fromUtf8(rt::cp1252ToUtf8(std::string(1, cp)));
  int k = text[0].toUpper().unicode();
  QTest::sendKeyEvent(QTest::Press, w, Qt::Key(k), text, Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Release, w, Qt::Key(k), text, Qt::NoModifier);
  pump();
}
}  // namespace

// No character leaves its field: "&" and "(" share their codes with Up and Down, "{" with F12.
TEST_F(ControlsFixture, EveryPrintableCharacterStaysInItsField) {
  const std::string chars = printableCp1252();
  ASSERT_GT(chars.size(), 200u);
  const std::string wide(chars.size() + 5, ' ');
  for (Field f : {kText, kUpper, kNumber, kDate, kMemo, kCombo}) {
    SCOPED_TRACE(int(f));
    rt::settings().insert = false;
    EditDialog e;
    e.text = Value(wide);
    e.upper = Value(wide);
    e.build();
    std::map<int, Value> before;
    for (Field o : {kText, kUpper, kNumber, kDate, kMemo, kCombo}) before[o] = e.var(o);
    HWND focusAfter = 0, h = 0;
    e.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& d) {
      h = item(d, f);
      SetFocus(h);
      pump();
      for (char c : chars) {
        typeChar(h, c);
        if (GetFocus() != h) {
          ADD_FAILURE() << "character " << int((unsigned char)c) << " moved the focus";
          break;
        }
      }
      focusAfter = GetFocus();
      press(h, Qt::Key_Tab);
      d.End();
    }));
    EXPECT_EQ(focusAfter, h);
    for (Field o : {kText, kUpper, kNumber, kDate, kMemo, kCombo}) {
      if (o != f) {
        EXPECT_TRUE(rt::valuesExactEqual(e.var(o), before[o])) << int(o) << " changed";
      }
    }
    std::string padded = chars + "     ";
    if (f == kText) {
      EXPECT_EQ(e.text.asString(), padded);
    } else if (f == kUpper) {
      EXPECT_EQ(e.upper.asString(), rt::callFunction("UPPER", std::vector<Value>{Value(padded)}).asString());
    } else if (f == kMemo) {
      EXPECT_EQ(e.memo.asString(), chars);
    }
  }
  rt::settings().insert = false;
}
