// The standalone entry SELEBACRES driven offscreen: refusals, backup to a folder, restore from it.

#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <fstream>
#include <utility>

#include "catalogues/testing/fixture.h"
#include "copies_folder.h"
#include "controls/say.h"
#include "controls/state.h"
#include "tables/testing/other_program.h"
#include "backup/archive.h"
#include "backup/page.h"
#include "browse/labels.h"
#include "controls/ssay.h"
#include "kit/gdi.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "scratch.h"

using namespace cattest;
using backuptest::answerCopiesFolder;
using backuptest::slurp;
using rbtesting::OtherProgram;
namespace fs = std::filesystem;

namespace {

class Standalone : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    rb::registerBrowseFunctions();
    rb::backup::registerBackupFunctions();
    kit::SetRegistryFile((fs::path(dir) / "registry.ini").string());
    std::ofstream("BACKUP.LST") << "*.DBF\r\n*.FPT\r\n*.CDX\r\n";
    std::ofstream("DATA/Uno.DBF") << std::string(40000, 'u');
    rt::dbf::engine().closeAll();
  }
  void TearDown() override {
    script.reset();
    kit::ResetState();
    rb::ResetControlsState();
    CatalogueTest::TearDown();
    rt::ResetState();
  }
  // The dialogs SELEBACRES shows, in order: in each, the buttons captioned so are clicked one
  // after another; "END" ends it instead. A dialog is known by its first button. Its work,
  // queued when it opens, has run before the clicks (they are posted after it).
  void drive(std::vector<std::vector<std::string>> dialogs) {
    script = std::make_unique<kittest::DialogScript>();
    for (auto& clicks : dialogs) {
      std::string first = clicks.front();
      script->expect(
          "the dialog with " + first,
          [first](const kit::ModalEvent& e) { return e.hWnd && (first == "END" || button(e.hWnd, first)); },
          [this, clicks](const kit::ModalEvent& e) {
            if (onEach) onEach(e.hWnd);
            for (auto& c : clicks) {
              ASSERT_TRUE(kit::IsDialogRunning(e.hWnd)) << "closed before " << c;
              if (c == "END") {
                std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(e.hWnd))->End();
                continue;
              }
              auto b = button(e.hWnd, c);
              ASSERT_TRUE(b) << "no button " << c;
              ASSERT_TRUE(kit::IsWindowEnabled(b->hWnd)) << c << " is disabled";
              b->Click();
            }
          });
    }
  }
  static std::shared_ptr<rb::TSButton> button(kit::HWND dlg, const std::string& caption) {
    if (auto d = std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(dlg)))
      for (auto& c : d->aControls)
        if (auto b = std::dynamic_pointer_cast<rb::TSButton>(c); b && b->cCaption == caption) return b;
    return nullptr;
  }
  // Every dialog driven; fails the test naming those never shown.
  bool done() { return script->finish(); }
  std::unique_ptr<kittest::DialogScript> script;
  std::function<void(kit::HWND)> onEach;  // runs in each driven dialog before its clicks
};

TEST_F(Standalone, RefusesWhileATableIsOpen) {
  ASSERT_TRUE(rb::abrir("tst", "zqUsers", "S"));
  rt::callFunction("SELEBACRES");
  ASSERT_EQ(p.count("stop"), 1u);
  EXPECT_EQ(p.asked[0].text, "Cierre todos los procesos que est\xe9n en uso para proceder a Respaldar o Recuperar datos.");
  EXPECT_EQ(p.asked[0].title, "Atenci\xf3n.....");
  rb::cerrar("tst");
}

TEST_F(Standalone, BacksUpToAFolderAndRestoresWithTheMaintenanceAdvice) {
  fs::path copies = answerCopiesFolder();
  std::string original = slurp("DATA/Uno.DBF");
  drive({{"&Iniciar Copia"}, {"&Aceptar"}, {"Continuar"}, {"Cambiar &Drive", "&Guardar Copia"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  ASSERT_TRUE(fs::exists(copies / "KWZRODAL.PK1"));
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP"));
  EXPECT_EQ(p.count("stop"), 0u);

  std::ofstream("DATA/Uno.DBF") << "changed";
  p.clear();
  // Cancelling the chooser keeps the shown source; then the folder copy is chosen.
  drive({{"&Recuperar Copia"}, {"Cambiar &Origen", "&Continuar"}, {"END"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  EXPECT_TRUE(slurp("DATA/Uno.DBF") == original);
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked.back().title, "Atenci\xf3n..... MUY IMPORTANTE");
}

// Each caption of the entry's dialogs shows whole in the font it is drawn with: a button's beside
// its bitmap, a label's in the label.
TEST_F(Standalone, EveryCaptionFitsItsControl) {
  kit::SetChooserHook([](const std::string&, const std::string&) { return std::optional<std::string>(""); });
  std::set<std::string> seen;
  onEach = [&](kit::HWND h) {
    auto d = std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(h));
    ASSERT_TRUE(d);
    for (auto& c : d->aControls) {
      auto b = std::dynamic_pointer_cast<rb::TSButton>(c);
      auto l = std::dynamic_pointer_cast<rb::TRSay>(c);
      if ((!b && !l) || c->cCaption.empty()) continue;
      std::string text = c->cCaption;
      if (auto amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
      kit::HDC dc = kit::GetDC(c->hWnd);
      int width = kit::GetTextWidth(dc, text);
      kit::ReleaseDC(c->hWnd, dc);
      int room = kit::GetClientRect(c->hWnd).right;
      if (b && b->hBmp1) room -= 4 + kit::BitmapWidth(b->hBmp1) + 2;  // the bitmap and its gaps
      EXPECT_LE(width, room) << '"' << text << "\" in " << kit::GetWindowText(h);
      seen.insert(text);
    }
  };
  drive({{"&Iniciar Copia"}, {"&Aceptar"}, {"Continuar"}, {"&Cancelar"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  drive({{"&Recuperar Copia"}, {"&Salir"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  onEach = nullptr;
  for (const char* c : {"Iniciar Copia", "Recuperar Copia", "Cambiar Drive", "Guardar Copia", "Cambiar Origen"})
    EXPECT_TRUE(seen.count(c)) << c;
}

// By keys alone: Alt and a button's letter presses the button (the browse kit's buttons), in the
// entry ("&Iniciar Copia", "&Recuperar Copia") and in the dialogs after it ("&Cancelar",
// "&Salir"). A dialog a key left open is ended, failing the test.
TEST_F(Standalone, AltAndAButtonsLetterPressesIt) {
  auto alt = [](Qt::Key k) {
    return [k](const kit::ModalEvent& e) {
      kit::HWND f = kit::GetFocus();
      QTest::keyClick(kit::WidgetOf(f ? f : e.hWnd), k, Qt::AltModifier);
      if (kit::IsWindowVisible(e.hWnd)) {
        ADD_FAILURE() << "Alt+" << char(k) << " left " << kit::GetWindowText(e.hWnd) << " open";
        std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(e.hWnd))->End();
      }
    };
  };
  auto entry = [](const kit::ModalEvent& e) { return e.hWnd && button(e.hWnd, "&Iniciar Copia"); };
  script = std::make_unique<kittest::DialogScript>();
  script->expect("the entry", entry, alt(Qt::Key_I));
  script->expect("Backup Brunelvast Zandorium", alt(Qt::Key_C));
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP"));
  EXPECT_FALSE(fs::exists("KWZRODAL.PK1"));  // cancelled before compressing
  script->expect("the entry", entry, alt(Qt::Key_R));
  script->expect("Seleccione origen", alt(Qt::Key_S));
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  script->expect("the entry", entry, alt(Qt::Key_C));
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  EXPECT_EQ(p.count("stop") + p.count("info"), 0u);
}

TEST_F(Standalone, CancelledSourceChoiceKeepsTheSourceAndSalirEnds) {
  kit::SetChooserHook([](const std::string&, const std::string&) { return std::optional<std::string>(""); });
  drive({{"&Recuperar Copia"}, {"Cambiar &Origen", "&Salir"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  EXPECT_EQ(p.count("info"), 0u);  // no advice: nothing was replaced
  EXPECT_EQ(p.count("stop"), 0u);
}

}  // namespace

namespace {

std::string memVar(const std::string& name, const std::string& text) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), name.size());
  h[11] = char(static_cast<unsigned char>('C') | 0x80);
  h[16] = char(text.size() + 1);
  return h + text + '\0';
}

TEST_F(Standalone, RestNmComAddsCompaniesNotListedYet) {
  // Without the company list nothing happens.
  rt::callFunction("RESTNMCOM");
  ASSERT_TRUE(rt::dbf::engine().create("zqCtl.org", {{"EMPRESA", 'C', 30}, {"CAMINO", 'C', 40}}));
  ASSERT_TRUE(rt::dbf::engine().use(true, "zqCtl.org", "C0", 1, false));
  auto* w = rt::dbf::engine().currentWorkArea();
  w->append(true);
  w->fieldPut(1, Value("VIEJA"));
  w->fieldPut(2, Value("VIEJA\\"));
  w->commit();
  rt::dbf::engine().close(0);
  auto info = [](const std::string& company, const std::string& folder) {
    return memVar("CCAMP01", company) + memVar("CCAMP02", folder) + '\x1a';
  };
  for (auto [folder, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"Vieja", info("VIEJA OTRA", "VIEJA\\")},      // already listed
           {"Nueva", info("NUEVA", "NUEVA\\")},           // added
           {"Fotos", info("FOTOS", "FOTOS\\")},           // never
           {"Rota", "not a memory file"}}) {              // skipped
    fs::create_directories(folder);
    std::ofstream(folder + "/INFOEMP.MEM", std::ios::binary) << bytes;
  }
  rt::callFunction("RESTNMCOM");
  EXPECT_EQ(rows("zqCtl.org", {"EMPRESA", "CAMINO"}), (std::vector<std::string>{"VIEJA|VIEJA\\", "NUEVA|NUEVA\\"}));
  EXPECT_FALSE(rt::varExists("CCAMP01"));  // privates of RESTNMCOM only
}

}  // namespace

namespace {


TEST_F(Standalone, RefusesWhileAnotherTerminalIsActive) {
  rt::dbf::engine().closeAll();
  {
    OtherProgram other([] {
      rb::detachTerminal();
      rb::registerTerminal();
    });
    rt::callFunction("SELEBACRES");
    ASSERT_EQ(p.count("stop"), 1u);
    EXPECT_EQ(p.asked[0].text,
              "Por favor reintente m\xe1s tarde.\r\nEn el momento hay Usuarios usando el Sistema.");
    EXPECT_FALSE(rb::anyTableOpen());  // the terminals table closed again
  }
  // Alone again: the entry opens (and is cancelled).
  p.clear();
  drive({{"&Cancelar"}});
  rt::callFunction("SELEBACRES");
  EXPECT_TRUE(done());
  EXPECT_EQ(p.count("stop"), 0u);
}

}  // namespace

namespace {

TEST_F(Standalone, SelEmpBackAnswersCancelledWithoutTheListAndTakesARow) {
  EXPECT_FALSE(rt::callFunction("SELEMPBACK", std::vector<Value>{Value(""), Value("R"), Value(false)}).asBool());
  ASSERT_TRUE(rt::dbf::engine().create("zqCtl.org", {{"EMPRESA", 'C', 30}, {"CAMINO", 'C', 40}}));
  ASSERT_TRUE(rt::dbf::engine().use(true, "zqCtl.org", "C0", 1, false));
  auto* w = rt::dbf::engine().currentWorkArea();
  w->append(true);
  w->fieldPut(1, Value("TRANSPORTES"));
  w->fieldPut(2, Value("TRANS\\"));
  w->commit();
  rt::dbf::engine().closeAll();
  rt::declarePrivate("CPATH", Value(""));
  drive({{"&Seleccionar"}});
  EXPECT_TRUE(rt::callFunction("SELEMPBACK", std::vector<Value>{Value(""), Value("B"), Value(false)}).asBool());
  EXPECT_EQ(rt::getVar("CPATH").asString(), "TRANS\\");
  drive({{"&Cancelar"}});
  EXPECT_FALSE(rt::callFunction("SELEMPBACK", std::vector<Value>{Value(""), Value("R"), Value(false)}).asBool());
  EXPECT_FALSE(rb::anyTableOpen());
  rt::releaseVar("CPATH");
}

}  // namespace

namespace {

// Lets messages through while work runs; duringWork runs once, from inside the next pump.
class PumpingPrompts : public rb::ScriptedPrompts {
 public:
  void letMessagesThrough() override {
    if (auto f = std::exchange(duringWork, nullptr)) f();
    QCoreApplication::processEvents();
  }
  std::function<void()> duringWork;
};

TEST_F(Standalone, CancelDuringCompressionStopsItCleanly) {
  PumpingPrompts pp;
  rb::setPrompts(&pp);
  std::mt19937 g(3);
  for (int i = 0; i < 6; ++i) {
    std::string data(4 << 20, '\0');
    for (auto& c : data) c = char(g());
    std::ofstream("DATA/Big" + std::to_string(i) + ".DBF", std::ios::binary) << data;
  }
  drive({{"&Iniciar Copia"}, {"&Aceptar"}});
  // "&Cancelar" of the compression's dialog is clicked from the compression's own message pump:
  // the dialog stays up until the compression has stopped.
  bool clicked = false;
  script->expect("the compression", [](const kit::ModalEvent& e) { return e.hWnd && button(e.hWnd, "Continuar"); },
                 [&](const kit::ModalEvent& e) {
                   pp.duringWork = [&, e] {
                     button(e.hWnd, "&Cancelar")->Click();
                     clicked = true;
                     EXPECT_TRUE(kit::IsDialogRunning(e.hWnd)) << "closed while compressing";
                   };
                 });
  rt::callFunction("SELEBACRES");
  rb::setPrompts(&p);
  EXPECT_TRUE(done());
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP"));
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP.part"));
  EXPECT_FALSE(fs::exists("KWZRODAL.PK1"));
  EXPECT_EQ(pp.count("stop"), 0u);
}

}  // namespace

namespace {

// FWBACRES00 serves a page that embeds the backup: with "B" it fills that page's controls
// through FWBACKUPPAG1 (elements 2 to 4: company, file count, total size), with "R" it runs the
// restore under the title given; without the mask list it says so and does nothing else.
TEST_F(Standalone, FwBacRes00FillsAnEmbeddingPageOrRestoresUnderTheGivenTitle) {
  RT_FRAME("EMBEDDING");
  // The backup state of the embedding page, not yet as the backup sets it.
  for (const char* v : {"CEMPRERES", "CNOMBEMP", "CPATH", "CZIPNAME", "CNFILES", "CTOTLEN", "CFILEBACK"})
    rt::declarePrivate(v, Value("?"));
  rt::declarePrivate("ANAMES", Value::array({}));
  rt::declarePrivate("NTOTLEN", Value(0));
  std::ofstream("FWBACKUP.TMP") << "x";
  auto host = rb::TDialog::New(0, 0, 0, 0, "Pagina", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr,
                               true, Value(), nullptr, Value(), 400, 200);
  host->ActivateDlg({}, {}, {}, false, {}, false, {});
  QCoreApplication::processEvents();
  Value controls = Value::array({});
  for (const char* var : {"CTITULO", "CNOMBEMP", "CNFILES", "CTOTLEN"}) {
    std::string name = var;
    Value a[14];
    a[0] = Value(10 + 24 * int(controls.asArray()->items.size())), a[1] = Value(10);
    a[2] = Value(rt::makeBlock([name](rt::Args) { return rt::varExists(name) ? rt::getVar(name) : Value(""); }));
    a[3] = Value(host), a[9] = Value(true), a[12] = Value(360), a[13] = Value(20);
    auto say = rb::TSay::New(rt::Args(a, 14));
    ASSERT_TRUE(say->hWnd);
    controls.asArray()->items.push_back(Value(say));
  }
  auto control = [&](size_t i) { return controls.asArray()->items[i - 1].as<rb::TSay>(); };
  control(3)->Hide();
  control(4)->Hide();

  rt::callFunction("FWBACRES00", std::vector<Value>{Value("B"), Value(), controls});
  auto scan = rb::backup::scanData(fs::current_path(), "BACKUP.LST");
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP"));
  EXPECT_EQ(rt::getVar("CEMPRERES").asString(), "KWZRODAL");
  EXPECT_EQ(rt::getVar("CNOMBEMP").asString(), "Brunelvast Mantenimiento Vehicular");
  EXPECT_EQ(rt::getVar("CPATH").asString(), "");
  EXPECT_EQ(rt::getVar("CZIPNAME").asString(), "A:\\KWZRODAL.PK1");
  EXPECT_EQ(rt::getVar("CNFILES").asString(), scan.countText);
  EXPECT_EQ(rt::getVar("CTOTLEN").asString(), scan.sizeText);
  EXPECT_EQ(rt::getVar("ANAMES").asArray()->items.size(), scan.files.size());
  EXPECT_EQ(kit::GetWindowText(control(2)->hWnd), "Brunelvast Mantenimiento Vehicular");
  EXPECT_EQ(kit::GetWindowText(control(3)->hWnd), scan.countText);
  EXPECT_EQ(kit::GetWindowText(control(4)->hWnd), scan.sizeText);
  EXPECT_TRUE(kit::IsWindowVisible(control(3)->hWnd));
  EXPECT_TRUE(kit::IsWindowVisible(control(4)->hWnd));
  host->End();
  QCoreApplication::processEvents();

  // "R": the source is chosen, and the restore's dialog bears the title given.
  fs::create_directories("COPIAS");
  fs::path copy = fs::absolute("COPIAS/KWZRODAL.PK1");
  ASSERT_TRUE(rb::backup::zipFiles(fs::current_path(), scan.files, copy).ok);
  std::string original = slurp("DATA/Uno.DBF");
  std::ofstream("DATA/Uno.DBF") << "changed";
  kit::SetChooserHook([&](const std::string& kind, const std::string&) -> std::optional<std::string> {
    return kind == "FILE" ? copy.string() : std::string();
  });
  std::string title;
  drive({{"Cambiar &Origen", "&Continuar"}});
  script->expect("the restore", [](const kit::ModalEvent& e) { return e.hWnd != 0; }, [&](const kit::ModalEvent& e) {
    title = kit::GetWindowText(e.hWnd);
    std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(e.hWnd))->End();
  });
  rt::callFunction("FWBACRES00", std::vector<Value>{Value("R"), Value("Restaurar Prueba"), Value("C:\\OTRA\\")});
  EXPECT_TRUE(done());
  EXPECT_EQ(title, "Restaurar Prueba");
  EXPECT_TRUE(slurp("DATA/Uno.DBF") == original);
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked.back().title, "Atenci\xf3n..... MUY IMPORTANTE");

  // Without the mask list: its message, and the working file is left alone.
  // (ALERT stands in the GUI layer: here it asks through the prompts.)
  rt::registerFunction("ALERT", [](rt::Args a) {
    return Value(rb::prompts().alert(a[0].asString(), {"&Aceptar"}, "", 1));
  });
  fs::remove("BACKUP.LST");
  std::ofstream("FWBACKUP.TMP") << "x";
  p.clear();
  for (const char* which : {"B", "R"}) {
    rt::callFunction("FWBACRES00", std::vector<Value>{Value(which), Value(), controls});
  }
  EXPECT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.asked.size(), 2u);
  for (auto& a : p.asked) EXPECT_EQ(a.text, "Falta archivo BACKUP.LST");
  EXPECT_TRUE(fs::exists("FWBACKUP.TMP"));
  fs::remove("FWBACKUP.TMP");
}

}  // namespace
