// Shared helpers of the engine tests: a scratch folder and an error handler that records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/settings.h"
#include "rt/text.h"

namespace dbftest {

struct Recorder {
  std::vector<rt::ErrorPtr> errors;
};

class DbfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX of tmpl in place and creates a fresh folder, so each test gets
    // its own scratch directory.
    char tmpl[] = "/tmp/dbftestXXXXXX";
    dir = mkdtemp(tmpl);
    // Every error is kept in errors, and the handler answers false. The old handler is saved so
    // TearDown can restore it.
    prevHandler = rt::setErrorHandler([this](const rt::ErrorPtr& e) -> rt::Value {
      errors.push_back(e);
      return rt::Value(false);
    });
    // The deleted setting is reset here and again in TearDown, so a change made by one test does
    // not carry into the next.
    rt::settings().deleted = false;
    rt::dbf::registerDbfFunctions();
  }
  void TearDown() override {
    // All tables are closed before the folder is removed.
    rt::dbf::engine().closeAll();
    rt::setErrorHandler(prevHandler);
    rt::settings().deleted = false;
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Answers 0 when no error has been recorded, otherwise the genCode of the most recent error.
  int lastGen() const { return errors.empty() ? 0 : errors.back()->genCode; }

  std::string dir;
  std::vector<rt::ErrorPtr> errors;
  rt::ErrorHandler prevHandler;
};

// Each tuple holds a field's name, type, length and decimals, in that order.
inline std::vector<rt::dbf::FieldInfo> fields(std::initializer_list<std::tuple<const char*, char, int, int>> l) {
  std::vector<rt::dbf::FieldInfo> v;
  for (auto& [n, t, w, d] : l) {
    rt::dbf::FieldInfo f;
    f.name = n;
    f.type = t;
    f.len = w;
    f.dec = d;
    v.push_back(f);
  }
  return v;
}

inline rt::Value call(const char* name, std::vector<rt::Value> v = {}) {
  return rt::callFunction(name, rt::Args(v));
}

inline std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace dbftest
