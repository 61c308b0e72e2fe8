// The standard library through expression texts and its C++ entry points.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "rt/clock.h"
#include "rt/console.h"
#include "rt/files.h"
#include "test_host.h"

using namespace rt;
using namespace rt::test;

// Rows run in order and share RT_A, so each result depends on the rows before it: the sorts and
// inserts change RT_A in place, and later scans see the new order.
TEST(Stdlib, Arrays) {
  ExprEnv env;
  RT_FRAME("STDTEST");
  static const Row rows[] = {
      {"Array(2)", "A:{U,U}"},
      {"Array(2, 2)", "A:{A:{U,U},A:{U,U}}"},
      {"Array(-1)", "E:3012"},
      {"Array(100000, 100000)", "E:1131"},
      {"RT_A := {3, 1, 2}", "A:{N:3,N:1,N:2}"},
      {"AAdd(RT_A, 5)", "N:5"},
      {"RT_A", "A:{N:3,N:1,N:2,N:5}"},
      {"ASort(RT_A)", "A:{N:1,N:2,N:3,N:5}"},
      {"ASort(RT_A, , , {|x, y| x > y})", "A:{N:5,N:3,N:2,N:1}"},
      {"ASort({\"b\", \"a\", \"c\"}, 2)", "A:{C:b,C:a,C:c}"},
      {"ASort({\"b\", \"c\", \"a\"}, 2)", "A:{C:b,C:a,C:c}"},
      {"ASort({3, 2, 1}, , , {|| .T.})", "A:{N:1,N:2,N:3}"},  // an inconsistent order still ends
      {"AScan(RT_A, 3)", "N:2"},
      {"AScan(RT_A, 9)", "N:0"},
      {"AScan({\"AB\", \"A\"}, \"A\")", "N:2"},  // exact: "AB" is not "A"
      {"AScan(RT_A, {|x| x < 3})", "N:3"},
      {"AScan(RT_A, 3, 3)", "N:0"},
      {"AIns(RT_A, 2)", "A:{N:5,U,N:3,N:2}"},
      {"ADel(RT_A, 1)", "A:{U,N:3,N:2,U}"},
      {"ASize(RT_A, 2)", "A:{U,N:3}"},
      {"ATail(RT_A)", "N:3"},
      {"ATail({})", "U"},
      {"RT_B := {1, {2}}", "A:{N:1,A:{N:2}}"},
      {"RT_C := AClone(RT_B)", "A:{N:1,A:{N:2}}"},
      {"RT_C[2][1] := 9", "N:9"},
      {"RT_B[2][1]", "N:2"},  // a deep copy
      {"RT_S := 0, AEval({1, 2, 3}, {|x| RT_S += x}), RT_S", "N:6"},
      {"RT_S := 0, AEval({1, 2, 3}, {|x, i| RT_S += i * 10}, 2), RT_S", "N:50"},
      {"RT_CY := {}, AAdd(RT_CY, RT_CY), AAdd(RT_CY, RT_CY), RT_CL := AClone(RT_CY), RT_CL[1] == RT_CL", "L:.T."},
      {"AFill(Array(3), 0)", "A:{N:0,N:0,N:0}"},
      {"ACopy({1, 2, 3}, Array(2), 2)", "A:{N:2,N:3}"},
      {"AAdd(5, 1)", "E:3012"},
  };
  // RT_A is {5,3,2,1} when the scans run, so the block x < 3 first holds at position 3 and a scan
  // starting at 3 finds no 3; AIns keeps the size and drops the last element, ADel shifts left and
  // leaves NIL at the end.
  runTable(rows, std::size(rows));
}

// Numbers wider than the picture become one asterisk per picture position, picture characters that
// are not digits are copied through, and text longer than the picture is cut to its length.
TEST(Stdlib, TransformPictures) {
  ExprEnv env;
  static const Row rows[] = {
      {"Transform(\"abc\", \"@!\")", "C:ABC"},
      {"Transform(1234567, \"@ 99,999,999\")", "C: 1,234,567"},
      {"Transform(123, \"@ 99,999,999\")", "C:       123"},
      {"Transform(-123, \"@ 99,999,999\")", "C:      -123"},
      {"Transform(-1234, \"9,999\")", "C:*****"},
      {"Transform(-123, \"9,999\")", "C: -123"},
      {"Transform(1234567.891, \"@ 999,999,999.99\")", "C:  1,234,567.89"},
      {"Transform(0.5, \"@ 999,999,999.99\")", "C:          0.50"},
      {"Transform(2.675, \"999.99\")", "C:  2.68"},
      {"Transform(1234567, \"9,999,999 bytes\")", "C:1,234,567 bytes"},
      {"Transform(512, \"9,999,999 bytes\")", "C:      512 bytes"},
      {"Transform(1234567, \"###,###,###\")", "C:  1,234,567"},
      {"Transform(123456789012, \"###,###,###\")", "C:***********"},
      {"Transform(0, \"@Z 999.99\")", "C:      "},
      {"Transform(5, \"@Z 999.99\")", "C:  5.00"},
      {"Transform(1234.5, \"@E 9,999.99\")", "C:1.234,50"},
      {"Transform(1234.50, \"@E\")", "C:      1234,50"},
      {"Transform(\"1234\", \"@R 99-99\")", "C:12-34"},
      {"Transform(\"05032024\", \"@R 99-99-9999\")", "C:05-03-2024"},
      {"Transform(\"0830\", \"@R 99:99\")", "C:08:30"},
      {"Transform(\"08:30\", \"@ 99:99\")", "C:08:30"},
      {"Transform(CtoD(\"05-03-2024\"), \"@ 99-99-9999\")", "C:05-03-2024"},
      {"Transform(\"abc\", \"@K!\")", "C:ABC"},
      {"Transform(\"abcd\", \"!XX\")", "C:Abc"},
      {"Transform(\"ab\", \"XXXX\")", "C:ab  "},
      {"Transform(\"ab\", \"NN#9\")", "C:ab  "},
      {"Transform(.T., \"Y\")", "C:Y"},
      {"Transform(.F., \"\")", "C:F"},
      {"Transform(5, \"\")", "C:         5"},
      {"Transform(\"x\", \"\")", "C:x"},
      {"Transform(1, 2)", "E:1122"},
      {"Transform(NIL, \"@!\")", "C:"},
      {"Transform(\"abc-123\", \"@! NNN-NNN\")", "C:ABC-123"},
      {"Transform(\"ab12\", \"@! 9999\")", "C:AB12"},
      {"Transform(12345.678, \"@ 99,999.99\")", "C:12,345.68"},
      {"Transform(42, \"@K 99999\")", "C:   42"},
      {"Transform(1234, \"@K 9,999\")", "C:1,234"},
      {"Transform(3.14159, \"99.99\")", "C: 3.14"},
      {"Transform(7, \"999\")", "C:  7"},
      {"Transform(1234, \"@ 9999\")", "C:1234"},
      {"Transform(123456789012, \"999,999,999,999\")", "C:123,456,789,012"},
  };
  // 2.675 shows as 2.68, rounding half up in decimal rather than by the nearest binary double;
  // with @R the literals are inserted between the characters, without it they replace them.
  runTable(rows, std::size(rows));
}

// Words move to the next line whole, a word longer than the width is cut at the width, CRLF ends a
// line and an empty line is kept, and a tab expands to the tab width given as the third argument.
TEST(Stdlib, MemoLineWordWrap) {
  EXPECT_EQ(wrapLines("uno dos tres cuatro", 8), (std::vector<std::string>{"uno dos", "tres", "cuatro"}));
  EXPECT_EQ(wrapLines("abcdefghijkl", 5), (std::vector<std::string>{"abcde", "fghij", "kl"}));
  EXPECT_EQ(wrapLines("uno\r\n\r\ndos", 10), (std::vector<std::string>{"uno", "", "dos"}));
  EXPECT_EQ(wrapLines("a\tb", 10, 4), (std::vector<std::string>{"a   b"}));
  EXPECT_EQ(wrapLines("", 10).size(), 0u);
  ExprEnv env;
  static const Row rows[] = {
      {"MLCount(\"uno dos tres cuatro\", 8)", "N:3"},
      {"MemoLine(\"uno dos tres cuatro\", 8, 2) + \"|\"", "C:tres    |"},
      {"MemoLine(\"uno dos tres cuatro\", 8, 9) + \"|\"", "C:        |"},
      {"MLCount(\"\", 10)", "N:0"},
      {"MLCount(Replicate(\"x \", 100), 65)", "N:4"},
  };
  // Replicate("x ", 100) holds 100 words; 33 of them with 32 spaces between fill exactly 65
  // columns, so the lines hold 33, 33, 33 and 1 words. MemoLine pads its line to the width, and a
  // line past the last one comes back all spaces.
  runTable(rows, std::size(rows));
}

TEST(Stdlib, FilesAndDirectory) {
  ExprEnv env;
  RT_FRAME("STDTEST");
  namespace fs = std::filesystem;
  // The directory holds exactly Sub, Data.DBF and other.txt, which the Directory counts below rely
  // on; remove_all first clears anything left by an earlier failed run.
  fs::path dir = fs::temp_directory_path() / ("rt_files_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Sub");
  { std::ofstream(dir / "Data.DBF") << "12345"; }
  { std::ofstream(dir / "other.txt") << "x"; }
  declarePrivate("RT_DIR", Value(dir.string()));
  static const Row rows[] = {
      {"File(RT_DIR + \"/Data.DBF\")", "L:.T."},
      {"File(RT_DIR + \"\\data.dbf\")", "L:.T."},  // backslashes and any letter case
      {"File(RT_DIR + \"/*.dbf\")", "L:.T."},
      {"File(RT_DIR + \"/nothing.*\")", "L:.F."},
      {"Len(Directory(RT_DIR + \"/*.*\"))", "N:2"},
      {"Len(Directory(RT_DIR + \"/*.*\", \"D\"))", "N:5"},  // . .. Sub and the two files
      {"Directory(RT_DIR + \"/*.DBF\")[1][1]", "C:Data.DBF"},
      {"Directory(RT_DIR + \"/*.DBF\")[1][2]", "N:5"},
      {"Directory(RT_DIR + \"/*.DBF\")[1][5]", "C:A"},
      {"ValType(Directory(RT_DIR + \"/*.DBF\")[1][3])", "C:D"},
      {"Len(Directory(RT_DIR + \"/*.DBF\")[1][4])", "N:8"},
      {"MemoRead(RT_DIR + \"/data.dbf\")", "C:12345"},
      {"MemoRead(RT_DIR + \"/missing\")", "C:"},
      {"MemoWrit(RT_DIR + \"/new.txt\", \"hola\")", "L:.T."},
      {"MemoRead(RT_DIR + \"/new.txt\")", "C:hola"},
      {"FRename(RT_DIR + \"/new.txt\", RT_DIR + \"/new2.txt\")", "N:0"},
      {"FRename(RT_DIR + \"/new.txt\", RT_DIR + \"/new3.txt\")", "N:-1"},
      {"FError()", "N:2"},
      {"FileCopy(RT_DIR + \"/new2.txt\", RT_DIR + \"/copy.txt\")", "L:.T."},
      {"MemoRead(RT_DIR + \"/copy.txt\")", "C:hola"},
      {"FErase(RT_DIR + \"/copy.txt\")", "N:0"},
      {"FErase(RT_DIR + \"/copy.txt\")", "N:-1"},
  };
  // Rows share the directory's state: new.txt is renamed away before the second FRename, so that
  // one fails, and copy.txt is erased once before the second FErase.
  runTable(rows, std::size(rows));
  // Low-level handle calls run one at a time because the handle must reach later texts through the
  // private variable RT_H.
  Value h = evalText("FCreate(RT_DIR + \"/h.bin\")");
  ASSERT_GE(h.asInt(), 0);
  declarePrivate("RT_H", h);
  EXPECT_EQ(evalShow("FWrite(RT_H, \"abcdef\")"), "N:6");
  // FSeek with no origin counts from the start, so the three-byte read begins at offset 2 and
  // gives "cde"; origin 2 counts from the end and answers the size, 6.
  EXPECT_EQ(evalShow("FSeek(RT_H, 2)"), "N:2");
  EXPECT_EQ(evalShow("FReadStr(RT_H, 3)"), "C:cde");
  EXPECT_EQ(evalShow("FSeek(RT_H, 0, 2)"), "N:6");
  EXPECT_EQ(evalShow("FClose(RT_H)"), "L:.T.");
  EXPECT_EQ(evalShow("FOpen(RT_DIR + \"/none.bin\")"), "N:-1");
  EXPECT_EQ(evalShow("FError()"), "N:2");
  EXPECT_EQ(evalShow("MakeDir(RT_DIR + \"/NewDir\")"), "N:0");
  EXPECT_EQ(evalShow("IsDirectory(RT_DIR + \"/newdir\")"), "L:.T.");
  EXPECT_EQ(evalShow("DiskSpace() > 0"), "L:.T.");
  EXPECT_EQ(evalShow("Len(ExeName()) > 0"), "L:.T.");
  // TempFile answers a name that no file has yet, so File on it is false.
  EXPECT_EQ(evalShow("File(TempFile(RT_DIR))"), "L:.F.");
  ::setenv("RT_TEST_ENV", "valor", 1);
  EXPECT_EQ(evalShow("GetEnv(\"RT_TEST_ENV\")"), "C:valor");
  EXPECT_EQ(evalShow("GetEnv(\"RT_NO_SUCH_ENV\")"), "C:");
  // The drive prefix and backslashes are mapped onto the host path, and "SUB" resolves to the
  // directory's real case "Sub".
  EXPECT_EQ(hostPath("C:" + dir.string() + "\\SUB"), (dir / "Sub").string());
  fs::remove_all(dir);
}

TEST(Stdlib, OutputSwitchesAndQOut) {
  ExprEnv env;
  std::string console;
  // Captures console output in a string so the test can compare exactly what QOut and QQOut wrote.
  setConsoleWriter([&](std::string_view s) { console += s; });
  namespace fs = std::filesystem;
  fs::path alt = fs::temp_directory_path() / ("rt_alt_" + std::to_string(::getpid()) + ".txt");
  settings().console = true;
  evalText("QOut(\"a\", 12, .T., CtoD(\"05-03-2024\"), NIL)");
  evalText("QQOut(\"b\")");
  // QOut starts with CRLF and separates its values by one space, with the number right-aligned in
  // ten columns; QQOut adds no line break.
  EXPECT_EQ(console, "\r\na         12 .T. 05-03-2024 NILb");
  console.clear();
  settings().console = false;
  settings().alternate = true;
  settings().alternateFile = alt.string();
  evalText("QOut(\"to file\")");
  // Closing the output files comes before reading the alternate file back, so that everything QOut
  // wrote is in the file.
  closeOutputFiles();
  EXPECT_EQ(console, "");
  std::string text;
  ASSERT_TRUE(readWholeFile(alt.string(), text));
  EXPECT_EQ(text, "\r\nto file");
  EXPECT_EQ(evalShow("Set(1, .T.)"), "L:.F.");  // SET EXACT
  EXPECT_TRUE(settings().exact);
  EXPECT_EQ(evalShow("Set(4)"), "C:dd-mm-yyyy");
  // Set answers the setting's previous value and stores the new one, as 1950 answered and epoch
  // 1980 stored show.
  EXPECT_EQ(evalShow("Set(5, 1980)"), "N:1950");
  EXPECT_EQ(settings().epoch, 1980);
  EXPECT_EQ(evalShow("__SetCentury(.F.)"), "L:.T.");
  EXPECT_FALSE(settings().century);
  setConsoleWriter(nullptr);
  fs::remove(alt);
}

TEST(Stdlib, KeyboardHotKeysAndTone) {
  ExprEnv env;
  clearKeys();
  {
    // A timed wait without a key runs out after its time, and no earlier.
    ManualClock mc;
    ClockScope scope(mc);
    auto t0 = mc.steady();
    EXPECT_EQ(evalShow("Inkey(0.2)"), "N:0");
    EXPECT_GE(mc.steady() - t0, std::chrono::milliseconds(200));
    EXPECT_LT(mc.steady() - t0, std::chrono::milliseconds(300));
  }
  EXPECT_EQ(evalShow("Inkey()"), "N:0");
  pushKey(65);
  pushKey(13);
  // NextKey looks at the head of the queue without taking the key, so the following Inkey(0) still
  // gets 65.
  EXPECT_EQ(evalShow("NextKey()"), "N:65");
  EXPECT_EQ(evalShow("Inkey(0)"), "N:65");
  EXPECT_EQ(evalShow("LastKey()"), "N:65");
  EXPECT_EQ(evalShow("Inkey(0.5)"), "N:13");
  // A key arriving while Inkey waits (the idle hook plays the GUI's message loop).
  int calls = 0;
  // Inkey(0) waits with no time limit, calling the idle hook while it waits; the key pushed on the
  // third call ends the wait.
  setIdleHook([&] {
    if (++calls == 3) pushKey(27);
  });
  EXPECT_EQ(inkey(0), 27);
  setIdleHook(nullptr);
  // SetKey answers the action it replaces, NIL the first time; setting NIL removes the action, so
  // keyAction finds none.
  EXPECT_EQ(evalShow("SetKey(116, {|| \"F5\"})"), "U");
  EXPECT_EQ(evalShow("Eval(SetKey(116))"), "C:F5");
  ASSERT_TRUE(keyAction(116));
  evalText("SetKey(116, NIL)");
  EXPECT_FALSE(keyAction(116));
  std::vector<double> tones;
  // Packs each tone as frequency * 1000 + duration into one number, so Tone(300) with no duration
  // shows a duration of 1.
  setToneHook([&](double f, double d) { tones.push_back(f * 1000 + d); });
  evalText("Tone(125, 1), Tone(300)");
  EXPECT_EQ(tones, (std::vector<double>{125001, 300001}));
  setToneHook(nullptr);
}

TEST(Stdlib, ErrorBlockBreakAndStack) {
  ExprEnv env;
  RT_FRAME("REPORTE");
  // ErrorBlock installs an action as the handler; its value is the operation's result.
  Value prev = evalText("ErrorBlock({|e| IIF(e:genCode == 5, -1, Break(e:description))})");
  EXPECT_TRUE(prev.isBlock());
  EXPECT_EQ(evalText("1 / 0").asInt(), -1);
  EXPECT_EQ(evalShow("RT_EB := ErrorBlock(), ErrorBlock(RT_EB) == RT_EB"), "L:.T.");
  Value got;
  // protect answers false when the body breaks out, and hands the value given to Break to the
  // second callback.
  EXPECT_FALSE(protect([] { evalText("1 + \"a\""); }, [&](const Value& v) { got = v; }));
  EXPECT_EQ(got.asString(), "Argument error");
  // The assignment inside the argument still passes NIL, and the installed handler stays in place.
  evalText("ErrorBlock(RT_PREV_BLOCK := NIL)");  // NIL keeps the installed action
  EXPECT_EQ(evalText("1 / 0").asInt(), -1);
  // Restoring the previous handler through the block it was answered as.
  declarePrivate("RT_OLDEB", prev);
  evalText("ErrorBlock(RT_OLDEB)");
  EXPECT_EQ(evalText("5 / 0").asInt(), 0);  // the fixture's handler again
  EXPECT_FALSE(protect([] { evalText("Break(\"x\")"); }, [&](const Value& v) { got = v; }));
  EXPECT_EQ(got.asString(), "x");
  EXPECT_EQ(evalShow("ProcName()"), "C:REPORTE");
  {
    // The guard pushes a frame for its scope: ProcName(0) and ProcLine(0) describe it and
    // ProcName(1) the frame below.
    FrameGuard f("INNER", 12);
    EXPECT_EQ(evalShow("ProcName(0) + Str(ProcLine(0), 3) + ProcName(1)"), "C:INNER 12REPORTE");
  }
  EXPECT_EQ(evalShow("ErrorNew():genCode"), "N:0");
}

// The uniform random whole number goes by the program's own name only.
TEST(Stdlib, RandomIntInRangeUnderItsOwnName) {
  ExprEnv env;
  // Two hundred draws must each fall in the closed range 3 to 5, both ends included.
  for (int i = 0; i < 200; ++i) {
    double v = evalText("RANDOMINT(3, 5)").asDouble();
    EXPECT_TRUE(v == 3 || v == 4 || v == 5) << v;
  }
  EXPECT_NE(findFunction("RANDOMINT"), nullptr);
  EXPECT_EQ(findFunction("HB_RANDOMINT"), nullptr);
}

TEST(Stdlib, DateTimeAndSecondsReadTheClock) {
  ExprEnv env;
  // The manual clock fixes the date and time that Date(), Time() and Seconds() read.
  ManualClock mc(2024, 2, 29, 23, 59, 58);
  ClockScope scope(mc);
  EXPECT_EQ(evalShow("DToS(Date())"), "C:20240229");
  EXPECT_EQ(evalShow("Time()"), "C:23:59:58");
  // Seconds counts from midnight: 23 * 3600 + 59 * 60 + 58 = 86398.
  EXPECT_EQ(evalShow("Seconds()"), "N:86398.00");
  // Two and a half seconds later it is the next day, a leap day behind.
  mc.advance(std::chrono::milliseconds(2500));
  EXPECT_EQ(evalShow("DToS(Date())"), "C:20240301");
  EXPECT_EQ(evalShow("Time()"), "C:00:00:00");
  EXPECT_EQ(evalShow("Seconds()"), "N:0.50");
  // Inkey's wait moves the clock that Seconds() reads.
  clearKeys();
  // With no keys queued, Inkey(1) waits its full second on the manual clock, moving Seconds from
  // 0.5 to at least 1.5.
  EXPECT_EQ(evalShow("Inkey(1)"), "N:0");
  EXPECT_EQ(evalShow("Seconds() >= 1.5"), "L:.T.");
}
