/*
 * Exercises the runtime's core through its public calls. It covers private and public variables
 * across frames, error handlers that substitute a value or break out, and objects whose classes
 * are built from name tables. It also covers resetting all process-wide state, code page
 * conversion, trimming and date values. Several tests put back the error handler they replaced,
 * since the handler is shared by the whole process.
 */
#include <gtest/gtest.h>

#include "rt/console.h"
#include "rt/runtime.h"

using namespace rt;

TEST(Vars, PrivateHidesPublicAndEndsWithItsFrame) {
  declarePublic("RT_X", Value(1));
  {
    RT_FRAME("OUTER");
    // This private hides the public RT_X for OUTER and for every routine called from it.
    declarePrivate("RT_X", Value("inner"));
    EXPECT_EQ(getVar("RT_X").asString(), "inner");
    {
      RT_FRAME("CALLED");
      EXPECT_EQ(getVar("rt_x").asString(), "inner");  // visible to called routines
      // setVar on an undeclared name makes it a private of CALLED, so it vanishes when CALLED's
      // frame ends.
      setVar("RT_NEW", Value(5));                       // undeclared: private of CALLED
      EXPECT_TRUE(varExists("RT_NEW"));
    }
    EXPECT_FALSE(varExists("RT_NEW"));
  }
  // Once both frames have ended, the saved public binding with value 1 is restored.
  EXPECT_EQ(getVar("RT_X").asInt(), 1);
}

TEST(Vars, PublicWithoutValueIsFalseAndRedeclareKeeps) {
  declarePublic("RT_P");
  EXPECT_TRUE(getVar("RT_P").isLogical());
  EXPECT_FALSE(getVar("RT_P").asBool());
  setVar("RT_P", Value(7));
  // Redeclaring an existing public keeps its value, 7, instead of resetting it to false.
  declarePublic("RT_P");
  EXPECT_EQ(getVar("RT_P").asInt(), 7);
}

TEST(Errors, HandlerCanSubstituteAndBreak) {
  auto old = setErrorHandler([](const ErrorPtr& e) -> Value {
    if (e->genCode == EG_NOVAR) return Value(42);
    // For other errors the handler never returns: doBreak leaves through the nearest protect.
    doBreak(Value("gone"));
  });
  EXPECT_EQ(getVar("RT_UNDEFINED_NAME").asInt(), 42);
  Value got;
  // protect answers false when the body broke out, handing the break value to the second callback.
  bool done = protect([] { callFunction("NO_SUCH_FN"); }, [&](const Value& v) { got = v; });
  EXPECT_FALSE(done);
  EXPECT_EQ(got.asString(), "gone");
  setErrorHandler(old);
}

TEST(Errors, MessageLine) {
  auto e = makeError(EG_NOMETHOD, 1004, "Message not found", "TPUBLIC:CONTR1");
  EXPECT_EQ(errorMessageLine(*e), "Error BASE/1004  Message not found: TPUBLIC:CONTR1");
  // A nonzero OS code changes the prefix, and the file name then replaces the operation at the end
  // of the line.
  e->osCode = 32;
  e->fileName = "DATA/x.dbf";
  EXPECT_EQ(errorMessageLine(*e), "(DOS Error 32) BASE/1004  Message not found: DATA/x.dbf");
}

namespace {
struct TPoint : Object {
  int nTop = 0;
  std::string cName;
  const ClassInfo& classInfo() const override {
    // The class table is built once, on the first call, and shared by every TPoint.
    static ClassDef<TPoint> d = [] {
      ClassDef<TPoint> c("TPOINT", &Object::rootClass());
      // Names are registered in mixed case. The sends at 510 and 512 use other cases, which shows
      // that lookups ignore case.
      c.var("nTop", &TPoint::nTop).var("cName", &TPoint::cName).method("Twice", [](TPoint& p, Args) {
        return Value(p.nTop * 2);
      });
      return c;
    }();
    return const_cast<ClassDef<TPoint>&>(d).info();
  }
};
}  // namespace

TEST(Objects, MembersByNameAndUnknownMessage) {
  auto p = std::make_shared<TPoint>();
  p->set("NTOP", Value(21));
  EXPECT_EQ(p->nTop, 21);
  EXPECT_EQ(p->send("twice").asInt(), 42);
  ErrorPtr seen;
  auto old = setErrorHandler([&](const ErrorPtr& e) { seen = e; return Value(); });
  // An unknown message goes to the error handler with sub-code 1004 and the operation written as
  // CLASS:MESSAGE in upper case.
  p->send("nLeft");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->subCode, 1004);
  EXPECT_EQ(seen->operation, "TPOINT:NLEFT");
  setErrorHandler(old);
}

namespace {
struct TPoint3 : TPoint {
  int nZ = 0;
  const ClassInfo& classInfo() const override {
    static ClassDef<TPoint3> d = [] {
      // The parent's class info is taken from a temporary TPoint. classInfo returns a
      // function-static object, so the reference outlives the temporary.
      ClassDef<TPoint3> c("TPOINT3", &TPoint().classInfo());
      c.prop("nSum", [](TPoint3& p) { return Value(p.nTop + p.nZ); }).var("nZ", &TPoint3::nZ);
      return c;
    }();
    return const_cast<ClassDef<TPoint3>&>(d).info();
  }
};
}  // namespace

TEST(Objects, MessagesListedThroughTheParents) {
  TPoint3 p;
  // The list is sorted and includes the parent's members, with an underscore-prefixed assignment
  // message for each var.
  std::vector<std::string> want = {"CNAME", "NSUM", "NTOP", "NZ", "TWICE", "_CNAME", "_NTOP", "_NZ"};
  EXPECT_EQ(p.classInfo().messages(), want);  // the read-only NSUM has no assignment
  EXPECT_EQ(Object::rootClass().messages(), std::vector<std::string>{});
}

TEST(Vars, FramePrivatesAndSelf) {
  auto obj = std::make_shared<TPoint>();
  std::vector<Value> params{Value(1), Value("x")};
  // This frame is level 1 inside the block below, once INNER is on top.
  FrameGuard frame("CALLER", 0, params);
  frame.setSelf(Value(ObjectPtr(obj)));
  declarePrivate("RT_LA", Value(10));
  declarePrivate("RT_LB", Value("b"));
  {
    RT_FRAME("INNER");
    declarePrivate("RT_LA", Value(99));  // hides the caller's for the inner frame only
    declarePrivate("RT_LC", Value(3));
    auto outer = framePrivates(1);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0].first, "RT_LA");
    EXPECT_EQ(outer[0].second.asInt(), 10);
    EXPECT_EQ(outer[1].second.asString(), "b");
    auto inner = framePrivates(0);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].second.asInt(), 99);
    EXPECT_TRUE(callStack().back().self.isNil());
    EXPECT_EQ(callStack()[callStack().size() - 2].self.asObject(), obj);
    EXPECT_EQ(callStack()[callStack().size() - 2].params.size(), 2u);
  }
  // A level beyond the stack's depth gives an empty list.
  EXPECT_TRUE(framePrivates(5).empty());
}

// A routine called by name that opens its own frame shows once in the stack, with its line,
// and its privates end with it; the caller's privates stay its own.
TEST(Vars, RoutineCalledByNameTakesOverItsCallFrame) {
  std::vector<std::pair<std::string, int>> seen;
  size_t depthInside = 0;
  registerFunction("RT_ADOPTS", [&](Args) {
    // Takes over the call mark that callFunction pushed, because its name matches.
    FrameGuard frame("RT_ADOPTS", 7);
    declarePrivate("RT_OWN", Value(1));
    for (const auto& f : callStack()) seen.push_back({f.name, f.line});
    depthInside = callStack().size();
    EXPECT_EQ(framePrivates(0).size(), 1u);
    EXPECT_EQ(framePrivates(1).size(), 1u);  // the caller's RT_MINE
    return Value();
  });
  FrameGuard caller("RT_CALLER");
  declarePrivate("RT_MINE", Value(2));
  size_t before = callStack().size();
  callFunction("RT_ADOPTS");
  // The routine adds one frame, not two: the call mark and its FrameGuard share it.
  EXPECT_EQ(depthInside, before + 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"RT_ADOPTS", 7}));
  EXPECT_EQ(callStack().size(), before);
  EXPECT_FALSE(varExists("RT_OWN"));
  EXPECT_TRUE(varExists("RT_MINE"));
}

// What a test changes in the runtime is gone after ResetState(): the state is the one a
// fresh process has after registering the program's functions.
TEST(State, ResetStatePutsTheRuntimeBackAsAtStart) {
  declarePublic("RT_PUB", Value(1));
  declarePrivate("RT_PRIV", Value(2));
  settings().exact = true;
  settings().dateFormat = "dd-mm-yyyy";
  settings().decimals = 4;
  registerFunction("RT_ADDED", [](Args) { return Value(1); });
  registerFunction("UPPER", [](Args) { return Value("replaced"); });
  // Compiled before the reset, to see how an existing block finds its functions afterwards.
  BlockPtr callsAdded = compile("RT_ADDED()");
  ASSERT_TRUE(callsAdded);
  EXPECT_EQ(callsAdded->call({}).asInt(), 1);
  pushKey(65);
  setKey(-1, compile("1"));
  setErrorHandler([](const ErrorPtr&) { return Value(7); });
  setEvalBudget(1);

  ResetState();
  EXPECT_FALSE(varExists("RT_PUB"));
  EXPECT_FALSE(varExists("RT_PRIV"));
  Settings fresh;
  EXPECT_EQ(settings().exact, fresh.exact);
  EXPECT_EQ(settings().dateFormat, fresh.dateFormat);
  EXPECT_EQ(settings().decimals, fresh.decimals);
  EXPECT_EQ(findFunction("RT_ADDED"), nullptr);
  // Registering UPPER above replaced the program's version, and the reset brings that version
  // back.
  EXPECT_EQ(evalText("UPPER('abc')").asString(), "ABC");  // the program's own again
  EXPECT_EQ(inkey(-1), 0);
  EXPECT_EQ(lastKey(), 0);
  EXPECT_EQ(keyAction(-1), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(evalText("1+1").asInt(), 2);  // no budget
  // The compiled call finds its function gone (the default handler breaks), and again once
  // it is registered anew.
  Value broke;
  EXPECT_FALSE(protect([&] { callsAdded->call({}); }, [&](const Value& v) { broke = v; }));
  ASSERT_TRUE(broke.as<Error>());
  EXPECT_EQ(broke.as<Error>()->genCode, EG_NOFUNC);
  registerFunction("RT_ADDED", [](Args) { return Value(3); });
  // The block looks its function up by name at each call, so the newly registered one answers 3.
  EXPECT_EQ(callsAdded->call({}).asInt(), 3);
}

TEST(Text, CodePages) {
  // W turns the source's UTF-8 into single-byte text, and cp1252ToUtf8 reverses it.
  EXPECT_EQ(W("Menú"), std::string("Men\xFA"));
  EXPECT_EQ(cp1252ToUtf8("Men\xFA"), "Menú");
  EXPECT_EQ(cp850ToCp1252("\xA2\xA0\xA1\xA4"), std::string("\xF3\xE1\xED\xF1"));  // ó á í ñ
}

TEST(Text, TrimSpacesTakesOnlyTheSpacesAtTheEnds) {
  // Tabs and carriage returns count as content; only spaces at either end are removed.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"   ", ""}, {"ab", "ab"}, {"  a b  ", "a b"}, {"\tab \r", "\tab \r"}, {" x", "x"}, {"x ", "x"}})
    EXPECT_EQ(trimSpaces(in), out) << "[" << in << "]";
}

TEST(Values, DatesAndTypes) {
  EXPECT_TRUE(Value::date(2023, 2, 29).asDate().empty());
  // 2024 is a leap year, so 1 March is two day numbers after 28 February; the worked numbers are
  // in Value::date.
  EXPECT_EQ(Value::date(2024, 3, 1).asDate().jd - Value::date(2024, 2, 28).asDate().jd, 2);
  EXPECT_EQ(Value().typeLetter(), 'U');
  EXPECT_EQ(Value::array().typeLetter(), 'A');
}
