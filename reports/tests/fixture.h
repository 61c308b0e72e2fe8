// A scratch program folder as the current folder, the runtime, engine, table layer and
// report functions registered, the globals created, the error handler installed and the
// prompts, message boxes and sounds scripted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include "app/modules.h"
#include "controls/register.h"
#include "browse/xbrowse.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/services.h"
#include "kit/window.h"
#include "printing/printer.h"
#include "reports/reports.h"
#include "rt/console.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/dialogs.h"
#include "shell_state/shell.h"
#include "tables/errorsys.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"

namespace reptest {

using rt::Value;

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six trailing X's in place, so the template has to be a writable array
    // rather than a string literal; dir then holds the new folder's path.
    char tmpl[] = "/tmp/rbreportsXXXXXX";
    dir = mkdtemp(tmpl);
    // The old folder is kept so TearDown can step out of the scratch folder before deleting it.
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kit::Init();
    rb::resetPrintingState();  // no printer, preview or report of another test
    // The static flag makes registerModules run only for the first test in the process; later
    // tests reuse that registration.
    static bool once = false;
    if (!once) {
      rb::registerModules();
      once = true;
    }
    // The registry file sits inside the scratch folder, so remove_all in TearDown deletes it with
    // everything else.
    kit::SetRegistryFile(dir + "/registry.ini");
    rt::settings().deleted = true;
    rt::settings().console = false;
    rt::settings().printer = false;
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
    rb::varPublicas();
    // setPrompts hands back the prompts it replaces, kept in prev; from here on every prompt goes
    // to p, whose asked list records the calls and whose answers the tests script.
    prev = rb::setPrompts(&p);
    rb::setTraceWriter([](const std::string&) {});
    rb::errorSys();
    // Installed after errorSys. A program exit becomes an exception carrying the last prompt's
    // text, so a test that would end the program fails and shows what was asked last.
    rb::setProgramExit([this](int code) {
      std::string last = p.asked.empty() ? std::string() : p.asked.back().text;
      throw std::runtime_error("program exit " + std::to_string(code) + " after: " + last);
    });
    // waitRed returns the setting it replaces; IncInfAd's test sets it to 0 for one call and
    // restores the old value.
    rb::waitRed(Value(1));
    sounds.clear();
    kit::SetSoundHook([this](const std::string& r) { sounds.push_back(r); });
    // Every message box is recorded as "kind:text" and answered true.
    kit::SetMsgHook([this](const std::string& kind, const std::string& text, const std::string&) {
      boxes.push_back(kind + ":" + text);
      return true;
    });
    // Scripts run by name, such as EJECUTAR's "FORMA" or the body named in cCuerpo, are written
    // into this subfolder.
    std::filesystem::create_directory(dir + "/INFORMES");
  }
  void TearDown() override {
    // Tables are closed first so no table file is still held open when the folder is removed
    // below.
    rt::dbf::engine().closeAll();
    rt::setErrorHandler(rt::defaultErrorHandler);
    rb::setPrompts(nullptr);
    kit::SetSoundHook(nullptr);
    kit::SetMsgHook(nullptr);
    kit::SetChooserHook(nullptr);
    rt::setConsoleWriter(nullptr);
    rt::closeOutputFiles();
    rt::clearKeys();
    kit::SetRegistryFile("");
    // The scratch folder is the current folder, so the old one is restored before remove_all
    // deletes it.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }
  Value call(const char* name, std::vector<Value> v = {}) { return rt::callFunction(name, rt::Args(v)); }
  Value eval(const std::string& text) { return rt::evalText(text); }
  // Binary mode keeps the "\r\n" line ends of the scripts byte for byte.
  void write(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir + "/" + rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) {
    // A missing file gives a failed stream, and the iterator pair then yields an empty string.
    std::ifstream in(dir + "/" + rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(dir + "/" + rel); }
  // A table with the given fields and rows (each row's values in field order).
  void makeTable(const std::string& file, const std::vector<rt::dbf::FieldInfo>& fields,
                 const std::vector<std::vector<Value>>& rows) {
    auto& e = rt::dbf::engine();
    // An ASSERT in this void helper returns only from the helper; TearDown's closeAll still closes
    // the area if it was left open.
    ASSERT_TRUE(e.create(file, fields));
    ASSERT_TRUE(e.use(true, file, "MKTAB", 0, false));
    auto* w = rt::dbf::currentArea();
    for (const auto& r : rows) {
      ASSERT_TRUE(w->append(true));
      // Field numbers are 1-based, so the value at index i goes to field i + 1.
      for (size_t i = 0; i < r.size(); ++i) w->fieldPut(int(i) + 1, r[i]);
    }
    w->commit();
    e.close(0);
  }
  // The store holding these scripts, back to back.
  void makeStore(const std::vector<std::pair<std::string, std::string>>& scripts) {
    // Each row holds the name, the script's offset in the memo text and its length. For example,
    // {"A","aaa"} and {"B","bb"} give the rows (A,0,3) and (B,3,2) and the text "aaabb".
    std::vector<std::vector<Value>> rows;
    std::string dbt;
    for (const auto& [name, text] : scripts) {
      rows.push_back({Value(name), Value((long long)dbt.size()), Value((long long)text.size())});
      dbt += text;
    }
    makeTable("zqFuente.dbf", {{"NOMBRE", 'C', 12, 0}, {"BEGIN", 'N', 10, 0}, {"LENGTH", 'N', 10, 0}}, rows);
    write("zqFuente.dbt", dbt);
  }

  std::string dir;
  std::filesystem::path oldCwd;
  // Read by the program-exit hook and by each test through asked, answers and count.
  rb::ScriptedPrompts p;
  rb::Prompts* prev = nullptr;
  // Filled by the sound and message-box hooks set in SetUp.
  std::vector<std::string> sounds, boxes;
};

}  // namespace reptest
