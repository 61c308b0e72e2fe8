/*
 * Exercises program start-up and the main window: frame size and placement by screen size, global
 * settings, creation of the data tables, and then, through FrameTest, the real main frame built
 * from the shipped bitmaps. Prompts are answered from the fixture's ScriptedPrompts, so each test
 * pushes answers onto p.answers before the call that asks and reads p.asked afterwards. Feature
 * functions are replaced by functions registered under their names, modal dialogs are driven by
 * DialogScript handlers, and colours are checked on pixels read back from grabbed widgets.
 * FrameTest's TearDown answers 1 to the exit question so a frame still open closes before the
 * folder goes.
 */
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QScrollBar>
#include <QToolTip>
#include <QWidget>

#include "browse/xbrowse.h"
#include "controls/ssay.h"
#include "kit/dialog.h"
#include "kit/frame.h"
#include "kit/screenshot.h"
#include "rt/func.h"
#include "kit/testing.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "shell_ui/dialogs.h"
#include "shell_ui/look.h"
#include "shell_state/tpublic.h"
#include "startup_fixture.h"
#include "tables/bases.h"

using namespace starttest;
using rt::Value;

namespace {

class StartupTest : public StartTest {};

// Only screens no larger than 800x600 in both directions get the 800x572 frame with raise 15; a
// larger size in either direction, as in 800x768 or 1280x600, gives 1010x700 with raise 20.
TEST(FrameGeometry, BySceenSize) {
  struct Case { int sw, sh, w, h, raise; };
  for (auto c : {Case{800, 600, 800, 572, 15}, Case{640, 480, 800, 572, 15}, Case{1024, 768, 1010, 700, 20},
                 Case{800, 768, 1010, 700, 20}, Case{1280, 600, 1010, 700, 20}, Case{1920, 1080, 1010, 700, 20}}) {
    auto g = rb::frameGeometry(c.sw, c.sh);
    EXPECT_EQ(g.width, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(g.height, c.h) << c.sw << "x" << c.sh;
    EXPECT_EQ(g.raise, c.raise) << c.sw << "x" << c.sh;
  }
  // On 1024x768, x = (1024-1010)/2 = 7 and y is 34 less the raise of 20; on 800x600, x = 0 and y =
  // 14-15 = -1, just above the screen.
  auto p = rb::framePosition(rb::frameGeometry(1024, 768), 1024, 768);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 34 - 20);
  p = rb::framePosition(rb::frameGeometry(800, 600), 800, 600);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 14 - 15);
}

TEST(DlgMensaj, PositionScaledOnWideDesktops) {
  // At 1280 and at 1024 the top becomes 100*1.28+40 = 168 and at 1280 the left 200*1.28+70 = 326;
  // at 800 the position is returned unchanged.
  auto p = rb::dlgMensajPosition(100, 200, 1280);
  EXPECT_EQ(p.y, int(100 * 1.28 + 40));
  EXPECT_EQ(p.x, int(200 * 1.28 + 70));
  p = rb::dlgMensajPosition(100, 200, 1024);
  EXPECT_EQ(p.y, 168);
  p = rb::dlgMensajPosition(100, 200, 800);
  EXPECT_EQ(p.y, 100);
  EXPECT_EQ(p.x, 200);
}

TEST_F(StartupTest, GlobalSettings) {
  // Besides the database and console settings, the start options must come out as indexType 2,
  // serverType 1 and the break key off.
  rb::applyGlobalSettings();
  auto& s = rt::settings();
  EXPECT_FALSE(s.autoOpen);
  EXPECT_FALSE(s.exclusive);
  EXPECT_TRUE(s.deleted);
  EXPECT_TRUE(s.century);
  EXPECT_EQ(s.dateFormat, "dd-mm-yyyy");
  EXPECT_FALSE(s.console);
  EXPECT_EQ(s.epoch, 1950);
  EXPECT_TRUE(s.wrap);
  EXPECT_TRUE(s.bell);
  EXPECT_FALSE(s.insert);
  EXPECT_EQ(rb::startSettings().indexType, 2);
  EXPECT_EQ(rb::startSettings().serverType, 1);
  EXPECT_FALSE(rb::startSettings().breakKey);
}

TEST_F(StartupTest, FirstStartCreatesEveryTableAndSecondStartKeepsThem) {
  // The first call returns true because it had to create DATA and every table of tableSet; it also
  // writes PathBmps.ini, builds OABMPS and records the screen width in ORESMON.
  EXPECT_TRUE(rb::prepareStart());
  EXPECT_TRUE(std::filesystem::is_directory("DATA"));
  for (auto& t : rb::tableSet())
    EXPECT_TRUE(rt::dbf::pathExists(rt::getVar(t.tableVar).asString())) << t.tableFile;
  EXPECT_TRUE(std::filesystem::exists("PathBmps.ini"));
  EXPECT_TRUE(rt::getVar("OABMPS").isObject());
  auto resmon = std::dynamic_pointer_cast<rb::TPublic>(rt::getVar("ORESMON").asObject());
  EXPECT_EQ(resmon->get("nAncho").asInt(), kit::ScreenRect().right);
  // With everything in place a second call has nothing to create and returns false.
  EXPECT_FALSE(rb::prepareStart());
  // The vehicle table gone, DATA still there: the main tables are made again.
  std::string veh = rt::hostPath(rt::getVar("DATVEHIC").asString());
  std::filesystem::remove(veh);
  EXPECT_TRUE(rb::mainTablesMissing());
  EXPECT_TRUE(rb::prepareStart());
  EXPECT_TRUE(std::filesystem::exists(veh));
}

TEST_F(StartupTest, HotKeysAreSet) {
  rb::prepareStart();
  // Opens the vehicle table under alias DtVh0001; the title shows the alias upper-cased.
  rt::dbf::engine().use(true, rt::getVar("DATVEHIC").asString(), "DtVh0001", 1, false);
  EXPECT_EQ(rb::aliasTitle(), "Alias actual: DTVH0001");
  // F12 with the chooser cancelled changes nothing.
  kit::SetChooserHook([](const std::string&, const std::string&) { return std::optional<std::string>(""); });
  // An empty chooser answer counts as cancel, so cambiaFondo reports no change.
  EXPECT_FALSE(rb::cambiaFondo());
}

// Builds the real main frame on a copy of the shipped BMPS folder, after prepareStart has made the
// tables and the bitmap set the frame draws from.
class FrameTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    std::filesystem::copy(std::string(RB_SHIP_DIR) + "/BMPS", "BMPS", std::filesystem::copy_options::recursive);
    rb::prepareStart();
    frame = rb::buildMainFrame();
    // Lets pending show, layout and paint events run so the frame is on screen before a test looks
    // at it.
    kit::SysRefresh();
  }
  void TearDown() override {
    if (frame && frame->hWnd && kit::IsWindow(frame->hWnd)) {
      // End asks the exit question, so answer 1 is queued first for the frame to really close.
      p.answers.push_back(1);
      frame->End();
    }
    StartTest::TearDown();
  }
  std::shared_ptr<kit::TMdiFrame> frame;
};

TEST_F(FrameTest, FrameShowsWithMessageBarAndMenu) {
  QWidget* w = kit::WidgetOf(frame->hWnd);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(kit::GetWindowText(frame->hWnd), "Rodavantis Brunelvast");
  // The frame's size must match frameGeometry for the screen width and height reported by system
  // metrics 0 and 1.
  auto g = rb::frameGeometry(kit::GetSysMetrics(0), kit::GetSysMetrics(1));
  EXPECT_EQ(w->width(), g.width);
  EXPECT_EQ(w->height(), g.height);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  auto bar = std::dynamic_pointer_cast<kit::TMsgBar>(frame->oMsgBar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->nHeightBar, 26);
  ASSERT_FALSE(bar->aItem.empty());
  // The first message-bar item holds the maker's web text and is 190 wide.
  EXPECT_EQ(bar->aItem[0]->cMsg, rb::kMakerWeb);
  EXPECT_EQ(bar->aItem[0]->nWidth, 190);
  auto client = rb::clientDialog();
  ASSERT_TRUE(client && client->hWnd);
  // The client dialog's menu buttons have ids 301 to 306, Fichas first and Salir last.
  EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(client->hWnd, 301)), "Fichas");
  EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(client->hWnd, 306)), "Salir");
  EXPECT_TRUE(rt::getVar("OBMPFONDO1").asInt() != 0);
  // OSAYM0 holds the six buttons as objects, in menu order.
  Value menu = rt::getVar("OSAYM0");
  ASSERT_TRUE(menu.isArray());
  ASSERT_EQ(menu.asArray()->items.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    auto b = menu.asArray()->items[size_t(i)].as<kit::TWindow>();
    ASSERT_TRUE(b) << i;
    EXPECT_EQ(b->hWnd, kit::GetDlgItem(client->hWnd, 301 + i)) << i;
    // Each button's handle maps back to the same object, so code looking a window up by handle
    // reaches the button kept in OSAYM0.
    EXPECT_EQ(kit::OWndFromHWnd(b->hWnd), b) << i;
  }
  std::string shot = std::string(RB_SHOT_DIR) + "/main_window.png";
  // The screenshot is saved under RB_SHOT_DIR and read back so pixels can be checked.
  ASSERT_TRUE(kit::SaveWindowPng(frame->hWnd, shot));
  QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  // The background picture shows: sky blue at the top right of the client area.
  QColor sky = img.pixelColor(img.width() - 60, 60);
  EXPECT_GT(sky.blue(), sky.red());
  // The empty label on the panel lets the picture show through.
  EXPECT_NE(img.pixelColor(450, 400), kit::QColorOf(rb::kFrameBrushColour));
}

TEST_F(FrameTest, SnapsBackAfterAResize) {
  QWidget* w = kit::WidgetOf(frame->hWnd);
  int width = w->width(), height = w->height();
  // A resize to 500x400 is undone once events run: the frame snaps back to the size it had.
  w->resize(500, 400);
  kit::SysRefresh();
  EXPECT_EQ(w->width(), width);
  EXPECT_EQ(w->height(), height);
}

// The frame asks for a fixed size (no maximise offered); maximised all the same, it keeps
// its size (its place under a window manager: the keyboard test).
TEST_F(FrameTest, MaximiseKeepsSize) {
  QWidget* w = kit::WidgetOf(frame->hWnd);
  int width = w->width(), height = w->height();
  EXPECT_EQ(w->minimumSize(), QSize(width, height));
  EXPECT_EQ(w->maximumSize(), QSize(width, height));
  w->showMaximized();
  // Two refreshes so the maximise request and any resize it causes are both processed before the
  // check.
  kit::SysRefresh();
  kit::SysRefresh();
  EXPECT_FALSE(w->isMaximized());
  EXPECT_EQ(w->size(), QSize(width, height));
}

// Hovering the link of the message bar shows its tool tip.
TEST_F(FrameTest, LinkShowsItsToolTipOnHover) {
  auto bar = std::dynamic_pointer_cast<kit::TMsgBar>(frame->oMsgBar);
  ASSERT_TRUE(bar && !bar->aItem.empty());
  auto item = bar->aItem[0];
  QWidget* w = kit::WidgetOf(bar->hWnd);
  QTest::mouseMove(w, QPoint(item->rc.left - 1, item->rc.top));  // from off the link: the pointer may rest on it
  QTest::mouseMove(w, QPoint((item->rc.left + item->rc.right) / 2, (item->rc.top + item->rc.bottom) / 2));
  kit::SysRefresh();
  // The tip is the greeting passed through cp1252ToUtf8 for its accented letter, a newline, then
  // the web text.
  EXPECT_EQ(QToolTip::text().toStdString(), rt::cp1252ToUtf8(rt::W("Visite nuestra página")) + "\n" + rb::kMakerWeb);
  // Hidden so the tip does not linger into later tests.
  QToolTip::hideText();
}

TEST_F(FrameTest, ExitQuestionNoKeepsRunningSiEndsWithTablesClosed) {
  // Answer 2 is No: End asks, and the frame stays open.
  p.answers.push_back(2);
  frame->End();
  ASSERT_FALSE(p.asked.empty());
  EXPECT_EQ(p.asked.back().text, rt::W("Desea terminar su sesión ?"));
  // The button texts carry their padding spaces and the & of the hot keys.
  EXPECT_EQ(p.asked.back().buttons, (std::vector<std::string>{"   &Si   ", "   &No   "}));
  EXPECT_EQ(p.asked.back().title, rt::W("Seleccione su opción"));
  EXPECT_TRUE(kit::IsWindow(frame->hWnd));
  // "Salir" then "Si".
  rt::dbf::engine().use(true, rt::getVar("DATVEHIC").asString(), "DtVh0001", 1, false);
  p.answers.push_back(1);
  // Sends the Salir button's command as a click would; with answer 1 queued the frame is
  // destroyed.
  kit::SendMessage(rb::clientDialog()->hWnd, kit::WM_COMMAND, 306, kit::GetDlgItem(rb::clientDialog()->hWnd, 306));
  EXPECT_FALSE(kit::IsWindow(frame->hWnd));
  // finalExit closes the work areas, so area 1 opened above is gone.
  rb::finalExit();
  EXPECT_EQ(rt::dbf::engine().area(1), nullptr);
}

TEST_F(FrameTest, FeatureButtonsOpenTheirWindowsByName) {
  // The feature windows live in the modules above the shell: stand-ins by their names.
  static std::vector<std::string> opened;
  opened.clear();
  for (const char* fn : {"FICHAS", "EGRESOS01", "INGRESOS01", "MANTENIMIENTO"})
    rt::registerFunction(fn, [fn](rt::Args) {
      opened.push_back(fn);
      return Value();
    });
  auto h = rb::clientDialog()->hWnd;
  // Ids 301 to 304 are the first four menu buttons; each must call the function in the same
  // position and show no message box.
  for (int id : {301, 302, 303, 304}) kit::SendMessage(h, kit::WM_COMMAND, id, kit::GetDlgItem(h, id));
  EXPECT_EQ(opened, (std::vector<std::string>{"FICHAS", "EGRESOS01", "INGRESOS01", "MANTENIMIENTO"}));
  EXPECT_TRUE(boxes.empty());
}

// "Manual": the shipped PDF in the desktop's viewer or a viewer found on the path, a clear
// message when no viewer is installed; a missing manual is passed over.
TEST_F(FrameTest, ManualOpensInAPdfViewerOrSaysWhatIsMissing) {
  auto h = rb::clientDialog()->hWnd;
  std::vector<std::string> launched;
  // Records each launch as verb, target and first argument and reports success, so nothing really
  // starts.
  kit::SetShellHook([&](const std::string& verb, const std::string& target, const std::vector<std::string>& args) {
    launched.push_back(verb + " " + target + (args.empty() ? "" : " " + args[0]));
    return true;
  });
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  std::filesystem::create_directory("bin");
  // PATH holds only the empty bin folder, so no viewer can be found there.
  setenv("PATH", (dir + "/bin").c_str(), 1);  // no desktop tools, no viewer
  auto press = [&] { kit::SendMessage(h, kit::WM_COMMAND, 305, kit::GetDlgItem(h, 305)); };
  // No manual file yet: the press does nothing and shows no box.
  press();
  EXPECT_TRUE(boxes.empty());
  std::ofstream("manual_admon_vehicular.pdf") << "%PDF";
  // Manual present but no viewer: one message box, no launch.
  press();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("No hay un visor de documentos PDF instalado"), std::string::npos) << boxes[0];
  EXPECT_TRUE(launched.empty());
  std::ofstream("bin/evince") << "#!/bin/sh\n";
  std::filesystem::permissions("bin/evince", std::filesystem::perms::owner_all);
  // An executable script in bin is now found on PATH and launched through EXEC with the host path
  // of the manual.
  press();
  // PATH is restored before the asserts so a failing one does not leave it changed.
  setenv("PATH", oldPath.c_str(), 1);
  kit::SetShellHook(nullptr);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "EXEC " + dir + "/bin/evince " + rt::hostPath("manual_admon_vehicular.pdf"));
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FrameTest, F12StoresTheChosenPictureByName) {
  std::string chosen = dir + "/BMPS/A-DEFAULT/Fondo1b.jpg";
  // The chooser returns a full path; the ini must keep only the file name.
  kit::SetChooserHook([&](const std::string&, const std::string&) { return std::optional<std::string>(chosen); });
  EXPECT_TRUE(rb::cambiaFondo());
  EXPECT_NE(slurp("PathBmps.ini").find("Fondo1=Fondo1b.jpg\r\n"), std::string::npos);
  EXPECT_NE(rt::getVar("OBMPFONDO1").asInt(), 0);
}

TEST_F(FrameTest, OnlyTheProgramsOwnFrameIsFound) {
  // The title is matched case-blind and a leading part of it is enough.
  EXPECT_EQ(rb::findWnd("Rodavantis"), frame->hWnd);
  EXPECT_EQ(rb::findWnd("rodavantis brunelvast"), frame->hWnd);
  // Another window whose caption holds the title is never raised.
  kit::HWND other = kit::CreateWindow("OTHER", "Notas sobre Rodavantis Brunelvast", kit::WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  ASSERT_TRUE(other);
  EXPECT_EQ(rb::findWnd("Rodavantis Brunelvast"), frame->hWnd);
  kit::DestroyWindow(other);
  kit::ShowWindow(frame->hWnd, kit::SW_MINIMIZE);
  // showApplication must bring a minimised frame back.
  rb::showApplication();
  kit::SysRefresh();
  EXPECT_FALSE(kit::IsIconic(frame->hWnd));
}

}  // namespace

namespace {

// Browse cells come back padded with trailing spaces; this strips them before comparing names.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(FrameTest, FolderDialogListsTheBitmapSetsAndCancelCloses) {
  std::filesystem::create_directories("BMPS/verde");
  kit::RegSetValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "/");
  std::vector<std::string> shown;
  std::string caption, heading, current;
  int width = 0, lines = -1;
  long long cursor = 0;
  unsigned background = 0;
  kittest::DialogScript script;
  // The handler runs when the modal dialog titled Seleccionar Carpeta appears; cambiaBmps blocks
  // until the dialog ends, so the handler records what is shown and then closes it itself.
  script.expect("Seleccionar Carpeta", [&](const kit::ModalEvent& e) {
    kit::HWND dlg = e.hWnd;
    auto brw = std::dynamic_pointer_cast<rb::TXBrowse>(kit::OWndFromHWnd(kit::GetDlgItem(dlg, 110)));
    ASSERT_TRUE(brw);
    // The browse reads its rows as it first paints.
    kit::RunLoopUntil([&] { return !brw->aRows.empty(); });
    caption = kit::GetWindowText(dlg);
    QImage face = kit::WidgetOf(dlg)->grab().toImage();
    // Takes a pixel near the lower-right corner and masks off alpha so only the RGB is compared.
    background = face.pixelColor(face.width() - 3, face.height() - 3).rgb() & 0xFFFFFF;
    for (int i = 1; i <= int(brw->aRows.size()); ++i) shown.push_back(trimmed(brw->CellText(i, 1)));
    heading = brw->Col(1)->cHeader;
    width = brw->Col(1)->nWidth;
    // -1 when colour slot 6 holds no number.
    cursor = brw->ColorSlot(6).isNumber() ? brw->ColorSlot(6).asInt() : -1;
    lines = brw->nLineStyle;
    brw->GoDown();
    // After GoDown the second row, VERDE, is the selected one.
    current = brw->SelectedRow().asArray()->items[0].asString();
    kit::SendMessage(dlg, kit::WM_COMMAND, 200, kit::GetDlgItem(dlg, 200));  // no action
    EXPECT_TRUE(kit::IsWindow(dlg));
    // Esc in the browse closes the dialog.
    kit::SendMessage(brw->hWnd, kit::WM_KEYDOWN, kit::VK_ESCAPE, 0);
  });
  long long res = rb::cambiaBmps();
  EXPECT_NE(res, 65535);
  EXPECT_EQ(caption, "Seleccionar Carpeta");
  EXPECT_EQ(background, 0xF0F0F0u);  // 15790320
  EXPECT_EQ(shown, (std::vector<std::string>{"A-DEFAULT", "VERDE"}));
  EXPECT_EQ(heading, "Carpeta");
  EXPECT_EQ(width, 218);
  EXPECT_EQ(cursor, 58368);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(current, "VERDE");
}

}  // namespace

namespace {

// A label as the feature windows have them: Cargo and a colour list.
class HoverLabel : public kit::TWindow {
 public:
  // Registers the class as TESTLABEL with TWindow as parent; the done flag binds the Cargo and
  // aColors slots only on the first call.
  static rt::ClassInfo& ci() {
    static rt::ClassDef<HoverLabel> d("TESTLABEL", &kit::TWindow::ci());
    static bool done = false;
    if (!done) {
      done = true;
      d.var("Cargo", &HoverLabel::cargo).var("aColors", &HoverLabel::colours);
    }
    return d.info();
  }
  const rt::ClassInfo& classInfo() const override { return ci(); }
  Value cargo = Value(false);
  // The first colour is the one the hover functions replace and later put back.
  Value colours = Value::array({Value(16711680), Value(0)});
};

TEST_F(FrameTest, MenuLabelHighlightFollowsThePointer) {
  auto l = std::make_shared<HoverLabel>();
  l->oWnd = rb::clientDialog();
  l->nStyle = kit::WS_CHILD | kit::WS_VISIBLE;
  l->nTop = 10, l->nLeft = 10, l->nBottom = 29, l->nRight = 109;
  l->Create();
  Value lbl{rt::ObjectPtr(l)};
  auto first = [&] { return l->colours.asArray()->items[0].asInt(); };
  // Point (5,5) lies inside the 100x20 label: the first colour becomes 16757940, Cargo turns true
  // and the label captures the mouse.
  call("MISENSITIBSAY", {Value(5), Value(5), lbl});
  EXPECT_EQ(first(), 16757940);
  EXPECT_TRUE(l->cargo.asBool());
  EXPECT_EQ(kit::GetCapture(), l->hWnd);
  // The third argument is the horizontal place: 50 is within the 100-pixel width, 150 is past it.
  call("MISENSITIBSAY", {Value(6), Value(50), lbl});  // still inside
  EXPECT_EQ(first(), 16757940);
  call("MISENSITIBSAY", {Value(6), Value(150), lbl});  // off it
  EXPECT_EQ(first(), 16711680);
  EXPECT_FALSE(l->cargo.asBool());
  EXPECT_NE(kit::GetCapture(), l->hWnd);
  // A click that opened a window: restored although the pointer never left.
  call("MISENSITIBSAY", {Value(5), Value(5), lbl});
  // RESTAURACLRSAY puts the colour back and releases the mouse even though the pointer is still
  // inside.
  call("RESTAURACLRSAY", {lbl});
  EXPECT_EQ(first(), 16711680);
  EXPECT_FALSE(l->cargo.asBool());
  EXPECT_NE(kit::GetCapture(), l->hWnd);
  // The main-menu variant darkens COLORMENUPRC by 30 per channel, floored at 0.
  rt::setVar("COLORMENUPRC", Value(0x281E0AFF & 0xFFFFFF));  // red 255, green 10, blue 30
  call("MISENSITIBSAYINIC", {Value(5), Value(5), lbl});
  // Worked: red 255-30 = 225, green 10-30 floored to 0, blue 30-30 = 0.
  EXPECT_EQ(first(), (225 | (0 << 8) | (0 << 16)));
  call("RESTAURACLRSAYMP", {lbl});
  // Restoring gives back the COLORMENUPRC value set above.
  EXPECT_EQ(first(), 0x1E0AFF);
}

}  // namespace

namespace {

TEST_F(FrameTest, SwitchingTheBitmapFolderAsksAndRemembers) {
  std::filesystem::create_directories("BMPS/VERDE");
  std::filesystem::copy_file("BMPS/A-DEFAULT/Fondo1c.jpg", "BMPS/VERDE/Fondo1.jpg");
  // Answer 2 refuses. In both questions the folder name appears between two spaces on each side,
  // the trailing space passed in here not counted.
  p.answers.push_back(2);
  EXPECT_FALSE(rb::askBmps("VERDE "));
  ASSERT_FALSE(p.asked.empty());
  EXPECT_EQ(p.asked.back().text, rt::W("Seguro desea utilizar elementos de la carpeta  VERDE  ?"));
  EXPECT_EQ(p.asked.back().title, rt::W("Atención....."));
  p.answers.push_back(1);
  // Accepting sets CPATHBMP, writes the Bmps line to the ini and reloads the background.
  EXPECT_TRUE(rb::askBmps("VERDE"));
  EXPECT_EQ(rt::getVar("CPATHBMP").asString(), ".\\BMPS\\VERDE\\");
  EXPECT_NE(slurp("PathBmps.ini").find("Bmps=.\\BMPS\\VERDE\\\r\n"), std::string::npos);
  EXPECT_NE(rt::getVar("OBMPFONDO1").asInt(), 0);
  kit::RegSetValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "/");
  // Builds the folder page on the client dialog; its browse with id 203 lists the two folders.
  kit::HWND page = rb::paginaCambBmp(rb::clientDialog()->hWnd);
  ASSERT_TRUE(page);
  auto brw = std::dynamic_pointer_cast<rb::TXBrowse>(kit::OWndFromHWnd(kit::GetDlgItem(page, 203)));
  ASSERT_TRUE(brw);
  EXPECT_EQ(brw->nLen, 2);
  EXPECT_EQ(brw->Col(1)->cHeader, "Carpeta");
  // The headings: raised, Arial 16 bold, the second underlined and olive (25700).
  for (int id : {200, 202}) {
    auto say = std::dynamic_pointer_cast<rb::TRSay>(kit::OWndFromHWnd(kit::GetDlgItem(page, id)));
    ASSERT_TRUE(say) << id;
    EXPECT_TRUE(say->lRaised) << id;
    kit::RECT r = kit::GetWindowRect(say->hWnd);
    kit::POINT p = kit::ScreenToClient(page, kit::POINT{r.left, r.top});
    // The expected places are dialog units turned into pixels by MapDialogRect.
    kit::RECT want = kit::MapDialogRect(id == 200 ? kit::RECT{10, 5, 110, 23} : kit::RECT{15, 26, 105, 38});
    EXPECT_EQ(p.x, want.left) << id;
    EXPECT_EQ(p.y, want.top) << id;
  }
  kit::LOGFONT f1 = kit::GetFontInfo(kit::HGDI(kit::GetWindowFont(kit::GetDlgItem(page, 200))));
  kit::LOGFONT f2 = kit::GetFontInfo(kit::HGDI(kit::GetWindowFont(kit::GetDlgItem(page, 202))));
  EXPECT_EQ(f1.face, "Arial");
  EXPECT_EQ(f1.height, -16);
  EXPECT_EQ(f1.weight, kit::FW_BOLD);
  EXPECT_FALSE(f1.underline);
  EXPECT_TRUE(f2.underline);
  EXPECT_EQ(f2.weight, kit::FW_BOLD);
  QImage heading = kit::WidgetOf(kit::GetDlgItem(page, 202))->grab().toImage();
  bool olive = false;
  for (int y = 0; y < heading.height(); ++y)
    for (int x = 0; x < heading.width(); ++x) {
      QColor c = heading.pixelColor(x, y);
      // 25700 = 100 + 100*256, so the olive is red 100, green 100, blue 0; one such pixel is
      // enough.
      if (c.red() == 100 && c.green() == 100 && c.blue() == 0) olive = true;
    }
  EXPECT_TRUE(olive);
  // Row 1 current: the thumb at the top.
  kit::SysRefresh();
  EXPECT_EQ(brw->KeyNo(), 1);
  EXPECT_EQ(kit::GetScrollPos(brw->hWnd, true), 1);
  // The scroll bar child with id 0xFFF0 is checked only when it is found.
  if (auto bar = qobject_cast<QScrollBar*>(kit::WidgetOf(kit::GetDlgItem(brw->hWnd, 0xFFF0)))) {
    EXPECT_EQ(bar->value(), bar->minimum());
  }
  // "S&eleccionar" and ASKBMPS ask about the browse's current row.
  brw->GoTop();
  p.answers.push_back(2);
  // Id 204 is S&eleccionar; with the browse on its top row the question names A-DEFAULT.
  kit::SendMessage(page, kit::WM_COMMAND, 204, kit::GetDlgItem(page, 204));
  EXPECT_EQ(p.asked.back().text, rt::W("Seguro desea utilizar elementos de la carpeta  A-DEFAULT  ?"));
  brw->GoDown();
  p.answers.push_back(1);
  // ASKBMPS given the browse asks about its current row, now VERDE, and answer 1 applies it.
  EXPECT_TRUE(call("ASKBMPS", {Value(rt::ObjectPtr(brw))}).asBool());
  EXPECT_EQ(rt::getVar("CPATHBMP").asString(), ".\\BMPS\\VERDE\\");
  EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(page, 204)), "S&eleccionar");
}

TEST_F(FrameTest, MessageWindowScaledOnAWideDesktop) {
  auto resmon = std::dynamic_pointer_cast<rb::TPublic>(rt::getVar("ORESMON").asObject());
  // A width of 1280 in ORESMON makes DLGMENSAJ place itself as dlgMensajPosition does for 1280.
  resmon->setValue("nAncho", Value(1280));
  call("DLGMENSAJ", {Value("  Procesando...  "), Value(100), Value(200)});
  auto dlg = rt::getVar("ODLGMSG1").as<kit::TWindow>();
  ASSERT_TRUE(dlg && dlg->hWnd);
  kit::RECT r = kit::GetWindowRect(dlg->hWnd);
  EXPECT_EQ(r.top, int(100 * 1.28 + 40));
  EXPECT_EQ(r.left, int(200 * 1.28 + 70));
  // The text is shown without its padding spaces.
  EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(dlg->hWnd, 101)), "Procesando...");
  // Light grey background, the text in dark blue (6553600) and a bulb at each end.
  QImage face = kit::WidgetOf(dlg->hWnd)->grab().toImage();
  ASSERT_FALSE(face.isNull());
  EXPECT_EQ(face.pixelColor(face.width() - 20, face.height() - 8), QColor(250, 250, 250));
  auto count = [&](QRect area, auto pred) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (pred(face.pixelColor(x, y))) ++n;
    return n;
  };
  auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 120; };
  // Rectangles are x, y, width, height: the 16x16 areas at x 20 and 225 hold the bulbs, and the
  // strip between them must hold no yellow.
  EXPECT_GT(count({20, 14, 16, 16}, yellow), 20);
  EXPECT_GT(count({225, 14, 16, 16}, yellow), 20);
  EXPECT_EQ(count({40, 14, 180, 16}, yellow), 0);  // none behind the text
  // 6553600 = 100*65536, blue 100 with no red or green; pixels with red equal to green and much
  // more blue count as that text.
  EXPECT_GT(count({10, 13, 235, 12}, [](QColor c) { return c.red() == c.green() && c.blue() - c.red() > 40; }), 10);
  kit::DestroyWindow(dlg->hWnd);
}

}  // namespace

namespace {

TEST_F(FrameTest, MenuColourChoiceIsStoredAndCancelKeepsIt) {
  // The colour chooser answers 255; any other chooser is cancelled.
  kit::SetChooserHook([](const std::string& kind, const std::string&) {
    return kind == "COLOR" ? std::optional<std::string>("255") : std::nullopt;
  });
  call("SELCOLORMENUPRC");
  EXPECT_EQ(rt::getVar("COLORMENUPRC").asInt(), 255);
  EXPECT_NE(slurp("CntColor.ini").find("colormenuprc=255\r\n"), std::string::npos);
  p.answers.push_back(3);  // "Cancelar"
  call("SELCOLOR");
  EXPECT_EQ(p.asked.back().title, rt::W("Seleccione Menú"));
  EXPECT_EQ(p.asked.back().buttons.size(), 3u);
}

}  // namespace

namespace {

TEST_F(FrameTest, F5ListsTheOpenWorkAreas) {
  rt::dbf::engine().use(true, rt::getVar("DATVEHIC").asString(), "DtVh0001", 1, false);
  // F5 pressed on the first menu button must show one info prompt that starts with the alias
  // title.
  QTest::keyClick(kit::WidgetOf(kit::GetDlgItem(rb::clientDialog()->hWnd, 301)), Qt::Key_F5);
  kit::SysRefresh();
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked.back().text.rfind("Alias actual: DTVH0001", 0), 0u);
  EXPECT_NE(p.asked.back().text.find("DTVH0001"), std::string::npos);
}

}  // namespace

namespace {

// The exit question in the program: the question dialog ALERT.
TEST_F(FrameTest, ExitQuestionThroughTheQuestionDialog) {
  // With the GUI prompts installed the exit question is a real modal dialog, so the script clicks
  // the child whose text holds want.
  rb::registerDialogFunctions();
  rb::installGuiPrompts();
  auto answer = [](const std::string& want) {
    // The script is returned and kept alive in each block while End runs; leaving the block drops
    // it.
    auto script = std::make_unique<kittest::DialogScript>();
    script->expect(rt::W("Seleccione su opción"), [want](const kit::ModalEvent& e) {
      for (kit::HWND b : kit::GetChildren(e.hWnd))
        if (kit::GetWindowText(b).find(want) != std::string::npos) {
          kit::SendMessage(b, kit::BM_CLICK);
          return;
        }
      ADD_FAILURE() << "no button " << want;
    });
    return script;
  };
  {
    auto script = answer("&No");
    frame->End();
  }
  EXPECT_TRUE(kit::IsWindow(frame->hWnd));
  {
    auto script = answer("&Si");
    frame->End();
  }
  EXPECT_FALSE(kit::IsWindow(frame->hWnd));
  // Puts the scripted prompts back so TearDown's answer reaches the exit question.
  rb::setPrompts(&p);
}

}  // namespace

namespace {

// Runs f once the program's main message loop runs (the start-up's own message pumping does not
// count).
void whenLoopRuns(std::function<void()> f) {
  // Fires only on a modal event of kind MAIN.
  kittest::WhenShown("the main loop", [](const kit::ModalEvent& e) { return e.kind == "MAIN"; },
                     [f](const kit::ModalEvent&) { f(); });
}

// "&Reintentar" in the running program tries the operation again; before the loop runs the
// same answer ends the program.
TEST_F(StartupTest, RetryInTheRunningProgramTriesAgain) {
  // The whole program is started in this test, so it needs the shipped pictures too.
  std::filesystem::copy(std::string(RB_SHIP_DIR) + "/BMPS", "BMPS", std::filesystem::copy_options::recursive);
  rb::registerDialogFunctions();
  rb::installGuiPrompts();
  rb::setPrompts(&p);
  rt::ErrorHandler previous = rt::errorHandler();
  // errorSys installs the program's error handler; previous is restored at the end.
  rb::errorSys();
  std::vector<int> exits;
  // Exit codes are recorded instead of ending the test process.
  rb::setProgramExit([&](int code) { exits.push_back(code); });
  auto failing = [] {
    auto e = rt::makeError(rt::EG_WRITE, 1024, "Write error", "DBCOMMIT");
    e->canRetry = true;
    return e;
  };
  // Before the main loop, Retry ends the program with code 1 and raise returns false.
  p.answers = {int(rb::ErrorChoice::Retry)};
  EXPECT_FALSE(rt::raise(failing()).asBool());
  EXPECT_EQ(exits, std::vector<int>{1});
  exits.clear();

  bool retried = false;
  whenLoopRuns([&] {
    // Inside the running loop Retry makes raise succeed; the 1 answers the exit question that
    // Salir asks next.
    p.answers = {int(rb::ErrorChoice::Retry), 1};
    retried = rt::raise(failing()).asBool();
    // "Salir", then "Si".
    kit::SendMessage(rb::clientDialog()->hWnd, kit::WM_COMMAND, 306, kit::GetDlgItem(rb::clientDialog()->hWnd, 306));
  });
  // Runs the start and the main loop, returning once the frame has been closed.
  rb::rodambloc();
  EXPECT_TRUE(retried);
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(kit::MainLoopRunning());
  // Puts back an exit that really ends the process.
  rb::setProgramExit([](int code) { std::exit(code); });
  rt::setErrorHandler(previous);
}

}  // namespace

namespace {

// PONEMENU by name builds the panel on the dialog it is given, with the menu colours loaded.
TEST_F(FrameTest, MenuPanelBuiltByName) {
  // Removed so PONEMENU has to write the file afresh with the default colours.
  std::filesystem::remove("CntColor.ini");
  auto dlg = std::make_shared<kit::TWindow>();
  dlg->nStyle = kit::WS_POPUP;
  dlg->nTop = 0, dlg->nLeft = 0, dlg->nBottom = 499, dlg->nRight = 399;
  dlg->Create();
  ASSERT_TRUE(dlg->hWnd);
  call("PONEMENU", {Value(rt::ObjectPtr(dlg))});
  EXPECT_TRUE(std::filesystem::exists("CntColor.ini"));
  EXPECT_EQ(rt::getVar("COLORMENUPRC").asInt(), 16711680);
  Value menu = rt::getVar("OSAYM0");
  ASSERT_TRUE(menu.isArray());
  ASSERT_EQ(menu.asArray()->items.size(), 6u);
  const char* texts[] = {"Fichas", "Egresos", "Ingresos", "Utilitarios", "Manual", "Salir"};
  // The tops step by 31 except Salir, 41 below Manual; each widget sits 50 lower than its top, at
  // x 60 and 120x29.
  const int tops[] = {240, 271, 302, 333, 364, 405};
  for (int i = 0; i < 6; ++i) {
    auto b = menu.asArray()->items[size_t(i)].as<kit::TWindow>();
    ASSERT_TRUE(b) << i;
    EXPECT_EQ(kit::GetParent(b->hWnd), dlg->hWnd) << i;
    EXPECT_EQ(kit::GetWindowText(b->hWnd), texts[i]);
    QWidget* w = kit::WidgetOf(b->hWnd);
    EXPECT_EQ(w->geometry(), QRect(60, tops[i] + 50, 120, 29)) << texts[i];
  }
  kit::DestroyWindow(dlg->hWnd);
}

// SUBMENU5: the maintenance, then entry 5 of the menu is no longer highlighted and lets the mouse go.
TEST_F(FrameTest, MaintenanceEntryRestoresItsHighlight) {
  int runs = 0;
  // Counts calls instead of running the maintenance.
  rt::registerFunction("AUTOMANTEN", [&runs](rt::Args) {
    ++runs;
    return Value();
  });
  // Entry 5 of the menu is index 4 of OSAYM0.
  Value entry = rt::getVar("OSAYM0").asArray()->items[4];
  auto b = entry.as<kit::TWindow>();
  call("MISENSITIBSAY", {Value(5), Value(5), entry});
  ASSERT_TRUE(b->cargo.asBool());
  ASSERT_EQ(kit::GetCapture(), b->hWnd);
  call("SUBMENU5");
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(b->cargo.asBool());
  EXPECT_EQ(b->nClrText.asInt(), rb::kLabelNormal);
  EXPECT_NE(kit::GetCapture(), b->hWnd);
}

// A one-colour BMP of the given size.
void solidBmp(const std::string& path, int w, int h, QColor c) {
  // A 32-bit RGB image filled with one colour and saved in BMP format.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  ASSERT_TRUE(img.save(QString::fromStdString(path), "BMP"));
}

// After a switch the page paints the new set's frame and the outer page its menu picture.
TEST_F(FrameTest, SwitchedBitmapFolderRepaintsThePageAndTheOuterPage) {
  std::filesystem::create_directories("BMPS/VERDE");
  // Marco9A.BMP paints the page and Menu04.BMP the outer page in the new set.
  solidBmp("BMPS/VERDE/Marco9A.BMP", 600, 500, QColor(200, 0, 0));
  solidBmp("BMPS/VERDE/Menu04.BMP", 60, 60, QColor(0, 160, 0));
  kit::RegSetValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "/");
  // HMARCO1 is declared and zeroed so that setting it during the switch can be seen.
  rt::declarePublic("HMARCO1");
  rt::setVar("HMARCO1", Value(0));
  auto outer = std::make_shared<kit::TWindow>();
  outer->oWnd = rb::clientDialog();
  outer->nStyle = kit::WS_CHILD | kit::WS_VISIBLE;
  outer->nTop = 0, outer->nLeft = 0, outer->nBottom = 449, outer->nRight = 899;
  outer->Create();
  ASSERT_TRUE(outer->hWnd);
  // The outer window is passed so the switch can repaint it as well as the page.
  kit::HWND page = rb::paginaCambBmp(outer->hWnd, outer);
  ASSERT_TRUE(page);
  auto brw = std::dynamic_pointer_cast<rb::TXBrowse>(kit::OWndFromHWnd(kit::GetDlgItem(page, 203)));
  ASSERT_TRUE(brw);
  auto pixels = [&](QPoint atPage, QPoint atOuter) {
    QImage pg = kit::WidgetOf(page)->grab().toImage(), out = kit::WidgetOf(outer->hWnd)->grab().toImage();
    return std::make_pair(pg.pixelColor(atPage), out.pixelColor(atOuter));
  };
  // Points sampled on the page corner and on the outer page's menu picture.
  auto before = pixels({2, 2}, {30, 295});
  EXPECT_NE(before.first, QColor(200, 0, 0));
  EXPECT_NE(before.second, QColor(0, 160, 0));
  brw->GoDown();  // VERDE
  p.answers.push_back(1);
  kit::SendMessage(page, kit::WM_COMMAND, 204, kit::GetDlgItem(page, 204));
  ASSERT_EQ(rt::getVar("CPATHBMP").asString(), ".\\BMPS\\VERDE\\");
  auto after = pixels({2, 2}, {30, 295});
  EXPECT_EQ(after.first, QColor(200, 0, 0));
  EXPECT_EQ(after.second, QColor(0, 160, 0));
  EXPECT_NE(rt::getVar("HMARCO1").asInt(), 0);
  // The same by name, back to the default set: the pictures follow.
  brw->GoTop();
  p.answers.push_back(1);
  // ASKBMPS with the browse, the page and the outer window applies the top row, A-DEFAULT, and
  // both pictures follow.
  EXPECT_TRUE(call("ASKBMPS", {Value(rt::ObjectPtr(brw)), Value(), Value(page), Value(rt::ObjectPtr(outer))}).asBool());
  auto back = pixels({2, 2}, {30, 295});
  EXPECT_NE(back.first, QColor(200, 0, 0));
  EXPECT_NE(back.second, QColor(0, 160, 0));
  kit::DestroyWindow(outer->hWnd);
}

TEST_F(FrameTest, ResetStartupStateClosesTheFrameAndPutsSettingsAndLookBack) {
  // The client handle is 0 when there is no client dialog.
  kit::HWND main = frame->hWnd, client = rb::clientDialog() ? rb::clientDialog()->hWnd : 0;
  ASSERT_EQ(rb::findWnd(rb::kFrameTitle), main);
  ASSERT_TRUE(client && kit::IsWindow(client));
  rb::storeFondo("Fondo1c.jpg");
  write("Skins/azul.urf", "QWidget { color: navy; }");
  ASSERT_EQ(call("INICIASKIN", {Value("Skins\\azul.urf"), Value(0), Value(1)}).asInt(), 1);
  QString programSheet = qApp->styleSheet();
  // Chops the skin text and the newline before it, leaving the program's own sheet to compare with
  // after the reset.
  programSheet.chop(int(std::string("\nQWidget { color: navy; }").size()));
  ASSERT_TRUE(rb::skinLibraryLoaded());
  ASSERT_FALSE(rb::startSettings().multiPreview);

  // Must close both windows, clear the frame and dialog pointers, restore default start settings
  // and background name, and take the skin off.
  rb::resetStartupState();

  EXPECT_FALSE(kit::IsWindow(main));
  EXPECT_FALSE(kit::IsWindow(client));
  EXPECT_EQ(rb::mainFrame(), nullptr);
  EXPECT_EQ(rb::clientDialog(), nullptr);
  EXPECT_EQ(rb::findWnd(rb::kFrameTitle), 0);
  rb::StartSettings fresh;
  const rb::StartSettings& s = rb::startSettings();
  EXPECT_TRUE(s.breakKey == fresh.breakKey && s.serverType == fresh.serverType && s.indexType == fresh.indexType &&
              s.arrowsLeaveForm == fresh.arrowsLeaveForm && s.driver == fresh.driver &&
              s.fileHandles == fresh.fileHandles && s.multiPreview == fresh.multiPreview);
  EXPECT_EQ(rb::fondoFileName(), rb::kDefaultFondo);
  EXPECT_FALSE(rb::skinLibraryLoaded());
  EXPECT_EQ(qApp->styleSheet(), programSheet) << "the skin is taken off, the program's own sheet stays";
}

}  // namespace
