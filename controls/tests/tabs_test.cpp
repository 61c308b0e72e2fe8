// TTabs: docked at the bottom, hot letters, a click and SetOption.
#include "controls/tabs.h"
#include "fixture.h"

using namespace rbtest;

struct TabsTest : ControlsFixture {};

TEST_F(TabsTest, ClickHotLetterAndOptionFromCode) {
  auto w = kit::TWindow::New(0, 0, 200, 300, "Tabs");
  std::vector<int> ran;
  auto act = [&](int n) { return block([&ran, n](Args) { ran.push_back(n); return Value(); }); };
  auto t = rb::TTabs::New(w, {"&Uno", "&Dos", "T&res"}, {act(1), act(2), act(3)});
  ASSERT_TRUE(t->hWnd);
  EXPECT_EQ(w->oBottom.get(), t.get());
  w->Show();
  w->Resize();
  kit::RECT cr = w->GetCliRect();
  kit::RECT tr = t->GetRect();
  EXPECT_EQ(tr.bottom, cr.bottom);  // docked at the bottom, the parent's width
  EXPECT_EQ(tr.right - tr.left, cr.right - cr.left);

  t->SetOption(3);  // from code: no action
  EXPECT_EQ(t->nOption, 3);
  EXPECT_TRUE(ran.empty());
  t->SetOption(9);  // outside: ignored
  EXPECT_EQ(t->nOption, 3);

  EXPECT_EQ(t->HotOption('r'), 3);
  EXPECT_EQ(t->HotOption('x'), 0);
  EXPECT_TRUE(t->HotKey('D'));
  EXPECT_FALSE(t->HotKey('z'));
  EXPECT_EQ(t->nOption, 2);

  kit::RECT first = t->TabRect(1);
  QTest::mouseClick(kit::WidgetOf(t->hWnd), Qt::LeftButton, {}, QPoint((first.left + first.right) / 2, 10));
  pump();
  EXPECT_EQ(t->nOption, 1);
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
  EXPECT_EQ(t->TabAt(t->TabRect(3).right + 5), 0);  // right of the last tab
  kit::DestroyWindow(w->hWnd);
}
