// ResetControlsState: every setting a test or a script can change comes back as at start.
#include "fixture.h"
#include "controls/ssay.h"
#include "controls/state.h"
#include "controls/treeview.h"

using namespace rbtest;
using namespace rb;

TEST_F(ControlsFixture, ResetControlsStatePutsTheSettingsAndTheLabelsParentsBack) {
  // The settings and the start ID are first moved off the values the reset gives back: Esc off,
  // centring on, grid 4 x 5, IDs from 2000.
  rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(false)});
  rt::callFunction("SETCENTERONPARENT", std::vector<Value>{Value(true)});
  rt::callFunction("SETGRIDSIZE", std::vector<Value>{Value(4), Value(5)});
  TControl::nInitID = 2000;

  auto d = TDialog::New(0, 0, 0, 0, "Labels", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                        Value(), nullptr, Value(), 400, 300);
  int own = 0;
  auto ownAction = rt::makeBlock([&](Args) {
    ++own;
    return Value();
  });
  // The dialog gets its own mouse-move block before the label exists, so the test can see the
  // label's action replace it and the reset bring it back.
  d->bMMoved = Value(ownAction);
  std::vector<Value> a(26);
  a[0] = Value(10), a[1] = Value(10), a[2] = Value("Uno"), a[3] = obj(d), a[12] = Value(true);
  a[16] = Value(80), a[17] = Value(20);
  auto label = TSSay::New(Args(a));
  // While the dialog is active, the callback hovers the label so that a hovered label and one
  // activation are on record, then ends the dialog.
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dd) {
    EXPECT_EQ(DialogActivations(), 1);
    EXPECT_NE(dd.bMMoved.asBlock(), ownAction);  // the labels' action stands in for the parent's
    label->MouseMove(5, 5, 0);
    EXPECT_EQ(TSSay::Hovered(), label);
    dd.End();
  }));

  // The reset runs after the dialog has ended but while d still holds it.
  ResetControlsState();
  EXPECT_TRUE(DialogEscOn());
  EXPECT_FALSE(SetCenterOnParent(Args(std::vector<Value>{})));
  EXPECT_EQ(GetGridSize(), std::make_pair(8, 8));
  EXPECT_EQ(TControl::nInitID, 100);
  EXPECT_EQ(DialogActivations(), 0);
  EXPECT_FALSE(TSSay::Hovered());
  EXPECT_FALSE(TTreeView::TipWindow());
  ASSERT_TRUE(d->bMMoved.isBlock());
  EXPECT_EQ(d->bMMoved.asBlock(), ownAction);  // the live parent has its own action again
}
