// A scratch program folder as the current folder, the runtime and engine functions
// registered, the globals created, the error handler installed and the prompts scripted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "dbf/path.h"
#include "rt/console.h"
#include "rt/runtime.h"
#include "rt/vars.h"
#include "shell_state/shell.h"
#include "tables/bases.h"
#include "tables/errorsys.h"
#include "tables/maintenance.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/dictionary.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

namespace layertest {

// Each test gets its own scratch folder as the current folder, and a fresh registry of functions,
// globals and prompts. TearDown undoes these in reverse so that the next test starts clean.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rbtablesXXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place and returns a pointer into tmpl, so dir takes a
    // copy before tmpl goes out of scope.
    dir = mkdtemp(tmpl);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    rt::registerStdlib();
    rt::dbf::registerDbfFunctions();
    rb::registerShellFunctions();
    rb::registerTablesFunctions();
    rt::settings().deleted = true;
    rb::varPublicas();
    rb::publiBases();
    // From here on, the scripted p answers every prompt; prev keeps whatever prompts object was
    // installed before.
    prev = rb::setPrompts(&p);
    rb::setTraceWriter([](const std::string&) {});
    rb::errorSys();
    rb::waitRed(rt::Value(3));
    rb::writeDictionary("");  // shipped with the program
  }
  void TearDown() override {
    rb::unregisterTerminal();
    // Tables are closed before the folder is deleted, so no open table still holds its files.
    rt::dbf::engine().closeAll();
    rt::setErrorHandler(rt::defaultErrorHandler);
    rb::setPrompts(nullptr);
    rt::clearKeys();
    // The old folder is made current again before remove_all, so the deleted folder is no longer
    // the working directory.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }
  // Runs a registered function by name, for example call("X", {Value(1)}).
  rt::Value call(const char* name, std::vector<rt::Value> v = {}) { return rt::callFunction(name, rt::Args(v)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(dir + "/" + rel); }
  rt::dbf::WorkArea* cur() { return rt::dbf::currentArea(); }
  // Reads a field of the current record in the current area and strips trailing blanks, so a C
  // field stored as "ANA  " compares equal to "ANA".
  std::string fieldText(const char* f) {
    auto* w = cur();
    std::string s = w->fieldGet(w->fieldPos(f)).asString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  std::string dir;
  std::filesystem::path oldCwd;
  rb::ScriptedPrompts p;
  rb::Prompts* prev = nullptr;
};

// Order numbers run from 1 to orderCount(); names are upper-cased so tests can compare them
// regardless of how a tag's case was stored.
inline std::vector<std::string> tagNames(rt::dbf::WorkArea* w) {
  std::vector<std::string> v;
  for (int i = 1; i <= w->orderCount(); ++i) v.push_back(rt::upper(w->orderName(i)));
  return v;
}

}  // namespace layertest
