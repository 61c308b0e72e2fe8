// The page "Respaldo de Datos" inside the Utilities window, driven offscreen.
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <map>

#include "catalogues/testing/fixture.h"
#include "copies_folder.h"
#include "backup/archive.h"
#include "backup/page.h"
#include "controls/button.h"
#include "controls/get.h"
#include "controls/meter.h"
#include "controls/say.h"
#include "controls/state.h"
#include "kit/gdi.h"
#include "kit/screenshot.h"
#include "kit/winapi.h"
#include "kit/window.h"
#include "scratch.h"
#include "shell_ui/look.h"
#include "tables/testing/other_program.h"

using namespace cattest;
using backuptest::answerCopiesFolder;
using backuptest::slurp;
using rbtesting::OtherProgram;
namespace fs = std::filesystem;

namespace {

class BackupPage : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    rb::backup::registerBackupFunctions();
    rb::setPrompts(&wp);
    kit::SetRegistryFile((fs::path(dir) / "registry.ini").string());
    std::ofstream("BACKUP.LST") << "*.DBF\r\n*.FPT\r\n*.CDX\r\n";
    fs::create_directories("DATA");
    std::ofstream("DATA/Uno.DBF") << std::string(50000, 'u');
    std::ofstream("DATA/Dos.FPT") << std::string(7000, 'd');
    rt::dbf::engine().closeAll();
  }
  void TearDown() override {
    kit::ResetState();
    rb::ResetControlsState();
    rb::setPrompts(&p);
    rt::releaseVar("PAGINABACKU");
    CatalogueTest::TearDown();
    rt::ResetState();
  }
  // The Utilities window on its page "Respaldo de Datos".
  void withPage(std::function<void(rb::TDialog&, const rb::TDialogPtr&)> body) {
    withUtilities([&](rb::TDialog& d, rb::UtilitiesParts u) {
      u.pages->SetOption(2);
      QCoreApplication::processEvents();
      body(d, u.pages->aDialogs[1]);
    });
  }
  template <class T>
  static std::vector<std::shared_ptr<T>> all(const rb::TDialogPtr& page) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& c : page->aControls)
      if (auto t = std::dynamic_pointer_cast<T>(c)) out.push_back(t);
    return out;
  }
  static std::string text(const std::shared_ptr<rb::TControl>& c) { return c && c->hWnd ? kit::GetWindowText(c->hWnd) : ""; }
  static bool shown(const std::shared_ptr<rb::TControl>& c) { return c && c->hWnd && kit::IsWindowVisible(c->hWnd); }
  static bool enabled(const std::shared_ptr<rb::TControl>& c) { return c && c->hWnd && kit::IsWindowEnabled(c->hWnd); }
  WatchingPrompts wp;
};

TEST_F(BackupPage, CompressCopyToAFolderAndRestoreFromIt) {
  fs::create_directories("COPIAS");
  fs::path copies = fs::absolute("COPIAS");
  // Every file of the data folder the program made (tables, memos, indexes) comes back as it was.
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator("DATA"))
    if (e.is_regular_file()) before[e.path().generic_string()] = slurp(e.path());
  ASSERT_GT(before.size(), 10u);
  std::string original = slurp("DATA/Uno.DBF");
  bool salirGreyed = false, salirRefused = false;
  withPage([&](rb::TDialog& d, const rb::TDialogPtr& page) {
    auto buttons = all<rb::TButtonBmp>(page);
    ASSERT_EQ(buttons.size(), 3u);
    auto compress = buttons[0], change = buttons[1], copy = buttons[2];
    EXPECT_FALSE(shown(change));
    EXPECT_FALSE(shown(copy));
    auto gets = all<rb::TGet>(page);
    ASSERT_EQ(gets.size(), 3u);
    std::string count = text(gets[0]);
    EXPECT_TRUE(count.size() > 9 && count.substr(count.size() - 9) == " Archivos") << count;
    EXPECT_EQ(text(gets[2]), "A:");
    // Compress; "Salir" is greyed and refuses meanwhile.
    wp.onMessages = [&] {
      auto salir = rb::utilitiesParts().labels.back();
      salirGreyed = salirGreyed || !enabled(salir);
      if (!salirRefused) {
        salir->bLClicked.asBlock()->call(std::vector<Value>{Value(1), Value(1)});
        salirRefused = kit::IsWindow(d.hWnd);
      }
    };
    compress->bAction.asBlock()->call({});
    wp.onMessages = nullptr;
    EXPECT_TRUE(fs::exists("FWBACKUP.TMP"));
    EXPECT_TRUE(fs::exists("KWZRODAL.PK1"));
    auto says = all<rb::TSay>(page);
    bool done = false;
    for (auto& s : says) done = done || text(s) == "Compresi\xf3n terminada.";
    EXPECT_TRUE(done);
    EXPECT_TRUE(shown(copy));
    EXPECT_TRUE(enabled(rb::utilitiesParts().labels.back()));
    // "Cambiar Drive" to a folder, "Guardar copia".
    kit::SetChooserHook([&](const std::string& kind, const std::string& title) -> std::optional<std::string> {
      if (kind == "DIR" && title == "Cambiar carpeta") return copies.string();
      if (kind == "FILE" && title == "Seleccione archivo") return (copies / "KWZRODAL.PK1").string();
      return std::string();
    });
    change->bAction.asBlock()->call({});
    EXPECT_EQ(text(gets[2]), copies.string());
    copy->bAction.asBlock()->call({});
    EXPECT_TRUE(slurp(copies / "KWZRODAL.PK1") == slurp("FWBACKUP.TMP"));
    EXPECT_EQ(text(says.back()), "Copia terminada");
    {  // the status label holds its longest texts whole
      kit::HWND h = says.back()->hWnd;
      kit::HDC dc = kit::GetDC(h);
      for (const char* t : {"Guardando archivo KWZRODAL.PKZ en unidad de destino",
                            "Restauraci\xf3n de datos finalizada...."})
        EXPECT_LE(kit::GetTextWidth(dc, t), kit::GetClientRect(h).right) << t;
      kit::ReleaseDC(h, dc);
    }
    EXPECT_EQ(text(gets[2]), copies.string());  // the destination stays for the next copy
    // Change the data, then "Recuperar Copia" from the folder copy.
    std::ofstream("DATA/Uno.DBF") << "changed";
    for (const auto& [path, bytes] : before)
      if (path.size() > 4 && path.substr(path.size() - 4) == ".cdx") std::ofstream(path) << "changed index";
    auto radios = all<rb::TRadio>(page);
    ASSERT_EQ(radios.size(), 2u);
    auto mode = radios[0]->oRadMenu.lock();
    ASSERT_TRUE(mode);
    auto copyMeter = all<rb::TMeter>(page).back();
    EXPECT_DOUBLE_EQ(copyMeter->nActual, 100);
    mode->SetOption(2);
    if (mode->bChange.isBlock()) mode->bChange.asBlock()->call({});
    EXPECT_FALSE(shown(compress));
    // The finished copy's status and full meter do not stay over the restore.
    EXPECT_EQ(text(says.back()), "");
    EXPECT_DOUBLE_EQ(copyMeter->nActual, 0);
    EXPECT_EQ(copyMeter->cText, "");
    change->bAction.asBlock()->call({});
    wp.answers = {1};  // "  &Continuar  "
    copy->bAction.asBlock()->call({});
    EXPECT_EQ(text(says.back()), "Restauraci\xf3n de datos finalizada....");
  });
  EXPECT_TRUE(salirGreyed);
  EXPECT_TRUE(salirRefused);
  EXPECT_TRUE(slurp("DATA/Uno.DBF") == original);
  for (const auto& [path, bytes] : before) EXPECT_TRUE(slurp(path) == bytes) << path;
  EXPECT_FALSE(fs::exists("FWBACKUP.TMP"));  // erased when the window closed
}

// "Recuperar Copia" replaces the tables other workstations hold open. As general maintenance,
// it is refused while another program is active; one that starts while the restore runs and
// opens a table before it is replaced refuses it too, and its later save is kept.
TEST_F(BackupPage, RestoreIsRefusedWhileAnotherWorkstationUsesTheProgram) {
  const std::string busy = "Por favor reintente m\xe1s tarde.;En el momento hay Usuarios usando el Sistema.";
  add("DATA\\DatEgre1.dbf", {"PLACA", "VALOR"}, {{Value("ABC-123"), Value(185000)}});
  auto amount = [] {
    auto& e = rt::dbf::engine();
    double v = -1;
    if (e.use(true, "DATA\\DatEgre1.dbf", "AMOUNT", 1, true)) {
      v = e.currentWorkArea()->fieldGet(e.currentWorkArea()->fieldPos("VALOR")).asDouble();
      e.close(0);
    }
    return v;
  };
  fs::create_directories("COPIAS");
  fs::path copy = fs::absolute("COPIAS/KWZRODAL.PK1");
  ASSERT_TRUE(rb::backup::zipFiles(fs::current_path(), rb::backup::scanData(fs::current_path(), "BACKUP.LST").files,
                                   copy)
                  .ok);
  kit::SetChooserHook([&](const std::string& kind, const std::string&) -> std::optional<std::string> {
    return kind == "FILE" ? copy.string() : std::string();
  });
  auto alerts = [&] {
    std::vector<std::string> out;
    for (auto& a : wp.asked)
      if (a.kind == "alert") out.push_back(a.text);
    return out;
  };
  const std::string question = "Recuperando datos desde  " + rt::utf8ToCp1252(copy.string()) + ".....";
  withPage([&](rb::TDialog&, const rb::TDialogPtr& page) {
    auto buttons = all<rb::TButtonBmp>(page);
    ASSERT_EQ(buttons.size(), 3u);
    auto mode = all<rb::TRadio>(page).at(0)->oRadMenu.lock();
    ASSERT_TRUE(mode);
    mode->SetOption(2);
    mode->bChange.asBlock()->call({});
    buttons[1]->bAction.asBlock()->call({});  // the copy as the source
    auto status = all<rb::TSay>(page).back();
    auto restore = [&] {
      wp.clear();
      wp.answers = {1};  // "  &Continuar  "
      buttons[2]->bAction.asBlock()->call({});
    };

    // Another program is running: refused before any question.
    {
      OtherProgram other([] {
        rb::detachTerminal();
        rb::registerTerminal();
      });
      restore();
      EXPECT_EQ(alerts(), std::vector<std::string>{busy});
      EXPECT_EQ(wp.asked.at(0).title, "Atenci\xf3n.....");
      EXPECT_EQ(text(status), "");
    }

    // Another program starts while the restore asks its question, and opens the expenses as
    // "Control Egresos" does: the restore is refused and replaces nothing.
    {
      OtherProgram other({[] { rb::detachTerminal(); },
                          [] {
                            rb::registerTerminal();
                            rt::dbf::engine().use(true, "DATA\\DatEgre1.dbf", "EGRESOS", 1, false);
                          },
                          [] {
                            auto* w = rt::dbf::currentArea();
                            w->goTo(1);
                            w->lockRecord(0, true);
                            w->fieldPut(w->fieldPos("VALOR"), Value(777000));
                            w->commit();
                            w->unlock(0);
                          }});
      wp.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
        if (a.text == question) other.next();
      };
      restore();
      wp.onAsk = nullptr;
      EXPECT_EQ(alerts(), (std::vector<std::string>{question, busy}));
      EXPECT_NE(text(status), "Restauraci\xf3n de datos finalizada....");
      EXPECT_TRUE(rb::semStatus());
      other.next();  // "Grabar" on the other workstation
      EXPECT_EQ(amount(), 777000);
    }

    // Alone again: the copy is restored.
    restore();
    EXPECT_EQ(alerts(), std::vector<std::string>{question});
    EXPECT_EQ(text(status), "Restauraci\xf3n de datos finalizada....");
    EXPECT_EQ(amount(), 185000);
  });
}

// Each run started by keys gives the keys back to its button, never to the mode choice, where
// Space would switch the mode: "Comprimir", "Guardar copia" and "Recuperar copia".
TEST_F(BackupPage, AfterARunTheKeysAreBackOnTheButtonThatStartedIt) {
  fs::path copies = answerCopiesFolder();
  withPage([&](rb::TDialog&, const rb::TDialogPtr& page) {
    auto buttons = all<rb::TButtonBmp>(page);
    ASSERT_EQ(buttons.size(), 3u);
    auto compress = buttons[0], change = buttons[1], copy = buttons[2];
    auto mode = all<rb::TRadio>(page).at(0)->oRadMenu.lock();
    ASSERT_TRUE(mode);
    auto space = [&](const std::shared_ptr<rb::TButtonBmp>& b) {
      b->SetFocus();
      QCoreApplication::processEvents();
      ASSERT_EQ(kit::GetFocus(), b->hWnd);
      QTest::keyClick(kit::WidgetOf(b->hWnd), Qt::Key_Space);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(kit::GetFocus(), b->hWnd) << text(b);
      EXPECT_EQ(mode->nOption(), 1) << text(b);
    };
    space(compress);
    EXPECT_TRUE(fs::exists("KWZRODAL.PK1"));
    change->bAction.asBlock()->call({});
    space(copy);
    EXPECT_TRUE(fs::exists(copies / "KWZRODAL.PK1"));
    mode->SetOption(2);
    mode->bChange.asBlock()->call({});
    change->bAction.asBlock()->call({});
    wp.answers = {1};  // "  &Continuar  "
    copy->SetFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(kit::WidgetOf(copy->hWnd), Qt::Key_Space);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(text(all<rb::TSay>(page).back()), "Restauraci\xf3n de datos finalizada....");
    EXPECT_EQ(kit::GetFocus(), copy->hWnd);
    EXPECT_EQ(mode->nOption(), 2);
  });
}

TEST_F(BackupPage, DriveAIsAFolderAskedOnceAndRemembered) {
  fs::create_directories("floppy");
  int asked = 0;
  kit::SetChooserHook([&](const std::string& kind, const std::string&) -> std::optional<std::string> {
    if (kind == "DIR") {
      ++asked;
      return fs::absolute("floppy").string();
    }
    return std::string();
  });
  EXPECT_EQ(rb::backup::driveFolder('A'), fs::absolute("floppy"));
  EXPECT_EQ(rb::backup::driveFolder('A'), fs::absolute("floppy"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rb::backup::driveVolumeSize('A'), 1457664u);
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis Brunelvast\\Respaldo", "Volumen A", "1000");
  EXPECT_EQ(rb::backup::driveVolumeSize('A'), 1000u);
  // Cancelled choice for B: nothing, and nothing remembered.
  kit::SetChooserHook([](const std::string&, const std::string&) { return std::optional<std::string>(""); });
  EXPECT_FALSE(rb::backup::driveFolder('B'));
}

}  // namespace

namespace {

// The page and the standalone entry as a user sees them (pictures under the build folder).
TEST_F(BackupPage, CopyNameStandsClearOfItsCaption) {
  withPage([&](rb::TDialog&, const rb::TDialogPtr& page) {
    std::shared_ptr<rb::TSay> caption, name;
    for (auto& s : all<rb::TSay>(page)) {
      if (text(s) == "Nombre de la copia:") caption = s;
      if (text(s) == "KWZRODAL.PK1") name = s;
    }
    ASSERT_TRUE(caption && name && caption->oFont && name->oFont);
    QWidget* c = kit::WidgetOf(caption->hWnd);
    QWidget* n = kit::WidgetOf(name->hWnd);
    ASSERT_TRUE(c && n);
    EXPECT_EQ(c->y(), n->y());
    EXPECT_LE(c->x() + QFontMetrics(kit::QFontOf(caption->oFont->hFont)).horizontalAdvance("Nombre de la copia:"), n->x());
    EXPECT_LE(n->x() + QFontMetrics(kit::QFontOf(name->oFont->hFont)).horizontalAdvance("KWZRODAL.PK1"), n->x() + n->width());
  });
}

TEST_F(BackupPage, Screenshots) {
  std::filesystem::copy(RB_SHIP_DIR, ".", std::filesystem::copy_options::recursive |
                                            std::filesystem::copy_options::skip_existing);
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  std::filesystem::create_directories(RB_SHOT_DIR);
  auto shot = [](kit::HWND h, const std::string& name) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(kit::SaveWindowPng(h, std::string(RB_SHOT_DIR) + "/backup_" + name + ".png")) << name;
  };
  withPage([&](rb::TDialog& d, const rb::TDialogPtr& page) {
    shot(d.hWnd, "page");
    auto buttons = all<rb::TButtonBmp>(page);
    ASSERT_EQ(buttons.size(), 3u);
    buttons[0]->bAction.asBlock()->call({});
    shot(d.hWnd, "page_compressed");
  });
  rb::registerBrowseFunctions();
  kittest::DialogScript script;
  script.expect("the SELEBACRES dialog", [](const kit::ModalEvent& e) { return e.hWnd != 0; },
                [&](const kit::ModalEvent& e) {
                  auto dlg = std::dynamic_pointer_cast<rb::TDialog>(kit::OWndFromHWnd(e.hWnd));
                  ASSERT_TRUE(dlg);
                  shot(dlg->hWnd, "selebacres");
                  dlg->End();
                });
  rt::callFunction("SELEBACRES");
}

}  // namespace

namespace {

// The page as the screen shows it: where a control is hidden and around the labels' text, the
// page's own background (its frame picture), at start and after "Recuperar Copia".
TEST_F(BackupPage, HiddenControlsAndLabelsLeaveThePageBackgroundBare) {
  std::filesystem::copy(RB_SHIP_DIR, ".", std::filesystem::copy_options::recursive |
                                            std::filesystem::copy_options::skip_existing);
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  withPage([&](rb::TDialog&, const rb::TDialogPtr& page) {
    QWidget* pw = kit::WidgetOf(page->hWnd);
    ASSERT_TRUE(pw);
    QWidget* top = pw->window();
    auto onScreen = [&] {
      QCoreApplication::processEvents();
      return top->screen()->grabWindow(top->winId()).toImage();
    };
    QPoint at = pw->mapTo(top, QPoint(0, 0));
    // The bare page: its own paint, without its controls.
    QImage bare(pw->size(), QImage::Format_ARGB32);
    pw->render(&bare, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // Pixels of a part of the page, clear of the controls shown but `own`, that differ from the
    // bare page.
    auto differingIn = [&](const QImage& screen, QRect r, QWidget* own = nullptr) {
      std::vector<QRect> others;
      for (auto& o : page->aControls)
        if (QWidget* ow = kit::WidgetOf(o->hWnd); ow && ow != own && ow->isVisible()) others.push_back(ow->geometry());
      r &= screen.rect().translated(-at);  // the page runs under the window's edge
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (std::none_of(others.begin(), others.end(), [&](const QRect& o) { return o.contains(x, y); }))
            n += screen.pixel(at + QPoint(x, y)) != bare.pixel(x, y);
      return n;
    };
    // The same in a control's place, from column `from` of it on.
    auto differing = [&](const QImage& screen, const std::shared_ptr<rb::TControl>& c, int from = 0) {
      QWidget* w = kit::WidgetOf(c->hWnd);
      return differingIn(screen, w->geometry().adjusted(from, 0, 0, 0), w);
    };
    auto label = [&](const std::string& t) {
      for (auto& s : all<rb::TSay>(page))
        if (text(s) == t) return s;
      ADD_FAILURE() << "no label " << t;
      return std::shared_ptr<rb::TSay>();
    };
    // Beside a label's text, up to the label's right edge.
    auto besideText = [&](const QImage& screen, const std::string& t) {
      auto s = label(t);
      if (!s) return -1;
      return differing(screen, s, QFontMetrics(kit::WidgetOf(s->hWnd)->font()).horizontalAdvance(QString::fromLatin1(t.c_str())) + 4);
    };
    auto buttons = all<rb::TButtonBmp>(page);
    ASSERT_EQ(buttons.size(), 3u);
    auto mode = all<rb::TRadio>(page).at(0)->oRadMenu.lock();
    ASSERT_TRUE(mode);
    // What the screen shows at start and after "Recuperar Copia".
    QImage start = onScreen();
    EXPECT_EQ(differingIn(start, pw->rect()), 0) << "the page around its controls";
    EXPECT_EQ(differing(start, buttons[1]), 0) << "Cambiar Drive";
    EXPECT_EQ(differing(start, buttons[2]), 0) << "Guardar copia";
    for (const char* t : {"Nombre de la copia:", "Unidad de destino:", "Total Archivos:"})
      EXPECT_EQ(besideText(start, t), 0) << t;
    mode->SetOption(2);
    mode->bChange.asBlock()->call({});
    QImage restore = onScreen();
    std::vector<std::shared_ptr<rb::TControl>> gone = {buttons[0]};
    auto says = all<rb::TSay>(page);
    auto gets = all<rb::TGet>(page);
    auto meters = all<rb::TMeter>(page);
    gone.insert(gone.end(), {says[1], says[2], says[3], says[4], gets[0], gets[1], meters[0], meters[1]});
    EXPECT_EQ(text(says[1]), "Total Archivos:");
    for (auto& c : gone) {
      EXPECT_FALSE(shown(c)) << c->className();
      EXPECT_EQ(differing(restore, c), 0) << c->className() << " " << text(c);
    }
    EXPECT_EQ(besideText(restore, "Unidad de origen:"), 0);
    EXPECT_EQ(besideText(restore, "Nombre de la copia:"), 0);
  });
}

}  // namespace
