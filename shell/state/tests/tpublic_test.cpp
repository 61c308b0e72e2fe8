/*
 * Tests TPublic, a store of named values reached through messages, whose names ignore case and
 * surrounding blanks and come back upper-cased. Reading an unknown name raises BASE/1004, and
 * assigning a new name on a strict object raises 1005. The object keeps a remembered position and
 * name pair, and Save and Restore copy the entries deeply. The ErrorLog fixture swaps in a handler
 * that records each error and answers NIL, so a failing operation goes on and its error can be
 * checked afterwards. The table-driven cases each get a fresh object from TPublic::create with
 * their own automatic flag.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rt/runtime.h"
#include "shell_state/shell.h"
#include "shell_state/tpublic.h"

using namespace rt;
using rb::TPublic;

namespace {

// Records every raised error and lets the operation go on with NIL.
struct ErrorLog : ::testing::Test {
  // Errors in the order they were raised; EdgeCases clears the list before each case.
  std::vector<ErrorPtr> errors;
  // The handler that setErrorHandler returns, put back in TearDown so that no other test sees this
  // one.
  ErrorHandler old;
  void SetUp() override {
    // Answering an empty Value makes the failed operation itself yield NIL, which the failing read
    // at Contr8 then shows.
    old = setErrorHandler([this](const ErrorPtr& e) {
      errors.push_back(e);
      return Value();
    });
  }
  void TearDown() override { setErrorHandler(old); }
};

// The names in the entries' order, as stored: added "a" comes back as "A".
std::vector<std::string> keys(const TPublic& p) {
  std::vector<std::string> k;
  for (auto& e : p.entries()) k.push_back(e.first);
  return k;
}

// Assignment is the member name sent with a leading underscore and one argument, so "Ntop" is sent
// as "_Ntop"; the send's result is passed back.
Value assign(Object& o, std::string_view member, const Value& v) {
  std::string m = "_" + std::string(member);
  return o.send(m, Args(&v, 1));
}

}  // namespace

// automatic false makes a strict object, which refuses new names by assignment; run gets the
// object and the shared error list.
struct TPublicCase {
  const char* name;
  bool automatic;
  std::function<void(TPublic&, std::vector<ErrorPtr>&)> run;
};

using TPublicCases = ErrorLog;

// Each case runs under its own trace label, with an emptied error list and a new object.
TEST_F(TPublicCases, EdgeCases) {
  const TPublicCase cases[] = {
      {"names ignore case and blanks", true,
       [](TPublic& p, std::vector<ErrorPtr>& errs) {
         p.call("Add", "nTop", 0);
         EXPECT_EQ(p.send("NTOP").asInt(), 0);
         assign(p, "Ntop", 5);
         EXPECT_EQ(p.send("ntop").asInt(), 5);
         // Get trims the blanks, so "  nTOP " finds the entry NTOP.
         EXPECT_EQ(p.call("Get", "  nTOP ").asInt(), 5);
         EXPECT_EQ(p.count(), 1);
         EXPECT_TRUE(errs.empty());
       }},
      {"assignment creates, reading an unknown member is 1004", true,
       [](TPublic& p, std::vector<ErrorPtr>& errs) {
         EXPECT_TRUE(assign(p, "Contr9", 1).isNil());  // the assignment yields nothing
         EXPECT_EQ(keys(p), std::vector<std::string>{"CONTR9"});
         Value v = p.send("Contr8");
         EXPECT_TRUE(v.isNil());
         ASSERT_EQ(errs.size(), 1u);
         EXPECT_EQ(errs[0]->subSystem, "BASE");
         EXPECT_EQ(errs[0]->subCode, 1004);
         EXPECT_EQ(errs[0]->severity, ES_ERROR);
         // The operation is "TPUBLIC:" followed by the member name in upper case.
         EXPECT_EQ(errs[0]->operation, "TPUBLIC:CONTR8");
         EXPECT_EQ(errorMessageLine(*errs[0]), "Error BASE/1004  Message not found: TPUBLIC:CONTR8");
         EXPECT_EQ(keys(p), std::vector<std::string>{"CONTR9"});  // reading never creates
         // After the failed read the remembered pair is empty: position 0 and name "".
         EXPECT_EQ(p.rememberedPos(), 0);
         EXPECT_EQ(p.rememberedName(), "");
       }},
      {"a strict object refuses new names with 1005", false,
       [](TPublic& p, std::vector<ErrorPtr>& errs) {
         // On the strict object this assignment raises 1005 and adds nothing.
         assign(p, "nLeft", 3);
         ASSERT_EQ(errs.size(), 1u);
         EXPECT_EQ(errs[0]->subCode, 1005);
         EXPECT_EQ(errs[0]->operation, "TPUBLIC:NLEFT");
         EXPECT_EQ(errorMessageLine(*errs[0]), "Error BASE/1005  Message not found: TPUBLIC:NLEFT");
         EXPECT_EQ(p.count(), 0);
         p.add("nLeft", 1);  // Add still works on a strict object, and then assignment does
         assign(p, "NLEFT", 4);
         EXPECT_EQ(p.get("nleft").asInt(), 4);
         EXPECT_EQ(errs.size(), 1u);
       }},
      {"Del of the middle entry keeps the order", true,
       [](TPublic& p, std::vector<ErrorPtr>&) {
         for (const char* k : {"a", "b", "c", "d"}) p.add(k, Value(k));
         // Positions count from 1, so the fourth entry "d" is at 4.
         EXPECT_EQ(p.getPos("d"), 4);
         p.call("Del", "B");
         EXPECT_EQ(keys(p), (std::vector<std::string>{"A", "C", "D"}));
         // Deleting B moves D from 4 to 3, and GetPos of a name that is gone answers 0.
         EXPECT_EQ(p.getPos("D"), 3);
         EXPECT_EQ(p.get("c").asString(), "c");
         EXPECT_EQ(p.call("GetPos", "b").asInt(), 0);
         p.del("zz");  // unknown: nothing happens
         EXPECT_EQ(p.count(), 3);
       }},
      {"Save and Restore", true,
       [](TPublic& p, std::vector<ErrorPtr>&) {
         p.add("n", 1);
         p.add("list", Value::array({Value(1), Value(2)}));
         // Save answers a list of name-value pairs, so saved item 1 is the LIST pair and that
         // pair's item 1 is the list itself.
         Value saved = p.send("Save");
         assign(p, "n", 2);
         p.get("list").asArray()->items.push_back(Value(3));  // changes the live array in place
         p.add("extra", true);
         // The saved copy still holds two pairs and a two-item list after the live changes, so
         // Save copied deeply.
         EXPECT_EQ(saved.asArray()->items.size(), 2u);
         EXPECT_EQ(saved.asArray()->items[1].asArray()->items[1].asArray()->items.size(), 2u);
         // Restore replaces every entry with the saved ones, which drops "extra", and answers a
         // list.
         Value back = p.call("Restore", saved);
         EXPECT_TRUE(back.isArray());
         EXPECT_EQ(keys(p), (std::vector<std::string>{"N", "LIST"}));
         EXPECT_EQ(p.get("n").asInt(), 1);
         EXPECT_EQ(p.get("list").asArray()->items.size(), 2u);
         p.get("list").asArray()->items.clear();  // the restored list is a copy, not the saved one
         EXPECT_EQ(saved.asArray()->items[1].asArray()->items[1].asArray()->items.size(), 2u);
       }},
      {"Add of an existing name replaces its value", true,
       [](TPublic& p, std::vector<ErrorPtr>&) {
         p.add("Contr1", 1);
         p.add("x", 2);
         // " CONTR1 " is trimmed and matches the existing entry, which keeps its first place and
         // takes the new value.
         p.call("Add", " CONTR1 ", "uno");
         EXPECT_EQ(keys(p), (std::vector<std::string>{"CONTR1", "X"}));
         EXPECT_EQ(p.send("contr1").asString(), "uno");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // The object is built with the case's automatic flag.
    auto p = TPublic::create(c.automatic);
    c.run(*p, errors);
  }
}

using TPublicMethods = ErrorLog;

// Even on a default object, which creates names by assignment, Set of an unknown name raises 1005
// and Get raises 1004; neither creates an entry.
TEST_F(TPublicMethods, GetAndSetOfUnknownNamesRaiseAndCreateNothing) {
  auto p = TPublic::create();
  p->add("a", 1);
  p->call("Set", "b", 2);
  p->call("Get", "c");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->subCode, 1005);
  EXPECT_EQ(errors[0]->operation, "TPUBLIC:B");
  EXPECT_EQ(errors[1]->subCode, 1004);
  EXPECT_EQ(keys(*p), std::vector<std::string>{"A"});
  p->call("Set", "A", 7);
  EXPECT_EQ(p->get("a").asInt(), 7);
}

TEST_F(TPublicMethods, ABreakingHandlerLeavesEntriesUnchanged) {
  // Here the handler breaks out with the error as its value instead of answering NIL; protect
  // reports the break with false and hands the value to the second callback.
  setErrorHandler([](const ErrorPtr& e) -> Value { doBreak(Value(std::static_pointer_cast<Object>(e))); });
  auto p = TPublic::create(false);
  p->add("keep", 1);
  Value caught;
  EXPECT_FALSE(protect([&] { assign(*p, "other", 2); }, [&](const Value& v) { caught = v; }));
  auto e = caught.as<Error>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->subCode, 1005);
  // The refused assignment left the entries as they were.
  EXPECT_EQ(keys(*p), std::vector<std::string>{"KEEP"});
}

TEST_F(TPublicMethods, RememberedPairFollowsTheEntries) {
  auto p = TPublic::create();
  p->add("a", 1);
  p->add("b", 2);
  // Add points the pair at the entry just added: B at position 2.
  EXPECT_EQ(p->rememberedName(), "B");
  EXPECT_EQ(p->rememberedPos(), 2);
  // Reading a member points the pair at that entry, and nPos reads the position back.
  p->send("A");
  EXPECT_EQ(p->rememberedPos(), 1);
  EXPECT_EQ(p->send("nPos").asInt(), 1);
  p->del("a");  // the entry it pointed at moved: the pair is cleared
  EXPECT_EQ(p->rememberedPos(), 0);
  // After the delete, B is first, so reading it sets position 1.
  EXPECT_EQ(p->send("b").asInt(), 2);
  EXPECT_EQ(p->rememberedPos(), 1);
  assign(*p, "cName", "A");  // no entry of that name: the pair stays
  EXPECT_EQ(p->rememberedName(), "B");
  // Release empties both the entries and the pair, and the object stays usable.
  p->send("Release");
  EXPECT_EQ(p->count(), 0);
  EXPECT_EQ(p->rememberedName(), "");
  assign(*p, "again", 1);  // still usable
  EXPECT_EQ(p->call("nCount").asInt(), 1);
  EXPECT_TRUE(errors.empty());
}

// Assigned from outside (the object inspector does), the remembered pair takes an entry by
// position or by name, or nothing, and keeps away whatever would designate no entry.
TEST_F(TPublicMethods, TheRememberedPairTakesAnEntryOrNothing) {
  // From A,B the pair goes: nPos 1 gives 1,A; nPos 3 is out of range and nPos "2" is not a number,
  // so both keep 1,A; cName " b " gives 2,B; "c" keeps 2,B; nPos 0 gives 0,""; "a" gives 1,A; ""
  // gives 0,"".
  auto p = TPublic::create();
  p->add("a", 1);
  p->add("b", 2);
  struct Case {
    const char* member;
    Value v;
    int pos;
    std::string name;
  } cases[] = {{"nPos", Value(1), 1, "A"},    {"nPos", Value(3), 1, "A"},      {"nPos", Value("2"), 1, "A"},
               {"cName", Value(" b "), 2, "B"}, {"cName", Value("c"), 2, "B"},  {"nPos", Value(0), 0, ""},
               {"cName", Value("a"), 1, "A"}, {"cName", Value(""), 0, ""}};
  for (const auto& c : cases) {
    assign(*p, c.member, c.v);
    EXPECT_EQ(p->rememberedPos(), c.pos) << c.member << " " << c.v.asString();
    EXPECT_EQ(p->rememberedName(), c.name) << c.member << " " << c.v.asString();
  }
  // nPos and cName are members, so assigning them creates no entries even on an automatic object.
  EXPECT_EQ(keys(*p), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(errors.empty());
}

// Add with no name answers the object itself; a non-text name (5) or a blank one adds nothing, and
// IsDef with no name answers false.
TEST_F(TPublicMethods, NamesMissingOrNotTextAreIgnoredByAddIsDefAndGetPos) {
  auto p = TPublic::create();
  Value self = p->send("Add");
  EXPECT_EQ(self.asObject(), p);
  p->call("Add", 5, 1);
  p->call("Add", "   ", 1);
  EXPECT_EQ(p->count(), 0);
  EXPECT_FALSE(p->send("IsDef").asBool());
  p->add("x", Value());
  EXPECT_TRUE(p->call("IsDef", "X").asBool());  // a value of nothing is still an entry
  EXPECT_TRUE(p->send("x").isNil());
  EXPECT_TRUE(errors.empty());
}

TEST_F(TPublicMethods, NewResetsAndSetsTheFlag) {
  auto p = TPublic::create();
  p->add("a", 1);
  // New empties the entries, answers the object and sets lAutomatic from its argument; without an
  // argument the flag becomes true.
  Value r = p->call("New", false);
  EXPECT_EQ(r.asObject(), p);
  EXPECT_EQ(p->count(), 0);
  EXPECT_FALSE(p->send("lAutomatic").asBool());
  p->send("New");
  EXPECT_TRUE(p->lAutomatic);
}

// A non-list given to Restore raises an argument error and keeps the entries.
TEST_F(TPublicMethods, RestoreRefusesWhatIsNotAList) {
  auto p = TPublic::create();
  p->add("a", 1);
  p->call("Restore", "text");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->genCode, EG_ARG);
  EXPECT_EQ(p->count(), 1);
  // Malformed pairs are left out, names normalised, duplicates merged.
  p->call("Restore", Value::array({Value::array({Value(" b "), Value(1)}), Value(3),
                                   Value::array({Value("B"), Value(2)}), Value::array({Value("c")})}));
  // The " b " and "B" pairs merge into B with the later value 2, the bare 3 is left out, and ["c"]
  // with only a name still makes entry C.
  EXPECT_EQ(keys(*p), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(p->get("b").asInt(), 2);
}

// The copy keeps sharing: the two references to inner become two references to one new array, and
// outer's reference to itself becomes the copy's reference to itself.
TEST(TPublicCopy, DeepCopyKeepsSharedAndCyclicArrays) {
  auto inner = std::make_shared<Array>();
  auto outer = std::make_shared<Array>();
  outer->items = {Value(inner), Value(inner), Value(outer)};
  Value c = rb::deepCopy(Value(outer));
  auto& items = c.asArray()->items;
  EXPECT_NE(items[0].asArray(), inner);
  EXPECT_EQ(items[0].asArray(), items[1].asArray());
  EXPECT_EQ(items[2].asArray(), c.asArray());
  outer->items.clear();  // break the cycles for the leak checker
  c.asArray()->items.clear();
}

// After registration the script function TPUBLIC builds an automatic object whose class name is
// TPUBLIC.
TEST(TPublicScripts, ClassFunctionIsRegistered) {
  rb::registerShellFunctions();
  Value o = callFunction("TPUBLIC");
  auto p = o.as<TPublic>();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->lAutomatic);
  EXPECT_EQ(p->className(), "TPUBLIC");
}
