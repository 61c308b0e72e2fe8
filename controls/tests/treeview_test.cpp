// The list-box tree: links, rows, keys, mouse, extents, label editing and tips on a live
// list box.
#include <QImage>
#include <QPainter>

#include "controls/treeview.h"
#include "fixture.h"
#include "kit/frame.h"
#include "kit/screenshot.h"
#include "rt/clock.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {

std::vector<std::string> texts(const TTreeLinkPtr& first) {
  std::vector<std::string> out;
  for (auto l = first; l; l = l->NextSibling) out.push_back(l->GetText());
  return out;
}

struct TreeFixture : ControlsFixture {
  TDialogPtr dlg;
  TTreeViewPtr tree;
  TTreeLinkPtr top, a, b, c;

  void SetUp() override {
    ControlsFixture::SetUp();
    dlg = TDialog::New(0, 0, 0, 0, "Arbol", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true, Value(),
                       nullptr, Value(), 420, 320);
    dlg->ActivateDlg({}, {}, {}, false, {}, false, {});
    pump();
  }
  void TearDown() override {
    tree.reset();
    top = a = b = c = nullptr;
    TTreeView::RemoveTip();
    if (dlg && dlg->hWnd) dlg->End();
    pump();
  }
  // A tree on the dialog (pixels): style, size and bitmaps as given.
  TTreeViewPtr make(int style = 3, int width = 300, int height = 200, Value bitmaps = Value()) {
    tree = TTreeView::New(Args(args({Value(10), Value(10), Value(width), Value(height), Value(rt::ObjectPtr(dlg)), bitmaps,
                                     Value(), Value(), Value(), Value(), Value(), Value(0), Value(0xFFFFFF), Value(), Value(),
                                     Value(), Value(true), Value(style)}, 21)));
    return tree;
  }
  // Top node "Top" (open) with A (children A1, A2), B and C.
  void sample(int style = 3) {
    make(style);
    top = tree->GetRoot()->AddLastChild("Top", 0, 0, true);
    a = top->AddLastChild("A");
    a->AddLastChild("A1");
    a->AddLastChild("A2");
    b = top->AddLastChild("B");
    c = top->AddLastChild("C");
    tree->UpdateTV();
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    EXPECT_EQ(tree->nCount(), int(tree->aDataLinks.size()));
    for (int i = 0; i < tree->nCount(); ++i) {
      EXPECT_EQ(GetLBText(tree->hWnd, i, false), tree->GetLinkAt(i)->GetText());
      out.push_back(tree->GetLinkAt(i)->GetText());
    }
    return out;
  }
  using Rows = std::vector<std::string>;
  void keyDown(int vk) { SendMessage(tree->hWnd, WM_KEYDOWN, vk, 1); }
};

}  // namespace

// ---------------------------------------------------------------- links
TEST_F(TreeFixture, LinksAddAndKillKeepTheParentsEnds) {
  auto root = TTreeLink::New(nullptr);
  EXPECT_TRUE(root->IsRoot());
  EXPECT_FALSE(root->Kill());
  EXPECT_FALSE(root->IsFirstChild());
  EXPECT_FALSE(root->IsLastChild());

  // First child of a childless link sets both ends.
  auto only = root->AddFirstChild("solo", 1, 2, true);
  EXPECT_EQ(root->FirstChild, only);
  EXPECT_EQ(root->LastChild, only);
  EXPECT_TRUE(only->IsFirstChild() && only->IsLastChild() && only->lOpened);
  EXPECT_EQ(only->GetBitmap(), std::make_pair(1, 2));
  // Killing an only child leaves the parent childless.
  EXPECT_TRUE(only->Kill());
  EXPECT_FALSE(root->FirstChild);
  EXPECT_FALSE(root->LastChild);
  EXPECT_FALSE(root->IsParent());
  EXPECT_TRUE(only->IsRoot());

  auto x = root->AddLastChild("x");
  auto y = x->AddAfter("y");  // after the last sibling: the parent's last child moves
  EXPECT_EQ(root->LastChild, y);
  auto w = x->AddAtHead("w");
  auto z = x->AddAtTail("z");
  auto xy = x->AddAfter("x2");  // in the middle: the ends stay
  EXPECT_EQ(texts(root->FirstChild), (std::vector<std::string>{"w", "x", "x2", "y", "z"}));
  EXPECT_EQ(root->FirstChild, w);
  EXPECT_EQ(root->LastChild, z);
  EXPECT_EQ(xy->Prev(), x);
  EXPECT_EQ(y->Prev(), xy);
  auto xc = x->AddLastChild("hijo");
  EXPECT_EQ(xc->Parent(), x);
  EXPECT_TRUE(x->IsParent());

  // Kill of the first, the last and a middle link moves the ends and closes the chain; the
  // killed link's children go with it.
  EXPECT_TRUE(w->Kill());
  EXPECT_EQ(root->FirstChild, x);
  EXPECT_FALSE(x->Prev());
  EXPECT_TRUE(z->Kill());
  EXPECT_EQ(root->LastChild, y);
  EXPECT_FALSE(y->NextSibling);
  EXPECT_TRUE(x->Kill());
  EXPECT_EQ(texts(root->FirstChild), (std::vector<std::string>{"x2", "y"}));
  EXPECT_EQ(x->FirstChild, xc);
  // TVItem text is stored trimmed.
  xy->TreeItem->SetText("  nuevo  ");
  EXPECT_EQ(xy->GetText(), "nuevo");
}

TEST_F(TreeFixture, InsertChildModes) {
  struct Case {
    int mode;
    Rows expect;
    int level;
  } cases[] = {
      {1, {"Top", "nuevo", "A", "B", "C"}, 2},
      {2, {"Top", "A", "B", "C", "nuevo"}, 2},
      {3, {"Top", "A", "B", "nuevo", "C"}, 2},
      {4, {"Top", "A", "B", "C"}, 3},  // B's first child, B closed
      {5, {"Top", "A", "B", "C"}, 3},
  };
  for (auto& cs : cases) {
    SCOPED_TRACE(cs.mode);
    sample();
    auto made = tree->InsertChild("nuevo", 0, 0, cs.mode, 2);  // row 2 = B
    ASSERT_TRUE(made);
    EXPECT_EQ(rows(), cs.expect);
    if (cs.mode >= 4) {
      EXPECT_EQ(made->Parent(), b);
      EXPECT_EQ(cs.mode == 4 ? b->FirstChild : b->LastChild, made);
      tree->Expand(2, 1);
      EXPECT_EQ(rows(), (Rows{"Top", "A", "B", "nuevo", "C"}));
    }
    EXPECT_EQ(made->IndentLevel, cs.level);
    EXPECT_FALSE(tree->InsertChild("fuera", 0, 0, cs.mode, 40));
    tree->End();
  }
}

TEST_F(TreeFixture, GetNextModesAndRowsOutsideTheList) {
  sample();
  // rows: 0 Top, 1 A, 2 B, 3 C
  struct Case {
    int row, mode;
    TTreeLinkPtr expect;
  } cases[] = {
      {2, 0, tree->GetRoot()}, {2, 1, c}, {2, 2, a}, {2, 3, top}, {0, 4, a}, {2, 4, nullptr}, {2, 5, b}, {3, 1, nullptr},
      {1, 2, nullptr}, {0, 3, tree->GetRoot()}, {2, 9, nullptr},
  };
  for (auto& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.row) + "/" + std::to_string(cs.mode));
    EXPECT_EQ(tree->GetNext(cs.row, cs.mode).as<TTreeLink>(), cs.expect);
  }
  for (int mode = 0; mode <= 5; ++mode) {
    EXPECT_TRUE(tree->GetNext(-1, mode).isNil());
    EXPECT_TRUE(tree->GetNext(4, mode).isNil());
  }
  tree->SetCurSel(1);
  EXPECT_EQ(tree->GetNext().as<TTreeLink>(), b);  // defaults: the selection, next sibling
}

TEST_F(TreeFixture, StyleFlagsOfEachLevel) {
  sample();
  tree->Expand(1, 1);  // A open
  auto a1 = a->FirstChild, a2 = a->LastChild;
  EXPECT_EQ(tree->GetStyle(top), (std::vector<int>{TVS_FIRSTCHILD | TVS_LASTCHILD | TVS_HASCHILDREN | TVS_OPEN}));
  EXPECT_EQ(tree->GetStyle(a), (std::vector<int>{15, TVS_FIRSTCHILD | TVS_HASCHILDREN | TVS_OPEN}));
  EXPECT_EQ(tree->GetStyle(b), (std::vector<int>{15, 0}));
  EXPECT_EQ(tree->GetStyle(c), (std::vector<int>{15, TVS_LASTCHILD}));
  EXPECT_EQ(tree->GetStyle(a2), (std::vector<int>{15, 13, TVS_LASTCHILD}));
  EXPECT_EQ(tree->GetStyle(a1), (std::vector<int>{15, 13, TVS_FIRSTCHILD}));
  EXPECT_TRUE(tree->GetStyle(tree->GetRoot()).empty());
}

// ---------------------------------------------------------------- rows and keys
TEST_F(TreeFixture, RightOpensLeftClosesAndChildrenComeBackClosed) {
  make();
  top = tree->GetRoot()->AddLastChild("Top");
  auto n1 = top->AddLastChild("uno");
  n1->AddLastChild("uno.a");
  top->AddLastChild("dos");
  top->AddLastChild("tres");
  tree->UpdateTV();
  EXPECT_EQ(rows(), (Rows{"Top"}));
  tree->SetCurSel(0);
  keyDown(VK_RIGHT);
  EXPECT_EQ(rows(), (Rows{"Top", "uno", "dos", "tres"}));
  EXPECT_EQ(tree->GetCurSel(), 0);
  tree->SetCurSel(1);
  keyDown(VK_RIGHT);
  EXPECT_EQ(rows(), (Rows{"Top", "uno", "uno.a", "dos", "tres"}));
  EXPECT_EQ(tree->GetLinkAt(2)->IndentLevel, 3);
  tree->SetCurSel(0);
  keyDown(VK_LEFT);
  EXPECT_EQ(rows(), (Rows{"Top"}));
  EXPECT_FALSE(n1->lOpened);  // closing closes the open descendants too
  keyDown(VK_RIGHT);
  EXPECT_EQ(rows(), (Rows{"Top", "uno", "dos", "tres"}));
  // Right on an open node and Left on a closed one are left to the list (not consumed).
  tree->SetCurSel(0);
  EXPECT_TRUE(tree->KeyDown(VK_RIGHT, 0).isNil());
  tree->SetCurSel(2);
  EXPECT_TRUE(tree->KeyDown(VK_LEFT, 0).isNil());
  // Keypad plus opens, minus closes, and both go on to the list.
  tree->SetCurSel(1);
  EXPECT_TRUE(tree->KeyDown(VK_ADD, 0).isNil());
  EXPECT_EQ(rows(), (Rows{"Top", "uno", "uno.a", "dos", "tres"}));
  tree->KeyDown(VK_SUBTRACT, 0);
  EXPECT_EQ(rows(), (Rows{"Top", "uno", "dos", "tres"}));
  // Keys reset the horizontal extent to the longest row + 4.
  EXPECT_EQ(tree->GetHorExt(), tree->GetLongest() + 4);
}

TEST_F(TreeFixture, DoubleClickTogglesAndRunsTheAction) {
  sample();
  int runs = 0;
  tree->bLDblClick = block([&](Args) { return Value(++runs); });
  tree->SetCurSel(1);
  SendMessage(tree->hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(40, 20));
  EXPECT_EQ(rows(), (Rows{"Top", "A", "A1", "A2", "B", "C"}));
  SendMessage(tree->hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(40, 20));
  EXPECT_EQ(rows(), (Rows{"Top", "A", "B", "C"}));
  tree->SetCurSel(2);  // B has no children: nothing opens
  SendMessage(tree->hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(40, 36));
  EXPECT_EQ(rows(), (Rows{"Top", "A", "B", "C"}));
  EXPECT_EQ(runs, 3);
}

TEST_F(TreeFixture, ExpandModes) {
  sample();
  struct Case {
    int mode;
    bool answer;
    size_t rowsAfter;
  } cases[] = {{1, true, 6}, {1, true, 6}, {0, true, 4}, {0, true, 4}, {2, true, 6}, {2, true, 4}, {7, false, 4}};
  for (auto& cs : cases) {
    SCOPED_TRACE(cs.mode);
    EXPECT_EQ(tree->Expand(1, cs.mode), cs.answer);
    EXPECT_EQ(rows().size(), cs.rowsAfter);
  }
  for (int mode : {0, 1, 2}) EXPECT_FALSE(tree->Expand(2, mode));  // B: no children
  EXPECT_FALSE(tree->Expand(9, 1));
  tree->SetCurSel(1);
  EXPECT_TRUE(tree->Expand());  // defaults: the selection, open
  EXPECT_TRUE(a->lOpened);
}

TEST_F(TreeFixture, OpenAllKeepsTheSelectedNodeAndCloseAllSelectsTheFirstRow) {
  sample();
  auto c1 = c->AddLastChild("C1");
  c->Cargo = Value("mío");
  tree->UpdateTV();
  tree->SetCurSel(3);  // C
  tree->OpenAll();
  EXPECT_EQ(rows(), (Rows{"Top", "A", "A1", "A2", "B", "C", "C1"}));
  EXPECT_EQ(tree->GetCurSel(), 5);
  EXPECT_EQ(tree->GetLinkAt(5), c);
  EXPECT_EQ(c->Cargo.asString(), "mío");  // the marker is taken back
  EXPECT_TRUE(a->lOpened && c->lOpened);
  tree->SetCurSel(6);
  tree->CloseAll();
  EXPECT_EQ(rows(), (Rows{"Top"}));
  EXPECT_EQ(tree->GetCurSel(), 0);
  EXPECT_FALSE(a->lOpened);
  tree->OpenAll();  // from the top row
  EXPECT_EQ(tree->GetCurSel(), 0);
  EXPECT_EQ(rows().size(), 7u);
  (void)c1;
}

TEST_F(TreeFixture, ModifyAnswersFalseAndDelRemovesTheNode) {
  sample();
  EXPECT_FALSE(tree->Modify(2, "  Bravo  ", Value(1), Value(2)));
  EXPECT_EQ(rows(), (Rows{"Top", "A", "Bravo", "C"}));
  EXPECT_EQ(b->GetBitmap(), std::make_pair(1, 2));
  EXPECT_FALSE(tree->Modify(7, "nada"));
  tree->Del(2);
  EXPECT_EQ(rows(), (Rows{"Top", "A", "C"}));
  EXPECT_EQ(top->FirstChild, a);
  EXPECT_EQ(a->NextSibling, c);
  tree->Del(99);
  EXPECT_EQ(rows().size(), 3u);
  // The top row's selection survives the rebuild; an empty tree answers no link.
  tree->SetCurSel(1);
  tree->UpdateTV();
  EXPECT_EQ(tree->GetCurSel(), 1);
  EXPECT_FALSE(tree->GetLinkAt(-1));
  EXPECT_FALSE(tree->GetLinkAt(3));
}

// ---------------------------------------------------------------- extents and hits
TEST_F(TreeFixture, ExtentsAndHits) {
  make(3, 300, 200, Value::array({Value("mn_FoldOpen"), Value("mn_FoldClose")}));
  top = tree->GetRoot()->AddLastChild("Top", 1, 2, true);
  a = top->AddLastChild("Alfa", 0, 0);
  b = top->AddLastChild("Beta", 0, 2);
  tree->UpdateTV();
  int wTop = tree->TextWidth("Top"), wAlfa = tree->TextWidth("Alfa"), wBeta = tree->TextWidth("Beta");
  EXPECT_EQ(tree->GetExtent(0), 20 + wTop + 18);
  EXPECT_EQ(tree->GetExtent(1), 40 + wAlfa);
  EXPECT_EQ(tree->GetExtent(2), 40 + wBeta + 18);  // closed: the closed bitmap counts
  EXPECT_EQ(tree->GetExtent(3), 77);
  EXPECT_EQ(tree->GetExtent(-1), 77);
  EXPECT_EQ(tree->GetLongest(), std::max({20 + wTop + 18, 40 + wAlfa, 40 + wBeta + 18}));
  EXPECT_EQ(tree->GetHorExt(), tree->GetLongest() + 4);
  // Rows as high as they are drawn, from the top row, the last row at most.
  int h = QFontMetrics(QFontOf(tree->oFont->hFont)).height() + 3;
  EXPECT_EQ(tree->IndexFromPoint(0, 5), 0);
  EXPECT_EQ(tree->IndexFromPoint(h - 1, 5), 0);
  EXPECT_EQ(tree->IndexFromPoint(h, 5), 1);
  EXPECT_EQ(tree->IndexFromPoint(190, 5), 2);
  RECT r2 = tree->GetRect(2);
  EXPECT_EQ(tree->IndexFromPoint(r2.top, 5), 2);
  EXPECT_EQ(tree->IndexFromPoint(r2.bottom - 1, 5), 2);
  // The text starts after the indent and the state's bitmap.
  EXPECT_TRUE(tree->IsOverLabel(0, 3, 38));
  EXPECT_FALSE(tree->IsOverLabel(0, 3, 37));
  EXPECT_TRUE(tree->IsOverLabel(1, 20, 40));
  EXPECT_FALSE(tree->IsOverLabel(1, 20, 39));
  EXPECT_TRUE(tree->IsVisible(1));
  // Rows are the font's height + 3 high; the row rectangle spans the list's width.
  RECT r = tree->GetRect(1);
  EXPECT_EQ(r.bottom - r.top, QFontMetrics(QFontOf(tree->oFont->hFont)).height() + 3);
  EXPECT_EQ(r.left, 0);
  EXPECT_GT(r.right, 250);
}

// ---------------------------------------------------------------- editing and tips
TEST_F(TreeFixture, StyleThreeNeverEdits) {
  sample(3);
  tree->SetCurSel(1);
  int y1 = tree->GetRect(1).top + 2;
  SendMessage(tree->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(50, y1));
  SendMessage(tree->hWnd, WM_LBUTTONUP, 0, MAKELONG(50, y1));
  EXPECT_FALSE(tree->oEditTimer);
  EXPECT_FALSE(tree->lEdit);
}

TEST_F(TreeFixture, ClickAndWaitEditsTheLabel) {
  rt::ManualClock clock;
  rt::ClockScope scope(clock);
  sample(11);
  auto y = [&](int row) { return tree->GetRect(row).top + 2; };
  tree->SetCurSel(1);
  // A press on another row starts nothing.
  tree->LButtonDown(y(2), 50, MK_LBUTTON);
  EXPECT_FALSE(tree->oEditTimer);
  // On the selected row: an 800 ms one-shot.
  tree->LButtonDown(y(1), 50, MK_LBUTTON);
  ASSERT_TRUE(tree->oEditTimer);
  EXPECT_EQ(tree->oEditTimer->nInterval, 800);
  EXPECT_TRUE(tree->oEditTimer->lActive);
  // A second press while it runs ends it.
  tree->LButtonDown(y(1), 50, MK_LBUTTON);
  EXPECT_FALSE(tree->oEditTimer);
  tree->LButtonDown(y(1), 50, MK_LBUTTON);
  ASSERT_TRUE(tree->oEditTimer);
  clock.advance(std::chrono::milliseconds(799));
  pump();
  EXPECT_FALSE(tree->lEdit);
  clock.advance(std::chrono::milliseconds(1));  // the timer fires once
  pump();
  EXPECT_FALSE(tree->oEditTimer->lActive);
  ASSERT_TRUE(tree->lEdit);
  auto edit = tree->EditControl();
  ASSERT_TRUE(edit && edit->hWnd);
  EXPECT_EQ(GetParent(edit->hWnd), tree->hWnd);
  EXPECT_EQ(GetWindowText(edit->hWnd).size(), 64u);  // the prompt padded to 64
  RECT er = GetWindowRect(edit->hWnd);
  POINT at = ScreenToClient(tree->hWnd, POINT{er.left, er.top});
  EXPECT_EQ(at.x, 40);  // where the text starts
  EXPECT_NEAR(er.right - er.left, tree->TextWidth("A") + 8, 1);
  SetWindowText(edit->hWnd, "  Alfa nuevo");
  SendMessage(edit->hWnd, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_FALSE(tree->lEdit);
  EXPECT_FALSE(tree->EditControl());
  EXPECT_EQ(rows(), (Rows{"Top", "Alfa nuevo", "B", "C"}));

  // Esc keeps the old text.
  tree->SetCurSel(2);
  tree->EditLabel();
  edit = tree->EditControl();
  ASSERT_TRUE(edit);
  SetWindowText(edit->hWnd, "otro");
  SendMessage(edit->hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(tree->lEdit);
  EXPECT_EQ(rows(), (Rows{"Top", "Alfa nuevo", "B", "C"}));

  // A double click ends a running edit timer.
  tree->LButtonDown(y(2), 50, MK_LBUTTON);
  ASSERT_TRUE(tree->oEditTimer);
  tree->LDblClick(y(2), 50, MK_LBUTTON);
  EXPECT_FALSE(tree->oEditTimer);
}

TEST_F(TreeFixture, TypingInTheEditWidensIt) {
  sample(11);
  tree->SetCurSel(1);
  tree->EditLabel();
  auto edit = tree->EditControl();
  ASSERT_TRUE(edit);
  int first = GetWindowRect(edit->hWnd).right - GetWindowRect(edit->hWnd).left;
  SetFocus(edit->hWnd);
  pump();
  type(edit->hWnd, "Alfa del norte");
  int now = GetWindowRect(edit->hWnd).right - GetWindowRect(edit->hWnd).left;
  EXPECT_GT(now, first);
  EXPECT_LE(40 + now, tree->GetRect(1).right);
  // Leaving the edit with the last key not Enter discards.
  tree->nLastKey = 0;
  SetFocus(tree->hWnd);
  pump();
  EXPECT_FALSE(tree->lEdit);
  EXPECT_EQ(rows(), (Rows{"Top", "A", "B", "C"}));
}

TEST_F(TreeFixture, TipShowsTheWholeTextOfACutRow) {
  rt::ManualClock clock;
  rt::ClockScope scope(clock);
  make(3, 160, 120);
  top = tree->GetRoot()->AddLastChild("Top", 0, 0, true);
  std::string longText = "Una hoja con un texto mucho mas ancho que la lista";
  a = top->AddLastChild(longText);
  b = top->AddLastChild("corta");
  tree->UpdateTV();
  ASSERT_FALSE(tree->IsVisible(1));
  int y1 = tree->GetRect(1).top + 2, y2 = tree->GetRect(2).top + 2;
  EXPECT_TRUE(tree->IsVisible(2));
  // Over the cut row but left of its text: nothing.
  tree->MouseMove(y1, 30, 0);
  EXPECT_FALSE(tree->oTipTimer);
  // Over its text: a 900 ms one-shot.
  tree->MouseMove(y1, 60, 0);
  ASSERT_TRUE(tree->oTipTimer);
  EXPECT_EQ(tree->oTipTimer->nInterval, 900);
  // Over a fully visible row the timer ends.
  tree->MouseMove(y2, 60, 0);
  EXPECT_FALSE(tree->oTipTimer && tree->oTipTimer->lActive);
  tree->MouseMove(y1, 60, 0);
  ASSERT_TRUE(tree->oTipTimer);
  clock.advance(std::chrono::milliseconds(899));
  pump();
  EXPECT_FALSE(TTreeView::TipWindow());
  clock.advance(std::chrono::milliseconds(1));
  pump();
  EXPECT_FALSE(tree->oTipTimer->lActive);
  HWND tip = TTreeView::TipWindow();
  ASSERT_TRUE(tip);
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT tr = GetWindowRect(tip);
  EXPECT_EQ(tr.bottom - tr.top, 16);
  POINT textAt = ClientToScreen(tree->hWnd, POINT{40, tree->GetRect(1).top});
  EXPECT_EQ(tr.left, textAt.x - 1);
  EXPECT_EQ(tr.top, textAt.y);
  EXPECT_GT(tr.right - tr.left, 160);
  QImage img = GrabWindow(tip);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixelColor(img.width() - 3, 3), QColor(255, 255, 225));  // pale yellow
  bool ink = false;
  for (int x = 2; x < img.width() - 4 && !ink; ++x)
    for (int y = 1; y < 15 && !ink; ++y) ink = img.pixelColor(x, y).lightness() < 90;  // black text
  EXPECT_TRUE(ink);
  EXPECT_TRUE(IsWindowEnabled(tree->hWnd));
  // Moving over the tip keeps it; leaving it removes it.
  POINT inTip = ScreenToClient(tree->hWnd, POINT{tr.left + 10, tr.top + 5});
  tree->MouseMove(inTip.y, inTip.x, 0);
  EXPECT_TRUE(TTreeView::TipWindow());
  tree->MouseMove(100, 5, 0);
  EXPECT_FALSE(TTreeView::TipWindow());
  EXPECT_FALSE(IsWindow(tip));
}

TEST_F(TreeFixture, FocusRectangleFlagFollowsTheFocusInADialog) {
  sample();
  tree->GotFocus(0);
  EXPECT_TRUE(tree->lDrawFocusRect);
  tree->LostFocus(0);
  EXPECT_FALSE(tree->lDrawFocusRect);
  // Every key is wanted; the navigation keys become the parent's last key.
  EXPECT_EQ(tree->GetDlgCode(VK_DOWN).asInt(), DLGC_WANTALLKEYS);
  EXPECT_EQ(dlg->nLastKey, VK_DOWN);
  tree->GetDlgCode('A');
  EXPECT_EQ(dlg->nLastKey, 0);
  // Destroy releases the timers, the edit and the rows.
  tree->SetCurSel(1);
  tree->LButtonDown(20, 50, 0);
  tree->End();
  EXPECT_TRUE(tree->aDataLinks.empty());
  EXPECT_TRUE(tree->aBitmaps.empty());
}

TEST_F(TreeFixture, ScriptsReachTheClasses) {
  Value t = rt::callFunction("TTREEVIEW", {});
  ASSERT_TRUE(t.as<TTreeView>());
  Value d{rt::ObjectPtr(dlg)};
  std::vector<Value> a = args({Value(1), Value(1), Value(200), Value(100), d}, 21);
  t.asObject()->send("New", Args(a));
  auto tv = t.as<TTreeView>();
  ASSERT_TRUE(tv->hWnd);
  EXPECT_EQ(tv->nTop, 14);  // rows and columns
  EXPECT_EQ(tv->nLeft, 8);
  EXPECT_EQ(tv->nTreeStyle, 11);
  EXPECT_EQ(tv->nHelpId.asInt(), 100);
  EXPECT_EQ(tv->oFont->cFaceName, "MS Sans Serif");
  long long st = GetWindowLong(tv->hWnd);
  EXPECT_TRUE((st & LBS_OWNERDRAWVARIABLE) && (st & WS_HSCROLL) && (st & WS_VSCROLL) && (st & WS_BORDER) && (st & LBS_NOTIFY));
  Value root = t.asObject()->send("GetRoot");
  Value topLink = root.asObject()->call("AddLastChild", Value("Raíz"), Value(0), Value(0), Value(true));
  topLink.asObject()->call("AddLastChild", Value("hoja"));
  t.asObject()->send("UpdateTV");
  EXPECT_EQ(t.asObject()->send("nCount").asInt(), 2);
  EXPECT_EQ(topLink.asObject()->get("IndentLevel").asInt(), 1);
  EXPECT_EQ(rt::callFunction("TVITEM", {}).asObject()->call("New", Value("x"), Value(1)).asObject()->get("iBmpOpen").asInt(), 1);
  tv->End();
}

// A tree defined on a dialog that is not shown yet: it is made and bound when the dialog
// opens, and its rows come from its links then.
TEST_F(TreeFixture, DefinedBeforeTheDialogOpens) {
  auto later = TDialog::New(0, 0, 0, 0, "Arbol", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                            Value(), nullptr, Value(), 300, 200);
  auto t = TTreeView::New(Args(args({Value(5), Value(5), Value(200), Value(150), Value(rt::ObjectPtr(later)), Value(), Value(),
                                     Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(true),
                                     Value(3)},
                                    21)));
  EXPECT_FALSE(t->hWnd);
  auto topLink = t->GetRoot()->AddLastChild("Top", 0, 0, true);
  topLink->AddLastChild("hoja");
  later->ActivateDlg({}, {}, {}, false, {}, false, {});
  pump();
  ASSERT_TRUE(t->hWnd);
  EXPECT_EQ(GetClassName(t->hWnd), "ListBox");
  EXPECT_TRUE(t->lProcessInit);
  EXPECT_EQ(t->nCount(), 2);
  EXPECT_EQ(GetLBText(t->hWnd, 1, false), "hoja");
  EXPECT_TRUE(GetWindowLong(t->hWnd) & LBS_OWNERDRAWVARIABLE);
  later->End();
  pump();
}
