/*
 * Exercises the runtime's error handling end to end: errors raised through `rt::raise` or by
 * evaluated code reach a dialog whose answers come from the fixture's scripted prompt object `p`,
 * and the tests check the buttons offered, the value `raise` returns, the exit codes requested,
 * what is committed before an exit and the entries written to `Error\Error.Dbf`. The fixture swaps
 * the program-exit hook for a recorder, so a Quit answer is noted instead of ending the test
 * process, and marks the message loop running. Further tests check the report text, the one-line
 * message forms, the printing helpers and the dialog layouts.
 */
#include "tables/testing/layer_fixture.h"
#include "rt/compile.h"
#include "rt/func.h"
#include "rt/object.h"
#include "rt/text.h"
#include "shell_state/tpublic.h"
#include "tables/errorsys.h"

using namespace layertest;
using rt::Value;
using rt::dbf::engine;

class ErrorSys : public LayerTest {
 protected:
  // The exit hook is replaced before any test body runs, so a Quit answer only appends to
  // `exitCodes`. The loop flag starts true because Retry behaves differently when the loop is not
  // running.
  void SetUp() override {
    LayerTest::SetUp();
    rb::setProgramExit([this](int code) { exitCodes.push_back(code); });
    rb::setMessageLoopRunning(true);
  }
  // Puts back a hook that really calls `std::exit` and clears the loop flag before the base
  // teardown, so later tests and the death test's child start from the real behaviour.
  void TearDown() override {
    rb::setProgramExit([](int code) { std::exit(code); });
    rb::setMessageLoopRunning(false);
    LayerTest::TearDown();
  }
  // Builds the same DBFCDX/1024 write error from DBCOMMIT each time. Only `canRetry` and
  // `canDefault` vary, and they decide the extra buttons: with both true the dialog adds
  // `&Reintentar` and `&Omitir` to the three base buttons.
  rt::ErrorPtr error(bool retry, bool def) {
    auto e = rt::makeError(rt::EG_WRITE, 1024, "Write error", "DBCOMMIT", "DBFCDX");
    e->canRetry = retry;
    e->canDefault = def;
    return e;
  }
  // Returns 0 while the log file does not exist, because a handled error that is never logged
  // leaves no file. Otherwise it opens the log under alias LOGCHK, reads the record count and
  // closes it again, so the log is not left open for later checks.
  int logCount() {
    if (!rt::dbf::pathExists("Error\\Error.Dbf")) return 0;
    engine().use(true, "Error\\Error.Dbf", "LOGCHK", 1, false);
    int n = int(cur()->recCount());
    engine().close(0);
    return n;
  }
  // Each code passed to the exit hook, in call order. Staying empty means nothing asked the
  // program to end.
  std::vector<int> exitCodes;
};

// Both `/` and `%` by zero give 0 with no prompt and without creating the `Error` folder, so no
// log is written.
TEST_F(ErrorSys, DivisionByZeroYieldsZeroQuietly) {
  EXPECT_EQ(rt::evalText("10 / 0").asDouble(), 0);
  EXPECT_EQ(rt::evalText("10 % 0").asDouble(), 0);
  EXPECT_TRUE(p.asked.empty());
  EXPECT_FALSE(exists("Error"));
}

// A second open of a table already held fails and raises the net-error flag. An append-lock error
// with `canDefault` set then returns false from `raise`, sets the flag again, shows no dialog and
// writes no log.
TEST_F(ErrorSys, SharingConflictAndAppendLockSetTheNetErrorFlagQuietly) {
  ASSERT_TRUE(engine().create("T.dbf", {{"A", 'C', 3, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "T.dbf", "HOLDER", 0, false));
  EXPECT_FALSE(engine().use(true, "T.dbf", "OTHER", 1, false));
  EXPECT_TRUE(engine().netErr());
  auto e = rt::makeError(rt::EG_APPENDLOCK, 1040, "Append lock", "DBAPPEND");
  e->canDefault = true;
  // Cleared here so the check that follows proves that `raise` itself set the flag.
  engine().setNetErr(false);
  EXPECT_FALSE(rt::raise(e).asBool());
  EXPECT_TRUE(engine().netErr());
  EXPECT_TRUE(p.asked.empty());
  EXPECT_FALSE(exists("Error"));
}

// Asking a `TPublic` for an unknown message raises BASE/1004. That error allows neither retry nor
// default, so only the three base buttons appear; Quit records exit code 1 and writes exactly one
// log entry.
TEST_F(ErrorSys, MessageNotFoundShowsPrintMoreQuitAndQuitEndsTheProgram) {
  auto obj = rb::TPublic::create();
  p.answers = {int(rb::ErrorChoice::Quit)};
  Value v = obj->get("Contr1");
  ASSERT_EQ(p.count("error"), 1u);
  EXPECT_EQ(p.asked[0].text, "Error BASE/1004  Message not found: TPUBLIC:CONTR1");
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"&Imprimir", "&Mas...", "&Salir"}));
  EXPECT_EQ(exitCodes, std::vector<int>{1});
  EXPECT_EQ(logCount(), 1);
  (void)v;
}

// Runs in a death-test child, so the real `std::exit` is restored first. If Quit did not end the
// process, `std::exit(7)` would run and the expected code 1 would not match.
TEST_F(ErrorSys, QuitReallyEndsWithExitCodeOneAfterCommitting) {
  EXPECT_EXIT(
      {
        rb::setProgramExit([](int code) { std::exit(code); });
        engine().create("T.dbf", {{"A", 'C', 3, 0, 0}});
        engine().use(true, "T.dbf", "T", 1, false);
        cur()->append(true);
        cur()->fieldPut(1, Value("XYZ"));  // buffered, not committed
        p.answers = {int(rb::ErrorChoice::Quit)};
        rb::TPublic::create()->get("Contr1");
        std::exit(7);
      },
      ::testing::ExitedWithCode(1), "");
  // The parent reopens the file the child wrote; finding "XYZ" shows the buffered field was
  // committed before the exit.
  ASSERT_TRUE(engine().use(true, "T.dbf", "T", 1, false));
  EXPECT_EQ(fieldText("A"), "XYZ");
}

TEST_F(ErrorSys, OmitAndRetryCommitButKeepTablesOpen) {
  ASSERT_TRUE(engine().create("T.dbf", {{"A", 'C', 3, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "T.dbf", "T", 1, false));
  int area = engine().current();
  cur()->append(true);
  cur()->fieldPut(1, Value("ABC"));
  // Answers are used in order: the first raise gets Omit and returns false, the second gets Retry
  // and returns true.
  p.answers = {int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Retry)};
  EXPECT_FALSE(rt::raise(error(true, true)).asBool());
  EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"&Imprimir", "&Mas...", "&Salir", "&Reintentar", "&Omitir"}));
  EXPECT_TRUE(rt::raise(error(true, true)).asBool());
  EXPECT_TRUE(exitCodes.empty());
  // The table is still open and current, and its write reached the file.
  ASSERT_NE(engine().area(area), nullptr);
  EXPECT_EQ(engine().current(), area);
  // Opening the file a second time under alias T2 reads back the stored record rather than the
  // first area's view.
  ASSERT_TRUE(engine().use(true, "T.dbf", "T2", 1, false));
  EXPECT_EQ(fieldText("A"), "ABC");
}

// With the loop marked not running, Retry cannot resume and ends the program with code 1, even
// though `canRetry` is true.
TEST_F(ErrorSys, RetryBeforeTheMessageLoopRunsEndsTheProgram) {
  rb::setMessageLoopRunning(false);
  p.answers = {int(rb::ErrorChoice::Retry)};
  rt::raise(error(true, false));
  EXPECT_EQ(exitCodes, std::vector<int>{1});
}

TEST_F(ErrorSys, ErrorInsideTheHandlerCommitsAndEnds) {
  ASSERT_TRUE(engine().create("T.dbf", {{"A", 'C', 3, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "T.dbf", "T", 1, false));
  cur()->append(true);
  cur()->fieldPut(1, Value("QQQ"));
  p.answers = {int(rb::ErrorChoice::Omit)};
  // Fires on every prompt shown; raising again while the "error" dialog is up makes the handler
  // meet an error inside itself.
  p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
    if (a.kind == "error") rt::raise(error(false, false));
  };
  rt::raise(error(false, true));
  // More than one exit may be requested, so only the first code is checked. The reopened table
  // shows the pending "QQQ" was committed before the end.
  ASSERT_FALSE(exitCodes.empty());
  EXPECT_EQ(exitCodes.front(), 1);
  ASSERT_TRUE(engine().use(true, "T.dbf", "T2", 1, false));
  EXPECT_EQ(fieldText("A"), "QQQ");
}

// Two Omit answers log two entries. `abreError` opens the log as ERROR with a descending tag on
// `DtoS(Fecha) + Hora`, so an entry dated 2001 and appended as record 3 sorts last.
TEST_F(ErrorSys, EveryErrorIsLoggedNewestFirst) {
  p.answers = {int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Omit)};
  rt::raise(error(false, true));
  rt::raise(error(false, true));
  EXPECT_EQ(logCount(), 2);
  // An older entry added later still sorts after today's entries.
  ASSERT_TRUE(rb::abreError());
  EXPECT_EQ(rt::upper(cur()->alias()), "ERROR");
  EXPECT_TRUE(cur()->orderDescending(1));
  EXPECT_EQ(cur()->orderKey(1), "( DtoS( Fecha ) + Hora )");
  cur()->append(true);
  cur()->fieldPut(cur()->fieldPos("FECHA"), Value::date(2001, 1, 1));
  cur()->fieldPut(cur()->fieldPos("HORA"), Value("10:00:00"));
  cur()->commit();
  cur()->goTop();
  EXPECT_NE(cur()->recno(), 3u);
  EXPECT_EQ(rt::upper(fieldText("ERROR")), rt::upper("Error DBFCDX/1024  Write error: DBCOMMIT"));
  cur()->goBottom();
  EXPECT_EQ(cur()->recno(), 3u);
  // The viewer opens on today's newest entry; with only old entries, on the oldest.
  uint32_t shown = 0;
  p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
    if (a.kind == "log") shown = rt::dbf::currentArea() ? rt::dbf::currentArea()->recno() : 0;
  };
  // Area 9 is selected first so the test can check that `showError` returns to the area that was
  // current.
  engine().select(9);
  int keep = engine().current();
  rb::showError();
  // Either of today's two entries is accepted as the newest, since both were logged moments apart.
  EXPECT_TRUE(shown == 1u || shown == 2u);
  EXPECT_EQ(engine().current(), keep);
  EXPECT_EQ(engine().areaOf("ERROR"), 0);  // the viewer closed the log
  ASSERT_TRUE(rb::abreError());
  // Both of today's entries are redated to 2002 and 2003, leaving only old entries, so the viewer
  // is expected to open on record 3, dated 2001.
  ASSERT_TRUE(cur()->lockRecord(1, false) && cur()->lockRecord(2, false));
  cur()->goTo(1);
  cur()->fieldPut(cur()->fieldPos("FECHA"), Value::date(2002, 1, 1));
  cur()->goTo(2);
  cur()->fieldPut(cur()->fieldPos("FECHA"), Value::date(2003, 1, 1));
  cur()->commit();
  cur()->unlock(0);
  rb::showError();
  EXPECT_EQ(shown, 3u);
  p.onAsk = nullptr;
  ASSERT_TRUE(rb::abreError());
  // The stored report is OEM text.
  cur()->goTop();
  std::string text = cur()->fieldGet(cur()->fieldPos("TEXTO")).asString();
  // The report stored in TEXTO starts with the heading, a line of '=' and CRLF endings.
  EXPECT_EQ(text.rfind("Aplicaci\xA2n:\r\n===========\r\n", 0), 0u);
}

// Builds a report for a SUBSTR argument error while the table VEHI0001 is open. It checks each
// argument line (index, type letter, value), the order of the section headings, the first call
// line, the open-file marker, the size line, the RDD name and the shorter print text.
TEST_F(ErrorSys, ReportSectionsArgsAndStack) {
  auto e = rt::makeError(rt::EG_ARG, 1089, "Argument error", "SUBSTR");
  e->args = {Value("abc"), Value(5), Value(true)};
  e->hasArgs = true;
  ASSERT_TRUE(engine().create("T.dbf", {{"A", 'C', 3, 0, 0}}));
  ASSERT_TRUE(engine().use(true, "T.dbf", "VEHI0001", 1, false));
  rb::ErrorReport r;
  {
    // Pushes a call frame for this scope only, so the report's first call line names GRABAVEHIC.
    RT_FRAME("GRABAVEHIC");
    r = rb::buildErrorReport(*e, 0);
  }
  // The report is converted to CP1252 so it can be compared with literals built by `rt::W`.
  std::string t = rt::cp850ToCp1252(r.text);
  for (const char* s : {"     [   1] = C   abc\r\n", "     [   2] = N   5\r\n", "     [   3] = L   .T.\r\n"})
    EXPECT_NE(t.find(s), std::string::npos) << s;
  size_t last = 0;
  for (std::string h : {rt::W("Aplicación:"), std::string("Llamadas a funciones"), std::string("Sistema"),
                        std::string("Variables en uso"), std::string("Linked RDDs"), std::string("Ficheros en uso"),
                        std::string("Clases en uso:"), rt::W("Análisis de Memoria")}) {
    size_t at = t.find(h + "\r\n");
    ASSERT_NE(at, std::string::npos) << h;
    // `at + 1 > last` means `at >= last`, so each heading must come no earlier than the one before
    // it. The first heading passes even at offset 0, since 1 > 0.
    EXPECT_GT(at + 1, last) << h;
    last = at;
  }
  ASSERT_FALSE(r.stackLines.empty());
  EXPECT_EQ(r.stackLines[0].rfind("   Llamado por GRABAVEHIC(", 0), 0u);
  EXPECT_NE(t.find("=> VEHI0001"), std::string::npos);
  // the program's size in figures, however large the file (this test program is over ten megabytes)
  size_t size = t.find("   Tam.: ");
  ASSERT_NE(size, std::string::npos);
  std::string sizeLine = t.substr(size, t.find("\r\n", size) - size);
  // No '*' may appear anywhere in the size line.
  EXPECT_EQ(sizeLine.find('*'), std::string::npos) << sizeLine;
  EXPECT_NE(t.find("RddName: ENGINE"), std::string::npos);
  // The print text: section 1, a blank line, the call lines.
  std::string pt = rt::cp850ToCp1252(r.printText);
  EXPECT_NE(pt.find("   Nombre del error: Error BASE/1089  Argument error: SUBSTR\r\n"), std::string::npos);
  EXPECT_NE(pt.find("\r\n\r\n   Llamado por GRABAVEHIC("), std::string::npos);
  // The print text holds no "Sistema" section.
  EXPECT_EQ(pt.find("Sistema"), std::string::npos);
}

// The message reads "Error SUBSYS/code  description: ", followed by the file name when one is set
// in place of the operation. A nonzero `osCode` replaces the leading "Error" with "(DOS Error n)".
TEST_F(ErrorSys, ErrorMessageForms) {
  auto e = rt::makeError(rt::EG_OPEN, 1021, "Open error", "DBUSEAREA", "DBFCDX");
  e->fileName = "DATA\\DatVehic.dbf";
  EXPECT_EQ(rb::errorMessage(*e), "Error DBFCDX/1021  Open error: DATA\\DatVehic.dbf");
  e->osCode = 32;
  EXPECT_EQ(rb::errorMessage(*e), "(DOS Error 32) DBFCDX/1021  Open error: DATA\\DatVehic.dbf");
  auto w = rt::makeError(0, 0, "", "", "");
  w->severity = rt::ES_WARNING;
  EXPECT_EQ(rb::errorMessage(*w), rt::W("Atención ??" "?/???"));
}

namespace {
// A report as IMPTEXT sees it: lines started, said into a column and ended.
class LineReport : public rt::Object {
 public:
  // One entry per `Say` call, formatted as "column:text", with " (no line)" appended unless
  // exactly one line is open.
  std::vector<std::string> said;
  // Raised by `StartLine` and lowered by `EndLine`. It returns to 0 only when every started line
  // was ended.
  int open = 0;
  const rt::ClassInfo& classInfo() const override {
    // The class is registered under the name TREPORT. The `init` lambda runs once and adds the
    // three methods to the static definition.
    static rt::ClassDef<LineReport> d("TREPORT");
    static bool init = [] {
      d.method("StartLine", [](LineReport& r, rt::Args) { ++r.open; return Value(); });
      d.method("Say", [](LineReport& r, rt::Args a) {
        r.said.push_back(std::to_string(a[0].asInt()) + ":" + a[1].asString() + (r.open == 1 ? "" : " (no line)"));
        return Value();
      });
      d.method("EndLine", [](LineReport& r, rt::Args) { --r.open; return Value(); });
      return true;
    }();
    (void)init;
    return d.info();
  }
};
}  // namespace

// `IMPTEXT` is called by name with the report object. The 81-character second line is split at its
// space into two `Say` calls, all at column 1, and `open` returns to 0.
TEST_F(ErrorSys, ImpTextByNamePrintsTheLinesIntoTheReportGiven) {
  auto report = std::make_shared<LineReport>();
  std::string longLine = std::string(40, 'a') + " " + std::string(40, 'b');
  rt::callFunction("IMPTEXT", std::vector<Value>{Value(rt::ObjectPtr(report)), Value("uno\r\n" + longLine)});
  EXPECT_EQ(report->said, (std::vector<std::string>{"1:uno", "1:" + std::string(40, 'a'), "1:" + std::string(40, 'b')}));
  EXPECT_EQ(report->open, 0);
}

TEST_F(ErrorSys, PrintLinesWrapAtSixtyFiveAndFinalClosesEverything) {
  std::string longLine(40, 'a');
  longLine += " " + std::string(40, 'b');
  // The trailing CRLF adds no empty line, so "uno" plus the two halves of the long line make three
  // lines.
  auto lines = rb::impTextLines("uno\r\n" + longLine + "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], std::string(40, 'a'));
  EXPECT_EQ(lines[2], std::string(40, 'b'));
  std::vector<std::string> printed;
  // The hook captures the lines `impError` prints; clearing it afterwards leaves no hook for later
  // code.
  rb::setErrorPrinter([&](const std::string&, const std::vector<std::string>& l) { printed = l; });
  // The heading is passed in CP850 and reaches the printer as CP1252 text.
  rb::impError(Value(), rt::cp1252ToCp850(rt::W("Aplicación:")));
  EXPECT_EQ(printed, std::vector<std::string>{rt::W("Aplicación:")});
  rb::setErrorPrinter(nullptr);
  ASSERT_TRUE(engine().create("T.dbf", {{"A", 'C', 3, 0, 0}}));
  engine().select(7);
  ASSERT_TRUE(engine().use(false, "T.dbf", "T", 1, false));
  // `final_` closes area 7 and leaves area 1 current.
  EXPECT_TRUE(rb::final_());
  EXPECT_EQ(engine().area(7), nullptr);
  EXPECT_EQ(engine().current(), 1);
}

#include "tables/error_layout.h"

TEST(ErrorLayout, ButtonsFollowWhatTheErrorAllows) {
  // Collects the button texts in the order the layout lists its controls.
  auto names = [](const rb::ErrorDialogLayout& l) {
    std::vector<std::string> v;
    for (auto& c : l.controls)
      if (c.kind == "button") v.push_back(std::string(c.text));
    return v;
  };
  EXPECT_EQ(names(rb::errorDialogLayout(true, false, false)),
            (std::vector<std::string>{"&Imprimir", "&Mas...", "&Salir"}));
  // With all three flags set, the dialog is 290 high and its eighth control sits at left 13, top
  // 129. With only the second flag set, that control moves to left 82.
  auto both = rb::errorDialogLayout(true, true, true);
  EXPECT_EQ(both.height, 290);
  EXPECT_EQ(both.controls[7].left, 13);
  EXPECT_EQ(both.controls[7].top, 129);
  EXPECT_EQ(rb::errorDialogLayout(false, true, false).controls[7].left, 82);
  EXPECT_EQ(rb::errorViewerLayout(640).printButton, "&Ver");
  EXPECT_EQ(rb::errorViewerLayout(1024).width, 750);
}

// The report and the dialog's list name the calls by name from the one where the error arose
// outwards ("Llamado por"), two calls deep here; the handler's own frames are not listed.
TEST_F(ErrorSys, StackListNamesTheCallsOutwards) {
  // The outer function calls the inner one, whose unknown `TPublic` message raises the error two
  // calls deep.
  rt::registerFunction("PRUEBAINTERNA", [](rt::Args) { return rb::TPublic::create()->get("Contr9"); });
  rt::registerFunction("PRUEBAEXTERNA", [](rt::Args) { return rt::callFunction("PRUEBAINTERNA"); });
  std::vector<std::string> listed;
  p.answers = {int(rb::ErrorChoice::Quit)};
  rt::evalText("PRUEBAEXTERNA()");
  ASSERT_EQ(exitCodes, std::vector<int>{1});
  // Reads the first log entry's report text, which holds the call list.
  ASSERT_TRUE(engine().use(true, "Error\\Error.Dbf", "LOGCHK", 1, false));
  cur()->goTo(1);
  std::string text = cur()->fieldGet(cur()->fieldPos("TEXTO")).asString();
  engine().close(0);
  size_t inner = text.find("   Llamado por PRUEBAINTERNA(0)");
  size_t outer = text.find("   Llamado por PRUEBAEXTERNA(0)");
  ASSERT_NE(inner, std::string::npos) << text;
  ASSERT_NE(outer, std::string::npos) << text;
  // The call where the error arose is listed before its caller, and no frame of the handler itself
  // appears.
  EXPECT_LT(inner, outer);
  EXPECT_EQ(text.find("ERRORSYS"), std::string::npos);
  EXPECT_EQ(text.find("Llamado por ERRORDIALOG"), std::string::npos);
}
