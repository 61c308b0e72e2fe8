// A record dialog: five fields with pictures and checks, keyboard navigation, and a Cancel
// button that leaves without the check of the field the focus leaves.
#include "fixture.h"

using namespace rbtest;
using namespace kit;
using rb::TButton;
using rb::TDialog;
using rb::TGet;

namespace {

// Holds the bound variables, the counters that the check and button blocks raise, and the dialog;
// build must run before ActivateDlg, since it ties each field (101 to 105) and button (201, 202)
// to the DLG_CTLREC controls by id.
struct RecordDialog {
  Value placa = Value("ABC-123");
  Value fecha = Value(rt::Date{});
  Value km = Value(0);
  Value hora = Value("     ");
  Value valor = Value::num(0, 2);
  int valorChecks = 0, fechaChecks = 0, saves = 0;
  bool cancelled = false;
  std::shared_ptr<TDialog> dlg;

  void build() {
    dlg = TDialog::New(0, 0, 10, 40, "", "DLG_CTLREC");
    Value d{rt::ObjectPtr(dlg)};
    // Arguments in order: id, bound variable, owning dialog, an empty slot, picture and check
    // block.
    auto get = [&](int id, Value& var, const char* pict, Value valid) {
      std::vector<Value> a = {Value(id), Value(bind(var)), d, Value(), Value(pict), valid};
      return TGet::ReDefine(Args(a));
    };
    get(101, placa, "@! NNN-NNN", block([this](Args) {
          // Accepts only when the three characters before the dash and the three after it hold no
          // space: "XY9-Z23" passes, "AB -123" fails.
          std::string s = placa.asString();
          return Value(s.substr(0, 3).find(' ') == std::string::npos && s.substr(4, 3).find(' ') == std::string::npos);
        }));
    get(102, fecha, "@ 99-99-9999", block([this](Args) {
          ++fechaChecks;
          // The empty starting date fails here, which keeps the focus on the date at the first
          // Tab.
          return Value(!fecha.asDate().empty());
        }));
    get(103, km, "@ 99,999,999", Value());
    get(104, hora, "@ 99:99", Value());
    get(105, valor, "@ 999,999,999.99", block([this](Args) {
          ++valorChecks;
          return Value(valor.asDouble() > 0);
        }));
    std::vector<Value> grabar = {Value(201), block([this](Args) {
                                   ++saves;
                                   return Value();
                                 }),
                                 d};
    TButton::ReDefine(Args(grabar));
    std::vector<Value> salir = {Value(202), block([this](Args) {
                                  cancelled = true;
                                  dlg->End();
                                  return Value();
                                }),
                                d, Value(), Value(), Value(), Value(), Value(), Value(), Value(true)};
    TButton::ReDefine(Args(salir));
  }
};

}  // namespace

TEST_F(ControlsFixture, RecordDialogNavigatesChecksAndCancels) {
  RecordDialog r;
  r.build();
  std::vector<std::string> steps;
  auto expectFocus = [&](TDialog& d, int id, const char* step) {
    EXPECT_EQ(GetFocus(), item(d, id)) << step;
  };
  // The assertions after ActivateDlg run only once it returns, after Salir's End has closed the
  // dialog.
  r.dlg->ActivateDlg({}, {}, {}, true, {}, true, later([&](TDialog& d) {
    expectFocus(d, 101, "first field");
    EXPECT_EQ(GetWindowText(item(d, 101)), "ABC-123");
    // picture "@! NNN-NNN": upper case, the dash is skipped and kept
    type(item(d, 101), "xy9z");
    // Typing from the start overwrites A, B and C with X, Y and 9, steps over the dash, writes Z,
    // and keeps "23".
    EXPECT_EQ(GetWindowText(item(d, 101)), "XY9-Z23");
    key(item(d, 101), Qt::Key_Tab);
    EXPECT_EQ(r.placa.asString(), "XY9-Z23");
    expectFocus(d, 102, "Tab to the date");
    // an empty date fails its check: the focus stays
    key(item(d, 102), Qt::Key_Tab);
    expectFocus(d, 102, "date check refused");
    EXPECT_EQ(r.fechaChecks, 1);
    type(item(d, 102), "15032024");
    EXPECT_EQ(GetWindowText(item(d, 102)), "15-03-2024");
    key(item(d, 102), Qt::Key_Return);
    expectFocus(d, 103, "Enter moves on");
    // "15032024" filled the 99-99-9999 mask as 15-03-2024, so DTOS gives year, month and day.
    EXPECT_EQ(rt::callFunction("DTOS", std::vector<Value>{r.fecha}).asString(), "20240315");
    type(item(d, 103), "12500");
    key(item(d, 103), Qt::Key_Down);
    expectFocus(d, 104, "Down moves on");
    EXPECT_EQ(r.km.asInt(), 12500);
    // The picture right-aligns 12500 with its comma in ten characters.
    EXPECT_EQ(GetWindowText(item(d, 103)), "    12,500");
    type(item(d, 104), "0930");
    key(item(d, 104), Qt::Key_Up);
    expectFocus(d, 103, "Up moves back");
    EXPECT_EQ(r.hora.asString(), "09:30");
    // Fields 103 and 104 have no check, so two Tabs reach 105.
    key(item(d, 103), Qt::Key_Tab);
    key(item(d, 104), Qt::Key_Tab);
    expectFocus(d, 105, "last field");
    // Shift+Tab goes back; the value field is checked on the way and refuses
    key(item(d, 105), Qt::Key_Backtab, Qt::ShiftModifier);
    expectFocus(d, 105, "value check refused");
    // At least once, as the check may run more than once on the way.
    EXPECT_GE(r.valorChecks, 1);
    // "Grabar" while the field is invalid does nothing
    SendMessage(d.hWnd, WM_COMMAND, MAKELONG(201, BN_CLICKED), item(d, 201));
    pump();
    EXPECT_EQ(r.saves, 0);
    EXPECT_TRUE(IsWindowVisible(d.hWnd));
    int checks = r.valorChecks;
    // the Cancel button taken with the mouse: no check of the field left
    HWND salir = item(d, 202);
    // A press and release at client point 2,2 is a mouse click on Salir, whose action sets
    // cancelled and ends the dialog.
    SendMessage(salir, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, 2));
    pump();
    SendMessage(salir, WM_LBUTTONUP, 0, MAKELONG(2, 2));
    pump();
    EXPECT_EQ(r.valorChecks, checks);
  }));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.saves, 0);
  EXPECT_EQ(r.dlg->nResult.asInt(), 2);
}
