// A scratch program folder with the tables created by the table layer, the five tables of the
// records window open under fresh aliases, scripted prompts, and helpers that drive the modal
// dialogs once they are running.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/modules.h"
#include "browse/xbrowse.h"
#include "controls/combobox.h"
#include "controls/get.h"
#include "controls/register.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/dialog.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "kit/window.h"
#include "records/records.h"
#include "records/testing/folder.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_state/shell.h"
#include "shell_ui/startup.h"
#include "tables/bases.h"
#include "tables/dictionary.h"
#include "tables/errorsys.h"
#include "rt/console.h"
#include "tables/fieldvars.h"
#include "tables/maintenance.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/tables.h"
#include "tables/varpubli.h"
#include "tables/testing/other_program.h"

namespace rectest {

using rt::Args;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

inline std::string W(const char* s) { return rt::W(s); }

inline Value date(const char* ymd) { return rt::callFunction("STOD", std::vector<Value>{Value(ymd)}); }

inline void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The other workstation's work, run in the second program (rbtesting::OtherProgram): the table
// opened apart with its index, the record of key found and locked, `work` done on it, written.
inline void elsewhere(const char* table, const std::string& key, std::function<void(WorkArea*)> work) {
  rb::detachTerminal();
  engine().closeAll();
  const rb::TableLayout* l = rb::findLayout(table);
  if (!engine().use(true, rb::tableFileOf(*l), "OTRA", 1, false)) return;
  WorkArea* w = rt::dbf::currentArea();
  w->orderListAdd(rb::indexFileOf(*l));
  w->setOrder(1);
  if (!w->seek(Value(key), false, false) || !w->lockRecord(0, true)) return;
  work(w);
  w->commit();
  w->unlock(0);
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Init();
    rb::resetStartupState();  // no main frame or look of another test
    char tmpl[] = "/tmp/rbrecordsXXXXXX";
    dir = mkdtemp(tmpl);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kit::SetRegistryFile(dir + "/registry.ini");
    static bool once = false;
    if (!once) {
      rb::registerModules();
      once = true;
    }
    rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true)});
    rt::settings().dateFormat = "dd-mm-yyyy";
    rt::settings().century = true;
    rt::settings().deleted = true;
    rb::varPublicas();
    rb::publiBases();
    prev = rb::setPrompts(&p);
    rb::setTraceWriter([](const std::string& s) { if (getenv("RB_TRACE")) fprintf(stderr, "%s\n", s.c_str()); });
    rb::errorSys();
    rb::waitRed(Value(0));
    rectest::startRecordsFolder();
    veh = open("DatVehic", "DtVh");
    own = open("DatPropi", "DtPr");
    drv = open("DatCondu", "DtCn");
    engine().select(area(veh)->number());
    p.clear();
  }
  void TearDown() override {
    for (auto& w : kittest::DropWaits()) ADD_FAILURE() << w << " never opened";
    rb::unregisterTerminal();
    engine().closeAll();
    rt::setErrorHandler(rt::defaultErrorHandler);
    rb::setPrompts(nullptr);
    rt::clearKeys();
    kit::SetWndDefault(nullptr);  // a dialog of this test is no parent for the next one's controls
    kit::SetRegistryFile("");
    for (const char* v : {"_ME"}) rb::publica(v, Value());
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }

  std::string open(const char* table, const char* prefix) {
    const rb::TableLayout* l = rb::findLayout(table);
    std::string alias = rb::getNewAlias(prefix);
    std::vector<Value> a = {Value(rb::tableFileOf(*l)), Value(alias), Value(rb::indexFileOf(*l))};
    rb::dbUse(Args(a));
    area(alias)->setOrder(1);
    area(alias)->goTop();
    return alias;
  }
  // A second work area on the same table: the other workstation.
  std::string other(const char* table) { return open(table, "Otro"); }

  WorkArea* area(const std::string& alias) { return engine().area(engine().areaOf(alias)); }
  void add(const std::string& alias, std::map<std::string, Value> fields) {
    WorkArea* w = area(alias);
    ASSERT_TRUE(w->append(true));
    for (auto& [f, v] : fields) w->fieldPut(w->fieldPos(f), v);
    w->commit();
    w->unlock(0);
  }
  std::string text(const std::string& alias, const char* f) {
    WorkArea* w = area(alias);
    std::string s = w->fieldGet(w->fieldPos(f)).asString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  bool seek(const std::string& alias, const std::string& key) {
    return area(alias)->seek(Value(key), false, false);
  }
  // Visible (not deleted) records of a table.
  long count(const std::string& alias) {
    WorkArea* w = area(alias);
    uint32_t at = w->recno();
    long n = 0;
    for (w->goTop(); !w->eof(); w->skip(1)) ++n;
    w->goTo(at);
    return n;
  }
  void var(const char* name, const Value& v) { rb::publica(name, v); }
  std::string var(const char* name) {
    std::string s = rt::varExists(name) ? rt::getVar(name).asString() : std::string();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // A vehicle with every required field.
  std::map<std::string, Value> vehicle(const std::string& plate, const std::string& doc = "900",
                                       const std::string& owner = "ANA") {
    return {{"PLACA", Value(plate)},      {"MARCA", Value("MAZDA")},        {"LINEA", Value("323")},
            {"MODELO", Value("1999")},    {"CLASE", Value("AUTOMOVIL")},    {"COLOR", Value("ROJO")},
            {"SERVICIO", Value("PARTICULAR")}, {"TIPO", Value("SEDAN")},    {"NU_MOTOR", Value("M1")},
            {"NU_SERIE", Value("S1")},    {"NU_LICENC", Value("L1")},       {"FEC_LIC", date("20200102")},
            {"LUG_EXP", Value("PASTO")},  {"DOC_PROP", Value(doc)},         {"PROPIET", Value(owner)},
            {"FEC_CMP", date("20200101")}};
  }
  // The per-field variables of the vehicle dialog, filled as a complete new vehicle.
  void vehicleVars(const std::string& plate, const std::string& doc = "900", const std::string& owner = "ANA") {
    engine().select(area(veh)->number());
    rb::publica("_ME", Value());
    rb::inicVar();
    // as the dialog holds them: texts as wide as their fields
    const rb::TableLayout* l = rb::findLayout("DatVehic");
    for (auto& [f, v] : vehicle(plate, doc, owner)) {
      Value x = v;
      if (x.isString()) {
        std::string t = x.asString();
        t.resize(size_t(l->field(f)->width), ' ');
        x = Value(t);
      }
      rb::publica("M" + f, x);
    }
    for (const char* f : {"MASEGURAD", "MASEG_OPC"}) rb::publica(f, Value("Seleccione..."));
  }
  void person(const std::string& alias, const std::string& doc, const std::string& name, bool owner,
              std::map<std::string, Value> more = {}) {
    more["DOC_TIP"] = more.count("DOC_TIP") ? more["DOC_TIP"] : Value("1");
    more["DOC_NUM"] = Value(doc);
    more[owner ? "PROPIET" : "CONDUCT"] = Value(name);
    add(alias, more);
  }

  // Runs body once the dialog given by which() is up and its modal loop runs; the test fails at
  // its end when it never opened.
  void when(std::function<rb::TDialogPtr()> which, std::function<void(rb::TDialog&)> body) {
    kittest::WhenShown(
        "a dialog the test waits for",
        [which](const kit::ModalEvent& e) {
          auto d = which();
          return d && d->hWnd == e.hWnd;
        },
        [=, this](const kit::ModalEvent&) {
          pump();
          body(*which());
        });
  }
  static rb::TDialogPtr vehicleDlg() { return rb::openVehicleDialog(); }
  static rb::TDialogPtr ownerDlg() { return rb::openPersonDialog(true); }
  static rb::TDialogPtr driverDlg() { return rb::openPersonDialog(false); }
  static rb::TDialogPtr pickerDlg() { return rb::openPicker(); }

  static kit::HWND item(rb::TDialog& d, int id) { return kit::GetDlgItem(d.hWnd, id); }
  static void focus(rb::TDialog& d, int id) {
    kit::SetFocus(item(d, id));
    pump();
  }
  static void key(kit::HWND h, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(kit::WidgetOf(h), k, m);
    pump();
  }
  static void type(kit::HWND h, const char* t) {
    QTest::keyClicks(kit::WidgetOf(h), t);
    pump();
  }
  // Replaces the field's text by typing (Home, then the text over the picture).
  static void retype(rb::TDialog& d, int id, const char* t) {
    focus(d, id);
    kit::HWND h = item(d, id);
    key(h, Qt::Key_Home);
    type(h, t);
  }
  static void click(rb::TDialog& d, int id) {
    kit::SendMessage(d.hWnd, kit::WM_COMMAND, kit::MAKELONG(id, kit::BN_CLICKED), item(d, id));
    pump();
  }
  // Presses the dialog's buttons captioned so (a picker's "S&elecccionar" or "&Cancelar").
  static void clickCaption(rb::TDialog& d, const std::string& caption) {
    for (auto& c : d.aControls)
      if (c->cCaption == caption) {
        kit::SendMessage(d.hWnd, kit::WM_COMMAND, kit::MAKELONG(c->nId, kit::BN_CLICKED), c->hWnd);
        pump();
      }
  }
  // Once the picker opened by the dialog's look-up button shows, chooses its row or cancels.
  void answerPicker(std::function<rb::TDialogPtr()> which, bool choose) {
    when(which, [choose](rb::TDialog& pk) { clickCaption(pk, choose ? "S&elecccionar" : "&Cancelar"); });
  }
  // A field's check: with `bad` in its variable the field keeps the focus on Tab; with the
  // value it had, it lets the focus go.
  void checkField(rb::TDialog& d, int id, const char* name, const Value& bad, const std::string& what) {
    Value good = rt::getVar(name);
    for (bool refused : {true, false}) {
      focus(d, id);
      var(name, refused ? bad : good);
      rb::CtlFromHWnd(item(d, id))->Refresh();
      key(item(d, id), Qt::Key_Tab);
      pump();
      EXPECT_EQ(hasFocus(d, id), refused) << what << (refused ? " refused" : " passes");
    }
  }
  // A cancel button taken with the mouse: no check of the field the focus leaves.
  static void mouseClick(rb::TDialog& d, int id) {
    kit::HWND b = item(d, id);
    kit::SendMessage(b, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(2, 2));
    pump();
    kit::SendMessage(b, kit::WM_LBUTTONUP, 0, kit::MAKELONG(2, 2));
    pump();
  }
  static void chooseCombo(rb::TDialog& d, int id, const std::string& textCp1252) {
    auto c = std::dynamic_pointer_cast<rb::TComboBox>(rb::CtlFromHWnd(item(d, id)));
    ASSERT_TRUE(c) << id;
    int n = 0;
    for (size_t i = 0; i < c->aItems.size(); ++i)
      if (c->aItems[i] == textCp1252) n = int(i) + 1;
    ASSERT_GT(n, 0) << textCp1252;
    // as the user picks it: the selection changes, then the box reports it
    kit::SendMessage(c->hWnd, kit::CB_SETCURSEL, n - 1, 0);
    c->Change();
    pump();
  }
  static std::string shown(rb::TDialog& d, int id) {
    std::string s = kit::GetWindowText(item(d, id));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static void refreshAll(rb::TDialog& d) {
    for (auto& c : d.aControls) c->Refresh();
    pump();
  }
  static bool hasFocus(rb::TDialog& d, int id) { return kit::GetFocus() == item(d, id); }
  static bool open(rb::TDialog& d) { return d.hWnd && kit::IsWindowVisible(d.hWnd); }

  size_t stops(const std::string& text) const {
    size_t n = 0;
    for (auto& a : p.asked)
      if (a.kind == "stop" && a.text == text) ++n;
    return n;
  }
  size_t asked(const std::string& kind) const { return p.count(kind); }
  std::string lastAlert() const {
    for (auto it = p.asked.rbegin(); it != p.asked.rend(); ++it)
      if (it->kind == "alert") return it->text;
    return {};
  }

  std::string dir;
  std::filesystem::path oldCwd;
  rb::ScriptedPrompts p;
  rb::Prompts* prev = nullptr;
  std::string veh, own, drv;
  const std::string kIncomplete = W("Datos incompletos. Por favor complete la información solicitada.");
};

}  // namespace rectest
