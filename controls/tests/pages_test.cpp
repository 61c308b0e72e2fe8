// TPages: the page container laid out inside its window's client area.
#include <QWidget>

#include "controls/pages.h"
#include "fixture.h"

using namespace rbtest;
using rb::TDialog;
using rb::TPages;

// Asked for the rectangle the feature windows give it (columns 150 to 620, rows 1 to 400, one
// past the client area's edges), the container ends at the client area's right and bottom edges,
// and keeps to them when the window changes size, its shown page with it; a size action the
// window had still runs.
TEST_F(ControlsFixture, PagesFittedToTheClientAreaFollowItsSize) {
  long long style = kit::DS_MODALFRAME | kit::WS_POPUP | kit::WS_VISIBLE | kit::WS_CAPTION | kit::WS_THICKFRAME;
  auto d = TDialog::New(0, 0, 400, 620, "Paginas", "", {}, false, Value(style), {}, {}, nullptr, nullptr, true);
  int resized = 0;
  d->bResized = block([&](Args) {
    ++resized;
    return Value();
  });
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    auto pages = TPages::New(Args(args({Value(1), Value(150), Value(400), Value(620), obj(d), Value(true)}, 6)));
    pages->AddPage();
    pages->SetOption(1);
    pages->FitParentClient();
    pump();
    QWidget* w = kit::WidgetOf(dl.hWnd);
    for (QSize size : {w->size(), QSize(800, 500), QSize(500, 300)}) {
      SCOPED_TRACE(size.width());
      w->resize(size);
      pump();
      kit::RECT client = kit::GetClientRect(dl.hWnd);
      ASSERT_EQ(client.right, size.width());
      kit::RECT r = pages->GetRect();
      EXPECT_EQ(r.left, 150);
      EXPECT_EQ(r.top, 1);
      EXPECT_EQ(r.right, client.right);  // one past the last column, as the client area's
      EXPECT_EQ(r.bottom, client.bottom);
      kit::RECT page = kit::GetClientRect(pages->aDialogs[0]->hWnd);
      EXPECT_EQ(page.right, r.right - r.left);
      EXPECT_EQ(page.bottom, r.bottom - r.top);
    }
    EXPECT_GE(resized, 2);
    dl.End();
  }));
}
