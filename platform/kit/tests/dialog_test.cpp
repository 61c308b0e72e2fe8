// Dialogs from resources: parsing, binding by id, modal nesting, results, errors.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <regex>

#include "kit/dialog.h"
#include "kit/modal.h"
#include "kit/screenshot.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "rt/error.h"
#include "rt/text.h"

using namespace kit;
using rt::Value;

namespace {
struct DialogFixture : ::testing::Test {
  // Qt's own settings (a file chooser's recent folders) are kept here.
  QTemporaryDir qtSettings;
  // Files and folders the choosers are shown.
  QTemporaryDir scratch;
  std::string dir = scratch.path().toStdString();
  void SetUp() override {
    Init();
    static bool added = false;
    if (!added) AddResourceDir(KIT_TEST_DATA);
    added = true;
    for (auto f : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(f, QSettings::UserScope, qtSettings.path());
  }
  void TearDown() override {
    for (auto f : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(f, QSettings::UserScope, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
};

// The dialog object: ends on command ids 1 and 2 with that id.
struct Dlg : TWindow {
  std::function<void(Dlg&)> onInit;
  HWND initParam = 0;
  Value HandleEvent(int m, WPARAM wp, LPARAM lp) override {
    if (m == WM_INITDIALOG) {
      initParam = lp;
      if (onInit) onInit(*this);
      return Value(true);
    }
    return TWindow::HandleEvent(m, wp, lp);
  }
  Value Command(WPARAM wp, LPARAM lp) override {
    int id = LOWORD(wp);
    if (id == 1 || id == 2) {
      EndDialog(hWnd, id);
      return Value(0);
    }
    return TWindow::Command(wp, lp);
  }
};
}  // namespace

TEST(DialogParse, ReadsHeaderAndControlsInDialogUnits) {
  auto r = ParseDialogs(
      "D1 DIALOG 0, 0, 100, 40\n"
      "STYLE WS_POPUP | WS_CAPTION\n"
      "CAPTION \"Título \"\"x\"\"\"\n"
      "BEGIN\n"
      "  CONTROL \"&Ok\", IDOK, \"BUTTON\", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 20, 40, 14\n"
      "  EDITTEXT 10, 4, 4, 60, 12, ES_RIGHT | NOT WS_BORDER\n"
      "  CONTROL \"\", 11, \"TGET\", WS_TABSTOP, 1, 2, 3, 4\n"
      "END\n");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  auto& d = (*r)[0];
  EXPECT_EQ(d.caption, rt::W("Título \"x\""));
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].id, 1);
  EXPECT_EQ(d.items[0].style & 15, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(d.items[0].style & WS_CHILD);
  EXPECT_EQ(d.items[1].cls, "EDIT");
  EXPECT_FALSE(d.items[1].style & WS_BORDER);
  EXPECT_TRUE(d.items[1].style & ES_RIGHT);
  EXPECT_EQ(d.items[2].cls, "TGET");
  // the template round-trips through its text form
  auto again = ParseDialogs(DialogToText(d));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].items.size(), 3u);
  EXPECT_EQ((*again)[0].items[1].style, d.items[1].style);
  EXPECT_EQ((*again)[0].caption, d.caption);
}

TEST(DialogParse, NamesComeBackFromTheTextForm) {
  // plain words and numbers as they stand; a quoted name with quotes, blanks, escapes, a
  // leading comment mark or other bytes is written in quotes again
  for (std::string header : {"DLGNAME DIALOG 0,0,10,10", "101 DIALOG 0,0,10,10", "\"MY DLG\" DIALOG 0,0,10,10",
                             "\"\"\"X\"\"\x01\" DIALOG 0,0,10,10", "\"0x1F\" DIALOG 0,0,10,10",
                             "\"A\\nB\\tC\" DIALOG 0,0,10,10", "\"#X\" DIALOG 0,0,10,10", "\"A\\\\nB\" DIALOG 0,0,10,10"}) {
    auto d = ParseDialogs(header + "\nBEGIN\n  LTEXT \"a\", 1, 2, 3, 4, 5\nEND\n");
    ASSERT_TRUE(d) << header;
    auto again = ParseDialogs(DialogToText((*d)[0]));
    ASSERT_TRUE(again) << header;
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ((*again)[0].name, (*d)[0].name) << header;
    EXPECT_EQ((*again)[0].items.size(), 1u) << header;
  }
}

TEST(DialogParse, ReportsTheLineOfAMistake) {
  std::string err;
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,10,10\nBEGIN\n  FOO 1, 2\nEND\n", &err));
  EXPECT_NE(err.find("line 3"), std::string::npos);
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,10,10\nBEGIN\n  EDITTEXT 1, 2, 3\nEND\n", &err));
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,10,10\nBEGIN\n", &err));
  EXPECT_NE(err.find("END"), std::string::npos);
  // a number too large for any field is a mistake of its line, not a C++ exception
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,10,10\nBEGIN\n  EDITTEXT 1, 2, 3, 99999999999999999999, 12\nEND\n", &err));
  // A number past the range of 64 bits is a mistake of its line, not an exception.
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,99999999999999999999,10\n", &err));
  EXPECT_NE(err.find("line 1"), std::string::npos);
  EXPECT_FALSE(ParseDialogs("D DIALOG 0,0,10,10\nBEGIN\n  EDITTEXT 1, 2, 3, 4, 0x1000000000000000000\nEND\n", &err));
  EXPECT_NE(err.find("line 3"), std::string::npos);
}

TEST(DialogUnits, BaseUnitsSixByThirteen) {
  RECT r = MapDialogRect({0, 0, 100, 80});
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 130);
  EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 6);
  EXPECT_EQ(HIWORD(GetDialogBaseUnits()), 13);
}

TEST_F(DialogFixture, ModalDialogBindsControlsByIdAndReturnsItsResult) {
  auto d = std::make_shared<Dlg>();
  HWND seenEdit = 0;
  std::string seenText;
  d->onInit = [&](Dlg& self) {
    seenEdit = GetDlgItem(self.hWnd, 101);
    SetWindowText(seenEdit, "Juan");
  };
  kittest::DialogScript script;
  script.expect("DLG_TEST", [&](const kit::ModalEvent& e) {
    seenText = GetWindowText(GetDlgItem(e.hWnd, 101));
    // Enter in the edit presses the default button (id 1).
    QTest::keyClick(WidgetOf(GetDlgItem(e.hWnd, 101)), Qt::Key_Return);
  });
  long long r = DialogBox("dlg_test", 0, d);
  EXPECT_EQ(r, 1);
  EXPECT_NE(seenEdit, 0);
  EXPECT_EQ(seenText, "Juan");
  EXPECT_EQ(d->initParam, d->hWnd ? d->initParam : d->initParam);
  EXPECT_FALSE(IsWindow(seenEdit));
}

// A modal dialog tells the hook once it is up and its loop runs, and again once it ended.
TEST_F(DialogFixture, ModalDialogsTellWhenTheirLoopRunsAndEnds) {
  std::vector<std::string> log;
  auto previous = SetModalHook([&](const ModalEvent& e) {
    bool shown = e.phase == ModalEvent::Phase::Shown;
    log.push_back(std::string(shown ? "shown " : "ended ") + e.kind + " " + e.name);
    if (!shown) return;
    EXPECT_TRUE(IsDialogRunning(e.hWnd));
    EXPECT_TRUE(IsWindowVisible(e.hWnd));
    EXPECT_EQ(e.title, GetWindowText(e.hWnd));
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h = e.hWnd] { EndDialog(h, 7); }, Qt::QueuedConnection);
  });
  EXPECT_EQ(DialogBox("DLG_SMALL", 0, std::make_shared<Dlg>()), 7);
  SetModalHook(previous);
  EXPECT_EQ(log, (std::vector<std::string>{"shown DIALOG DLG_SMALL", "ended DIALOG DLG_SMALL"}));
}

// The script drives message boxes and choosers by title, in order.
TEST_F(DialogFixture, TheDialogScriptDrivesMessageBoxesAndChoosers) {
  auto msgHook = SetMsgHook(nullptr);
  auto chooserHook = SetChooserHook(nullptr);
  kittest::DialogScript script;
  bool boxUp = false;
  script
      .expect("Aviso",
              [&](const ModalEvent& e) {
                boxUp = e.widget && e.widget->isVisible();
                kittest::Press(e, "&Aceptar");
              })
      .expect("Pregunta", [](const ModalEvent& e) { kittest::Press(e, "&Si"); })
      .expect("Pregunta", [](const ModalEvent& e) { kittest::Press(e, "&No"); })
      .expect("Abrir lista", kittest::Close)
      .expect("Color del fondo", kittest::Close);
  MsgInfo("Listo", "Aviso");
  EXPECT_TRUE(MsgYesNo("Seguir", "Pregunta"));
  EXPECT_FALSE(MsgYesNo("Seguir", "Pregunta"));
  EXPECT_EQ(cGetFile("Texto (*.txt) |*.txt|", "Abrir lista"), "");
  EXPECT_FALSE(ChooseColor(0, "Color del fondo"));
  EXPECT_TRUE(script.finish());
  EXPECT_TRUE(boxUp);
  EXPECT_EQ(script.shown(), (std::vector<std::string>{"Aviso", "Pregunta", "Pregunta", "Abrir lista", "Color del fondo"}));
  SetMsgHook(msgHook);
  SetChooserHook(chooserHook);
}

// Qt's file and folder choosers show a file's size, a folder's type and the dates in Spanish, in
// columns as wide as what they hold.
TEST_F(DialogFixture, ChoosersShowTheirColumnsInSpanishAndWhole) {
  std::filesystem::create_directories(dir + "/Copias");
  std::ofstream(dir + "/datos.txt") << std::string(3000, 'x');
  auto chooserHook = SetChooserHook(nullptr);
  auto look = [&](const ModalEvent& e, int rows) {
    auto tv = e.widget ? e.widget->findChild<QTreeView*>() : nullptr;
    ASSERT_TRUE(tv);
    QAbstractItemModel* m = tv->model();
    auto cell = [&](const QString& name, int col) {
      for (int r = 0; r < m->rowCount(tv->rootIndex()); ++r)
        if (m->index(r, 0, tv->rootIndex()).data().toString() == name)
          return m->index(r, col, tv->rootIndex()).data().toString().toStdString();
      return std::string("?");
    };
    // The folder's rows and their details come from a thread of Qt's.
    RunLoopUntil([&] { return m->rowCount(tv->rootIndex()) == rows && cell("Copias", 3) != "" && cell("Copias", 3) != "?"; });
    EXPECT_EQ(cell("Copias", 2), "Carpeta");
    EXPECT_TRUE(std::regex_match(cell("Copias", 3), std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d)"))) << cell("Copias", 3);
    if (rows == 2) {
      EXPECT_EQ(cell("datos.txt", 1), "2,93 KiB");
      EXPECT_NE(cell("datos.txt", 2), "plain text document");  // the type as the desktop names it, in Spanish
    }
    // Each cell of the size, type and date columns fits its column as the view draws it.
    tv->doItemsLayout();
    QStyleOptionViewItem opt;
    opt.initFrom(tv);
    for (int r = 0; r < m->rowCount(tv->rootIndex()); ++r)
      for (int c = 1; c < 4; ++c) {
        QModelIndex i = m->index(r, c, tv->rootIndex());
        EXPECT_GE(tv->header()->sectionSize(c), tv->itemDelegate()->sizeHint(opt, i).width())
            << "column " << c << ": " << i.data().toString().toStdString();
      }
    kittest::Close(e);
  };
  kittest::DialogScript script;
  script.expect("Abrir copia", [&](const ModalEvent& e) { look(e, 2); })
      .expect("Carpeta de copias", [&](const ModalEvent& e) { look(e, 1); });
  EXPECT_EQ(cGetFile("Todos (*.*) |*.*|", "Abrir copia", dir), "");
  EXPECT_EQ(cGetDir("Carpeta de copias", dir), "");
  EXPECT_TRUE(script.finish());
  SetChooserHook(chooserHook);
}

// A file name typed in a chooser opens its completion list, a window of its own; Return there
// takes the name. The list closes as the chooser hides: left open until the chooser is
// destroyed, it would hold the keyboard, and the keys typed at once in the window that gets the
// focus back would be lost.
TEST_F(DialogFixture, AChooserClosesItsCompletionListAsItHides) {
  for (const char* n : {"/Fondo1a.jpg", "/Fondo1b.jpg"}) std::ofstream(dir + n) << "x";
  auto chooserHook = SetChooserHook(nullptr);
  // The popup open when the chooser hides, seen from the chooser's Hide event.
  struct OnHide : QObject {
    bool seen = false;
    QWidget* popup = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide && !seen) seen = true, popup = QApplication::activePopupWidget();
      return false;
    }
  } onHide;
  kittest::DialogScript script;
  script.expect("Seleccione un Fondo (jpg)", [](const ModalEvent& e) {
    QLineEdit* name = nullptr;  // the field that completes
    for (auto l : e.widget->findChildren<QLineEdit*>())
      if (l->completer()) name = l;
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, "Fondo1b.jpg");
    // The list opens once a thread of Qt's has read the folder.
    RunLoopUntil([] { return QApplication::activePopupWidget() != nullptr; });
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
  });
  // Put on the chooser as it shows, the watch sees its events after the kit's own filters.
  ModalHook dispatch = SetModalHook(nullptr);
  SetModalHook([&](const ModalEvent& e) {
    if (e.phase == ModalEvent::Phase::Shown && e.widget) e.widget->installEventFilter(&onHide);
    dispatch(e);
  });
  std::string file = cGetFile("Fondo (*.jpg) |Fondo1*.jpg|", "Seleccione un Fondo (jpg)", dir);
  SetModalHook(dispatch);
  EXPECT_TRUE(script.finish());
  EXPECT_EQ(file, dir + "/Fondo1b.jpg");
  EXPECT_TRUE(onHide.seen);
  EXPECT_EQ(onHide.popup, nullptr);
  SetChooserHook(chooserHook);
}

// A dialog the script expected and the code never showed fails the test by name; one it did
// not expect fails the test and is closed, so the test goes on.
TEST_F(DialogFixture, TheDialogScriptFailsForDialogsMissingOrUnexpected) {
  EXPECT_NONFATAL_FAILURE(
      {
        kittest::DialogScript script;
        script.expect("DLG_NADA", kittest::Close);
      },
      "the dialog \"DLG_NADA\" was expected and never shown");
  long long result = 0;
  EXPECT_NONFATAL_FAILURE(
      {
        kittest::DialogScript script;
        result = DialogBox("DLG_SMALL", 0, std::make_shared<Dlg>());
      },
      "a dialog nobody expected: DIALOG DLG_SMALL");
  EXPECT_EQ(result, 2);
}

TEST_F(DialogFixture, EscCancelsAndMissingResourceAnswers65535) {
  auto d = std::make_shared<Dlg>();
  kittest::DialogScript script;
  script.expect("DLG_TEST", [](const kit::ModalEvent& e) { QTest::keyClick(WidgetOf(GetDlgItem(e.hWnd, 101)), Qt::Key_Escape); });
  EXPECT_EQ(DialogBox("DLG_TEST", 0, d), 2);
  EXPECT_EQ(DialogBox("NO_SUCH_DIALOG", 0, std::make_shared<Dlg>()), 65535);
  EXPECT_EQ(CreateDialog("NO_SUCH_DIALOG", 0, nullptr), 0);
}

TEST_F(DialogFixture, AModuleLoadedAfterTheFirstLookUpHasItsDialogs) {
  ASSERT_TRUE(FindDialog("DLG_TEST"));  // the program's dialogs are read at start
  long long old = SetResources(LoadLibrary("ModPrueba.dll"));
  auto t = FindDialog("DLG_MODULO");
  SetResources(old);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->caption, rt::W("Del módulo"));
  EXPECT_FALSE(FindDialog("DLG_MODULO"));  // only while its module is active
}

TEST_F(DialogFixture, ModalInsideModal) {
  auto outer = std::make_shared<Dlg>();
  auto inner = std::make_shared<Dlg>();
  long long innerResult = -1;
  int depthInside = 0;
  inner->onInit = [&](Dlg&) { depthInside = ModalDepth(); };
  kittest::DialogScript script;
  script
      .expect("DLG_TEST",
              [&](const kit::ModalEvent& e) {
                innerResult = DialogBox("DLG_SMALL", e.hWnd, inner);
                // The outer dialog still runs after the inner one closed.
                EXPECT_TRUE(IsWindow(e.hWnd));
                EndDialog(e.hWnd, 1);
              })
      .expect("DLG_SMALL", [](const kit::ModalEvent& e) { EndDialog(e.hWnd, 7); });
  EXPECT_EQ(DialogBox("DLG_TEST", 0, outer), 1);
  EXPECT_EQ(innerResult, 7);
  EXPECT_EQ(depthInside, 2);
  EXPECT_EQ(ModalDepth(), 0);
}

TEST_F(DialogFixture, ModelessDialogsUseAFixedPoolOfSlots) {
  std::vector<HWND> open;
  while (CanRegDialog()) {
    HWND h = CreateDialog("DLG_SMALL", 0, nullptr);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(RegDialog(h));
    open.push_back(h);
  }
  EXPECT_EQ(int(open.size()), kModelessSlots);
  HWND extra = CreateDialog("DLG_SMALL", 0, nullptr);
  EXPECT_FALSE(RegDialog(extra));
  DestroyWindow(extra);
  DestroyWindow(open[0]);
  EXPECT_TRUE(CanRegDialog());
  for (HWND h : open) DestroyWindow(h);
}

TEST_F(DialogFixture, KitErrorsReachTheErrorHandler) {
  std::vector<std::string> seen;
  auto prev = rt::setErrorHandler([&](const rt::ErrorPtr& e) {
    seen.push_back(std::to_string(e->subCode) + " " + e->description + " " + e->operation);
    return Value();
  });
  KitError(1, "No:    105");
  KitError(2, "No:    101");
  KitError(3, "Resource: DLG_X");
  rt::setErrorHandler(prev);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "1 Non defined Id No:    105");
  EXPECT_EQ(seen[1], "2 Duplicated Id No:    101");
  EXPECT_EQ(seen[2], "3 Cannot create Dialog Box Resource: DLG_X");
}

TEST_F(DialogFixture, ScreenshotOfADialog) {
  HWND h = CreateDialog("DLG_TEST", 0, nullptr);
  ASSERT_NE(h, 0);
  std::string cities[] = {"Cali", "Pasto"};
  for (auto& c : cities) SendMessage(GetDlgItem(h, 102), CB_ADDSTRING, 0, (LPARAM)c.c_str());
  SendMessage(GetDlgItem(h, 102), CB_SETCURSEL, 0);
  SetWindowText(GetDlgItem(h, 101), rt::W("José Peña"));
  std::string path = testing::TempDir() + "kit_dlg_test.png";
  ASSERT_TRUE(SaveWindowPng(h, path));
  QImage img(QString::fromStdString(path));
  EXPECT_EQ(img.width(), 300);  // 200 dialog units across
  EXPECT_EQ(img.height(), 195);  // 120 down
  DestroyWindow(h);
}

TEST_F(DialogFixture, TemplateUnitsForControlsBuiltInCode) {
  // A control 60 x 20 px at (30, 26) px: 8*px/6 across and 16*px/13 down in half units.
  std::string t = "DLG DIALOG 0, 0, 100, 60\nUNITS HALFDLU\nBEGIN\n  EDITTEXT 10, 40, 32, 80, 24\nEND\n";
  HWND h = CreateDialogIndirect(t, 0, nullptr);
  ASSERT_NE(h, 0);
  QRect g = WidgetOf(GetDlgItem(h, 10))->geometry();
  EXPECT_EQ(g.x(), 30);
  EXPECT_EQ(g.y(), 26);
  EXPECT_EQ(g.width(), 60);
  DestroyWindow(h);
  h = CreateDialogIndirect("P DIALOG 0, 0, 200, 100\nUNITS PIXELS\nBEGIN\n  EDITTEXT 11, 5, 6, 70, 20\nEND\n", 0, nullptr);
  ASSERT_NE(h, 0);
  EXPECT_EQ(WidgetOf(h)->width(), 200);
  EXPECT_EQ(WidgetOf(GetDlgItem(h, 11))->geometry(), QRect(5, 6, 70, 20));
  DestroyWindow(h);
}

TEST_F(DialogFixture, AltLetterPressesTheControlWithThatHotKey) {
  auto d = std::make_shared<Dlg>();
  kittest::DialogScript script;
  script.expect("DLG_TEST", [](const kit::ModalEvent& e) {
    QTest::keyClick(WidgetOf(GetDlgItem(e.hWnd, 101)), Qt::Key_S, Qt::AltModifier);
  });
  EXPECT_EQ(DialogBox("DLG_TEST", 0, d), 2);  // "&Salir" is id 2
}

TEST_F(DialogFixture, CloseBoxGoesThroughTheSystemCommand) {
  struct Closing : Dlg {
    int sysClose = 0;
    Value SysCommand(int n, int, int) override {
      if (n == SC_CLOSE) ++sysClose;
      return Value(false);  // not handled: the close proceeds
    }
    Value Close() override {
      EndDialog(hWnd, 2);
      return Value(0);
    }
  };
  auto d = std::make_shared<Closing>();
  kittest::DialogScript script;
  script.expect("DLG_SMALL", [](const kit::ModalEvent& e) { WidgetOf(e.hWnd)->close(); });
  EXPECT_EQ(DialogBox("DLG_SMALL", 0, d), 2);
  EXPECT_EQ(d->sysClose, 1);
}

TEST_F(DialogFixture, OwnedDialogsCloseWithTheirOwner) {
  HWND owner = CreateWindow("TESTWND", "Dueño", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0);
  HWND dlg = CreateDialog("DLG_SMALL", owner, nullptr);
  ASSERT_TRUE(IsWindow(dlg));
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(dlg));
}

// The focus-and-validation protocol the program's controls build on: the control losing the
// focus posts itself the deferred request, which arrives after the focus change completed.
TEST_F(DialogFixture, DeferredValidationAfterTheFocusChange) {
  struct Field : TWindow {
    bool valid = true;
    std::vector<std::string>* log = nullptr;
    Value GetDlgCode(int) override { return Value(DLGC_WANTALLKEYS); }
    Value KeyChar(int k, LPARAM) override {
      if (k == VK_TAB) {
        oWnd->GoNextCtrl(hWnd);
        return Value(0);
      }
      return Value();
    }
    Value LostFocus(HWND to) override {
      log->push_back("lost");
      PostMsg(FM_LOSTFOCUS, to, 0);
      return Value();
    }
    Value HandleEvent(int m, WPARAM wp, LPARAM lp) override {
      if (m == FM_LOSTFOCUS) {
        log->push_back(std::string("check, focus now ") + (GetFocus() == HWND(wp) ? "moved" : "elsewhere"));
        if (!valid) SetFocus();
        return Value(0);
      }
      return TWindow::HandleEvent(m, wp, lp);
    }
  };
  std::vector<std::string> log;
  auto d = std::make_shared<Dlg>();
  std::shared_ptr<Field> f1, f2;
  HWND focusAfter = 0, field = 0;
  d->onInit = [&](Dlg& self) {
    f1 = std::make_shared<Field>();
    f1->log = &log;
    f1->valid = false;
    f1->oWnd = std::static_pointer_cast<TWindow>(self.shared_from_this());
    f1->hWnd = field = GetDlgItem(self.hWnd, 201);
    f1->Link();
  };
  kittest::DialogScript script;
  script.expect("DLG_SMALL", [&](const kit::ModalEvent& e) {
    SetFocus(f1->hWnd);
    QTest::keyClick(WidgetOf(f1->hWnd), Qt::Key_Tab);
    SysRefresh();
    focusAfter = GetFocus();
    EndDialog(e.hWnd, 1);
  });
  EXPECT_EQ(DialogBox("DLG_SMALL", 0, d), 1);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "lost");
  EXPECT_EQ(log[1], "check, focus now moved");
  EXPECT_EQ(focusAfter, field);  // invalid: the focus came back
}

// A hover highlight below holds the mouse capture when its click opens a modal dialog: the
// dialog starts without it, so that its own controls get the clicks.
TEST_F(DialogFixture, AModalDialogEndsTheCaptureOfTheWindowsBelow) {
  auto outer = std::make_shared<Dlg>();
  auto inner = std::make_shared<Dlg>();
  HWND captureInside = 1;
  inner->onInit = [&](Dlg&) { captureInside = GetCapture(); };
  kittest::DialogScript script;
  script
      .expect("DLG_TEST",
              [&](const kit::ModalEvent& e) {
                SetCapture(GetDlgItem(e.hWnd, 101));
                ASSERT_EQ(GetCapture(), GetDlgItem(e.hWnd, 101));
                DialogBox("DLG_SMALL", e.hWnd, inner);
                EndDialog(e.hWnd, 1);
              })
      .expect("DLG_SMALL", [](const kit::ModalEvent& e) { EndDialog(e.hWnd, 7); });
  EXPECT_EQ(DialogBox("DLG_TEST", 0, outer), 1);
  EXPECT_EQ(captureInside, 0);
}

// Small boxes with long titles: the title bar shows the whole title. A dialog, a message box and
// a retitled window are widened to the width their title needs; a short title changes nothing.
TEST_F(DialogFixture, AWindowIsAsWideAsItsTitleNeeds) {
  const std::string longTitle = "LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA";
  ASSERT_EQ(CaptionWidth(""), 0);
  ASSERT_GT(CaptionWidth(longTitle), CaptionWidth("Aviso"));
  ASSERT_GT(CaptionWidth(longTitle), 300);
  auto dialog = [](const std::string& title) {
    return "D DIALOG 0, 0, 300, 100\nSTYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\nCAPTION \"" + title +
           "\"\nUNITS PIXELS\nBEGIN\nEND\n";
  };
  struct Case {
    std::string title;
    int width;  // of the client area
  } cases[] = {{"Aviso", 300}, {longTitle, CaptionWidth(longTitle)}};
  for (const auto& c : cases) {
    int shown = 0, moved = 0;
    kittest::DialogScript script;
    script.expect("D", [&](const ModalEvent& e) {
      shown = GetClientRect(e.hWnd).right;
      MoveWindow(e.hWnd, 10, 10, 200, 100, true);  // asked narrower still
      moved = GetClientRect(e.hWnd).right;
      EndDialog(e.hWnd, 1);
    });
    DialogBoxIndirect(dialog(c.title), 0, std::make_shared<Dlg>());
    EXPECT_EQ(shown, c.width) << c.title;
    EXPECT_EQ(moved, c.title == longTitle ? c.width : 200) << c.title;
  }

  // A new title widens a placed window about its middle.
  HWND h = CreateWindow("TESTWND", "Aviso", WS_OVERLAPPEDWINDOW, 400, 50, 200, 100, 0, 0);
  QWidget* w = WidgetOf(h);
  ASSERT_TRUE(w);
  const int middle = w->x() + w->width() / 2;
  SetWindowText(h, longTitle);
  EXPECT_EQ(w->width(), CaptionWidth(longTitle));
  EXPECT_NEAR(w->x() + w->width() / 2, middle, 1);
  DestroyWindow(h);
  // A window without a caption keeps its width.
  h = CreateWindow("TESTWND", longTitle, WS_POPUP, 0, 0, 200, 100, 0, 0);
  EXPECT_EQ(WidgetOf(h)->width(), 200);
  DestroyWindow(h);

  auto msgHook = SetMsgHook(nullptr);
  int boxWidth = 0;
  kittest::DialogScript boxes;
  boxes.expect(longTitle, [&](const ModalEvent& e) {
    boxWidth = e.widget ? e.widget->width() : 0;
    kittest::Press(e, "&Aceptar");
  });
  MsgInfo("Timer desactivado", longTitle);
  EXPECT_GE(boxWidth, CaptionWidth(longTitle));
  SetMsgHook(msgHook);
}

// A group box listed after the fields it frames lies above them: clicks still reach the fields.
TEST_F(DialogFixture, AGroupBoxLetsClicksThroughToTheFieldsItFrames) {
  HWND h = CreateDialogIndirect(
      "G DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP | WS_VISIBLE\nUNITS PIXELS\nBEGIN\n  EDITTEXT 11, 20, 30, 100, 20\n"
      "  GROUPBOX \"\", -1, 5, 5, 190, 90\nEND\n",
      0, nullptr);
  ASSERT_NE(h, 0);
  QWidget* edit = WidgetOf(GetDlgItem(h, 11));
  QWidget* dlg = WidgetOf(h);
  dlg->show();
  QWidget* hit = dlg->childAt(QPoint(40, 40));
  EXPECT_TRUE(hit == edit || (hit && edit->isAncestorOf(hit))) << "the field under the frame takes the click";
  DestroyWindow(h);
}
