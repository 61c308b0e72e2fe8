// The register report dialogs: the form rule, what "&Imprimir" hands to the script through
// OINFEGR, the item lists, and members of a closed dialog.
#include "registers/testing/fixture.h"
#include "registers/reportdlgs.h"
#include "rt/clock.h"
#include "shell_state/tpublic.h"

using namespace regtest;
using rt::Value;

namespace {

// SetUp swaps EJECUTAR for a recorder of its first argument. TearDown restores a do-nothing
// EJECUTAR, so the lambda capturing this fixture is not left registered, and it releases OINFEGR
// so its members do not carry into the next test.
struct ReportDialogs : RegistersTest {
  std::vector<std::string> ran;          // scripts run, with what they read
  void SetUp() override {
    RegistersTest::SetUp();
    rb::registerRegisterReportFunctions();
    rt::registerFunction("EJECUTAR", [this](rt::Args a) {
      ran.push_back(a[0].asString());
      return Value();
    });
  }
  void TearDown() override {
    rt::registerFunction("EJECUTAR", [](rt::Args) { return Value(); });
    rt::getVar("OINFEGR").as<rb::TPublic>()->release();
    RegistersTest::TearDown();
  }
  static Value eval(const std::string& t) { return rt::evalText(t); }
  // Runs body while the dialog opened by fn is up, then leaves through "&Salir".
  void inDialog(const char* fn, std::function<void(rb::TDialog&)> body) {
    bool up = false;
    // The callback runs while fn is executing. If the body left the dialog open, it is closed with
    // button 201. After fn returns, no report dialog may remain open.
    WhenShown shown("the report dialog", [] { return rb::openReportDialog(); }, [&](auto d) {
      up = true;
      pump();
      body(*d);
      if (rb::openReportDialog() == d) press(*d, 201);
    });
    rt::callFunction(fn);
    ASSERT_TRUE(up) << fn;
    EXPECT_FALSE(rb::openReportDialog());
  }
  // Each click is followed by pump, so the handlers' effects are in place before the next check.
  static void press(rb::TDialog& d, int id) {
    auto c = d.ControlById(id);
    ASSERT_TRUE(c) << id;
    c->Click();
    pump();
  }
  static bool visible(rb::TDialog& d, int id) { return kit::IsWindowVisible(d.ControlById(id)->hWnd); }
  static bool enabled(rb::TDialog& d, int id) { return kit::IsWindowEnabled(d.ControlById(id)->hWnd); }
};

}  // namespace

// Option 3 is the monthly form: three order items, controls 120 and 182 shown, 108/103/104
// disabled, and script "InfEgrM1". Revisiting options 3 and 1 checks that each switch rebuilds the
// order list. Whatever item was selected before, the order reads "Fecha" after the change.
TEST_F(ReportDialogs, FormChoiceSwitchesOrderListsDatesYearAndScript) {
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    EXPECT_FALSE(visible(d, 120));
    EXPECT_FALSE(visible(d, 182));
    EXPECT_EQ(eval("Len(OINFEGR:Contr2:aItems)").asInt(), 6);
    struct Case {
      int option;
      size_t orders;
      bool monthly;
      const char* script;
    } cases[] = {{3, 3, true, "InfEgrM1"}, {1, 6, false, "InfEgr1"}, {2, 3, false, "InfEgr2"}, {3, 3, true, "InfEgrM1"},
                 {1, 6, false, "InfEgr1"}};
    for (auto& c : cases) {
      eval("OINFEGR:Contr2:Select(2)");
      eval("OINFEGR:Contr1:SetOption(" + std::to_string(c.option) + ")");
      pump();
      EXPECT_EQ(eval("Len(OINFEGR:Contr2:aItems)").asInt(), (long long)c.orders) << c.option;
      EXPECT_EQ(eval("OINFEGR:Contr2:VarGet()").asString(), "Fecha") << c.option;
      EXPECT_EQ(visible(d, 120), c.monthly) << c.option;
      EXPECT_EQ(visible(d, 182), c.monthly) << c.option;
      for (int id : {108, 103, 104}) EXPECT_EQ(enabled(d, id), !c.monthly) << c.option << " " << id;
      press(d, 200);
      ASSERT_FALSE(ran.empty());
      EXPECT_EQ(ran.back(), c.script);
      EXPECT_EQ(rb::openReportDialog().get(), &d) << "the dialog stays open";
    }
  });
}

// This test's EJECUTAR replaces the fixture's recorder. It stores the script name and then reads
// Contr1..Contr7 at call time, giving 8 entries per press and 16 for two presses. Dates pass
// through DTOS, so an empty date gives 8 spaces, and numbers are stored as integer text.
TEST_F(ReportDialogs, ScriptReadsTheControlsWhileTheDialogIsOpen) {
  rt::ManualClock clock(2024, 12, 31, 23, 59, 59);
  rt::ClockScope scope(clock);
  addVehicle("ABC123", "RENAULT             ", "LOGAN               ");
  addVehicle("XYZ999", "MAZDA               ", "626                 ");
  addGroup("LLANTAS", {"DELANTERAS"});
  addGroup("COMBUSTIBLE GASOLINA", {});
  std::vector<std::string> seen;
  rt::registerFunction("EJECUTAR", [&](rt::Args a) {
    seen.push_back(a[0].asString());
    for (const char* m : {"Contr1", "Contr2", "Contr3", "Contr4", "Contr5", "Contr6", "Contr7"}) {
      Value v = eval(std::string("OINFEGR:") + m + ":VarGet()");
      seen.push_back(v.isDate() ? rt::callFunction("DTOS", std::vector<Value>{v}).asString()
                     : v.isNumber() ? std::to_string(v.asInt())
                                    : v.asString());
    }
    return Value();
  });
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    // A vehicle item is its plate, three spaces, then trimmed make and model with trailing
    // padding.
    EXPECT_EQ(eval("OINFEGR:Contr4:aItems[2]").asString(), "ABC123   RENAULT LOGAN" + std::string(25, ' '));
    EXPECT_EQ(eval("OINFEGR:Contr3:aItems[1]").asString(), "Seleccione.....");
    // The list holds the placeholder plus both groups, even "COMBUSTIBLE GASOLINA", which has no
    // subgroups. After the placeholder comes "COMBUSTIBLE GASOLINA", then "LLANTAS", so Select(3)
    // picks "LLANTAS".
    EXPECT_EQ(eval("Len(OINFEGR:Contr3:aItems)").asInt(), 3);
    press(d, 200);
    eval("OINFEGR:Contr3:Select(3)");
    eval("OINFEGR:Contr4:Select(3)");
    eval("OINFEGR:Contr5:VarPut(CtoD('01-02-2010'))");
    press(d, 200);
  });
  // In the second call, seen[8] is the script, so seen[11] is Contr3, seen[12] is Contr4 (item 3,
  // XYZ999) and seen[13] is Contr5 as DTOS.
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 8),
            (std::vector<std::string>{"InfEgr1", "1", "Fecha", "Seleccione.....", "Seleccione.....", "        ", "        ",
                                      "2024"}));
  EXPECT_EQ(seen[11].substr(0, 7), "LLANTAS");
  EXPECT_EQ(seen[12], "XYZ999   MAZDA 626" + std::string(27, ' '));
  EXPECT_EQ(seen[13], "20100201");
}

// After the dialog closes, the OINFEGR members answer 0, "" or an empty date, and the error
// handler records nothing. The option set to 2 before "&Salir" is not run.
TEST_F(ReportDialogs, MembersOfAClosedDialogAnswerEmptyAndUntouchedOnesKeepTheirValues) {
  inDialog("INFORMEGR1", [&](rb::TDialog&) { eval("OINFEGR:Contr1:SetOption(2)"); });
  std::vector<rt::ErrorPtr> errors;
  rt::setErrorHandler([&](const rt::ErrorPtr& e) {
    errors.push_back(e);
    return Value();
  });
  EXPECT_EQ(eval("OINFEGR:Contr1:VarGet()").asInt(), 0);
  EXPECT_EQ(eval("OINFEGR:Contr2:VarGet()").asString(), "");
  EXPECT_EQ(eval("OINFEGR:Contr2:nAt").asInt(), 0);
  EXPECT_TRUE(eval("Empty(OINFEGR:Contr5:VarGet())").asBool());
  EXPECT_EQ(eval("OINFEGR:Contr7:VarGet()").asInt(), 0);
  EXPECT_TRUE(errors.empty());
  // INFORMING2 resets Contr1 and Contr2 only; Contr3 still points to the closed dialog's type.
  inDialog("INFORMING2", [&](rb::TDialog& d) {
    EXPECT_EQ(eval("ValType(OINFEGR:Contr3)").asString(), "O");
    EXPECT_EQ(eval("OINFEGR:Contr3:VarGet()").asString(), "");
    EXPECT_EQ(eval("OINFEGR:Contr2:VarGet()").asString(), "Seleccione.....");
    press(d, 200);
  });
  // INFORMEGR2: Contr1 empty, dates in Contr3/Contr4, empty dates in Contr5/Contr6.
  inDialog("INFORMEGR2", [&](rb::TDialog& d) {
    EXPECT_EQ(eval("ValType(OINFEGR:Contr1)").asString(), "U");
    EXPECT_EQ(eval("ValType(OINFEGR:Contr5)").asString(), "D");
    EXPECT_EQ(eval("ValType(OINFEGR:Contr3:VarGet())").asString(), "D");
    press(d, 200);
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"InfMBr1", "InfEgr3"}));
  EXPECT_TRUE(errors.empty());
}

// The type list holds the placeholder plus both income types. Option 3 runs "InfIngM1", and option
// 2 runs "InfIng2".
TEST_F(ReportDialogs, IncomeDialogListsIncomeTypesAndRunsIncomeScripts) {
  addIncomeType("FLETES");
  addIncomeType("ALQUILER");
  inDialog("INFORMING1", [&](rb::TDialog& d) {
    EXPECT_EQ(eval("Len(OINFEGR:Contr3:aItems)").asInt(), 3);
    eval("OINFEGR:Contr1:SetOption(3)");
    press(d, 200);
    eval("OINFEGR:Contr1:SetOption(2)");
    press(d, 200);
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"InfIngM1", "InfIng2"}));
}

TEST_F(ReportDialogs, RegisterWindowShowsTheReportPage) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    ASSERT_TRUE(w.pages);
    EXPECT_EQ(w.pages->aDialogs.size(), 2u);
  });
}

// The level buttons are 101 to 103 and the period buttons 104 and 105. Each case sets both, checks
// which controls show, and runs "GrafEgr" plus the level.
TEST_F(ReportDialogs, ChartDialogShowsAndHidesByLevelAndPeriodAndEmptiesItsObjectOnClose) {
  addGroup("LLANTAS", {"DELANTERAS"});
  addGroup("SEGUROS", {});
  addVehicle("ABC123", "RENAULT", "LOGAN");
  rt::ManualClock clock(2024, 12, 31, 23, 59, 59);
  rt::ClockScope scope(clock);
  bool up = false;
  WhenShown shown("the chart dialog", [] { return rb::openChartDialog(); }, [&](auto d) {
    up = true;
    pump();
    auto vis = [&](int id) { return kit::IsWindowVisible(d->ControlById(id)->hWnd); };
    // aTipos1 holds two 60-character entries. "SEGUROS", which has no subgroups, is still listed,
    // second in aTipos2.
    EXPECT_EQ(eval("Len(OGRAFIC1:aTipos1)").asInt(), 2);
    EXPECT_EQ(eval("OGRAFIC1:aTipos1[1]").asString().size(), 60u);
    EXPECT_EQ(eval("OGRAFIC1:aTipos2[2][1]").asString().substr(0, 7), "SEGUROS");
    EXPECT_EQ(eval("OGRAFIC1:Contr9:VarGet()").asString(), "Seleccione.....");
    EXPECT_EQ(eval("OGRAFIC1:Contr3:VarGet()").asInt(), 2024);
    EXPECT_EQ(kit::GetWindowText(d->ControlById(105)->hWnd), rt::W("Grupo de años (máx. 5)"));
    // Initially: year shown, range and month hidden, type shown.
    EXPECT_TRUE(vis(106));
    for (int id : {107, 108, 109, 110}) EXPECT_FALSE(vis(id)) << id;
    EXPECT_TRUE(vis(160));
    struct Case {
      int level, period;
      bool year, range, type;
    } cases[] = {{2, 1, true, false, false}, {2, 2, false, true, false}, {1, 2, false, true, true},
                 {3, 1, true, false, false}, {1, 1, true, false, true}};
    for (auto& c : cases) {
      eval("OGRAFIC1:Contr1:SetOption(" + std::to_string(c.level) + ")");
      eval("OGRAFIC1:Contr2:SetOption(" + std::to_string(c.period) + ")");
      pump();
      EXPECT_EQ(vis(106), c.year) << c.level << c.period;
      EXPECT_EQ(vis(107), c.range) << c.level << c.period;
      EXPECT_EQ(vis(108), c.range) << c.level << c.period;
      EXPECT_EQ(vis(160), c.type) << c.level << c.period;
      EXPECT_EQ(vis(301), c.type) << c.level << c.period;
      for (int id : {109, 110, 153, 154}) EXPECT_FALSE(vis(id)) << id;
      d->ControlById(200)->Click();
      EXPECT_EQ(ran.back(), "GrafEgr" + std::to_string(c.level));
    }
    EXPECT_EQ(kit::GetWindowText(d->ControlById(105)->hWnd), rt::W("Grupo de años [máx 20]"));
    // Level and period are two groups: a click on one keeps the other's mark.
    auto checked = [&](int id) { return kit::SendMessage(d->ControlById(id)->hWnd, kit::BM_GETCHECK) != 0; };
    // A real mouse click lets the widgets handle their own check marks, so the test can check that
    // the two groups stay independent.
    auto click = [&](int id) {
      QTest::mouseClick(kit::WidgetOf(d->ControlById(id)->hWnd), Qt::LeftButton, {}, QPoint(4, 4));
      pump();
    };
    click(102), click(105);
    EXPECT_TRUE(checked(102));
    EXPECT_TRUE(checked(105));
    EXPECT_FALSE(checked(104));
    click(103);
    EXPECT_TRUE(checked(105));
    EXPECT_FALSE(checked(102));
    EXPECT_EQ(eval("OGRAFIC1:Contr1:nOption()").asInt(), 3);
    EXPECT_EQ(eval("OGRAFIC1:Contr2:nOption()").asInt(), 2);
    click(101), click(104);
    // Scripts reach the rule and the initial placing by name (level 1, period 1 now).
    d->ControlById(106)->Hide();
    d->ControlById(107)->Show();
    eval("ORGANIZACTRL()");
    EXPECT_TRUE(vis(106));
    EXPECT_FALSE(vis(107));
    d->ControlById(107)->Show();
    eval("PONEOBJSENCOORDS()");
    EXPECT_FALSE(vis(107));
    d->ControlById(201)->Click();
  });
  // The single nil argument opens the dialog, and every check above runs while this call is in
  // progress.
  rt::callFunction("DLGSELGRAFIC", std::vector<Value>{Value()});
  ASSERT_TRUE(up);
  // With no chart dialog open, both functions do nothing, and OGRAFIC1 is left with no members.
  eval("ORGANIZACTRL()");  // no chart dialog open: nothing happens
  eval("PONEOBJSENCOORDS()");
  EXPECT_EQ(rt::getVar("OGRAFIC1").as<rb::TPublic>()->count(), 0);
  EXPECT_FALSE(rb::openChartDialog());
}
