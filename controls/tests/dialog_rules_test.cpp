// The dialog and control rules: closing under VALID, Esc, WHEN, units, commands refused while
// a field is invalid, the Cancel exemption, button clicks, default buttons and kit errors.
#include "fixture.h"
#include "rt/compile.h"
#include "rt/vars.h"

using namespace rbtest;
using namespace kit;
using rb::TButton;
using rb::TControl;
using rb::TDialog;
using rb::TGet;

namespace {

// Builds a get at pixel coordinates from positional New arguments: row, column, the bound
// variable's get/set block, the owning dialog, an 80 by 22 size, an empty seventh argument and the
// VALID block. The list is then padded with NILs to 15 entries so that index 13 exists.
std::shared_ptr<TGet> getAt(std::shared_ptr<TDialog> d, int row, int col, Value& var, Value valid = {}) {
  std::vector<Value> a = {Value(row), Value(col), Value(bind(var)), obj(d), Value(80), Value(22), Value(), valid};
  a.resize(15);
  a[13] = Value(true);  // pixels
  return TGet::New(Args(a));
}
// Fills the 18 New arguments of a button, leaving NIL wherever nothing is set: position, caption,
// dialog, action, a 60 by 24 size, a true eleventh argument, the WHEN block at index 14 and the
// cancel flag at index 16. CommandsWhileAFieldIsInvalid shows that this flag lets the action run
// past an invalid field.
std::shared_ptr<TButton> buttonAt(std::shared_ptr<TDialog> d, int row, int col, const char* caption, Value action,
                                  bool cancel = false, Value when = {}) {
  std::vector<Value> a(18);
  a[0] = Value(row), a[1] = Value(col), a[2] = Value(caption), a[3] = obj(d), a[4] = action;
  a[5] = Value(60), a[6] = Value(24), a[10] = Value(true), a[14] = when, a[16] = Value(cancel);
  return TButton::New(Args(a));
}
// The parent goes in as the thirteenth argument, so nested dialogs pass the outer dialog there and
// top-level ones pass null.
std::shared_ptr<TDialog> coordDialog(std::shared_ptr<TDialog> parent = nullptr) {
  return TDialog::New(2, 2, 12, 40, "Prueba", "", Value(), false, Value(), Value(), Value(), nullptr, parent);
}

}  // namespace

// The fifth ActivateDlg argument is the dialog's VALID block. It counts its calls and answers with
// allow, so both End and Esc are refused while allow is false.
TEST_F(ControlsFixture, EndAndEscRefusedByValidKeepTheDialogOpen) {
  auto d = coordDialog();
  Value text("hola");
  auto g = getAt(d, 10, 10, text);
  bool allow = false;
  int asked = 0;
  std::vector<Value> answers;
  // The seventh argument is the later() block. Its body runs once the window is shown, and
  // ActivateDlg returns only after the dialog closes.
  d->ActivateDlg({}, {}, {}, false, block([&](Args) {
    ++asked;
    return Value(allow);
  }), true, later([&](TDialog& dl) {
    answers.push_back(dl.End());
    EXPECT_TRUE(IsWindowVisible(dl.hWnd));
    key(g->hWnd, Qt::Key_Escape);
    EXPECT_TRUE(IsWindowVisible(dl.hWnd));
    EXPECT_EQ(asked, 2);  // once for End, once for the Esc press
    allow = true;
    key(g->hWnd, Qt::Key_Escape);
  }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].asBool());
  // A refused End returned false, and the Esc that was finally accepted leaves result 2, the same
  // number the Cancel id has in CommandsWhileAFieldIsInvalid.
  EXPECT_EQ(d->nResult.asInt(), 2);
}

// SETDIALOGESC returns the setting as it was before the call and changes it only when given
// exactly one logical. Trace: true is returned and false is set; 1 returns false and changes
// nothing; no argument returns false; two arguments return false and change nothing; a single true
// returns false and sets true.
TEST_F(ControlsFixture, DialogEscSettingOnlyChangesWithOneLogical) {
  EXPECT_TRUE(rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(false)}).asBool());
  EXPECT_FALSE(rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(1)}).asBool());  // not logical: unchanged
  EXPECT_FALSE(rt::callFunction("SETDIALOGESC").asBool());
  EXPECT_FALSE(rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true), Value(true)}).asBool());
  EXPECT_FALSE(rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true)}).asBool());
  EXPECT_TRUE(rt::callFunction("SETCENTERONPARENT", std::vector<Value>{Value(true)}).isLogical());
  rt::callFunction("SETCENTERONPARENT", std::vector<Value>{Value(false)});
}

// With Esc switched off, an inner dialog stays open on Esc. After the setting is switched back on,
// the next Esc closes it with 2, and only then does the outer body carry on.
TEST_F(ControlsFixture, EscOffKeepsADialogOnADialogOpen) {
  auto outer = coordDialog();
  Value t1("a");
  getAt(outer, 5, 5, t1);
  bool innerStayed = false;
  long long innerResult = 0;
  outer->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& o) {
    // The outer dialog's own shared pointer is recovered so that it can be given to the inner
    // dialog as its parent.
    auto inner = coordDialog(std::static_pointer_cast<TDialog>(o.shared_from_this()));
    Value t2("b");
    auto g = getAt(inner, 5, 5, t2);
    inner->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& in) {
      rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(false)});
      key(g->hWnd, Qt::Key_Escape);
      innerStayed = IsWindowVisible(in.hWnd);
      rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true)});
      key(g->hWnd, Qt::Key_Escape);
    }));
    // The inner ActivateDlg has already returned here, so its nResult is final before the outer
    // dialog is ended with 1.
    innerResult = inner->nResult.asInt();
    o.End(Value(1));
  }));
  EXPECT_TRUE(innerStayed);
  EXPECT_EQ(innerResult, 2);
  EXPECT_EQ(outer->nResult.asInt(), 1);
}

TEST_F(ControlsFixture, CommandsWhileAFieldIsInvalid) {
  auto d = coordDialog();
  Value text("   ");
  // VALID fails while the text is still the three blanks it starts with, so the field stays
  // invalid for the whole test.
  getAt(d, 10, 10, text, block([&](Args) { return Value(text.asString() != "   "); }));
  int saves = 0, exempt = 0, cancels = 0;
  auto save = buttonAt(d, 50, 10, "&Grabar", block([&](Args) { return Value(++saves); }));
  auto other = buttonAt(d, 50, 80, "&Otro", block([&](Args) { return Value(++exempt); }), true);
  auto cancel = buttonAt(d, 50, 150, "&Salir", block([&](Args) {
                           ++cancels;
                           return Value();
                         }));
  // This button has no cancel flag, so only the id decides whether the click gets past the invalid
  // field.
  cancel->nId = 2;  // the Cancel id
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // the field has the focus and is invalid
    SendMessage(dl.hWnd, WM_COMMAND, MAKELONG(int(save->nId), BN_CLICKED), save->hWnd);
    pump();
    EXPECT_EQ(saves, 0);
    SendMessage(dl.hWnd, WM_COMMAND, MAKELONG(int(other->nId), BN_CLICKED), other->hWnd);
    pump();
    EXPECT_EQ(exempt, 1);
    // Id 2 is sent directly, so the exemption for Cancel is checked by id and not by which
    // button's window sent the message.
    SendMessage(dl.hWnd, WM_COMMAND, MAKELONG(2, BN_CLICKED), cancel->hWnd);
    pump();
    EXPECT_EQ(cancels, 1);
    // The value passed to End becomes nResult.
    dl.End(Value(7));
  }));
  EXPECT_EQ(d->nResult.asInt(), 7);
}

// The ninth ActivateDlg argument is a block that refuses activation. The count of running
// activations is one higher while that block runs, and afterwards it is back where it started.
// Refusal returns at once with result 2, and no window is left.
TEST_F(ControlsFixture, RefusedWhenReturnsAtOnceWithTwo) {
  auto d = coordDialog();
  int during = -1;
  int before = rb::DialogActivations();
  d->ActivateDlg({}, {}, {}, false, {}, true, {}, {}, block([&](Args) {
    during = rb::DialogActivations();
    return Value(false);
  }));
  EXPECT_EQ(d->nResult.asInt(), 2);
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(rb::DialogActivations(), before);
  EXPECT_FALSE(d->lVisible);
  EXPECT_EQ(d->hWnd, 0);
}

TEST_F(ControlsFixture, UnitsAtCoordinates) {
  // Row and column units are turned into pixels: bottom row 10 gives 151 and right column 40 gives
  // 316. The running window's client area below matches those sizes.
  auto d = TDialog::New(0, 0, 10, 40);
  EXPECT_EQ(d->nBottom, 151);
  EXPECT_EQ(d->nRight, 316);
  // The last two arguments, 300 and 200, are taken as the right edge and the bottom directly.
  auto p = TDialog::New(0, 0, 0, 0, "", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, false, Value(),
                        nullptr, Value(), 300, 200);
  EXPECT_EQ(p->nBottom, 200);  // a width or height means pixels
  EXPECT_EQ(p->nRight, 300);
  int w = 0, h = 0;
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    RECT r = GetClientRect(dl.hWnd);
    w = r.right, h = r.bottom;
    dl.End();
  }));
  EXPECT_EQ(w, 316);
  EXPECT_EQ(h, 151);
}

// A click that arrives while the same button's action is still running, here inside a nested modal
// dialog, does not start the action a second time. The processing flag is cleared once the first
// action returns.
TEST_F(ControlsFixture, SecondClickDuringAModalActionIsIgnored) {
  auto d = coordDialog();
  int runs = 0;
  // The button is declared before it is assigned so that its own action can capture it by
  // reference and click it.
  std::shared_ptr<TButton> b;
  b = buttonAt(d, 20, 20, "&Abrir", block([&](Args) {
    ++runs;
    auto inner = coordDialog();
    inner->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& in) {
      SendMessage(b->hWnd, FM_CLICK);  // a second click while the first action runs
      in.End();
    }));
    return Value();
  }));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    SendMessage(b->hWnd, FM_CLICK);
    EXPECT_FALSE(b->lProcessing);
    dl.End();
  }));
  EXPECT_EQ(runs, 1);
}

TEST_F(ControlsFixture, CancelButtonLeavesNoWhenBehindAndKeyboardClicksRespectWhen) {
  auto d = coordDialog();
  Value text("x");
  int whens = 0;
  auto g = getAt(d, 10, 10, text);
  // Counts WHEN calls on the field, so the test can see whether clicking the cancel button reaches
  // the field's WHEN.
  g->bWhen = block([&](Args) {
    ++whens;
    return Value(true);
  });
  bool allowed = true;
  int pressed = 0;
  auto guarded = buttonAt(d, 50, 10, "&Guardar", block([&](Args) { return Value(++pressed); }), false,
                          block([&](Args) { return Value(allowed); }));
  int whensAtCancel = -1;
  auto cancel = buttonAt(d, 50, 150, "&Salir", block([&](Args a) {
                           whensAtCancel = whens;
                           // The first block argument is the button that was clicked, and oWnd is
                           // its dialog.
                           a[0].as<TButton>()->oWnd->End();
                           return Value();
                         }),
                         true);
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    guarded->SetFocus();
    pump();
    allowed = false;
    // Return on a focused button is a click. It must check the button's WHEN the same way a mouse
    // click does.
    key(guarded->hWnd, Qt::Key_Return);
    EXPECT_EQ(pressed, 0);
    allowed = true;
    key(guarded->hWnd, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    SendMessage(cancel->hWnd, FM_CLICK);
  }));
  // The equal counts show that no field WHEN ran after the cancel action started, not even while
  // the dialog was closing.
  EXPECT_EQ(whens, whensAtCancel);
}

TEST_F(ControlsFixture, EnterPressesTheDefaultButton) {
  // A resource dialog: the ReDefine calls below attach controls to existing ids instead of
  // creating new ones.
  auto d = TDialog::New(0, 0, 10, 40, "", "DLG_CTLDEF");
  Value a("uno"), b("dos");
  Value dv{rt::ObjectPtr(d)};
  std::vector<Value> g1 = {Value(101), Value(bind(a)), dv};
  std::vector<Value> g2 = {Value(102), Value(bind(b)), dv};
  TGet::ReDefine(Args(g1));
  TGet::ReDefine(Args(g2));
  int accepted = 0;
  std::vector<Value> ok = {Value(301), block([&](Args) { return Value(++accepted); }), dv};
  TButton::ReDefine(Args(ok));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // Return inside get 101 presses button 301, the resource's default button, as
    // ResourceButtonsKeepTheirDefaultLook confirms.
    key(item(dl, 101), Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    dl.End(Value(1));
  }));
  EXPECT_EQ(accepted, 1);
}

// The handler collects each error's subCode and operation text. setErrorHandler returns the
// previous handler so it can be put back.
TEST_F(ControlsFixture, KitErrorsForDuplicateAndMissingIds) {
  std::vector<std::string> seen;
  auto prev = rt::setErrorHandler([&](const rt::ErrorPtr& e) {
    seen.push_back(std::to_string(e->subCode) + "|" + e->operation);
    return Value();
  });
  auto d = TDialog::New(0, 0, 10, 40, "", "DLG_CTLDEF");
  Value a("uno");
  Value dv{rt::ObjectPtr(d)};
  std::vector<Value> g1 = {Value(101), Value(bind(a)), dv};
  std::vector<Value> g9 = {Value(999), Value(bind(a)), dv};
  TGet::ReDefine(Args(g1));
  TGet::ReDefine(Args(g1));
  TGet::ReDefine(Args(g9));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([](TDialog& dl) { dl.End(); }));
  rt::setErrorHandler(prev);
  ASSERT_EQ(seen.size(), 2u);
  // A second ReDefine of id 101 raises subCode 2. An id that the resource does not have raises
  // subCode 1. In both cases the operation text carries the id right-aligned.
  EXPECT_EQ(seen[0], "2|No:    101");
  EXPECT_EQ(seen[1], "1|No:    999");
  // Only the two accepted ReDefines add controls.
  EXPECT_EQ(d->aControls.size(), 2u);
}

TEST_F(ControlsFixture, ControlIdsWrapAfterThirtyThousand) {
  // nInitID is shared by every control, so it is saved and put back afterwards.
  int saved = TControl::nInitID;
  TControl::nInitID = 29999;
  EXPECT_EQ(TControl::GetNewId(), 30000);
  EXPECT_EQ(TControl::GetNewId(), 100);
  EXPECT_EQ(TControl::GetNewId(), 101);
  TControl::nInitID = saved;
}

TEST_F(ControlsFixture, BitmapPlacementByTextPosition) {
  using rb::TButtonBmp;
  // The first number is placed within 50 and the second within 80, with a 16 by 16 bitmap. With no
  // text position both are centred: (50-16)/2 = 17 and (80-16)/2 = 32. TEXTBOTTOM puts the first
  // at 7, TEXTRIGHT puts the second at 7, and TEXTLEFT puts it at 80-16-6 = 58.
  EXPECT_EQ(TButtonBmp::BitmapPlace("TEXTTOP", 80, 50, 16, 16), std::make_pair(28, 32));  // 6 above the bottom edge
  EXPECT_EQ(TButtonBmp::BitmapPlace("TEXTBOTTOM", 80, 50, 16, 16), std::make_pair(7, 32));
  EXPECT_EQ(TButtonBmp::BitmapPlace("TEXTRIGHT", 80, 50, 16, 16), std::make_pair(17, 7));
  EXPECT_EQ(TButtonBmp::BitmapPlace("TEXTLEFT", 80, 50, 16, 16), std::make_pair(17, 58));
  EXPECT_EQ(TButtonBmp::BitmapPlace("", 80, 50, 16, 16), std::make_pair(17, 32));
}

TEST_F(ControlsFixture, MouseCoordinatesAreSigned) {
  auto d = coordDialog();
  Value text("x");
  auto g = getAt(d, 10, 10, text);
  int row = 0, col = 0;
  g->bMMoved = block([&](Args a) {
    row = int(a[0].asInt()), col = int(a[1].asInt());
    return Value();
  });
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // Each coordinate is packed as 0xFFFF. Read as a signed 16-bit value it is -1, so a handler
    // that did not sign-extend would see 65535.
    SendMessage(g->hWnd, WM_MOUSEMOVE, 0, MAKELONG(65535, 65535));
    dl.End();
  }));
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, -1);
}

TEST_F(ControlsFixture, ScriptsReachTheClassesByName) {
  // A class name followed by ():New in a script builds the same object as the C++ call. Bottom row
  // 10 gives the same 151 here.
  Value d = rt::evalText("TDIALOG():New( 1, 2, 10, 40, 'Desde un guión' )");
  auto dlg = d.as<TDialog>();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->nBottom, 151);
  EXPECT_EQ(dlg->cCaption, "Desde un guión");
  // Declaring the dialog as a public makes it reachable by name from the next script. There,
  // creating the get adds it to aControls.
  rt::declarePublic("ODLGT", d);
  Value g = rt::evalText("TGET():New( 10, 10, {|x| 5 }, ODLGT, 60, 20, '999' )");
  ASSERT_TRUE(g.as<TGet>());
  EXPECT_EQ(g.as<TGet>()->cPicture, "999");
  EXPECT_EQ(rt::evalText("Len( ODLGT:aControls )").asInt(), 1);
}

TEST_F(ControlsFixture, MissingResourceRaisesCannotCreate) {
  std::vector<std::string> seen;
  auto prev = rt::setErrorHandler([&](const rt::ErrorPtr& e) {
    seen.push_back(std::to_string(e->subCode) + "|" + e->operation);
    return Value();
  });
  auto d = TDialog::New(0, 0, 10, 40, "", "DLG_NO_EXISTE");
  d->ActivateDlg();
  rt::setErrorHandler(prev);
  ASSERT_EQ(seen.size(), 1u);
  // A resource the kit cannot find raises subCode 3, and the dialog ends with result 2.
  EXPECT_EQ(seen[0], "3|\r\n" + std::string(22, ' ') + "Resource: DLG_NO_EXISTE");
  EXPECT_EQ(d->nResult.asInt(), 2);
}

TEST_F(ControlsFixture, ResourceButtonsKeepTheirDefaultLook) {
  auto d = TDialog::New(0, 0, 10, 40, "", "DLG_CTLDEF");
  Value a("uno");
  Value dv{rt::ObjectPtr(d)};
  std::vector<Value> g1 = {Value(101), Value(bind(a)), dv};
  TGet::ReDefine(Args(g1));
  std::vector<Value> ok = {Value(301), Value(), dv};
  std::vector<Value> no = {Value(2), Value(), dv};
  auto bOk = TButton::ReDefine(Args(ok));
  auto bNo = TButton::ReDefine(Args(no));
  d->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // Button 301 is the resource's default and keeps lDefault. Id 2 does not have it.
    EXPECT_TRUE(bOk->lDefault);
    EXPECT_FALSE(bNo->lDefault);
    bNo->SetFocus();
    pump();
    EXPECT_EQ(GetWindowLong(bNo->hWnd) & 15, BS_DEFPUSHBUTTON);  // the focused button looks default
    kit::SetFocus(item(dl, 101));
    pump();
    // Once the focus leaves bNo for a get, bNo goes back to the plain push style and bOk regains
    // the default style.
    EXPECT_EQ(GetWindowLong(bNo->hWnd) & 15, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLong(bOk->hWnd) & 15, BS_DEFPUSHBUTTON);
    dl.End(Value(1));
  }));
}
