/*
 * Checks the global variables and parameter objects that VARPUBLICAS creates, the EVENTINFO log
 * text, sending through ENVMSGOBJ, and the table-file variables from PUBLIBASES and NOMBBASES. The
 * ErrorLog fixture registers the shell and table functions and collects raised errors through a
 * handler that returns NIL, restoring the previous handler in TearDown. Globals, EnvMsgObj and
 * TableSet are aliases of that fixture. keysOf lists a TPublic's member names and gives an empty
 * list for any other value.
 */
#include <gtest/gtest.h>

#include "rt/runtime.h"
#include "shell_state/shell.h"
#include "shell_state/tpublic.h"
#include "tables/bases.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

using namespace rt;
using rb::TPublic;

namespace {
struct ErrorLog : ::testing::Test {
  std::vector<ErrorPtr> errors;
  ErrorHandler old;
  void SetUp() override {
    rb::registerShellFunctions();
    rb::registerTablesFunctions();
    old = setErrorHandler([this](const ErrorPtr& e) {
      errors.push_back(e);
      return Value();
    });
  }
  void TearDown() override { setErrorHandler(old); }
};

std::vector<std::string> keysOf(const Value& v) {
  std::vector<std::string> k;
  if (auto p = v.as<TPublic>())
    for (auto& e : p->entries()) k.push_back(e.first);
  return k;
}
}  // namespace

using Globals = ErrorLog;

TEST_F(Globals, VarPublicasCreatesEveryGlobalWithItsValue) {
  // The date settings are changed only for the call, so G_FECHA is built as dd-mm-yyyy with the
  // century: ten characters with dashes at positions 2 and 5. The previous settings are restored
  // straight afterwards.
  Settings saved = settings();
  settings().dateFormat = "dd-mm-yyyy";
  settings().century = true;
  callFunction("VARPUBLICAS");
  settings() = saved;

  for (auto name : rb::publicGlobalNames()) EXPECT_TRUE(varExists(name)) << name;
  // There are exactly 37 globals, so adding one means changing this count.
  EXPECT_EQ(rb::publicGlobalNames().size(), 37u);

  for (const char* n : {"OWND", "ODLGPRINC", "ODLGMSG1", "COLORMENUPRC", "COLOROFFINF", "OSAYM0", "OSAYMINF1",
                        "OBMPFONDO1", "NETER"}) {
    Value v = getVar(n);
    EXPECT_TRUE(v.isLogical() && !v.asBool()) << n;
  }
  EXPECT_TRUE(getVar("OACTIVEX").isNil());
  Value form = getVar("_FORM");
  ASSERT_TRUE(form.isArray());
  ASSERT_EQ(form.asArray()->items.size(), 1u);
  EXPECT_EQ(form.asArray()->items[0].asString(), "EXT");
  std::string fecha = getVar("G_FECHA").asString();
  ASSERT_EQ(fecha.size(), 10u);
  EXPECT_EQ(fecha[2], '-');
  EXPECT_EQ(fecha[5], '-');
  EXPECT_EQ(getVar("G_CAMINO").asString(), "");
  for (const char* n : {"AASEGURAD", "AASEGURAD2", "AASEGURADOPC", "AASEGURADOPC2", "ACLASES", "ACLASES2",
                        "ASERVICIO", "ASERVICIO2", "ACARRTIPO", "ACARRTIPO2", "ATIPINGRE", "ATIPINGRE2"}) {
    Value v = getVar(n);
    EXPECT_TRUE(v.isArray() && v.asArray()->items.empty()) << n;
  }
  // Lists that start out equal are still distinct arrays, so filling one leaves the other
  // unchanged.
  EXPECT_NE(getVar("AASEGURAD").asArray(), getVar("AASEGURAD2").asArray());  // separate lists
  // Member names are stored in upper case.
  EXPECT_EQ(keysOf(getVar("OAPEJEC")), std::vector<std::string>{"NLINEJEC"});
  EXPECT_EQ(getVar("OAPEJEC").asObject()->send("nLinEjec").asInt(), 0);
  EXPECT_EQ(keysOf(getVar("ORESMON")), (std::vector<std::string>{"NTOP", "NLEFT", "NANCHO", "NALTO"}));
  EXPECT_EQ(getVar("G_EMPRESA").asString(), "Brunelvast - Rodavantis");
  EXPECT_TRUE(getVar("MPREVW").asBool());
  std::vector<ObjectPtr> seen;
  // Each parameter object starts empty, has lAutomatic set, and is a different object from every
  // other one.
  for (const char* n : {"OINFVEH", "OINFPRO", "OINFCON", "OINFEGR", "OINFING", "ODATPROP", "OGRAFIC1", "OABMPS"}) {
    auto p = getVar(n).as<TPublic>();
    ASSERT_TRUE(p) << n;
    EXPECT_EQ(p->count(), 0) << n;
    EXPECT_TRUE(p->lAutomatic) << n;
    for (auto& o : seen) EXPECT_NE(o, p) << n;
    seen.push_back(p);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(Globals, ParameterObjectsCreateMembersByAssignmentOnly) {
  rb::varPublicas();
  auto resmon = getVar("ORESMON").asObject();
  Value v(120);
  // A message with a leading underscore assigns the member, and reading NTOP afterwards returns
  // the assigned value.
  resmon->send("_nTop", Args(&v, 1));
  EXPECT_EQ(resmon->send("NTOP").asInt(), 120);
  auto infveh = getVar("OINFVEH").asObject();
  // Reading a member that was never assigned reports BASE/1004, naming the class and the member in
  // upper case.
  infveh->send("Contr1");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errorMessageLine(*errors[0]), "Error BASE/1004  Message not found: TPUBLIC:CONTR1");
}

TEST(EventInfo, LogText) {
  rb::registerTablesFunctions();
  // Each array element goes on its own line: NIL as 'NIL', the logical as '.T.', and 2.5 with two
  // decimals as '2.50'. The extra arguments 1 and 2 are not written.
  Value a[] = {Value("NavigateComplete2"), Value::array({Value(1), Value("x"), Value(true), Value(), Value::num(2.5, 2)}),
               Value(1), Value(2)};
  EXPECT_EQ(callFunction("EVENTINFO", Args(a, 4)).asString(),
            "Event: NavigateComplete2\r\nParams: \r\n1\r\nx\r\n.T.\r\nNIL\r\n2.50\r\n\r\n");
  Value b[] = {Value(7)};
  // With no parameter array the Params section is empty, and a numeric event name is printed as
  // its digits.
  EXPECT_EQ(callFunction("EVENTINFO", Args(b, 1)).asString(), "Event: 7\r\nParams: \r\n\r\n");
}

using EnvMsgObj = ErrorLog;

TEST_F(EnvMsgObj, SendsToTheObjectOrOneOfItsControls) {
  auto dlg = TPublic::create();
  auto c1 = TPublic::create(), c2 = TPublic::create();
  dlg->add("aControls", Value::array({Value(c1), Value(c2)}));
  // NIL as the index sends the message to the dialog itself.
  rb::sendToObjectOrControl(Value(dlg), Value(), Value("_cTitle"), Value("Hola"));
  EXPECT_EQ(dlg->get("cTitle").asString(), "Hola");
  // Index 2 sends only to the second element of aControls, so c1 stays empty.
  rb::sendToObjectOrControl(Value(dlg), Value(2), Value("_nValue"), Value(9));
  EXPECT_EQ(c2->get("nValue").asInt(), 9);
  EXPECT_EQ(c1->count(), 0);
  EXPECT_TRUE(errors.empty());

  // An index past aControls and a receiver that is not an object both raise argument errors, and
  // the first one names ENVMSGOBJ as its operation.
  rb::sendToObjectOrControl(Value(dlg), Value(3), Value("_nValue"), Value(1));
  rb::sendToObjectOrControl(Value("no object"), Value(), Value("_x"), Value(1));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->genCode, EG_ARG);
  EXPECT_EQ(errors[0]->operation, "ENVMSGOBJ");
  EXPECT_EQ(errors[1]->genCode, EG_ARG);
}

using TableSet = ErrorLog;

TEST_F(TableSet, PubliBasesDeclaresTheFileNames) {
  callFunction("PUBLIBASES");
  struct Case {
    const char* var;
    const char* value;
  } cases[] = {
      {"DATVEHIC", "DATA\\DatVehic.dbf"}, {"DATVEHIX", "DATA\\DatVehix.cdx"}, {"DATPROPI", "DATA\\DatPropi.dbf"},
      {"DATPROPX", "DATA\\DatPropx.cdx"}, {"DATCONDU", "DATA\\DatCondu.dbf"}, {"DATCONDX", "DATA\\DatCondx.cdx"},
      {"ZQUSERS", "zqUsers.dbf"},         {"DATMARCA", "DatMarca.dbf"},       {"DATMARCX", "DatMarcx.cdx"},
      {"DATLINEA", "DatLinea.dbf"},       {"DATLINEX", "DatLinex.cdx"},       {"CONDXVEH", "DATA\\CondxVeh.dbf"},
      {"CONDXVEX", "DATA\\CondxVex.cdx"}, {"DATASEGU", "DatAsegu.dbf"},       {"TIPOEGRE", "TipoEgre.dbf"},
      {"TIPOEGRX", "TipoEgrx.cdx"},       {"TIPOINGR", "TipoIngr.dbf"},       {"TIPOINGX", "TipoIngx.cdx"},
      {"DATEGRE1", "DATA\\DatEgre1.dbf"}, {"DATEGR1X", "DATA\\DatEgr1x.cdx"}, {"DATINGR1", "DATA\\DatIngr1.dbf"},
      {"DATING1X", "DATA\\DatIng1x.cdx"}, {"CLASIFVH", "ClasifVh.dbf"},       {"DATCOLOR", "DatColor.dbf"},
      {"DATCOLOX", "DatColox.cdx"},
  };
  EXPECT_EQ(std::size(cases), 25u);
  for (const auto& c : cases) {
    // Each name is declared public and holds its path, and tables kept under DATA carry the
    // 'DATA\' prefix.
    EXPECT_EQ(findSymbol(c.var)->kind, VarKind::Public) << c.var;
    EXPECT_EQ(getVar(c.var).asString(), c.value) << c.var;
  }
  size_t tables = 0, indexes = 0;
  for (const auto& t : rb::tableSet()) {
    ++tables;
    indexes += !t.indexVar.empty();
  }
  // tableSet holds 14 tables, and 11 of them have an index variable.
  EXPECT_EQ(tables, 14u);
  EXPECT_EQ(indexes, 11u);

  setVar("ZQUSERS", Value("zqUsers"));  // the terminals check names it without extension
  // NOMBBASES puts the extension back, giving 'zqUsers.dbf'.
  callFunction("NOMBBASES");
  EXPECT_EQ(getVar("ZQUSERS").asString(), "zqUsers.dbf");
  EXPECT_TRUE(errors.empty());
}
