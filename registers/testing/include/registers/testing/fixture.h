// A scratch program folder with the tables created, every module registered, the prompts
// scripted; helpers that seed vehicles, types and movements and
// drive the register window and the entry dialog while they run.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/modules.h"
#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "controls/combobox.h"
#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/gdi.h"
#include "kit/screenshot.h"
#include "kit/services.h"
#include "kit/window.h"
#include "kit/winapi.h"
#include "registers/registers.h"
#include "registers/reportdlgs.h"
#include "rt/ops.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_ui/testing/report_links.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/dictionary.h"
#include "tables/errorsys.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/bases.h"
#include "tables/tables.h"
#include "tables/varpubli.h"
#include "kit/testing.h"

namespace regtest {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

inline void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs act(window) inside the first modal loop shown while find() answers its window, once that
// window is up; fails the test, naming `what`, when it never showed. Keep the object alive while
// the call that opens the window runs.
class WhenShown {
 public:
  template <class Find, class Act>
  WhenShown(std::string what, Find find, Act act) {
    script_.expect(std::move(what), [find](const kit::ModalEvent&) { return bool(find()); },
                   [find, act](const kit::ModalEvent&) {
                     auto w = find();
                     ASSERT_TRUE(w);
                     act(w);
                   });
  }

 private:
  kittest::DialogScript script_;
};

struct Movement {
  std::string date;  // "YYYYMMDD"
  std::string plate, group, sub, detail;
  double km = 0, value = 0, qty = 0;
};

class RegistersTest : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/rbregXXXXXX";
    dir = mkdtemp(tmpl);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kit::Init();
    kit::SetRegistryFile(dir + "/registry.ini");
    rb::resetStartupState();  // no main frame or look of another test
    rb::registerModules();
    rt::settings().deleted = true;
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
    rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true)});
    rb::varPublicas();
    rb::publiBases();
    rb::creaIniPathBmps();
    rb::ponePathsBmps();
    prev = rb::setPrompts(&p);
    rb::setTraceWriter([](const std::string&) {});
    rb::errorSys();
    rb::writeDictionary("");  // shipped with the program
    rb::startTables();
    rb::waitRed(Value(0.2));
    engine().closeAll();
    p.clear();
  }
  void TearDown() override {
    engine().closeAll();
    rt::setErrorHandler(rt::defaultErrorHandler);
    rb::setPrompts(nullptr);
    rt::setVar("_ME", Value());
    kit::SetRegistryFile("");
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }

  // ---- seeding through the table layer ----
  template <class F>
  static void withTable(const char* file, const char* index, F f) {
    int prev = engine().current();
    ASSERT_TRUE(engine().use(true, file, "SEED", 1, false));
    WorkArea* w = rt::dbf::currentArea();
    if (index) w->orderListAdd(index);
    f(w);
    w->commit();
    engine().close(w->number());
    if (engine().area(prev)) engine().select(prev);
  }
  static void put(WorkArea* w, const char* f, const Value& v) { w->fieldPut(w->fieldPos(f), v); }
  static Value dateOf(const std::string& s) {
    return Value::date(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
  }
  static void addVehicle(const char* plate, const char* brand, const char* line) {
    withTable("DATA\\DatVehic.dbf", "DATA\\DatVehix.cdx", [&](WorkArea* w) {
      w->append(true);
      put(w, "PLACA", Value(plate));
      put(w, "MARCA", Value(brand));
      put(w, "LINEA", Value(line));
    });
  }
  static void addGroup(const std::string& group, std::vector<std::string> subs) {
    withTable("TipoEgre.dbf", "TipoEgrx.cdx", [&](WorkArea* w) {
      w->append(true);
      put(w, "GRUPO", Value(group));
      put(w, "LGRUPO", Value(true));
      for (auto& s : subs) {
        w->append(true);
        put(w, "GRUPO", Value(group));
        put(w, "SUBGRUPO", Value(s));
        put(w, "LGRUPO", Value(false));
      }
    });
  }
  static void addIncomeType(const std::string& type) {
    withTable("TipoIngr.dbf", "TipoIngx.cdx", [&](WorkArea* w) {
      w->append(true);
      put(w, "GRUPO", Value(type));
    });
  }
  static void addExpense(const Movement& m) {
    withTable("DATA\\DatEgre1.dbf", "DATA\\DatEgr1x.cdx", [&](WorkArea* w) {
      w->append(true);
      put(w, "FECH_EGR", dateOf(m.date));
      put(w, "PLACA", Value(m.plate));
      put(w, "TIP_EGR", Value(m.group));
      put(w, "SUBT_EGR", Value(m.sub));
      put(w, "DETALLE", Value(m.detail));
      put(w, "KILOMETR", Value(m.km));
      put(w, "VALOR", Value(m.value));
      put(w, "GALONES", Value(m.qty));
    });
  }
  static void addIncome(const Movement& m) {
    withTable("DATA\\DatIngr1.dbf", "DATA\\DatIng1x.cdx", [&](WorkArea* w) {
      w->append(true);
      put(w, "FECH_ING", dateOf(m.date));
      put(w, "PLACA", Value(m.plate));
      put(w, "TIP_ING", Value(m.group));
      put(w, "DETALLE", Value(m.detail));
      put(w, "VALOR", Value(m.value));
    });
  }
  // Every live record of a table, as "field=value" texts of the fields asked for.
  static std::vector<std::vector<std::string>> rows(const char* file, std::vector<const char*> fields) {
    std::vector<std::vector<std::string>> out;
    withTable(file, nullptr, [&](WorkArea* w) {
      for (w->goTop(); !w->eof(); w->skip(1)) {
        std::vector<std::string> r;
        for (auto f : fields) {
          Value v = w->fieldGet(w->fieldPos(f));
          std::string s = v.isDate()     ? rt::callFunction("DTOS", std::vector<Value>{v}).asString()
                          : v.isNumber() ? std::to_string(v.asDouble())
                                         : v.asString();
          while (!s.empty() && s.back() == ' ') s.pop_back();
          r.push_back(s);
        }
        out.push_back(r);
      }
    });
    return out;
  }

  // ---- driving the windows ----
  // Opens the register window, runs body while it is open, then leaves through "Salir".
  void inRegister(const rb::RegisterKind& kind, std::function<void(rb::RegisterWindow&)> body) {
    bool ran = false;
    {
      WhenShown shown(kind.title, [] { return rb::openRegisterWindow(); }, [&](rb::RegisterWindow* w) {
        ran = true;
        pump();
        body(*w);
        if (rb::openRegisterWindow() == w && !w->closeFlag) w->salir();
      });
      rb::openRegister(kind);
    }
    pump();
    ASSERT_TRUE(ran) << "the register window did not open";
  }
  // Runs an action of the register page; body runs while the entry dialog it opens is up
  // (left through "&Salir" when the body did not close it). Answers whether it opened.
  bool inEntry(std::function<void()> action, std::function<void(rb::EntryDialog&)> body) {
    bool ran = false;
    kittest::DialogScript script;
    script.expect(
        "the entry dialog",
        [](const kit::ModalEvent& e) {
          rb::EntryDialog* d = rb::openEntryDialog();
          return d && d->dlg->hWnd == e.hWnd;
        },
        [&](const kit::ModalEvent&) {
          rb::EntryDialog* e = rb::openEntryDialog();
          ran = true;
          pump();
          body(*e);
          if (rb::openEntryDialog() == e && !e->closeFlag) e->salir();
        });
    action();
    // Some actions refuse before the dialog opens: not showing it is an answer here.
    script.forget();
    pump();
    return ran;
  }
  static void edit(rb::RegisterWindow& w, const char* mode) {
    rb::editMovement(*w.kind, mode, w.alias, Value(rt::ObjectPtr(w.browse)));
  }
  static kit::HWND item(rb::EntryDialog& e, int id) { return kit::GetDlgItem(e.dlg->hWnd, id); }
  static void press(kit::HWND h) {
    kit::SendMessage(h, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(2, 2));
    pump();
    kit::SendMessage(h, kit::WM_LBUTTONUP, 0, kit::MAKELONG(2, 2));
    pump();
  }
  static void key(kit::HWND h, Qt::Key k) {
    QTest::keyClick(kit::WidgetOf(h), k);
    pump();
  }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string varText(const char* name) { return trimmed(rt::getVar(name).asString()); }
  static std::string cell(rb::RegisterWindow& w, int row, int col) {
    return trimmed(w.browse->CellText(row, col));
  }
  std::vector<std::string> stops() const {
    std::vector<std::string> v;
    for (auto& a : p.asked)
      if (a.kind == "stop") v.push_back(a.text);
    return v;
  }

  std::string dir;
  std::filesystem::path oldCwd;
  rb::ScriptedPrompts p;
  rb::Prompts* prev = nullptr;
};

// The fixture's catalogue: two fuel groups, a plain group and a group without subgroups.
inline void seedCatalogue() {
  RegistersTest::addGroup("COMBUSTIBLE ACPM", {"DIESEL"});
  RegistersTest::addGroup("COMBUSTIBLE GAS VEH.", {"GNV"});
  RegistersTest::addGroup("COMBUSTIBLE GASOLINA", {"CORRIENTE", "EXTRA"});
  RegistersTest::addGroup("MANTENIMIENTO", {"ACEITE", "FRENOS"});
  RegistersTest::addGroup("ZZ SIN SUBGRUPOS", {});
}

inline long long groupRow(const std::string& name) {
  auto& items = rt::getVar("AGRUPO").asArray()->items;
  for (size_t i = 0; i < items.size(); ++i)
    if (RegistersTest::trimmed(items[i].asArray()->items[0].asString()) == name) return (long long)i + 1;
  return 0;
}

// Moves the group list's cursor with the arrow keys, as the user does.
inline void moveGroup(rb::EntryDialog& e, const std::string& name) {
  long long to = groupRow(name);
  ASSERT_GT(to, 0) << name;
  kit::HWND h = e.groupList->hWnd;
  while (e.dlg->hWnd && e.groupList->nArrayAt < to) RegistersTest::key(h, Qt::Key_Down);
  while (e.dlg->hWnd && e.groupList->nArrayAt > to) RegistersTest::key(h, Qt::Key_Up);
}

using rbtesting::expectReadableLinks;

}  // namespace regtest
