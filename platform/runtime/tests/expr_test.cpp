// Expression texts and their values, evaluated through the compiler.
#include <gtest/gtest.h>

#include "rt/ops.h"
#include "rt/runtime.h"
#include "rt/files.h"
#include "test_host.h"

using namespace rt::test;

using namespace rt;

// Numbers keep the decimals they were written with, so 1.50 stays 1.50. Division and power give
// the default two decimals, as "10 / 2" showing 5.00 proves. Because "0.1 + 0.2 == 0.3" is true,
// written decimals are kept exactly rather than drifting as binary doubles do.
TEST(Expr, LiteralsAndOperators) {
  ExprEnv env;
  // Each row pairs an expression with its expected shown result. That result is a type letter, a
  // colon and the value, a lone U for NIL, or E: followed by the sub-code of the error raised.
  // ".F. .AND. 1" stays false without looking at its right side. ".T. .AND. 1" and "IIF(1, 2, 3)"
  // raise errors because a non-logical value reaches a logical position.
  static const Row rows[] = {
      {"1", "N:1"},
      {"1.50", "N:1.50"},
      {".5", "N:0.5"},
      {"-3", "N:-3"},
      {"\"abc\"", "C:abc"},
      {"'abc'", "C:abc"},
      {"[abc]", "C:abc"},
      {".T.", "L:.T."},
      {".f.", "L:.F."},
      {".Y.", "L:.T."},
      {".N.", "L:.F."},
      {"NIL", "U"},
      {"{1, \"a\", {2}}", "A:{N:1,C:a,A:{N:2}}"},
      {"{}", "A:{}"},
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"2 ** 3", "N:8.00"},
      {"2 ^ 3 ^ 2", "N:64.00"},
      {"-2 + 5", "N:3"},
      {"- (2 + 5)", "N:-7"},
      {"+4", "N:4"},
      {"7 % 3", "N:1"},
      {"-7 % 3", "N:-1"},
      {"10 / 4", "N:2.50"},
      {"10 / 2", "N:5.00"},
      {"1 / 3 * 3", "N:1.00"},
      {"0.1 + 0.2", "N:0.3"},
      {"0.1 + 0.2 == 0.3", "L:.T."},
      {"1.10 + 2.205", "N:3.305"},
      {"1.5 * 1.5", "N:2.25"},
      {"9223372036854775807 + 1 > 0", "L:.T."},
      {"5 / 0", "N:0"},
      {"5 % 0", "N:0"},
      {"1 < 2 .AND. 2 < 3", "L:.T."},
      {"1 > 2 .OR. 2 < 3", "L:.T."},
      {".NOT. .T.", "L:.F."},
      {"!.T.", "L:.F."},
      {"! 1 = 2", "L:.T."},
      {".F. .AND. 1", "L:.F."},  // short circuit: the right side is not evaluated
      {".T. .OR. 1", "L:.T."},
      {".T. .AND. 1", "E:1078"},
      {"(1, 2, 3)", "N:3"},
      {"IIF(1 < 2, \"si\", \"no\")", "C:si"},
      {"IF(.F., 1 / 0, 2)", "N:2"},
      {"IIF(.F., 1, )", "U"},
      {"IIF(1, 2, 3)", "E:1066"},
  };
  runTable(rows, std::size(rows));
}

// "-" joins two texts and moves the left side's trailing spaces to the end, so "AB  " - "CD" gives
// "ABCD  ". With exact off, "=" compares only as many characters as the right side has, so an
// empty right side always matches. "==" needs the same length and characters. Texts compare by
// byte value, so "a" < "B" is false.
TEST(Expr, TextOperatorsAndComparison) {
  ExprEnv env;
  static const Row rows[] = {
      {"\"AB  \" + \"CD\"", "C:AB  CD"},
      {"\"AB  \" - \"CD\"", "C:ABCD  "},
      {"\"   \" - \"X\"", "C:X   "},
      {"\"ABC\" = \"AB\"", "L:.T."},
      {"\"AB\" = \"ABC\"", "L:.F."},
      {"\"ABC\" = \"\"", "L:.T."},
      {"\"ABC\" == \"AB\"", "L:.F."},
      {"\"AB\" == \"AB\"", "L:.T."},
      {"\"AB \" == \"AB\"", "L:.F."},
      {"\"ABC\" != \"AB\"", "L:.F."},
      {"\"ABC\" <> \"ABD\"", "L:.T."},
      {"\"ABC\" # \"AB\"", "L:.F."},
      {"\"ABC\" >= \"AB\"", "L:.T."},
      {"\"ABC\" > \"AB\"", "L:.F."},
      {"\"AB\" < \"ABC\"", "L:.T."},
      {"\"B\" > \"ABC\"", "L:.T."},
      {"\"a\" < \"B\"", "L:.F."},
      {"\"BC\" $ \"ABCD\"", "L:.T."},
      {"\"X\" $ \"ABCD\"", "L:.F."},
      {"\"\" $ \"ABCD\"", "L:.F."},
      {"\"A\" $ 1", "E:1109"},
      {"1 = 1.0", "L:.T."},
      {"1 == 1.00", "L:.T."},
      {"2 >= 1", "L:.T."},
      {"NIL == NIL", "L:.T."},
      {"NIL = 1", "L:.F."},
      {"\"A\" = 1", "E:1071"},
      {"\"A\" == 1", "E:1070"},
      {"1 < \"A\"", "E:1073"},
      {"\"A\" + 1", "E:1081"},
      {"\"A\" - 1", "E:1082"},
      {"\"A\" * 2", "E:1083"},
      {"\"A\" / 2", "E:1084"},
      {"-\"A\"", "E:1080"},
      {".T. > .F.", "L:.T."},
  };
  runTable(rows, std::size(rows));
}

// With exact on, "=" no longer matches a mere prefix but still ignores trailing spaces, while "=="
// counts them.
TEST(Expr, ExactSettingChangesTextEquality) {
  ExprEnv env;
  settings().exact = true;
  EXPECT_EQ(evalShow("\"ABC\" = \"AB\""), "L:.F.");
  EXPECT_EQ(evalShow("\"AB  \" = \"AB\""), "L:.T.");
  EXPECT_EQ(evalShow("\"AB\" == \"AB  \""), "L:.F.");
}

// With the default epoch, two-digit years 24 and 49 fall in the 2000s and 50 and 99 in the 1900s.
// An impossible date such as 31-02 gives the empty date, which sorts before every other date and
// stays empty after adding days. DoW counts Sunday as 1, so Tuesday 5 March 2024 gives 3.
TEST(Expr, Dates) {
  ExprEnv env;
  static const Row rows[] = {
      {"CtoD(\"05-03-2024\")", "D:20240305"},
      {"CtoD(\"05-03-24\")", "D:20240305"},
      {"CtoD(\"05-03-49\")", "D:20490305"},
      {"CtoD(\"05-03-50\")", "D:19500305"},
      {"CtoD(\"05-03-99\")", "D:19990305"},
      {"CtoD(\"\")", "D:"},
      {"CtoD(\"  -  -    \")", "D:"},
      {"CtoD(\"31-02-2024\")", "D:"},
      {"CtoD(\"29-02-2024\")", "D:20240229"},
      {"CtoD(\"29-02-2023\")", "D:"},
      {"DtoC(CtoD(\"05-03-2024\"))", "C:05-03-2024"},
      {"DtoC(CtoD(\"\"))", "C:  -  -    "},
      {"DtoS(CtoD(\"05-03-2024\"))", "C:20240305"},
      {"DtoS(CtoD(\"\"))", "C:        "},
      {"StoD(\"20240305\")", "D:20240305"},
      {"StoD(\"        \")", "D:"},
      {"CtoD(\"28-02-2024\") + 2", "D:20240301"},
      {"2 + CtoD(\"28-02-2024\")", "D:20240301"},
      {"CtoD(\"01-03-2024\") - 1", "D:20240229"},
      {"CtoD(\"01-03-2024\") - CtoD(\"01-01-2024\")", "N:60"},
      {"CtoD(\"01-03-2024\") > CtoD(\"29-02-2024\")", "L:.T."},
      {"CtoD(\"\") < CtoD(\"01-01-1900\")", "L:.T."},
      {"Empty(CtoD(\"\"))", "L:.T."},
      {"Empty(CtoD(\"\") + 5)", "L:.T."},
      {"Year(CtoD(\"05-03-2024\"))", "N:2024"},
      {"Month(CtoD(\"05-03-2024\"))", "N:3"},
      {"Day(CtoD(\"05-03-2024\"))", "N:5"},
      {"Year(CtoD(\"\"))", "N:0"},
      {"DoW(CtoD(\"05-03-2024\"))", "N:3"},
      {"CDoW(CtoD(\"10-03-2024\"))", "C:Domingo"},
      {"DtoS(\"x\")", "E:1120"},
      {"CtoD(\"05-03-2024\") + \"x\"", "E:1081"},
  };
  runTable(rows, std::size(rows));
  // Turning century off shows two-digit years and a shorter blank template for the empty date.
  settings().century = false;
  EXPECT_EQ(evalShow("DtoC(CtoD(\"05-03-24\"))"), "C:05-03-24");
  EXPECT_EQ(evalShow("DtoC(CtoD(\"\"))"), "C:  -  -  ");
  // Epoch 1900 moves the window, so 24 now reads as 1924 instead of 2024.
  settings().epoch = 1900;
  EXPECT_EQ(evalShow("CtoD(\"05-03-24\")"), "D:19240305");
}

// SubStr counts a negative start from the end, so -2 gives the last two characters. It treats a
// start of 0 as 1 and gives an empty text for a negative length or a start past the end. PadC puts
// the extra fill character on the right when the padding is odd. Wrong argument types raise a
// sub-code specific to each function.
TEST(Expr, StringFunctions) {
  ExprEnv env;
  static const Row rows[] = {
      {"Lower(\"ABC\")", "C:abc"},
      {"Trim(\"ab  \")", "C:ab"},
      {"RTrim(\"ab  \")", "C:ab"},
      {"LTrim(\"  ab \")", "C:ab "},
      {"AllTrim(\"  ab  \")", "C:ab"},
      {"SubStr(\"ABCDEF\", 2, 3)", "C:BCD"},
      {"SubStr(\"ABCDEF\", 4)", "C:DEF"},
      {"SubStr(\"ABCDEF\", -2)", "C:EF"},
      {"SubStr(\"ABCDEF\", 10)", "C:"},
      {"SubStr(\"ABCDEF\", 0, 2)", "C:AB"},
      {"SubStr(\"ABCDEF\", 2, -1)", "C:"},
      {"SubStr(5, 1)", "E:1110"},
      {"Left(\"ABCDEF\", 2)", "C:AB"},
      {"Left(\"AB\", 5)", "C:AB"},
      {"Right(\"ABCDEF\", 2)", "C:EF"},
      {"Right(\"AB\", 5)", "C:AB"},
      {"Len(\"ABC\")", "N:3"},
      {"Len({1, 2})", "N:2"},
      {"Len(5)", "E:1111"},
      {"At(\"C\", \"ABCABC\")", "N:3"},
      {"RAt(\"C\", \"ABCABC\")", "N:6"},
      {"At(\"X\", \"ABC\")", "N:0"},
      {"PadR(\"AB\", 4) + \"|\"", "C:AB  |"},
      {"PadL(\"AB\", 4)", "C:  AB"},
      {"PadC(\"AB\", 5, \"*\")", "C:*AB**"},
      {"PadR(\"ABCDEF\", 3)", "C:ABC"},
      {"PadL(12, 5)", "C:   12"},
      {"Space(3) + \"|\"", "C:   |"},
      {"Replicate(\"ab\", 3)", "C:ababab"},
      {"StrTran(\"a-b-c\", \"-\", \"+\")", "C:a+b+c"},
      {"StrTran(\"a-b-c\", \"-\")", "C:abc"},
      {"StrTran(\"a-b-c\", \"-\", \"+\", 2, 1)", "C:a-b+c"},
      {"Chr(65)", "C:A"},
      {"Asc(\"A\")", "N:65"},
      {"Asc(\"\")", "N:0"},
      {"Val(\"12\")", "N:12"},
      {"Val(\"  12.50\")", "N:12.50"},
      {"Val(\"-3.5x\")", "N:-3.5"},
      {"Val(\"abc\")", "N:0"},
      {"ValType(\"a\") + ValType(1) + ValType(.T.) + ValType(NIL) + ValType({}) + ValType({|| 1})", "C:CNLUAB"},
      {"ValType(CtoD(\"\"))", "C:D"},
      {"Empty(\"  \")", "L:.T."},
      {"Empty(0)", "L:.T."},
      {"Empty(0.00)", "L:.T."},
      {"Empty(.F.)", "L:.T."},
      {"Empty(NIL)", "L:.T."},
      {"Empty({})", "L:.T."},
      {"Empty(\"a\")", "L:.F."},
      {"Empty(1)", "L:.F."},
  };
  runTable(rows, std::size(rows));
  // Upper and Lower also map the accented letters of the single-byte code page that W converts the
  // UTF-8 source into.
  EXPECT_EQ(evalShow(W("Upper(\"abcñé\")")), W("C:ABCÑÉ"));
  EXPECT_EQ(evalShow(W("Lower(\"ÑÁ\")")), W("C:ñá"));
}

// Without a width, Str right-aligns integers in ten places and adds a point and the value's own
// decimals, so 1.5 gives twelve characters. With a width too small for the integer part it gives
// asterisks, but without a width a longer integer is shown whole. Rounding goes half away from
// zero on the written decimal value, so 2.675 and 1.005 round up where plain binary doubles would
// round down. Mod takes the sign of the divisor ("Mod(-1, 3)" is 2), while "%" takes the sign of
// the dividend.
TEST(Expr, NumbersAndStr) {
  ExprEnv env;
  static const Row rows[] = {
      {"Str(5)", "C:         5"},
      {"Str(-5)", "C:        -5"},
      {"Str(1.5)", "C:         1.5"},
      {"Str(1.50)", "C:         1.50"},
      {"Str(10 / 4)", "C:         2.50"},
      {"Str(1234.567, 8, 2)", "C: 1234.57"},
      {"Str(1234.5, 6)", "C:  1235"},
      {"Str(2.5, 1)", "C:3"},
      {"Str(-2.5, 2)", "C:-3"},
      {"Str(123456, 3)", "C:***"},
      {"Str(12345678901)", "C:12345678901"},
      {"Str(VALOR)", "C:     1234.50"},
      {"Str(CANT)", "C:    7"},
      {"Str(VALOR + 1)", "C:      1235.50"},
      {"Str(-0.001, 6, 2)", "C:  0.00"},
      {"StrZero(5, 4)", "C:0005"},
      {"StrZero(-5, 4)", "C:-005"},
      {"StrZero(1.5, 6, 2)", "C:001.50"},
      {"Round(2.675, 2)", "N:2.68"},
      {"Round(2.665, 2)", "N:2.67"},
      {"Round(-2.5, 0)", "N:-3"},
      {"Round(2.5, 0)", "N:3"},
      {"Round(1234.5, -2)", "N:1200"},
      {"Round(1.005, 2)", "N:1.01"},
      {"Round(7, 2)", "N:7"},
      {"Int(3.9)", "N:3"},
      {"Int(-3.9)", "N:-3"},
      {"Abs(-3.25)", "N:3.25"},
      {"Abs(-3)", "N:3"},
      {"Max(3, 5)", "N:5"},
      {"Min(3, 5)", "N:3"},
      {"Max(CtoD(\"01-01-2024\"), CtoD(\"02-01-2024\"))", "D:20240102"},
      {"Mod(7, 3)", "N:1"},
      {"Mod(-1, 3)", "N:2"},
      {"Mod(1, -3)", "N:-2"},
      {"0.10 + 0.20 + 0.30 - 0.60", "N:0.00"},
      {"19.99 * 3", "N:59.97"},
      {"1.1 * 1.1", "N:1.21"},
  };
  runTable(rows, std::size(rows));
  // Raising decimals to 4 widens both the division result and Str of it.
  settings().decimals = 4;
  EXPECT_EQ(evalShow("Str(1 / 3)"), "C:         0.3333");
  EXPECT_EQ(evalShow("10 / 4"), "N:2.5000");
}

TEST(Expr, SumsOfAmountsDoNotDrift) {
  ExprEnv env;
  declarePublic("RT_SUM", Value(0));
  // Ten thousand additions of 0.01 must reach exactly 100.00 and compare equal to the integer 100,
  // which repeated binary addition would miss.
  for (int i = 0; i < 10000; ++i) evalText("RT_SUM := RT_SUM + 0.01");
  EXPECT_EQ(evalShow("RT_SUM"), "N:100.00");
  EXPECT_EQ(evalShow("RT_SUM == 100"), "L:.T.");
  // Released so that later tests in the same process do not see the public.
  releaseVar("RT_SUM");
}

// A bare name reads the current area's field before any variable of that name. M-> and MEMVAR->
// force the variable. FIELD-> and _FIELD-> force a field, and fail with 1003 for a name that is
// only a variable. An alias may be a name, a text in parentheses or an area number; an unknown
// alias raises 1002.
TEST(Expr, FieldsVariablesAndAliases) {
  ExprEnv env;
  declarePublic("PLACA", Value("var"));
  declarePublic("RT_V", Value(10));
  static const Row rows[] = {
      {"PLACA", "C:ABC1234"},  // the field wins over the variable
      {"M->PLACA", "C:var"},
      {"MEMVAR->PLACA", "C:var"},
      {"FIELD->PLACA", "C:ABC1234"},
      {"_FIELD->placa", "C:ABC1234"},
      {"CLI->PLACA", "C:XYZ0001"},
      {"cli->nombre", "C:PEREZ     "},
      {"CLI->(PLACA + Trim(NOMBRE))", "C:XYZ0001PEREZ"},
      {"PLACA + CLI->(PLACA) + PLACA", "C:ABC1234XYZ0001ABC1234"},
      {"(\"CLI\")->PLACA", "C:XYZ0001"},
      {"(2)->PLACA", "C:XYZ0001"},
      {"DtoS(FECH_EGR) + PLACA", "C:20240305ABC1234"},
      {"PLACA + TIP_EGR + DtoS(FECH_EGR)", "C:ABC12340220240305"},
      {"RT_V * 2", "N:20"},
      {"NO_SUCH_NAME", "E:1003"},
      {"FIELD->RT_V", "E:1003"},
      {"NOPE->PLACA", "E:1002"},
      {"CLI->NOPE", "E:1003"},
      {"NOPE->(1)", "E:1002"},
      {"NoSuchFunction(1)", "E:1001"},
      {"Type(\"PLACA\")", "C:C"},
      {"Type(\"NOTAS\")", "C:M"},
      {"Type(\"VALOR\")", "C:N"},
      {"Type(\"RT_V\")", "C:N"},
      {"Type(\"NO_SUCH_NAME\")", "C:U"},
      {"Type(\"1 +\")", "C:UE"},
      {"Type(\"NoSuchFunction()\")", "C:U"},
      {"Type(\"{|| 1}\")", "C:B"},
      {"ACTIVO .AND. .T.", "L:.T."},
  };
  runTable(rows, std::size(rows));
  EXPECT_EQ(env.host.current, 1);  // alias->(expr) restores the area
  // Assignment: to the field when the current area has it, else a variable.
  EXPECT_EQ(evalShow("TIP_EGR := \"05\""), "C:05");
  // The current area is 1 and TIP_EGR is its second field, so values[1] holds the new text.
  EXPECT_EQ(env.host.areas[1].values[1].asString(), "05");
  EXPECT_EQ(evalShow("CLI->NOMBRE := \"GOMEZ\""), "C:GOMEZ");
  EXPECT_EQ(env.host.areas[2].values[0].asString(), "GOMEZ");
  // M-> writes only the variable, and the field of the same name keeps ABC1234.
  EXPECT_EQ(evalShow("M->PLACA := \"v2\""), "C:v2");
  EXPECT_EQ(getVar("PLACA").asString(), "v2");
  EXPECT_EQ(env.host.areas[1].values[0].asString(), "ABC1234");
  releaseVar("PLACA");
  releaseVar("RT_V");
}

// Ten calls of a block naming two fields look positions up only twice, once per field. Changing
// the area's table and bumping its stamp forces a fresh lookup, so the swapped order gives QQQ09.
TEST(Expr, FieldPositionsAreCachedPerAreaAndStamp) {
  ExprEnv env;
  BlockPtr b = compile("PLACA + TIP_EGR");
  ASSERT_TRUE(b);
  env.host.fieldPosCalls = 0;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b->call({}).asString(), "ABC123402");
  EXPECT_EQ(env.host.fieldPosCalls, 2);
  // Another table in the area: positions are looked up again.
  env.host.areas[1].names = {"TIP_EGR", "PLACA"};
  env.host.areas[1].values = {Value("09"), Value("QQQ")};
  env.host.areas[1].types = {'C', 'C'};
  env.host.areas[1].stamp++;
  EXPECT_EQ(b->call({}).asString(), "QQQ09");
  // Another area selected.
  env.host.current = 2;
  EXPECT_EQ(evalShow("PLACA"), "C:XYZ0001");
}

// Rows build on each other's variables inside the EXPRTEST frame, so new names become its
// privates. Postfix ++ and -- give the old value and prefix gives the new one. /= and ^= turn an
// integer into a two-decimal result. Arrays are 1-based and accept both [2][1] and [2, 1]; an
// index past the end, an assignment to index 0, or a text index raises an error. Assigning an
// array copies the reference, so RT_B[1] := 99 also changes RT_ARR.
TEST(Expr, AssignmentsAndIncrements) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  static const Row rows[] = {
      {"RT_A := 5", "N:5"},
      {"RT_A += 2", "N:7"},
      {"RT_A -= 1", "N:6"},
      {"RT_A *= 3", "N:18"},
      {"RT_A /= 4", "N:4.50"},
      {"RT_A := 7", "N:7"},
      {"RT_A %= 4", "N:3"},
      {"RT_A ^= 2", "N:9.00"},
      {"RT_A := 1", "N:1"},
      {"RT_A++", "N:1"},
      {"RT_A", "N:2"},
      {"++RT_A", "N:3"},
      {"RT_A--", "N:3"},
      {"--RT_A", "N:1"},
      {"RT_S := \"ab\"", "C:ab"},
      {"RT_S += \"cd\"", "C:abcd"},
      {"RT_S++", "E:1086"},
      {"RT_D := CtoD(\"01-01-2024\")", "D:20240101"},
      {"++RT_D", "D:20240102"},
      {"RT_X := RT_Y := 4", "N:4"},
      {"RT_X + RT_Y", "N:8"},
      {"RT_ARR := {1, {2, 3}}", "A:{N:1,A:{N:2,N:3}}"},
      {"RT_ARR[2][1]", "N:2"},
      {"RT_ARR[2, 2]", "N:3"},
      {"RT_ARR[2, 2] := 9", "N:9"},
      {"RT_ARR[2][2] += 1", "N:10"},
      {"RT_ARR[1]++", "N:1"},
      {"RT_ARR", "A:{N:2,A:{N:2,N:10}}"},
      {"RT_ARR[3]", "E:1132"},
      {"RT_ARR[0] := 1", "E:1133"},
      {"RT_ARR[\"a\"]", "E:1132"},
      {"RT_B := RT_ARR", "A:{N:2,A:{N:2,N:10}}"},
      {"RT_B[1] := 99", "N:99"},
      {"RT_ARR[1]", "N:99"},  // arrays are shared references
  };
  runTable(rows, std::size(rows));
}

// A block returns its last comma-separated expression and gets NIL for any missing parameter. A
// nested block keeps the outer parameter after the outer call returns: Eval(Eval({|a| {|b| a *
// b}}, 6), 7) gives 6 * 7 = 42. A parameter named like a field hides the field inside the block.
TEST(Expr, ActionLiterals) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  static const Row rows[] = {
      {"Eval({|a, b| a + b}, 2, 3)", "N:5"},
      {"Eval({|a| a * 2, a + 1}, 4)", "N:5"},
      {"Eval({|| 42})", "N:42"},
      {"Eval({|x| x}, )", "U"},
      {"Eval({|x| x})", "U"},
      {"Eval({||})", "U"},
      {"Eval({|a| a := a + 1, a}, 1)", "N:2"},
      {"Eval({|a| Eval({|b| a + b}, 10)}, 5)", "N:15"},
      {"Eval(Eval({|a| {|b| a * b}}, 6), 7)", "N:42"},
      {"Eval({|a| Eval({|| a + 1})}, 1)", "N:2"},
      {"RT_K := 3, Eval({|a| a + RT_K}, 1)", "N:4"},
      {"Eval({|PLACA| PLACA}, \"local\")", "C:local"},  // a parameter hides the field
      {"Eval(5)", "E:1004"},
      {"Eval({|a, a| 1})", "E:1449"},
  };
  runTable(rows, std::size(rows));
  BlockPtr b = compile("{|n| n * 10}");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->call(std::vector<Value>{Value(4)}).asInt(), 40);
  // text() gives back the source exactly as it was compiled.
  EXPECT_EQ(b->text(), "{|n| n * 10}");
  BlockPtr p = compile("PLACA");
  ASSERT_TRUE(p);
  // A plain compiled expression can also be called as a block with no arguments.
  EXPECT_EQ((*p)().asString(), "ABC1234");
}

// A macro uses a text variable's contents as one operand or name, so "&RT_CEXP * 2" gives 6, not 1
// + 4. A "." ends the macro name and the letters after it join the expanded text, so "&RT_PRE.GET"
// reads RT_TARGET. A macro can name a function, an alias or an assignment target. A non-text
// variable raises 1065, and a macro naming itself raises 1450, the sub-code the deep recursion
// test also expects.
TEST(Expr, Macros) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  declarePrivate("RT_CEXP", Value("1 + 2"));
  declarePrivate("RT_CNAME", Value("RT_TARGET"));
  declarePrivate("RT_TARGET", Value("hit"));
  declarePrivate("RT_PRE", Value("RT_TAR"));
  declarePrivate("RT_FN", Value("Upper"));
  declarePrivate("RT_AL", Value("CLI"));
  declarePrivate("RT_NUM", Value(5));
  declarePrivate("RT_SELF", Value("&RT_SELF"));
  static const Row rows[] = {
      {"&RT_CEXP", "N:3"},
      {"&RT_CEXP * 2", "N:6"},  // the macro is one operand
      {"(&RT_CEXP) * 2", "N:6"},
      {"&RT_CNAME", "C:hit"},
      {"&(\"RT_\" + \"TARGET\")", "C:hit"},
      {"&RT_PRE.GET", "C:hit"},
      {"&RT_FN(\"abc\")", "C:ABC"},
      {"&RT_AL->PLACA", "C:XYZ0001"},
      {"&RT_CNAME := \"set\"", "C:set"},
      {"RT_TARGET", "C:set"},
      {"&RT_NUM", "E:1065"},
      {"&RT_UNDEFINED", "E:1003"},
      {"&(\"1 +\")", "E:1449"},
      {"&RT_SELF", "E:1450"},
      {"Type(\"&RT_CEXP\")", "C:N"},
  };
  runTable(rows, std::size(rows));
}

// __MVPRIVATE hides the public for OUTER and every routine it calls. Releasing that private gives
// NIL, not an error, until OUTER ends and the public comes back. Releasing the public itself makes
// the name undefined, so it raises 1003.
TEST(Expr, PrivatesHideAndRelease) {
  ExprEnv env;
  declarePublic("RT_PV", Value("public"));
  {
    RT_FRAME("OUTER");
    EXPECT_EQ(evalShow("RT_PV"), "C:public");
    evalText("__MVPRIVATE(\"RT_PV\", \"private\")");
    EXPECT_EQ(evalShow("RT_PV"), "C:private");
    {
      RT_FRAME("INNER");
      EXPECT_EQ(evalShow("RT_PV"), "C:private");
      EXPECT_EQ(evalShow("RT_NEWVAR := 1"), "N:1");  // undeclared: private of INNER
      EXPECT_EQ(evalShow("Type(\"RT_NEWVAR\")"), "C:N");
    }
    EXPECT_EQ(evalShow("Type(\"RT_NEWVAR\")"), "C:U");
    evalText("__MVRELEASE(\"RT_PV\")");
    EXPECT_EQ(evalShow("RT_PV"), "U");
  }
  EXPECT_EQ(evalShow("RT_PV"), "C:public");
  evalText("__MVRELEASE(\"RT_PV\")");
  EXPECT_EQ(evalShow("RT_PV"), "E:1003");
}

namespace {
struct TCounter : Object {
  int nCount = 0;
  const ClassInfo& classInfo() const override {
    static ClassDef<TCounter> d = [] {
      ClassDef<TCounter> c("TCOUNTER", &Object::rootClass());
      c.var("nCount", &TCounter::nCount).method("Add", [](TCounter& s, Args a) {
        // Without a numeric argument, Add adds 1.
        s.nCount += int(a[0].isNumber() ? a[0].asInt() : 1);
        return Value(s.nCount);
      });
      // Returns the object's own shared pointer, so the object must be held by a shared_ptr, as
      // RT_O is.
      c.method("Self", [](TCounter& s, Args) { return Value(s.shared_from_this()); });
      return c;
    }();
    return const_cast<ClassDef<TCounter>&>(d).info();
  }
};
}  // namespace

// Members are read and written through ":". "nCount++" gives 10 and leaves 11, which the Self
// chains then read. An unknown message raises 1004 when read and 1005 when assigned, and a send to
// a text raises 1004 as well.
TEST(Expr, Sends) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  // A private of EXPRTEST, so all rows share one counter and it goes when the frame ends.
  declarePrivate("RT_O", Value(std::make_shared<TCounter>()));
  static const Row rows[] = {
      {"RT_O:nCount", "N:0"},
      {"RT_O:nCount := 5", "N:5"},
      {"RT_O:Add(2)", "N:7"},
      {"RT_O:Add()", "N:8"},
      {"RT_O:nCount += 2", "N:10"},
      {"RT_O:nCount++", "N:10"},
      {"RT_O:Self():Self():nCount", "N:11"},
      {"RT_O:Self:nCount", "N:11"},
      {"RT_O:ClassName", "C:TCOUNTER"},
      {"RT_O:Missing", "E:1004"},
      {"RT_O:Missing := 1", "E:1005"},
      {"\"abc\":Len", "E:1004"},
      {"__ObjSendMsg(RT_O, \"Add\", 5)", "N:16"},
      {"ClassName(RT_O)", "C:TCOUNTER"},
  };
  runTable(rows, std::size(rows));
}

// Positions count from 1, and the end of the text is reported one past the last character, so "1
// +" fails at 4. The number scanner stops at the first letter after the digits, so "12abc" is
// reported as "12a".
TEST(Expr, SyntaxErrorsNameTextAndPosition) {
  ExprEnv env;
  static const struct {
    const char* text;
    const char* message;
  } rows[] = {
      {"1 +", "Syntax error: unexpected end of text at position 4"},
      {"(1 + 2", "Syntax error: \")\" expected, found end of text at position 7"},
      {"1 + )", "Syntax error: unexpected \")\" at position 5"},
      {"\"abc", "Syntax error: unterminated string at position 1"},
      {"1 2", "Syntax error: unexpected \"2\" at position 3"},
      {"5 := 1", "Syntax error: \":=\" needs a variable, field or member on its left at position 3"},
      {"a ? b", "Syntax error: unexpected character \"?\" at position 3"},
      {"", "Syntax error: empty expression at position 1"},
      {"   ", "Syntax error: empty expression at position 1"},
      {"{|a b| a}", "Syntax error: \",\" expected, found \"B\" at position 5"},
      {"f(1,", "Syntax error: unexpected end of text at position 5"},
      {"x:", "Syntax error: member name expected after \":\", found end of text at position 3"},
      {"12abc", "Syntax error: invalid number \"12a\" at position 1"},
      {"a.b", "Syntax error: unexpected \".\" at position 2"},
  };
  for (auto& r : rows) EXPECT_EQ(checkSyntax(r.text), r.message) << r.text;
  EXPECT_EQ(checkSyntax("DtoS(FECH_EGR) + PLACA"), "");
  // compile raises the error with the text as the operation.
  ErrorPtr seen;
  auto prev = setErrorHandler([&](const ErrorPtr& e) -> Value {
    seen = e;
    return Value();
  });
  // compile returns a null block once the handler returns, and the message line adds the source
  // text after a colon as the operation.
  EXPECT_FALSE(compile("1 + )"));
  setErrorHandler(prev);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->genCode, EG_SYNTAX);
  EXPECT_EQ(errorMessageLine(*seen), "Error BASE/1449  Syntax error: unexpected \")\" at position 5: 1 + )");
}

// Five thousand nested parentheses and a chain of five thousand additions are both rejected by the
// parser. The chain fails at position 402, right after its 200th "+1" (1 + 2 * 200 = 401
// characters).
TEST(Expr, DeepNestingIsAnErrorNotACrash) {
  ExprEnv env;
  std::string deep(5000, '(');
  deep += "1";
  deep += std::string(5000, ')');
  EXPECT_NE(checkSyntax(deep), "");
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  EXPECT_EQ(checkSyntax(chain), "Syntax error: expression too complex at position 402");
  // A block that evaluates itself without end raises 1450 instead of exhausting the stack.
  EXPECT_EQ(evalShow("RT_REC := {|b| Eval(b, b)}, Eval(RT_REC, RT_REC)"), "E:1450");
  // Deep bodies count against the same limit: recursion ends well before the C++ stack does.
  std::string body = "{|b| Eval(b, b)";
  for (int i = 0; i < 150; ++i) body += "+0";
  EXPECT_EQ(evalShow("RT_REC := " + body + "}, Eval(RT_REC, RT_REC)"), "E:1450");
  // An action as the handler answers for the deepest call; one that recurses itself is abandoned.
  Value prev = evalText("ErrorBlock({|e| -7})");
  // The handler's -7 answers the deepest failing call, and that value comes back out through every
  // level.
  EXPECT_EQ(evalShow("RT_REC := {|b| Eval(b, b)}, Eval(RT_REC, RT_REC)"), "N:-7");
  evalText("ErrorBlock({|e| Eval(RT_REC, RT_REC)})");
  // A handler that itself recurses is abandoned with the same error.
  EXPECT_EQ(evalShow("Eval(RT_REC, RT_REC)"), "E:1450");
  // The saved handler goes through a private so that the expression text can name it.
  declarePrivate("RT_PREVEB", prev);
  evalText("ErrorBlock(RT_PREVEB)");
}

// The handler sees a zero-division error that can be substituted. Its -1 replaces 10 / 0, so the
// whole expression gives -1 + 1 = 0.
TEST(Expr, DivisionByZeroIsTheHandlersToDecide) {
  ExprEnv env;
  ErrorPtr seen;
  auto prev = setErrorHandler([&](const ErrorPtr& e) -> Value {
    seen = e;
    return Value(-1);
  });
  EXPECT_EQ(evalText("10 / 0 + 1").asInt(), 0);
  setErrorHandler(prev);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->genCode, EG_ZERODIV);
  EXPECT_TRUE(seen->canSubstitute);
}

// An operator's argument error hands the handler its operands: both of a binary operator,
// the one of a unary operator or of a failed left side.
TEST(Expr, OperatorArgumentErrorsCarryTheirOperands) {
  // The error's args hold only the operands already evaluated. With "1 .AND. .T." the left side
  // fails and the right side is never evaluated, so one operand is passed.
  ExprEnv env;
  struct Case {
    const char* text;
    int subCode;
    const char* operation;
    size_t operands;
  } cases[] = {
      {"\"A\" + 1", 1081, "+", 2},  {"-\"A\"", 1080, "-", 1},           {".NOT. 1", 1077, ".NOT.", 1},
      {"1 .AND. .T.", 1078, ".AND.", 1}, {".T. .AND. 1", 1078, ".AND.", 2}, {".F. .OR. 1", 1079, ".OR.", 2},
  };
  for (auto& c : cases) {
    ErrorPtr seen;
    auto prev = setErrorHandler([&](const ErrorPtr& e) -> Value {
      seen = e;
      return Value(false);
    });
    evalText(c.text);
    // The previous handler is put back before the assertions, so a failing ASSERT cannot leave
    // installed a lambda that captures this loop's local seen.
    setErrorHandler(prev);
    ASSERT_TRUE(seen) << c.text;
    EXPECT_EQ(seen->genCode, EG_ARG) << c.text;
    EXPECT_EQ(seen->subCode, c.subCode) << c.text;
    EXPECT_EQ(seen->operation, c.operation) << c.text;
    EXPECT_TRUE(seen->hasArgs && seen->canSubstitute) << c.text;
    EXPECT_EQ(seen->args.size(), c.operands) << c.text;
  }
}

// Every text, including unbalanced brackets, stray bytes, an embedded NUL, huge sizes and integer
// overflow, must end in a shown value or an error, never in an empty result.
TEST(Expr, MalformedAndHostileTextsEndInAnErrorOrAValue) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  const std::string texts[] = {
      "(", ")", "{", "}", "[", "]", "{|", "{||", "{|a|", "|", ",", ",,", "&", "&(", "&()", "->", "a->", "->b",
      ":", "::", "a:", "a:1", "++", "--", "++1", "1++", "a++++", "- -", "**", ".", "..", ".A.", ".AND.",
      "'", "\"", "[abc", "\x01\x02", "\xff\xfe", std::string("a\0b", 3), "1..2", "1.2.3", "a[", "a[1", "a[]",
      "a[1,]", "f(", "f(,", "f(1,,)", "IIF(", "IIF(.T.)", "IIF(.T.,1,2,3)", "{1,,}", "{|a,| a}", "{|1| 1}",
      "(1)->(2)", "(NIL)->X", "({})->X", "&(\"&(\\\"1\\\")\")", "M->", "FIELD->1", "x := ", ":= 1", "1 := 1",
      "NIL := 1", "f() := 1", "{} := 1", "(a) := 1", "a += ", "Eval()", "Eval(NIL)", "Array((10 ** 10))",
      "Replicate(\"ab\", (10 ** 12))", "Space((10 ** 12))", "SubStr(\"abc\", (10 ** 18), (10 ** 18))", "Str((10 ** 300))", "Str((10 ** 300), 300, 300)",
      "Round((10 ** 300), 5)", "Round((-10 ** -300), 300)", "Transform((10 ** 300), \"999\")", "StrZero((-10 ** 20), 5)",
      "9223372036854775807 * 9223372036854775807", "-9223372036854775808 - 1", "-(-9223372036854775807 - 1)",
      "99999999999999999999999", "Int((10 ** 300))", "Abs(-9223372036854775807 - 1)", "Mod(5, 0)", "5 % -1",
      "CtoD(\"99-99-99999999\")", "StoD(\"99999999\")", "DtoC(StoD(\"00010101\") - 1000000)", "CtoD(1)",
      "MemoLine(Replicate(\"x\", 1000), 0)", "MLCount(\"a b\", -5)", "PadC(\"a\", -1)", "ASize({}, -5)",
      "AIns({}, 1)", "ADel({1}, 5)", "ACopy({1}, {}, 5, 5, 5)", "ASort({1, \"a\", NIL, {}, .T.})",
      "Chr(-1)", "Chr((10 ** 20))", "Set(-1)", "Inkey(-5)", "ProcName(-1)", "ProcName((10 ** 9))", "Type(1)", "Type(\"&\")",
      "__MVPRIVATE(\"\", 1)", "__MVPUBLIC(\"1a\")", "&(\"\")", "&(Space(3))",
  };
  for (const auto& t : texts) {
    std::string r = evalShow(t);
    EXPECT_FALSE(r.empty()) << t;
  }
}

// isByRef tells whether argument 0 was passed with @, and setByRef writes back to the caller's
// variable or array element; arguments passed by value stay untouched. A reference reaches only
// the call it was passed to: RT_OUTER receives @RT_Q, but its own inner RT_OUT call gets RT_Z by
// value, so RT_Q stays 3.
TEST(Expr, ArgumentsByReference) {
  ExprEnv env;
  RT_FRAME("EXPRTEST");
  registerFunction("RT_OUT", [](Args a) {
    bool was = isByRef(0);
    // Doubles the first argument back into the caller: 5 becomes 10, the array element 2 becomes
    // 4, and the block parameter 21 becomes 42.
    setByRef(0, Value(a[0].asInt() * 2));
    setByRef(1, Value("b"));
    return Value(was);
  });
  registerFunction("RT_OUTER", [](Args) { return evalText("RT_OUT(RT_Z)"); });
  evalText("RT_Z := 1");
  static const Row rows[] = {
      {"RT_X := 5, RT_OUT(@RT_X)", "L:.T."},
      {"RT_X", "N:10"},
      {"RT_X := 5, RT_OUT(RT_X), RT_X", "N:5"},  // by value: untouched
      {"RT_A := {1, 2}, RT_OUT(@RT_A[2]), RT_A", "A:{N:1,N:4}"},
      {"RT_OUT(@RT_X, @RT_Y), RT_Y", "C:b"},
      {"RT_Q := 3, RT_OUTER(@RT_Q), RT_Q", "N:3"},  // an inner call's answers stay with it
      {"Eval({|n| RT_OUT(@n), n}, 21)", "N:42"},
      {"@RT_X", "E:1449"},
      {"RT_OUT(@5)", "E:1449"},
  };
  runTable(rows, std::size(rows));
  // FRead fills the buffer passed by reference.
  std::string path = std::string(::testing::TempDir()) + "rt_fread.bin";
  ASSERT_TRUE(writeWholeFile(path, "abcdef"));
  declarePrivate("RT_PATH", Value(path));
  EXPECT_EQ(evalShow("RT_H := FOpen(RT_PATH), RT_BUF := Space(4), FRead(RT_H, @RT_BUF, 4)"), "N:4");
  EXPECT_EQ(evalShow("RT_BUF"), "C:abcd");
  // Only two bytes remain, and FRead overwrites just the first two characters of the buffer, so
  // "abcd" becomes "efcd".
  EXPECT_EQ(evalShow("FRead(RT_H, @RT_BUF, 4)"), "N:2");
  EXPECT_EQ(evalShow("RT_BUF"), "C:efcd");
  evalText("FClose(RT_H)");
  std::remove(path.c_str());
}
