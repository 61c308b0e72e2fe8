// A scratch program folder as the current folder, every module registered, the prompts scripted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/state.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "dbf/path.h"
#include "rt/files.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "rt/runtime.h"
#include "rt/vars.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/errorsys.h"
#include "tables/prompts.h"
#include "shell_ui/dialogs.h"
#include "tables/dictionary.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

namespace starttest {

// Each test gets its own temporary folder as current directory, fresh runtime state, every
// function module registered, prompts answered from p and message boxes recorded in boxes.
class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rbstartXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so tmpl must be a writable array; dir keeps the folder
    // it made.
    dir = mkdtemp(tmpl);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kit::Init();
    kit::ResetState();  // no settings of another test
    rt::ResetState();
    rb::ResetControlsState();
    rb::resetStartupState();
    // Registry reads and writes go to a file inside the scratch folder, so values set by one test
    // are removed with it.
    kit::SetRegistryFile(dir + "/registry.ini");
    rt::registerStdlib();
    rt::dbf::registerDbfFunctions();
    kit::registerKitFunctions();
    rb::registerShellFunctions();
    rb::registerTablesFunctions();
    rb::registerStartupFunctions();
    rt::markProgramFunctions();
    rb::varPublicas();
    rb::writeDictionary("");  // shipped with the program
    // Prompts take their answers from p.answers in order and are logged in p.asked; prev keeps
    // what was installed before.
    prev = rb::setPrompts(&p);
    rb::setTraceWriter([](const std::string&) {});
    // Every message box is recorded as kind:text and answered true, so none blocks a test.
    kit::SetMsgHook([this](const std::string& kind, const std::string& text, const std::string&) {
      boxes.push_back(kind + ":" + text);
      return true;
    });
  }
  void TearDown() override {
    // A modal window a test scripted but never saw fails the test.
    for (auto& w : kittest::DropWaits()) ADD_FAILURE() << w << " never showed";
    rt::dbf::engine().closeAll();
    kit::SetMsgHook(nullptr);
    kit::SetChooserHook(nullptr);
    rb::removeGuiPrompts();
    kit::SetRegistryFile("");
    // The old folder is made current again first, because the scratch folder is the current one
    // while it is removed.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }
  static rt::Value call(const char* name, std::vector<rt::Value> v = {}) {
    return rt::callFunction(name, rt::Args(v));
  }
  static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& text) {
    // A bare file name has an empty parent, so "." is used; create_directories on an existing
    // folder does nothing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string dir;
  std::filesystem::path oldCwd;
  rb::ScriptedPrompts p;
  rb::Prompts* prev = nullptr;
  std::vector<std::string> boxes;
};

}  // namespace starttest
