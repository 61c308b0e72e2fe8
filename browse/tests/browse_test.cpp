// The browse over real tables, arrays and text files, offscreen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "browse/labels.h"
#include "browse/xbrowse.h"
#include "controls/register.h"
#include "controls/state.h"
#include "dbf/engine.h"
#include "dbf/functions.h"
#include "kit/dialog.h"
#include "kit/screenshot.h"
#include "kit/frame.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "controls/dialog.h"
#include "kit/winapi.h"
#include "rt/compile.h"
#include "rt/error.h"
#include "rt/func.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/loaders.h"

using namespace rb;
using namespace kit;
using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct BrowseTest : ::testing::Test {
  std::string dir;
  TWindowPtr wnd;
  void SetUp() override {
    kit::Init();
    kit::ResetState();  // no settings of another test
    rt::ResetState();
    rb::ResetControlsState();
    static bool once = false;
    if (!once) {
      rt::registerStdlib();
      rt::dbf::registerDbfFunctions();
      rb::registerControlsFunctions();
      rb::registerBrowseFunctions();
      rt::markProgramFunctions();
      once = true;
    }
    char tmpl[] = "/tmp/brwtestXXXXXX";
    dir = mkdtemp(tmpl);
    rt::settings().deleted = true;
    wnd = TWindow::New(0, 0, 300, 500, "Prueba");
  }
  void TearDown() override {
    if (wnd && wnd->hWnd) DestroyWindow(wnd->hWnd);
    engine().closeAll();
    rt::settings().deleted = false;
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& n) const { return dir + "/" + n; }
  // A text of sixty lines "linea N", shown without a highlight bar; null when it cannot be read.
  TXBrowsePtr sixtyLineText() {
    {
      std::ofstream out(path("informe.txt"), std::ios::binary);
      for (int i = 1; i <= 60; ++i) out << "linea " << i << "\r\n";
    }
    auto b = TXBrowse::New(0, 0, 300, 200, wnd);
    if (!b->SetTextFile(path("informe.txt"))) return nullptr;
    b->lHighlight = false;
    wnd->Show();
    b->Refresh();
    pump();
    return b;
  }

  // Vehicles: PLACA, MARCA, FECHA; tag "Placa" on PLACA with FOR !Deleted().
  WorkArea* vehicles(int n) {
    std::vector<rt::dbf::FieldInfo> f(3);
    f[0].name = "PLACA", f[0].type = 'C', f[0].len = 7;
    f[1].name = "MARCA", f[1].type = 'C', f[1].len = 12;
    f[2].name = "FECHA", f[2].type = 'D', f[2].len = 8;
    EXPECT_TRUE(engine().create(path("veh.dbf"), f));
    EXPECT_TRUE(engine().use(true, path("veh.dbf"), "VEH", 0, false));
    WorkArea* w = engine().currentWorkArea();
    for (int i = 0; i < n; ++i) {
      // inserted out of order so that the tag order differs from the record order
      int k = (i * 7) % n;
      char placa[16];
      snprintf(placa, sizeof placa, "P%04d", k);
      w->append();
      w->fieldPut(1, Value(placa));
      w->fieldPut(2, Value(k % 2 ? "RENAULT" : "MAZDA"));
      w->fieldPut(3, Value::date(2024, 1 + k % 12, 1 + k % 28));
    }
    w->commit();
    EXPECT_TRUE(w->orderCreate(path("vehx.cdx"), "Placa", "PLACA", nullptr, false, "!Deleted()", nullptr, false));
    w->setOrder(1);
    w->goTop();
    return w;
  }
  TXBrowsePtr browse(int height = 200) {
    auto b = TXBrowse::New(10, 10, 400, height, wnd);
    b->AddCol("Placa", Value("PLACA"), 80);
    b->AddCol("Marca", Value("MARCA"), 120);
    b->AddCol("Fecha", Value("FECHA"), 90);
    b->Refresh();
    return b;
  }
  static std::string placa(WorkArea* w) { return rt::trimSpaces(w->fieldGet(1).asString()); }
  std::vector<std::string> shown(TXBrowse& b, int col = 1) {
    std::vector<std::string> v;
    for (int r = 1; r <= int(b.aRows.size()); ++r) v.push_back(rt::trimSpaces(b.CellText(r, col)));
    return v;
  }
};

TEST_F(BrowseTest, ShowsTheFirstPageInTagOrderWithDatesAsDayMonthYear) {
  WorkArea* w = vehicles(50);
  auto b = browse();
  int rows = b->nRowCount();
  ASSERT_GT(rows, 3);
  ASSERT_EQ(int(b->aRows.size()), rows);
  EXPECT_EQ(shown(*b)[0], "P0000");
  EXPECT_EQ(shown(*b)[1], "P0001");
  EXPECT_EQ(b->nLen, 50);
  EXPECT_EQ(b->CellText(2, 3), "02-02-2024");
  EXPECT_EQ(placa(w), "P0000");  // the browse leaves the table on the current row
  EXPECT_EQ(b->VBar()->nMax, 50);
  EXPECT_EQ(b->VBar()->nPos, 1);
  // the scroll bar on the screen has the same range and position
  HWND bar = GetDlgItem(b->hWnd, 0xFFF0);
  ASSERT_NE(bar, 0);
  EXPECT_EQ(LOWORD(SendMessage(bar, SBM_GETRANGE, 0, 0)), 1);
  EXPECT_EQ(HIWORD(SendMessage(bar, SBM_GETRANGE, 0, 0)), 50);
  b->GoBottom();
  EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 50);
}

TEST_F(BrowseTest, ScopeShowsExactlyTheScopedRows) {
  WorkArea* w = vehicles(40);
  w->setScope(0, Value("P0010"));
  w->setScope(1, Value("P0013"));
  w->goTop();
  auto b = browse();
  b->nLen = (long long)w->keyCount();
  b->Refresh();
  EXPECT_EQ(b->nLen, 4);
  EXPECT_EQ(shown(*b), (std::vector<std::string>{"P0010", "P0011", "P0012", "P0013"}));
  b->GoBottom();
  EXPECT_EQ(placa(w), "P0013");
  b->Skip(1);
  EXPECT_EQ(placa(w), "P0013");
  EXPECT_EQ(b->KeyNo(), 4);
}

TEST_F(BrowseTest, KeysLandOnTheRightRecordsWithDeletedRecordsHidden) {
  WorkArea* w = vehicles(100);
  // delete P0001 and P0050
  for (const char* p : {"P0001", "P0050"}) {
    ASSERT_TRUE(w->seek(Value(p), false, false));
    w->deleteRecord();
  }
  w->goTop();
  auto b = browse();
  b->nLen = (long long)w->keyCount();
  b->Refresh();
  int rows = b->nRowCount();
  HWND h = b->hWnd;
  auto key = [&](int vk) { SendMessage(h, WM_KEYDOWN, vk, 0); };
  EXPECT_EQ(shown(*b)[1], "P0002");
  key(VK_DOWN);
  EXPECT_EQ(placa(w), "P0002");
  EXPECT_EQ(b->nRowSel, 2);
  key(VK_UP);
  EXPECT_EQ(placa(w), "P0000");
  key(VK_NEXT);  // a page down keeps the screen row
  char expect[16];
  snprintf(expect, sizeof expect, "P%04d", rows + 1);  // P0001 is gone
  EXPECT_EQ(placa(w), expect);
  EXPECT_EQ(b->nRowSel, 1);
  key(VK_PRIOR);
  EXPECT_EQ(placa(w), "P0000");
  key(VK_END);
  EXPECT_EQ(placa(w), "P0099");
  EXPECT_EQ(b->nRowSel, rows);
  EXPECT_EQ(rt::trimSpaces(b->CellText(rows, 1)), "P0099");
  EXPECT_EQ(b->KeyNo(), 98);
  EXPECT_EQ(b->VBar()->nPos, 98);
  key(VK_DOWN);  // at the end nothing moves
  EXPECT_EQ(placa(w), "P0099");
  key(VK_HOME);
  EXPECT_EQ(placa(w), "P0000");
  // the thumb follows the key position in the order
  for (int i = 0; i < 52; ++i) key(VK_DOWN);
  EXPECT_EQ(placa(w), "P0054");  // key 53: P0001 and P0050 are gone
  EXPECT_EQ(b->VBar()->nPos, 53);
  for (auto& s : shown(*b)) EXPECT_NE(s, "P0050");
}

TEST_F(BrowseTest, AppendElsewhereThenResynchronisingShowsTheNewRowAsCurrent) {
  WorkArea* w = vehicles(30);
  auto b = browse();
  b->Skip(3);
  // another part of the program appends a row in the middle of the order
  w->append();
  w->fieldPut(1, Value("P0003A"));
  w->fieldPut(2, Value("KIA"));
  w->commit();
  Value bv = Value(rt::ObjectPtr(b));
  rb::estabilInc(bv);
  EXPECT_EQ(b->nLen, 31);
  EXPECT_EQ(b->VBar()->nMax, 31);
  EXPECT_EQ(placa(w), "P0003A");
  EXPECT_EQ(rt::trimSpaces(b->CellText(b->nRowSel, 1)), "P0003A");
  EXPECT_EQ(rt::trimSpaces(b->CellText(b->nRowSel + 1, 1)), "P0004");
}

// Another workstation deletes the record a shown row holds: a click on that row makes that
// record current (the program then finds it deleted), not the next one still in the order.
TEST_F(BrowseTest, AClickOnARowDeletedSinceItWasShownLandsOnThatRecord) {
  WorkArea* w = vehicles(30);
  auto b = browse();
  int y = b->nHeadHeight() + 2 * b->nDataHeight() + 2;  // the third row
  for (auto msg : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
    b->GoTop();
    std::string third = shown(*b)[2];
    uint32_t top = w->recno();
    ASSERT_TRUE(w->seek(Value(third), false, false));
    uint32_t gone = w->recno();
    w->deleteRecord();
    w->commit();
    w->goTo(top);
    SendMessage(b->hWnd, msg, 0, MAKELONG(20, y));
    EXPECT_EQ(w->recno(), gone) << msg;
    EXPECT_TRUE(w->deleted()) << msg;
    EXPECT_EQ(placa(w), third) << msg;
    EXPECT_EQ(b->nRowSel, 3) << msg;
  }
  // a row still there is reached as before
  b->GoTop();
  SendMessage(b->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(20, y));
  EXPECT_EQ(placa(w), shown(*b)[2]);
  EXPECT_FALSE(w->deleted());
}

TEST_F(BrowseTest, DeletingTheLastRowMovesTheHighlightToTheNewLastRow) {
  WorkArea* w = vehicles(12);
  auto b = browse();
  b->GoBottom();
  ASSERT_EQ(placa(w), "P0011");
  long long pos = b->KeyNo();
  w->deleteRecord();
  w->commit();
  Value args[] = {Value(rt::ObjectPtr(b)), Value(pos)};
  rb::estabilDel(args[0], args[1]);
  EXPECT_EQ(b->nLen, 11);
  EXPECT_EQ(placa(w), "P0010");
  EXPECT_EQ(rt::trimSpaces(b->CellText(b->nRowSel, 1)), "P0010");
  EXPECT_EQ(int(b->aRows.size()), 11);
  EXPECT_EQ(b->nRowSel, 11);
  // deleting the only row leaves an empty browse
  for (w->goTop(); !w->eof(); w->goTop()) w->deleteRecord();
  w->goTop();
  args[1] = Value(1);
  rb::estabilDel(args[0], args[1]);
  EXPECT_EQ(b->nLen, 0);
  EXPECT_TRUE(b->aRows.empty());
  EXPECT_TRUE(b->lEmpty());
}

TEST_F(BrowseTest, FilterHidesRowsWhileTheLengthComesFromTheKeyCount) {
  WorkArea* w = vehicles(20);
  ASSERT_TRUE(w->setFilter(rt::compile("MARCA = 'MAZDA'"), "MARCA = 'MAZDA'"));
  w->goTop();
  auto b = browse(400);
  b->nLen = (long long)w->keyCount();
  b->Refresh();
  EXPECT_EQ(b->nLen, 20);
  EXPECT_EQ(int(b->aRows.size()), 10);
  for (auto& s : shown(*b, 2)) EXPECT_EQ(s, "MAZDA");
  EXPECT_EQ(shown(*b)[1], "P0002");
}

TEST_F(BrowseTest, UpStableFillsTheScreenAroundTheCurrentRecord) {
  WorkArea* w = vehicles(60);
  auto b = browse();
  int rows = b->nRowCount();
  // position the table on the last-but-one record behind the browse's back
  w->seek(Value("P0058"), false, false);
  b->nRowSel = 1;
  b->Reset();
  b->UpStable();
  EXPECT_EQ(b->nRowSel, rows - 1);  // rows above it fill the screen, one row below
  EXPECT_EQ(int(b->aRows.size()), rows);
  EXPECT_EQ(rt::trimSpaces(b->CellText(rows, 1)), "P0059");
  // positioning on a key and on a column value
  EXPECT_TRUE(b->GoToKey(30));
  EXPECT_EQ(placa(w), "P0029");
  EXPECT_TRUE(b->SeekRow(1, Value("P0007")));
  EXPECT_EQ(placa(w), "P0007");
  EXPECT_FALSE(b->SeekRow(1, Value("ZZZ")));
  EXPECT_EQ(placa(w), "P0007");
  // dragging the thumb goes to that key position
  kit::SetScrollPos(b->hWnd, true, 45);
  SendMessage(b->hWnd, WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(placa(w), "P0044");
  EXPECT_EQ(b->VBar()->nPos, 45);
}

TEST_F(BrowseTest, ChangeActionRunsOnMovesAndDisplayAndMouseActionsReachTheProgram) {
  vehicles(30);
  auto b = browse();
  int changes = 0, dbl = 0, enter = 0, right = 0;
  std::vector<int> keys;
  b->bChange = Value(rt::makeBlock([&](rt::Args) { ++changes; return Value(); }));
  b->bLDblClick = Value(rt::makeBlock([&](rt::Args) { ++dbl; return Value(); }));
  b->bRClicked = Value(rt::makeBlock([&](rt::Args) { ++right; return Value(); }));
  b->bKeyDown = Value(rt::makeBlock([&](rt::Args a) { keys.push_back(int(a[0].asInt())); return Value(); }));
  std::vector<std::string> sounds;
  auto prevHook = SetSoundHook([&](const std::string& r) { sounds.push_back(r); });
  b->GoDown();
  EXPECT_EQ(changes, 1);
  b->GoUp();
  b->GoUp();  // at the top: no change
  EXPECT_EQ(changes, 2);
  SendMessage(b->hWnd, WM_KEYDOWN, VK_UP, 0);  // a key that cannot move beeps
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(sounds.size(), 1u);
  SetSoundHook(prevHook);
  b->Refresh();  // each display of the list runs the change action too
  EXPECT_EQ(changes, 3);
  SendMessage(b->hWnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(dbl, 1);  // Enter runs the double-click action when no Enter action is set
  b->bEnter = Value(rt::makeBlock([&](rt::Args) { ++enter; return Value(); }));
  SendMessage(b->hWnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(enter, 1);
  SendMessage(b->hWnd, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(keys.back(), 'A');
  // a click on the third data row makes it current; the row under the cursor is known
  int y = b->nHeadHeight() + 2 * b->nDataHeight() + 2;
  EXPECT_EQ(b->RowFromPixel(y), 3);
  SendMessage(b->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(90, y));
  SendMessage(b->hWnd, WM_LBUTTONUP, 0, MAKELONG(90, y));
  EXPECT_EQ(b->nRowSel, 3);
  EXPECT_EQ(b->nColSel, 2);
  EXPECT_EQ(rt::trimSpaces(engine().currentWorkArea()->fieldGet(1).asString()), "P0002");
  SendMessage(b->hWnd, WM_LBUTTONDBLCLK, 0, MAKELONG(90, y));
  EXPECT_EQ(dbl, 2);
  SendMessage(b->hWnd, WM_RBUTTONDOWN, 0, MAKELONG(90, y));
  EXPECT_EQ(right, 1);
}

// Shift+F10 and the context key on the focused browse run its right-click action at the
// current cell, which stays current; F10 alone does not.
TEST_F(BrowseTest, ContextKeysRunTheRightClickActionAtTheCurrentCell) {
  vehicles(30);
  auto b = browse();
  TXBrowse* raw = b.get();
  std::vector<std::pair<int, int>> cells;  // row and column under each right click
  b->bRClicked = Value(rt::makeBlock([&cells, raw](rt::Args a) {
    cells.emplace_back(raw->RowFromPixel(int(a[0].asInt())), raw->ColFromPixel(int(a[1].asInt())));
    return Value();
  }));
  b->Skip(2);
  b->nColSel = 2;
  wnd->Show();
  kit::SetFocus(b->hWnd);
  pump();
  ASSERT_EQ(GetFocus(), b->hWnd);
  QWidget* w = WidgetOf(b->hWnd);
  QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(w, Qt::Key_Menu);
  QTest::keyClick(w, Qt::Key_F10);
  pump();
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{3, 2}, {3, 2}}));
  EXPECT_EQ(b->nRowSel, 3);
  EXPECT_EQ(placa(engine().currentWorkArea()), "P0002");
}

TEST_F(BrowseTest, ArrayBrowsesCountRowsAndAnEmptyFirstRowShowsNothing) {
  auto b = TXBrowse::New(0, 0, 300, 150, wnd);
  auto rows = std::make_shared<rt::Array>();
  for (const char* s : {"ACEITE", "LLANTAS", "SEGUROS"}) rows->items.push_back(Value::array({Value(s)}));
  b->SetArray(rows);
  b->AddCol("Grupo", Value(1), 200);
  b->Refresh();
  EXPECT_EQ(b->nLen, 3);
  EXPECT_EQ(shown(*b), (std::vector<std::string>{"ACEITE", "LLANTAS", "SEGUROS"}));
  b->GoDown();
  EXPECT_EQ(b->nArrayAt, 2);
  EXPECT_EQ(b->SelectedRow().asArray()->items[0].asString(), "LLANTAS");
  b->GoBottom();
  b->GoDown();
  EXPECT_EQ(b->nArrayAt, 3);
  EXPECT_EQ(b->VBar()->nPos, 3);
  // the program sets the length 0 for a list holding one empty row
  auto empty = std::make_shared<rt::Array>();
  empty->items.push_back(Value::array({Value("")}));
  b->SetArray(empty);
  b->nLen = 0;
  b->Reset();
  EXPECT_TRUE(b->aRows.empty());
  b->GoDown();
  EXPECT_TRUE(b->SelectedRow().isNil());
  // re-binding to a longer list recounts
  b->SetArray(rows);
  EXPECT_EQ(b->nLen, 3);
  EXPECT_EQ(int(b->aRows.size()), 3);
}

TEST_F(BrowseTest, TextFileBrowseShowsOneRowPerLine) {
  std::ofstream(path("leame.txt"), std::ios::binary) << "primera\r\nsegunda\r\ntercera\r\n";
  auto b = TXBrowse::New(0, 0, 300, 150, wnd);
  EXPECT_FALSE(b->SetTextFile(path("no-existe.txt")));
  ASSERT_TRUE(b->SetTextFile(path("leame.txt")));
  EXPECT_EQ(b->nLen, 3);
  EXPECT_EQ(shown(*b), (std::vector<std::string>{"primera", "segunda", "tercera"}));
}

// A text shown without a highlight bar is read by scrolling: a wheel notch moves the top line
// by three lines, an arrow of the scroll bar (and the Up and Down keys) by one, the current row
// keeping its place on the screen; nothing moves past the first or the last line.
TEST_F(BrowseTest, WithoutAHighlightBarTheWheelAndTheBarArrowsScrollTheLines) {
  auto b = sixtyLineText();
  ASSERT_TRUE(b);
  const int rows = b->nRowCount();
  ASSERT_GT(rows, 4);
  ASSERT_LT(rows, 30);
  auto top = [&] { return b->CellText(1, 1); };
  auto wheelOver = [&](QWidget* w, int notches) {
    kittest::Wheel(w, notches);
    pump();
  };
  QWidget* text = WidgetOf(b->hWnd);
  QWidget* bar = WidgetOf(GetDlgItem(b->hWnd, 0xFFF0));
  ASSERT_TRUE(text && bar);
  auto arrow = [&](bool up) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, up ? 3 : bar->height() - 4));
    pump();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string top;
  } steps[] = {
      {"two notches down", [&] { wheelOver(text, -2); }, "linea 7"},
      {"one notch up", [&] { wheelOver(text, 1); }, "linea 4"},
      {"the bar's down arrow", [&] { arrow(false); }, "linea 5"},
      {"the bar's up arrow twice", [&] { arrow(true), arrow(true); }, "linea 3"},
      {"a notch down over the bar", [&] { wheelOver(bar, -1); }, "linea 6"},
      {"Down key", [&] { SendMessage(b->hWnd, WM_KEYDOWN, VK_DOWN, 0); }, "linea 7"},
      {"Up key", [&] { SendMessage(b->hWnd, WM_KEYDOWN, VK_UP, 0); }, "linea 6"},
      {"ten notches up", [&] { wheelOver(text, 10); }, "linea 1"},
      {"Ctrl+End, then a notch down", [&] { b->GoBottom(), wheelOver(text, -1); }, "linea " + std::to_string(61 - rows)},
      {"a notch up from the end", [&] { wheelOver(text, 1); }, "linea " + std::to_string(58 - rows)},
      {"twenty notches down", [&] { wheelOver(text, -20); }, "linea " + std::to_string(61 - rows)},
  };
  for (auto& s : steps) {
    s.act();
    EXPECT_EQ(top(), s.top) << s.what;
    EXPECT_EQ(int(b->aRows.size()), rows) << s.what;  // never a part of the screen left empty
  }
}

// Without a highlight bar the thumb shows the top line in view: it reaches the bar's end with the
// last screenful however the lines got there (wheel, keys, the bar's arrows and page areas, the
// thumb itself), and a thumb dragged puts its line at the top.
TEST_F(BrowseTest, WithoutAHighlightBarTheThumbFollowsTheTopLineEveryWay) {
  auto b = sixtyLineText();
  ASSERT_TRUE(b);
  const int rows = b->nRowCount(), lastTop = 61 - rows;
  ASSERT_GT(rows, 4);
  ASSERT_LT(5 * rows, 60);  // four pages down and part of a fifth before the end
  QWidget* text = WidgetOf(b->hWnd);
  auto* bar = qobject_cast<QScrollBar*>(WidgetOf(GetDlgItem(b->hWnd, 0xFFF0)));
  ASSERT_TRUE(text && bar);
  auto topLine = [&] { return std::atoi(b->CellText(1, 1).substr(6).c_str()); };
  auto key = [&](int vk) { SendMessage(b->hWnd, WM_KEYDOWN, vk, 0); };
  auto barClick = [&](int y) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
    pump();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int top;
  } steps[] = {
      {"the wheel to the end", [&] { kittest::Wheel(text, -30), pump(); }, lastTop},
      {"End", [&] { key(VK_END); }, lastTop},
      {"the wheel back to the start", [&] { kittest::Wheel(text, 30), pump(); }, 1},
      {"Home", [&] { key(VK_HOME); }, 1},
      {"Page Down four times", [&] { for (int i = 0; i < 4; ++i) key(VK_NEXT); }, 1 + 4 * rows},
      {"Page Down once more, short of a page from the end", [&] { key(VK_NEXT); }, lastTop},
      {"Page Down at the end", [&] { key(VK_NEXT); }, lastTop},
      {"Page Up once", [&] { key(VK_PRIOR); }, lastTop - rows},
      {"the bar's up arrow", [&] { barClick(3); }, lastTop - rows - 1},
      {"the bar's page area below the thumb, to the end",
       [&] { for (int i = 0; i < 10; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepAdd), pump(); }, lastTop},
      {"the thumb dragged to line 20", [&] { bar->setSliderPosition(20), pump(); }, 20},
      {"the thumb dragged to the bar's end", [&] { bar->setSliderPosition(bar->maximum()), pump(); }, lastTop},
      {"the Down key at the end", [&] { key(VK_DOWN); }, lastTop},
  };
  for (auto& s : steps) {
    s.act();
    EXPECT_EQ(topLine(), s.top) << s.what;
    EXPECT_EQ(bar->maximum(), lastTop) << s.what;
    EXPECT_EQ(bar->value(), s.top) << s.what;
    EXPECT_EQ(int(b->aRows.size()), rows) << s.what;  // never a part of the screen left empty
  }
}

TEST_F(BrowseTest, ScriptsReachTheBrowseByName) {
  vehicles(10);
  auto b = browse();
  rt::declarePublic("OBRW");
  rt::setVar("OBRW", Value(rt::ObjectPtr(b)));
  rt::evalText("OBRW:nLen := 7");
  EXPECT_EQ(b->nLen, 7);
  rt::evalText("OBRW:Skip(2)");
  EXPECT_EQ(rt::evalText("OBRW:nRowSel").asInt(), 3);
  rt::evalText("OBRW:SetColor(4, {16777215, 6579300})");
  EXPECT_TRUE(b->ColorSlot(4).isArray());
  rt::evalText("OBRW:oVScroll:SetRange(1, 9)");
  EXPECT_EQ(b->VBar()->nMax, 9);
  EXPECT_EQ(rt::trimSpaces(rt::evalText("OBRW:Col(1):cHeader").asString()), "Placa");
  rt::evalText("OBRW:AddCol('Doble', 'MARCA + PLACA', 150)");
  b->Refresh();
  EXPECT_EQ(rt::trimSpaces(b->CellText(1, 4)), "MAZDA       P0000");
  // a malformed expression reaches the error handler and leaves an empty column
  int errors = 0;
  auto prev = rt::setErrorHandler([&](const rt::ErrorPtr&) { ++errors; return Value(); });
  b->AddCol("Mala", Value("MARCA +* )"), 50);
  rt::setErrorHandler(prev);
  b->Refresh();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(b->CellText(1, 5), "");
}

TEST_F(BrowseTest, ScriptsBuildABrowseOverAnArray) {
  rt::declarePublic("OWNDB");
  rt::setVar("OWNDB", Value(rt::ObjectPtr(wnd)));
  Value b = rt::evalText("TXBROWSE():New(0, 0, 300, 150, OWNDB):SetArray({{'UNO'}, {'DOS'}})");
  ASSERT_TRUE(b.isObject());
  rt::declarePublic("OB2");
  rt::setVar("OB2", b);
  rt::evalText("OB2:AddCol('Nombre', 1, 200)");
  rt::evalText("OB2:Refresh()");
  rt::evalText("OB2:GoDown()");
  EXPECT_EQ(rt::evalText("OB2:nAt").asInt(), 2);
  EXPECT_EQ(rt::evalText("OB2:SelectedRow()[1]").asString(), "DOS");
  EXPECT_EQ(rt::evalText("OB2:CellText(1, 1)").asString(), "UNO");
}

TEST_F(BrowseTest, FrozenColumnsHiddenHeadersAndNoHighlight) {
  vehicles(10);
  auto b = TXBrowse::New(0, 0, 200, 150, wnd);
  b->AddCol("Placa", Value("PLACA"), 80);
  b->AddCol("Marca", Value("MARCA"), 100);
  b->AddCol("Fecha", Value("FECHA"), 90);
  b->nFreeze = 1;
  b->lHeader = false;
  b->Refresh();
  EXPECT_EQ(b->nHeadHeight(), 0);
  EXPECT_EQ(b->RowFromPixel(1), 1);
  // moving right past the visible width scrolls the free columns; the frozen one stays
  b->GoRight();
  b->GoRight();
  EXPECT_EQ(b->nColSel, 3);
  EXPECT_EQ(b->ColFromPixel(10), 1);
  EXPECT_EQ(b->ColFromPixel(90), 3);
  b->GoLeft();
  EXPECT_EQ(b->ColFromPixel(90), 2);
  // without a highlight bar the current row is painted like the others
  b->lHighlight = false;
  b->SetColorSlot(6, Value(58368));
  wnd->Show();
  QImage img = GrabWindow(b->hWnd);
  QColor c = img.pixelColor(40, b->nDataHeight() / 2);
  EXPECT_NE(c.green(), 228);
}

TEST_F(BrowseTest, InPlaceEditPostsTheTypedValue) {
  auto b = TXBrowse::New(0, 0, 300, 150, wnd);
  auto rows = std::make_shared<rt::Array>();
  rows->items.push_back(Value::array({Value("nTop"), Value("10")}));
  rows->items.push_back(Value::array({Value("cTitle"), Value("Hola")}));
  b->SetArray(rows);
  b->AddCol("Data", Value(1), 100);
  b->AddCol("Value", Value(2), 150);
  b->Refresh();
  b->GoDown();
  std::string posted;
  ASSERT_TRUE(b->EditCell(2, Value(rt::makeBlock([&](rt::Args a) {
    posted = a[0].asString();
    rows->items[1].asArray()->items[1] = a[0];
    return Value();
  }))));
  ASSERT_TRUE(b->oEdit);
  SetWindowText(b->oEdit->hWnd, "Adios");
  SendMessage(b->oEdit->hWnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(b->oEdit);
  EXPECT_EQ(posted, "Adios");
  EXPECT_EQ(b->CellText(2, 2), "Adios");
  // Esc drops the edit
  ASSERT_TRUE(b->EditCell(2, Value(rt::makeBlock([&](rt::Args) { posted = "x"; return Value(); }))));
  SendMessage(b->oEdit->hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(posted, "Adios");
  // an Alt key typed in the edit is the browse's (its owner's Alt letters); the edit stays
  int altKey = 0;
  b->bSysKeyDown = Value(rt::makeBlock([&](rt::Args a) {
    altKey = int(a[0].asInt());
    return Value();
  }));
  ASSERT_TRUE(b->EditCell(2, Value()));
  SendMessage(b->oEdit->hWnd, WM_SYSKEYDOWN, 'M', 1 << 29);
  EXPECT_EQ(altKey, 'M');
  EXPECT_TRUE(b->oEdit);
}

TEST_F(BrowseTest, ResizingWithTheWindowChangesTheRowsShown) {
  vehicles(80);
  auto b = browse(120);
  int before = int(b->aRows.size());
  b->Move(10, 10, 400, 300);
  pump();
  EXPECT_GT(int(b->aRows.size()), before);
  EXPECT_EQ(int(b->aRows.size()), b->nRowCount());
}

TEST_F(BrowseTest, RegisterLikeBrowseWithStandardColoursDraws) {
  vehicles(25);
  auto b = browse(220);
  b->nLineStyle = 4;
  b->l3DLook = true;
  b->nRowDelta = 1;
  b->nHeaderDelta = 5;
  b->nClrPane = Value(16448250);
  for (int s : {5, 11}) b->SetColorSlot(s, Value(0));
  for (int s : {6, 12}) b->SetColorSlot(s, Value(58368));
  b->SetColorSlot(3, Value(0));
  b->SetColorSlot(4, Value::array({Value(16777215), Value(6579300)}));
  b->SetColorSlot(9, Value(0));
  b->SetColorSlot(10, Value::array({Value(16777215), Value(5921370)}));
  b->Col(3)->nDataStrAlign = 1;
  b->Skip(2);
  kit::SetFocus(b->hWnd);
  wnd->Show();
  pump();
  QImage img = GrabWindow(wnd->hWnd);
  ASSERT_FALSE(img.isNull());
  if (const char* out = getenv("RB_BROWSE_SHOT")) img.save(out);
  // the current row (third) is green, the heading runs from white to grey
  int y = 10 + b->nHeadHeight() + 2 * b->nDataHeight() + b->nDataHeight() / 2;
  QColor sel = img.pixelColor(10 + 60, y);
  EXPECT_EQ(sel.green(), 228);
  EXPECT_EQ(sel.red(), 0);
  QColor top = img.pixelColor(10 + 60, 10 + 2), bottom = img.pixelColor(10 + 60, 10 + b->nHeadHeight() - 3);
  EXPECT_GT(top.red(), bottom.red());
}

// A focused list shows it on its current row, in the 3D look too and whatever the colours of its
// bar (the program's lists keep one bar with and without the focus): a dotted frame inside the
// row in the row's text colour, which stands out from the bar. A focused list without rows
// frames its first row's place.
TEST_F(BrowseTest, AFocusedListShowsItsFocusOnItsCurrentRow) {
  struct Case {
    const char* what;
    long long text, bar;
    std::vector<const char*> rows;
    int width;  // of the column
  };
  const std::vector<Case> cases = {
      {"black on green (the expense groups)", 0, 58368, {"COMBUSTIBLE", "LLANTAS", "SEGUROS"}, 220},
      {"white on blue (the expense subgroups)", 16777215, 16724530, {"ACEITE", "FILTRO"}, 220},
      {"no rows", 0, 58368, {}, 220},
      {"a column wider than the list (the catalogues)", 0, 58368, {"MAZDA"}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto other = TXBrowse::New(170, 10, 300, 60, wnd);  // holds the focus meanwhile
    auto b = TXBrowse::New(10, 10, 300, 150, wnd);
    auto rows = std::make_shared<rt::Array>();
    for (const char* s : c.rows) rows->items.push_back(Value::array({Value(s)}));
    b->SetArray(rows);
    b->AddCol("Grupo", Value(1), c.width);
    b->lHeader = false;
    b->nLineStyle = 0;
    b->Set3DLook(true);
    for (int s : {5, 11}) b->SetColorSlot(s, Value(c.text));
    for (int s : {6, 12}) b->SetColorSlot(s, Value(c.bar));
    b->Refresh();
    wnd->Show();
    kit::SetFocus(other->hWnd);
    pump();
    const QImage unfocused = GrabWindow(b->hWnd);
    kit::SetFocus(b->hWnd);
    pump();
    ASSERT_EQ(GetFocus(), b->hWnd);
    const QImage focused = GrabWindow(b->hWnd);
    // Pixels far from the row's back: along its second line (the first is the 3D frame's), and,
    // by lines, near its right end (the column's, or the list's left of its scroll bar) where
    // the list without the focus has none.
    const QColor back = c.rows.empty() ? QColor(Qt::white) : QColor(int(c.bar & 255), int(c.bar >> 8 & 255), int(c.bar >> 16));
    auto far = [&](const QImage& im, int x, int y) { return std::abs(qGray(im.pixel(x, y)) - qGray(back.rgb())) > 80; };
    auto alongTop = [&](const QImage& im) {
      int n = 0;
      for (int x = 4; x < 200; ++x) n += far(im, x, 1);
      return n;
    };
    const int right = std::min(c.width, b->GetCliRect().right - 16), rh = b->nDataHeight();
    auto atRightEnd = [&](const QImage& im) {
      int n = 0;
      for (int y = 3; y < rh - 3; ++y) {
        bool any = false;
        for (int x = right - 6; x < right; ++x) any = any || (far(im, x, y) && !far(unfocused, x, y));
        n += any;
      }
      return n;
    };
    EXPECT_EQ(alongTop(unfocused), 0);
    EXPECT_GT(alongTop(focused), 40);
    EXPECT_GE(atRightEnd(focused), (rh - 6) / 3);
    DestroyWindow(b->hWnd);
    DestroyWindow(other->hWnd);
    pump();
  }
}

// A list whose rows are set shorter than the kit's default (as the expense groups' list) still
// shows the accents of capitals and the descenders: every row holds as many rows of ink as the
// text painted with room around it.
TEST_F(BrowseTest, ShortRowsKeepTheAccentsOfCapitals) {
  const std::string text = "\xC1RBOL \xD1" "AND\xDA gjp";  // ÁRBOL ÑANDÚ gjp
  auto b = TXBrowse::New(10, 10, 220, 150, wnd);
  auto rows = std::make_shared<rt::Array>();
  for (int i = 0; i < 4; ++i) rows->items.push_back(Value::array({Value(text)}));
  b->SetArray(rows);
  b->AddCol("Grupo", Value(1), 200);
  b->lHeader = false;
  b->oFont = kit::TFont::New("Arial", 0, -11);
  b->nLineStyle = 0;
  b->nRowDelta = -5;
  b->Refresh();
  wnd->Show();
  pump();
  QImage img = GrabWindow(b->hWnd);
  ASSERT_FALSE(img.isNull());
  QFont f = kit::QFontOf(b->oFont->hFont);
  QImage room(200, 60, QImage::Format_ARGB32);
  room.fill(Qt::white);
  {
    QPainter p(&room);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QPoint(3, 30), QString::fromUtf8(rt::cp1252ToUtf8(text)));
  }
  auto inkRows = [](const QImage& im, int y0, int y1, int x1) {
    QColor back = im.pixelColor(x1 - 1, y0);
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 2; x < x1; ++x)
        if (im.pixelColor(x, y) != back) {
          ++n;
          break;
        }
    return n;
  };
  int rh = b->nDataHeight();
  int want = inkRows(room, 0, room.height(), 190);
  for (int r = 2; r <= 3; ++r)  // rows off the highlight bar
    EXPECT_EQ(inkRows(img, (r - 1) * rh, r * rh, 190), want) << "row " << r << ", " << rh << " pixels high";
}

TEST_F(BrowseTest, BrowseDefinedOnADialogBeforeItOpens) {
  vehicles(20);
  auto dlg = TDialog::New(0, 0, 0, 0, "Marcas", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 420, 300);
  auto b = TXBrowse::New(10, 10, 380, 200, dlg);
  b->AddCol("Placa", Value("PLACA"), 80);
  EXPECT_FALSE(b->hWnd);
  dlg->ActivateDlg(Value(), Value(), Value(), false, Value(), false);
  pump();
  ASSERT_TRUE(b->hWnd);
  EXPECT_EQ(rt::trimSpaces(b->CellText(1, 1)), "P0000");
  EXPECT_EQ(b->VBar()->nMax, 20);
  SendMessage(b->hWnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(b->nRowSel, 2);
  dlg->End();
  pump();
}

// ---------------------------------------------------------------- labels and buttons
TEST_F(BrowseTest, LabelHoverColourClickAndButtonActions) {
  Value v[16];
  v[0] = Value(5), v[1] = Value(5), v[2] = Value(rt::ObjectPtr(wnd)), v[3] = Value("Registro");
  v[4] = Value(100), v[5] = Value(20), v[7] = Value(16711680);
  int clicks = 0;
  v[10] = Value(rt::makeBlock([&](rt::Args) { ++clicks; return Value(); }));
  v[11] = Value(16757940);
  auto say = TSTSay::New(rt::Args(v, 13));
  ASSERT_TRUE(say->hWnd);
  SendMessage(say->hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 5));
  EXPECT_TRUE(say->lOver);
  EXPECT_EQ(say->nClrText.asInt(), 16757940);
  SendMessage(say->hWnd, WM_MOUSEMOVE, 0, MAKELONG(300, 5));
  EXPECT_FALSE(say->lOver);
  EXPECT_EQ(say->nClrText.asInt(), 16711680);
  SendMessage(say->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(10, 5));
  SendMessage(say->hWnd, WM_LBUTTONUP, 0, MAKELONG(10, 5));
  EXPECT_EQ(clicks, 1);
  say->cargo = Value(false);
  EXPECT_FALSE(say->send("Cargo").asBool());
  // Disabled, the text is painted grey instead of its colour (blue here).
  auto inks = [&] {
    int blue = 0, grey = 0;
    QImage img = kit::GrabWindow(say->hWnd);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        QRgb p = img.pixel(x, y);
        if (qBlue(p) - std::max(qRed(p), qGreen(p)) > 100) ++blue;
        if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 180) ++grey;
      }
    return std::make_pair(blue, grey);
  };
  auto enabled = inks();
  EXPECT_GT(enabled.first, 0);
  EXPECT_EQ(enabled.second, 0);
  say->Disable();
  auto disabled = inks();
  EXPECT_EQ(disabled.first, 0);
  EXPECT_GT(disabled.second, 0);
  say->Enable();

  // A caption too wide for its button starts at the left edge: two such captions of different
  // lengths with the same beginning look the same in the button's left part.
  auto captionImage = [&](const std::string& caption) {
    Value cv[16];
    cv[0] = Value(70), cv[1] = Value(5), cv[2] = Value(60), cv[3] = Value(20), cv[4] = Value(rt::ObjectPtr(wnd));
    cv[5] = Value(caption), cv[10] = Value(0), cv[11] = Value(16777215);
    auto b = TSButton::New(rt::Args(cv, 16));
    QImage img = kit::GrabWindow(b->hWnd);
    b->End();
    return img.copy(0, 0, 20, img.height());
  };
  EXPECT_EQ(captionImage("&Recuperar Copia de seguridad"), captionImage("&Recuperar Copia de respaldo"));

  Value bv[16];
  bv[0] = Value(40), bv[1] = Value(5), bv[2] = Value(100), bv[3] = Value(24), bv[4] = Value(rt::ObjectPtr(wnd));
  bv[5] = Value("Ordenar por:");
  int pressed = 0;
  bv[6] = Value(rt::makeBlock([&](rt::Args) { ++pressed; return Value(); }));
  bv[9] = Value("NOBORDER"), bv[10] = Value(0), bv[11] = Value(16777215);
  bv[12] = Value::array({Value(1341695), Value(16777215)}), bv[13] = Value(4);
  auto btn = TSButton::New(rt::Args(bv, 16));
  EXPECT_FALSE(btn->lBorder);
  SendMessage(btn->hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 5));
  EXPECT_TRUE(btn->lOver);
  SendMessage(btn->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(10, 5));
  SendMessage(btn->hWnd, WM_LBUTTONUP, 0, MAKELONG(10, 5));
  EXPECT_EQ(pressed, 1);
  SendMessage(btn->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(10, 5));
  SendMessage(btn->hWnd, WM_LBUTTONUP, 0, MAKELONG(500, 5));  // released outside: no action
  EXPECT_EQ(pressed, 1);
  // An action that takes the mouse away (a pop-up menu): the button is not left hovered.
  bv[6] = Value(rt::makeBlock([&](rt::Args) {
    ++pressed;
    QCursor::setPos(QPoint(5000, 5000));
    return Value();
  }));
  auto menuBtn = TSButton::New(rt::Args(bv, 16));
  SendMessage(menuBtn->hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 5));
  SendMessage(menuBtn->hWnd, WM_LBUTTONDOWN, 0, MAKELONG(10, 5));
  SendMessage(menuBtn->hWnd, WM_LBUTTONUP, 0, MAKELONG(10, 5));
  EXPECT_EQ(pressed, 2);
  EXPECT_FALSE(menuBtn->lOver);
  menuBtn->End();

  Value lv[6] = {Value(70), Value(5), Value(150), Value(200), Value(rt::ObjectPtr(wnd)), Value("GRAY BOX")};
  auto box = TSLine::New(rt::Args(lv, 6));
  EXPECT_EQ(box->cStyle, "GRAY BOX");
  EXPECT_TRUE(box->hWnd);
  say->lRaised = true;
  wnd->Show();
  pump();
  QImage img = GrabWindow(wnd->hWnd);
  if (const char* out = getenv("RB_LABELS_SHOT")) img.save(out);
  EXPECT_FALSE(img.isNull());
}

// A modal window opened from the keyboard while the pointer rests on a hover label or button
// takes the mouse: neither stays in its hover look once the window has gone.
TEST_F(BrowseTest, HoverLooksEndWhenAModalWindowTakesTheMouse) {
  Value v[13];
  v[0] = Value(5), v[1] = Value(5), v[2] = Value(rt::ObjectPtr(wnd)), v[3] = Value("Registro");
  v[4] = Value(100), v[5] = Value(20), v[7] = Value(16711680), v[11] = Value(16757940);
  auto say = TSTSay::New(rt::Args(v, 13));
  Value bv[16];
  bv[0] = Value(40), bv[1] = Value(5), bv[2] = Value(100), bv[3] = Value(24), bv[4] = Value(rt::ObjectPtr(wnd));
  bv[5] = Value("Ordenar por:"), bv[9] = Value("NOBORDER"), bv[10] = Value(0), bv[11] = Value(16777215);
  bv[12] = Value::array({Value(1341695), Value(16777215)}), bv[13] = Value(4);
  auto btn = TSButton::New(rt::Args(bv, 16));
  wnd->Show();
  pump();
  const QImage plain = GrabWindow(btn->hWnd);

  auto modal = [] {
    struct Dlg : TWindow {};
    auto d = std::make_shared<Dlg>();
    kittest::DialogScript script;
    script.expect("M", [&](const kit::ModalEvent&) { EndDialog(d->hWnd, 1); });
    DialogBoxIndirect("M DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP | WS_CAPTION\nUNITS PIXELS\nBEGIN\nEND\n", 0, d);
  };
  SendMessage(say->hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 5));
  ASSERT_TRUE(say->lOver);
  modal();
  EXPECT_FALSE(say->lOver);
  EXPECT_EQ(say->nClrText.asInt(), 16711680);

  SendMessage(btn->hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 5));
  ASSERT_TRUE(btn->lOver);
  pump();
  EXPECT_NE(GrabWindow(btn->hWnd), plain);  // white on orange
  modal();
  EXPECT_FALSE(btn->lOver);
  pump();
  EXPECT_EQ(GrabWindow(btn->hWnd), plain);
}

}  // namespace
