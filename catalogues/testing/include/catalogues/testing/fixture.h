// A scratch program folder with the catalogue tables, the kit started offscreen, scripted
// prompts and a scripted entry dialog.
#pragma once

#include <QApplication>
#include <deque>
#include <optional>

#include "browse/xbrowse.h"
#include "catalogues/catalogues.h"
#include "controls/register.h"
#include "controls/widgets.h"
#include "kit/dialog.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "tables/testing/layer_fixture.h"
#include "rt/func.h"
#include "rt/text.h"
#include "shell_ui/startup.h"

namespace cattest {

using rt::Value;

// Prompts that look at the windows each time a long work lets messages through.
class WatchingPrompts : public rb::ScriptedPrompts {
 public:
  std::function<void()> onMessages;
  void letMessagesThrough() override {
    if (onMessages) onMessages();
  }
};

// The table layer's scratch program folder, with the windows' functions and the tables
// started; the name-entry dialog answers from `entries`.
class CatalogueTest : public layertest::LayerTest {
 protected:
  void SetUp() override {
    kit::Init();
    rb::resetStartupState();  // no main frame or look of another test
    LayerTest::SetUp();
    kit::SetRegistryFile(dir + "/registry.ini");
    kit::registerKitFunctions();
    rb::registerControlsFunctions();
    rb::registerBrowseFunctions();
    rb::registerCataloguesFunctions();
    // The Utilities window's backup page and report manager stand in the layers above:
    // stand-ins by their names.
    rt::registerFunction("PAGINABACKU", [](rt::Args a) {
      if (auto pages = a[0].as<rb::TPages>()) pages->AddPage();
      return Value();
    });
    managerCalls = 0;
    rt::registerFunction("MAKEZQFTE", [](rt::Args) {
      ++managerCalls;
      return Value();
    });
    rb::waitRed(Value(0.2));
    rb::startTables();
    rb::setEntryDialog([this](const rb::EntryRequest& r) -> std::optional<std::string> {
      requests.push_back(r);
      if (entries.empty()) return std::nullopt;
      auto e = entries.front();
      entries.pop_front();
      return e;
    });
    p.clear();  // what the start of the tables asked
  }
  static inline int managerCalls = 0;
  void TearDown() override {
    rb::setEntryDialog(nullptr);
    kit::SetRegistryFile("");
    LayerTest::TearDown();
  }

  // The resource name of an editor's dialog.
  static std::string editorName(void (*editor)()) {
    const std::pair<void (*)(), const char*> names[] = {{rb::marcaLineaVh, "DLG_EDITVH"}, {rb::clasificVh, "DLG_EDITCLAS"},
                                                        {rb::aseguradoras, "DLG_ASEGUR"}, {rb::tipoIngreso, "DLG_TIPINGRE"},
                                                        {rb::tipoEgreso, "DLG_GRUPOS"}};
    for (auto& [fn, name] : names)
      if (fn == editor) return name;
    ADD_FAILURE() << "an editor without a dialog name";
    return "";
  }
  // Runs an editor; body runs while its dialog is open, then the dialog closes.
  void withEditor(void (*editor)(), std::function<void(rb::TDialog&)> body) {
    bool ran = false;
    kittest::DialogScript script;
    script.expect(editorName(editor), [&](const kit::ModalEvent&) {
      auto d = rb::editorDialog();
      ASSERT_TRUE(d && d->hWnd);
      body(*d);
      ran = true;
      if (d->hWnd && kit::IsWindow(d->hWnd)) d->End();
    });
    editor();
    script.finish();
    EXPECT_TRUE(ran);
  }
  // Runs the Utilities window; body runs once it shows, then the window closes through its
  // last label, "Salir". Answers whether the body ran.
  bool withUtilities(std::function<void(rb::TDialog&, rb::UtilitiesParts)> body) {
    bool ran = false;
    kittest::DialogScript script;
    script.expect("Utilitarios", [&](const kit::ModalEvent&) {
      auto d = rb::utilitiesWindow();
      ASSERT_TRUE(d && d->hWnd && rb::utilitiesParts().pages);
      QCoreApplication::processEvents();
      body(*d, rb::utilitiesParts());
      ran = true;
      auto salir = rb::utilitiesParts().labels.back();
      ASSERT_TRUE(salir->bLClicked.isBlock());
      salir->bLClicked.asBlock()->call(std::vector<Value>{Value(1), Value(1)});
    });
    rb::mantenimiento();
    script.finish();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(rb::utilitiesWindow());
    return ran;
  }
  static rb::TXBrowsePtr browse(rb::TDialog& d, int id) {
    auto c = d.ControlById(id);
    return c ? std::dynamic_pointer_cast<rb::TXBrowse>(c) : nullptr;
  }
  // The texts of a list (trimmed), as an array browse shows them.
  static std::vector<std::string> listTexts(const char* var) {
    std::vector<std::string> out;
    Value v = rt::getVar(var);
    if (!v.isArray()) return out;
    for (auto& r : v.asArray()->items) {
      std::string t = r.isArray() && !r.asArray()->items.empty() ? r.asArray()->items[0].asString() : r.asString();
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
  }
  // Every live record of a table as "field1|field2".
  static std::vector<std::string> rows(const std::string& file, std::vector<const char*> fields) {
    std::vector<std::string> out;
    auto& e = rt::dbf::engine();
    int prevArea = e.current();
    if (e.use(true, file, "T" + std::to_string(rand() % 100000), 1, true)) {
      int here = e.current();
      auto* w = e.area(here);
      for (w->goTop(); !w->eof(); w->skip(1)) {
        std::string s;
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) s += "|";
          Value v = w->fieldGet(w->fieldPos(fields[i]));
          if (v.isLogical()) s += v.asBool() ? "T" : "F";
          else {
            std::string t = v.asString();
            while (!t.empty() && t.back() == ' ') t.pop_back();
            s += t;
          }
        }
        out.push_back(s);
      }
      e.close(here);
    }
    e.select(prevArea);
    return out;
  }
  // Appends records to a table: each row gives field values in order.
  static void add(const std::string& file, std::vector<const char*> fields, std::vector<std::vector<Value>> data,
                  const std::string& index = "") {
    auto& e = rt::dbf::engine();
    int prevArea = e.current();
    ASSERT_TRUE(e.use(true, file, "ADD" + std::to_string(rand() % 100000), 1, false));
    int here = e.current();
    auto* w = e.area(here);
    if (!index.empty()) w->orderListAdd(index);
    for (auto& r : data) {
      w->append(true);
      for (size_t i = 0; i < fields.size(); ++i) w->fieldPut(w->fieldPos(fields[i]), r[i]);
      w->commit();
      w->unlock(0);
    }
    e.close(here);
    e.select(prevArea);
  }
  std::vector<std::string> stops() const {
    std::vector<std::string> s;
    for (auto& a : p.asked)
      if (a.kind == "stop") s.push_back(a.text);
    return s;
  }

  std::deque<std::optional<std::string>> entries;
  std::vector<rb::EntryRequest> requests;
};

}  // namespace cattest
