// Report scripts reach the globals, the parameter objects and the table set by name.
#include <gtest/gtest.h>

#include "rt/clock.h"
#include "rt/runtime.h"
#include "shell_state/shell.h"
#include "shell_state/tpublic.h"
#include "tables/bases.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

using namespace rt;

namespace {
// Registers the standard library, shell and table functions, then runs VARPUBLICAS and PUBLIBASES,
// so every test starts with the globals and the table-file variables declared.
struct Scripts : ::testing::Test {
  std::vector<ErrorPtr> errors;
  ErrorHandler old;
  void SetUp() override {
    registerStdlib();
    rb::registerShellFunctions();
    rb::registerTablesFunctions();
    evalTextChecked("VARPUBLICAS()");
    evalTextChecked("PUBLIBASES()");
    // Errors are collected instead of raised. The handler returns NIL so that evaluation goes on,
    // and TearDown puts the previous handler back.
    old = setErrorHandler([this](const ErrorPtr& e) {
      errors.push_back(e);
      return Value();
    });
  }
  void TearDown() override { setErrorHandler(old); }
  static void evalTextChecked(std::string_view t) {
    // protect reports whether the evaluation completed. If it did not, the test fails and prints
    // the script text.
    ASSERT_TRUE(protect([&] { evalText(t); })) << t;
  }
};
}  // namespace

TEST_F(Scripts, ParameterObjectMembersByName) {
  // Member names match regardless of case, so nLinEjec and NLINEJEC are the same member.
  EXPECT_EQ(evalText("OAPEJEC:nLinEjec").asInt(), 0);
  evalText("OAPEJEC:nLinEjec := 3");
  EXPECT_EQ(evalText("OAPEJEC:NLINEJEC + 1").asInt(), 4);
  EXPECT_EQ(getVar("OAPEJEC").as<rb::TPublic>()->get("nLinEjec").asInt(), 3);

  evalText("OINFVEH:Contr9 := 1");
  EXPECT_EQ(evalText("OINFVEH:contr9").asInt(), 1);
  EXPECT_TRUE(errors.empty());
  // Reading a member that was never assigned reports subcode 1004, and the handler's NIL is the
  // result.
  evalText("OINFVEH:Contr8");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->subCode, 1004);
  EXPECT_EQ(errorMessageLine(*errors[0]), "Error BASE/1004  Message not found: TPUBLIC:CONTR8");

  evalText("ORESMON:nTop := 10, ORESMON:nAlto := 600");
  EXPECT_EQ(evalText("ORESMON:nTop + ORESMON:nAlto").asInt(), 610);
  evalText("OGRAFIC1:aValores := {1, 2, 3}");
  EXPECT_EQ(evalText("Len(OGRAFIC1:aValores)").asInt(), 3);
  // nCount counts the object's members, and aValores is the only one assigned so far.
  EXPECT_EQ(evalText("OGRAFIC1:nCount()").asInt(), 1);
  evalText("OGRAFIC1:Release()");
  // After Release the member no longer counts as defined.
  EXPECT_EQ(evalText("OGRAFIC1:IsDef('aValores')").asBool(), false);

  errors.clear();
  // An object created with New(.F.) does not gain members by assignment, so assigning Nombre
  // reports subcode 1005.
  evalText("ODATPROP := TPublic():New(.F.)");
  evalText("ODATPROP:Nombre := 'x'");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->subCode, 1005);
}

TEST_F(Scripts, EveryGlobalReadsAndAssignsByName) {
  // Each global is assigned a string and then reset to .F. if it held a logical, or to NIL
  // otherwise. The loop therefore leaves every value changed, and varPublicas below rebuilds them.
  for (auto name : rb::publicGlobalNames()) {
    std::string n(name);
    Value before = evalText(n);
    EXPECT_EQ(before.typeLetter(), getVar(n).typeLetter()) << n;
    evalText(n + " := 'cambio'");
    EXPECT_EQ(getVar(n).asString(), "cambio") << n;
    evalText(n + " := " + (before.isLogical() ? ".F." : "NIL"));
  }
  EXPECT_TRUE(errors.empty());
  // back to the start values for the other tests, on a day of the test's own
  rt::ManualClock clock(2024, 2, 29, 23, 59, 59);
  rt::ClockScope scope(clock);
  rb::varPublicas();
  EXPECT_EQ(evalText("_FORM[1]").asString(), "EXT");
  EXPECT_EQ(evalText("G_EMPRESA").asString(), "Brunelvast - Rodavantis");
  EXPECT_TRUE(evalText("MPREVW").asBool());
  EXPECT_EQ(evalText("Len(AASEGURAD)").asInt(), 0);
  EXPECT_EQ(evalText("ValType(OACTIVEX)").asString(), "U");
  EXPECT_EQ(evalText("ValType(OWND)").asString(), "L");
  EXPECT_EQ(evalText("G_FECHA").asString(), evalText("DtoC(SToD('20240229'))").asString());
  // One second later Date() has moved to the next day, yet G_FECHA keeps the day captured when
  // varPublicas ran.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(evalText("G_FECHA").asString(), evalText("DtoC(SToD('20240229'))").asString());  // the day it started
  EXPECT_EQ(evalText("DToS(Date())").asString(), "20240301");
  EXPECT_EQ(evalText("DATVEHIC").asString(), "DATA\\DatVehic.dbf");
  EXPECT_EQ(evalText("DATCOLOX").asString(), "DatColox.cdx");
}

TEST_F(Scripts, EnvMsgObjAndEventInfo) {
  // With NIL as the second argument the message goes to the named object itself, and '_Contr2'
  // assigns Contr2.
  evalText("ENVMSGOBJ('OINFEGR', NIL, '_Contr2', 7)");
  EXPECT_EQ(evalText("OINFEGR:Contr2").asInt(), 7);
  evalText("OINFEGR:aControls := {TPublic(), TPublic()}");
  // A number picks an element of aControls counting from 1. Index 3 is past the two controls, so
  // it raises an argument error.
  evalText("ENVMSGOBJ('OINFEGR', 2, '_nValue', 'dos')");
  EXPECT_EQ(evalText("OINFEGR:aControls[2]:nValue").asString(), "dos");
  EXPECT_TRUE(errors.empty());
  evalText("ENVMSGOBJ('OINFEGR', 3, '_nValue', 1)");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->genCode, EG_ARG);
  // EVENTINFO writes the event name, then 'Params: ', then each parameter on its own line. Every
  // line ends in CRLF and a blank line closes the text.
  EXPECT_EQ(evalText("EVENTINFO('Quit', {1, .T.})").asString(), "Event: Quit\r\nParams: \r\n1\r\n.T.\r\n\r\n");
  EXPECT_EQ(evalText("OEMTOANSI(Chr(162))").asString(), "\xF3");
}
