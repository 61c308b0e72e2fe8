// Desktop services, frames, menus and bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QAbstractSlider>
#include <QMdiArea>
#include <QMenuBar>
#include <QTest>
#include <memory>

#include "kit/dialog.h"
#include "kit/frame.h"
#include "kit/screenshot.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "rt/console.h"
#include "rt/func.h"
#include "rt/text.h"

#include <unistd.h>

using namespace kit;
using rt::Value;

// Names unique to this process: several copies of the tests may run at once.
static std::string tmp(const std::string& name) { return testing::TempDir() + std::to_string(getpid()) + "_" + name; }

// The file is read as raw bytes so the CRLF line ends stay visible to the checks; a file that
// cannot be opened gives an empty string.
static std::string readAll(const std::string& p) {
  QFile f(QString::fromStdString(p));
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}

// The file is removed first, so the first read must fall back to the default.
TEST(Ini, ReadWithDefaultWriteByKeyAndKeepCrlf) {
  std::string f = tmp("kit_test.ini");
  QFile::remove(QString::fromStdString(f));
  EXPECT_EQ(GetPvProfString("Paths", "Fondo1", "def", f), "def");
  ASSERT_TRUE(WritePProString("Paths", "Fondo1", "C:\\Fondos\\a.bmp", f));
  ASSERT_TRUE(WritePProString("Colores", "Pane", "12", f));
  // Section and key match without regard to letter case: "paths" adds FONDO2 to the existing
  // [Paths] section.
  ASSERT_TRUE(WritePProString("paths", "FONDO2", "b.bmp", f));
  // This replaces the value of Fondo1 and keeps the spelling the key was first written with.
  ASSERT_TRUE(WritePProString("Paths", "fondo1", "c.bmp", f));
  // Sections are separated by a blank line, and every line, the last one included, ends in CRLF.
  EXPECT_EQ(readAll(f), "[Paths]\r\nFondo1=c.bmp\r\nFONDO2=b.bmp\r\n\r\n[Colores]\r\nPane=12\r\n");
  EXPECT_EQ(GetPvProfString("PATHS", "fondo2", "", f), "b.bmp");
  EXPECT_EQ(GetPvProfInt("Colores", "Pane", 0, f), 12);
  EXPECT_EQ(GetPvProfInt("Colores", "Nada", 7, f), 7);
  // Sections come back in file order, with their spelling as written.
  EXPECT_EQ(GetIniSections(f), (std::vector<std::string>{"Paths", "Colores"}));
  // WriteIniLines rewrites the whole file from the given lines, dropping both earlier sections.
  ASSERT_TRUE(WriteIniLines(f, {"[A]", "x=1"}));
  EXPECT_EQ(readAll(f), "[A]\r\nx=1\r\n");
}

// Registry values live in an ini file chosen by SetRegistryFile; the empty name at the end hands
// the choice back to the default location.
TEST(Registry, IniBackedValues) {
  SetRegistryFile(tmp("kit_registry.ini"));
  QFile::remove(QString::fromStdString(RegistryFile()));
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
  EXPECT_FALSE(RegQueryValue("HKEY_LOCAL_MACHINE", key, "BootDir"));
  // "HKLM" is accepted as another name for HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(RegSetValue("HKLM", key, "BootDir", "C:\\"));
  // A trailing backslash on the key and a different case of the value name still find the value.
  EXPECT_EQ(RegQueryValue("HKEY_LOCAL_MACHINE", key + "\\", "bootdir").value_or(""), "C:\\");
  // Each hive is kept apart, so the same key under HKEY_CURRENT_USER is empty.
  EXPECT_FALSE(RegQueryValue("HKEY_CURRENT_USER", key, "BootDir"));
  EXPECT_TRUE(RegDeleteValue("HKLM", key, "BootDir"));
  EXPECT_FALSE(RegQueryValue("HKLM", key, "BootDir"));
  QFile::remove(QString::fromStdString(RegistryFile()));
  SetRegistryFile("");
}

// Without a file of its own, the registry lies in the user's config folder; a query creates
// nothing there, the first value written creates the folder.
TEST(Registry, DefaultFileInTheUsersConfigFolder) {
  const QString config = QString::fromStdString(tmp("config"));
  QDir(config).removeRecursively();
  // The old value, and whether one was set at all, is saved so the variable can be restored or
  // unset afterwards.
  const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
  // ResetState comes after the variable changes, so that RegistryFile below is taken from the new
  // folder; it is called again after the restore.
  ResetState();
  EXPECT_EQ(RegistryFile(), (config + "/rodavantis/registry.ini").toStdString());
  EXPECT_FALSE(RegQueryValue("HKCU", "Software\\Rodavantis\\Impresion", "LPT1"));
  EXPECT_FALSE(RegDeleteValue("HKCU", "Software\\Rodavantis\\Impresion", "LPT1"));
  // The folder must not exist yet: neither the query nor the delete of a missing value may create
  // it.
  EXPECT_FALSE(QFileInfo::exists(config)) << "a query made the folder";
  EXPECT_TRUE(RegSetValue("HKCU", "Software\\Rodavantis\\Impresion", "LPT1", "/dev/null"));
  // The section name is the full hive name, a backslash and the key, with the HKCU written above
  // expanded.
  EXPECT_EQ(readAll(RegistryFile()), "[HKEY_CURRENT_USER\\Software\\Rodavantis\\Impresion]\r\nLPT1=/dev/null\r\n");
  if (had) qputenv("XDG_CONFIG_HOME", old);
  else qunsetenv("XDG_CONFIG_HOME");
  ResetState();
  QDir(config).removeRecursively();
}

// Filters use the pipe-separated form "description|patterns|" and come back as Qt filter strings;
// the final pipe may be left out.
TEST(Services, FiltersInWindowsSyntax) {
  // Spaces around each part are trimmed, and "*.*" becomes "*" even inside the description's own
  // parentheses.
  EXPECT_EQ(ParseFileFilters("Texto (*.txt) |*.txt| Todos (*.*) |*.*|"),
            (std::vector<std::string>{"Texto (*.txt)", "Todos (*)"}));
  EXPECT_EQ(ParseFileFilters("Informe (*.*) |*.*|Adicional usuario (*.*) |*.*"),
            (std::vector<std::string>{"Informe (*)", "Adicional usuario (*)"}));
  // A description without parentheses gets its patterns appended, with ";" turned into spaces.
  EXPECT_EQ(ParseFileFilters("Imagen |*.bmp;*.jpg|"), (std::vector<std::string>{"Imagen (*.bmp *.jpg)"}));
}

// Each Set*Hook returns the hook it replaces, and the test puts it back so later tests see the
// usual behaviour.
TEST(Services, HooksAnswerBoxesChoosersSoundsAndShell) {
  Init();
  std::vector<std::string> seen;
  // Every box reports its kind, text and title to the hook; returning true is taken as the answer,
  // so MsgYesNo is true.
  auto pm = SetMsgHook([&](const std::string& k, const std::string& t, const std::string& title) {
    seen.push_back(k + "|" + t + "|" + title);
    return true;
  });
  MsgInfo("Hola");
  EXPECT_TRUE(MsgYesNo("Seguro?", "Pregunta"));
  MsgStop("Mal");
  SetMsgHook(pm);
  // Boxes shown without a title get a default one for their kind.
  EXPECT_EQ(seen[0], "INFO|Hola|" + rt::W("Información"));
  EXPECT_EQ(seen[1], "YESNO|Seguro?|Pregunta");
  EXPECT_EQ(seen[2], rt::W("STOP|Mal|Atención"));

  // The kind tells which chooser was asked for. std::nullopt would stand for a cancelled choice,
  // while DIR returns an empty string that is passed on as it is.
  auto pc = SetChooserHook([](const std::string& kind, const std::string&) -> std::optional<std::string> {
    if (kind == "FILE") return std::string("/tmp/a.txt");
    if (kind == "COLOR") return std::string("255");
    if (kind == "DIR") return std::string();
    return std::nullopt;
  });
  EXPECT_EQ(cGetFile("Texto (*.txt) |*.txt|", "Abrir"), "/tmp/a.txt");
  // value_or(1) tells a returned colour apart from a missing one.
  EXPECT_EQ(ChooseColor(0).value_or(1), 255u);
  EXPECT_EQ(cGetDir("Carpeta"), "");
  SetChooserHook(pc);

  std::vector<std::string> sounds;
  auto ps = SetSoundHook([&](const std::string& r) { sounds.push_back(r); });
  // The file is written in upper case and then played in lower case.
  std::string wav = tmp("DING.WAV");
  QFile w(QString::fromStdString(wav));
  w.open(QIODevice::WriteOnly);
  w.write("RIFF");
  w.close();
  EXPECT_TRUE(SndPlaySound(tmp("ding.wav")));  // case does not matter
  // A missing file returns false and is not passed to the hook, which is why only two sounds are
  // recorded.
  EXPECT_FALSE(SndPlaySound(tmp("LASER.WAV")));
  Tone(125, 100);
  SetSoundHook(ps);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].rfind("WAV:", 0), 0u);
  EXPECT_EQ(sounds[1], "TONE:125:100");

  std::vector<std::string> shell;
  // The hook sees the verb in upper case, the target and the first argument, if there is one.
  auto ph = SetShellHook([&](const std::string& verb, const std::string& t, const std::vector<std::string>& a) {
    shell.push_back(verb + " " + t + (a.empty() ? "" : " " + a[0]));
    return true;
  });
  EXPECT_TRUE(ShellExecute("open", "http://www.ejemplo.com"));
  // WinExec splits the command line: the quoted path becomes one argument without its quotes, and
  // the verb given to the hook is EXEC.
  EXPECT_TRUE(WinExec("NotePad \"C:\\Informes\\mi informe.rpt\""));
  SetShellHook(ph);
  EXPECT_EQ(shell, (std::vector<std::string>{"OPEN http://www.ejemplo.com", "EXEC NotePad C:\\Informes\\mi informe.rpt"}));
}

TEST(Services, RuntimeTonesSoundThroughTheDesktopOncePerTone) {
  Init();
  std::vector<std::string> sounds;
  auto ps = SetSoundHook([&](const std::string& r) { sounds.push_back(r); });
  rt::tone(125, 1);
  rt::tone(900, 2);
  SetSoundHook(ps);
  // Durations are converted from ticks to milliseconds: 1 tick is 1000/18.2 ≈ 54.9, which rounds
  // to 55, and 2 ticks ≈ 109.9, which rounds to 110.
  EXPECT_EQ(sounds, (std::vector<std::string>{"TONE:125:55", "TONE:900:110"}));  // ticks of 1/18.2 s
}

TEST(Services, ScreenAndKeyboard) {
  Init();
  RECT s = ScreenRect(), a = WorkAreaRect();
  EXPECT_GT(s.right - s.left, 0);
  EXPECT_LE(a.right - a.left, s.right - s.left);
  EXPECT_EQ(GetSysMetrics(SM_CXSCREEN), s.right - s.left);
  // Caps Lock is flipped and then restored, so the test leaves the real keyboard state as it found
  // it.
  bool caps = GetKeyToggle(VK_CAPITAL);
  SetKeyToggle(VK_CAPITAL, !caps);
  EXPECT_EQ(GetKeyToggle(VK_CAPITAL), !caps);
  SetKeyToggle(VK_CAPITAL, caps);
}

// The pid in the program name keeps parallel copies of the tests from seeing each other's lock.
TEST(Services, SecondCopyAsksTheFirstToRaise) {
  Init();
  int raised = 0;
  std::string prog = "rodatest" + std::to_string(getpid());
  ASSERT_TRUE(SingleInstance("/opt/x/" + prog, [&] { ++raised; }));
  // Only the last path part names the program, so a copy started from another folder counts as the
  // same program and is refused.
  EXPECT_FALSE(SingleInstance("/other/place/" + prog, [] {}));
  // The raise callback runs from the event loop, not inside the refused call, so the loop is
  // pumped until it arrives.
  RunLoopUntil([&] { return raised > 0; });  // the first copy hears the second
  EXPECT_EQ(raised, 1);
  ReleaseSingleInstance();
  // After the release the name is free again, even when given without a folder.
  EXPECT_TRUE(SingleInstance(prog, [] {}));
  ReleaseSingleInstance();
  // The name is compared as it is: another letter case or an extension is another program.
  for (std::string other : {"RODATEST" + std::to_string(getpid()), prog + ".exe"}) {
    ASSERT_TRUE(SingleInstance(prog, [] {}));
    // The lock file name pattern is rb-<name>-<user>.lock in the temp folder; taking that lock
    // directly shows that no other spelling is held.
    auto held = std::make_unique<QLockFile>(QDir::temp().filePath(QString::fromStdString("rb-" + other + "-") +
                                                                  qEnvironmentVariable("USER", "user") + ".lock"));
    EXPECT_TRUE(held->tryLock(0)) << other << " is free while " << prog << " runs";
    ReleaseSingleInstance();
  }
}

TEST(Frames, MdiFrameWithMenuBarsAndChildren) {
  Init();
  int chosen = 0;
  auto menu = TMenu::New();
  auto sub = TMenu::New(true);
  // makeBlock wraps the lambda as the menu item's action; the returned item carries the id and the
  // Qt action used below.
  auto item = sub->Add("&Salir", rt::makeBlock([&](rt::Args) { ++chosen; return Value(); }));
  menu->AddSubMenu("&Archivo", sub);
  auto frame = TMdiFrame::New(0, 0, 479, 639, "Rodavantis Brunelvast", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                              menu, TBrush::Solid(RGB(125, 125, 145)));
  bool checked = false;
  // Activate runs the main loop until the frame closes: the checks run inside it.
  kittest::Post([&] {
  // This runs inside Activate's loop, which Post queued it for.
  EXPECT_TRUE(MainLoopRunning());
  EXPECT_EQ(FindWindow("Rodavantis Brunelvast"), frame->hWnd);
  auto bar = TBar::New(frame, 26, 26);
  int clicks = 0;
  auto b1 = bar->AddButton("Ok1", "Ok2", rt::makeBlock([&](rt::Args) { ++clicks; return Value(); }), "Aceptar");
  auto msg = TMsgBar::New(frame, rt::W("Seleccione su opción"), false, true, true, true);
  // The link item is 190 pixels wide; its click action shares the counter with the bar button.
  auto link = msg->AddItem("www.ejemplo.com", 190, nullptr, Value(8388608), Value(), rt::makeBlock([&](rt::Args) { ++clicks; return Value(); }),
                           "Explorer", "Visite nuestra página");
  msg->SetHeight(26);
  SysRefresh();
  // the menu item reaches its action through WM_COMMAND to the frame
  SendMessage(frame->hWnd, WM_COMMAND, MAKELONG(item->nId, 0), 0);
  // The command id is in the low word, and the frame sends it on to the item's action.
  EXPECT_EQ(chosen, 1);
  item->action->trigger();
  EXPECT_EQ(chosen, 2);
  // bar button click runs its action once
  QTest::mouseClick(WidgetOf(b1->hWnd), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // docking: bar on top (below the menu), message bar at the bottom, client between
  RECT cr = frame->GetCliRect();
  // The bars' rectangles and the MDI client's rectangle are compared with the frame's client area
  // to check the docking order.
  RECT br = bar->GetRect(), mr = msg->GetRect(), clr = frame->oWndClient->GetRect();
  EXPECT_EQ(mr.bottom, cr.bottom);
  EXPECT_EQ(mr.bottom - mr.top, 26);
  EXPECT_GE(br.top, 0);
  EXPECT_EQ(clr.top, br.bottom);
  EXPECT_EQ(clr.bottom, mr.top);
  // clicking the message bar's item runs its action
  WidgetOf(msg->hWnd)->grab();
  // The click lands at the middle of the link's rc, at y 12, inside the 26-pixel bar.
  QTest::mouseClick(WidgetOf(msg->hWnd), Qt::LeftButton, {}, QPoint((link->rc.left + link->rc.right) / 2, 12));
  EXPECT_EQ(clicks, 2);
  // MDI children live in the client
  auto child = TMdiChild::New(10, 10, 200, 300, "Visualizador de archivo texto", 0, nullptr, frame);
  // The child is given the frame as owner but must end up with the MDI client as its parent
  // window.
  child->Show();
  SysRefresh();
  EXPECT_EQ(GetParent(child->hWnd), frame->oWndClient->hWnd);
  EXPECT_EQ(frame->MdiChildren().size(), 1u);
  EXPECT_EQ(GetWindowText(child->hWnd), "Visualizador de archivo texto");
  std::string png = tmp("kit_frame.png");
  // The frame is saved while fully laid out; only success is checked, not the image.
  EXPECT_TRUE(SaveWindowPng(frame->hWnd, png));
  child->End();
  EXPECT_TRUE(frame->MdiChildren().empty());
  // The handle is kept before End so the check afterwards can show it no longer names a window.
  HWND fh = frame->hWnd;
  frame->End();
  EXPECT_FALSE(IsWindow(fh));
  checked = true;
  });
  // Activate returns only after frame->End above has closed the frame, so checked shows that every
  // posted check ran.
  frame->Activate();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(MainLoopRunning());
}

TEST(Frames, ScriptFunctionsAreRegistered) {
  registerKitFunctions();
  // The bytes pack as red low, blue high: RGB(1,2,3) gives 0x030201.
  EXPECT_EQ(rt::callFunction("RGB", std::vector<Value>{Value(1), Value(2), Value(3)}).asInt(), 0x030201);
  EXPECT_EQ(rt::callFunction("GETSYSCOLOR", std::vector<Value>{Value(COLOR_BTNFACE)}).asInt(), (long long)GetSysColor(COLOR_BTNFACE));
}

TEST(Frames, PlainWindowScrollBarsReachTheWindow) {
  Init();
  struct Scrolled : TWindow {
    std::vector<int> codes, wheel;
    Value VScroll(WPARAM wp, LPARAM lp) override {
      // Each code is the scroll request times ten plus one when lParam is zero, as for a window's
      // own scroll bar rather than a control.
      codes.push_back(LOWORD(wp) * 10 + (lp == 0));
      return Value(0);
    }
    Value MouseWheel(int, int nDelta, int, int) override {
      wheel.push_back(nDelta);
      return Value(0);
    }
  };
  auto w = std::make_shared<Scrolled>();
  w->nTop = 0, w->nLeft = 0, w->nBottom = 199, w->nRight = 299;
  w->nStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL;
  w->Create("SCROLLED");
  // The boolean true picks the vertical bar, which WS_VSCROLL asked for.
  SetScrollRange(w->hWnd, true, 0, 100);
  SetScrollPos(w->hWnd, true, 40);
  EXPECT_EQ(GetScrollPos(w->hWnd, true), 40);
  // The window's vertical bar is found as the child with id 0xFFF0.
  auto sb = qobject_cast<QAbstractSlider*>(WidgetOf(GetDlgItem(w->hWnd, 0xFFF0)));
  ASSERT_TRUE(sb);
  sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // One step down on the bar's widget arrives as SB_LINEDOWN with a zero lParam.
  EXPECT_EQ(w->codes, (std::vector<int>{SB_LINEDOWN * 10 + 1}));
  // the bar is part of the window: the wheel turned over it reaches the window
  kittest::Wheel(WidgetOf(GetDlgItem(w->hWnd, 0xFFF0)), -1);
  // One wheel notch over the bar arrives at the window as a delta of -120.
  EXPECT_EQ(w->wheel, std::vector<int>{-120});
  // the bar follows the window's size
  MoveWindow(w->hWnd, 0, 0, 400, 300, true);
  SysRefresh();
  // After the resize to 400 wide, the bar is moved to sit along the new right edge, 16 pixels
  // wide.
  EXPECT_EQ(WidgetOf(GetDlgItem(w->hWnd, 0xFFF0))->x(), 400 - 16);
  DestroyWindow(w->hWnd);
}

TEST(Frames, ControlMessagesShowOnTheWindowsMessageBar) {
  Init();
  auto win = std::make_shared<TWindow>();
  win->nTop = 0, win->nLeft = 0, win->nBottom = 199, win->nRight = 399;
  win->nStyle = WS_OVERLAPPEDWINDOW;
  win->Create("PLAIN");
  auto bar = TMsgBar::New(win, "Listo");
  auto ctl = std::make_shared<TWindow>();
  // Setting oWnd before Create makes the control a child of win, and that is how ShowMsg finds the
  // window's message bar.
  ctl->oWnd = win;
  ctl->nStyle = WS_CHILD | WS_VISIBLE;
  ctl->nRight = 50, ctl->nBottom = 20;
  ctl->Create("EDIT");
  ctl->ShowMsg("Escriba el nombre");
  // cMsgNow holds the text the bar shows at present.
  EXPECT_EQ(bar->cMsgNow, "Escriba el nombre");
  DestroyWindow(win->hWnd);
}

// A frame without a maximise box and with its size fixed before the first show: the window
// manager reads equal smallest and largest sizes and no maximise hint from the start.
TEST(Frames, AFixedFrameHasNoMaximiseBeforeItsFirstShow) {
  Init();
  auto frame = TMdiFrame::New(0, 0, 399, 599, "Marco", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
  // FixSize is called while the frame is still hidden, which is the case this test is about.
  frame->FixSize(640, 480);
  QWidget* w = WidgetOf(frame->hWnd);
  ASSERT_TRUE(w);
  // The checks that follow must hold before the window manager ever sees the window.
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->minimumSize(), QSize(640, 480));
  EXPECT_EQ(w->maximumSize(), QSize(640, 480));
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  // The first show must keep the fixed 640 by 480 size.
  ShowWindow(frame->hWnd, SW_SHOWNORMAL);
  SysRefresh();
  EXPECT_EQ(w->size(), QSize(640, 480));
  DestroyWindow(frame->hWnd);
}

TEST(Frames, ADialogCanLiveInTheMdiClient) {
  Init();
  auto frame = TMdiFrame::New(0, 0, 399, 599, "Marco", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  HWND client = frame->oWndClient->hWnd;
  // The template asks for a child dialog sized in pixels with one edit box, and the MDI client is
  // given as its parent.
  HWND dlg = CreateDialogIndirect(
      "PANEL DIALOG 0, 0, 200, 100\nSTYLE WS_CHILD | WS_VISIBLE\nUNITS PIXELS\nBEGIN\n  EDITTEXT 10, 5, 5, 80, 20\nEND\n", client, nullptr);
  ASSERT_NE(dlg, 0);
  EXPECT_EQ(GetParent(dlg), client);
  // A WS_CHILD dialog becomes an ordinary child widget inside the client, not a top-level window.
  EXPECT_FALSE(WidgetOf(dlg)->isWindow());
  EXPECT_TRUE(WidgetOf(client)->isAncestorOf(WidgetOf(dlg)));
  MoveWindow(dlg, 0, 0, 300, 200, true);
  EXPECT_EQ(WidgetOf(dlg)->width(), 300);
  DestroyWindow(frame->hWnd);
  // Destroying the frame also destroys the dialog inside its client.
  EXPECT_FALSE(IsWindow(dlg));
}
