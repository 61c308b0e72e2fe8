/*
 * Exercises the combo box control against a fixture that registers the combo script functions and
 * opens a visible parent window for each test, destroying it afterwards. Each test builds a combo
 * through make, which fills the positional argument vector that TComboBox::New reads and binds a
 * Value, so the tests can watch what the control stores. The helpers read the item texts and the
 * 1-based current selection back from the system control, and tests compare these with the bound
 * variable, aItems and the search key. Some tests send real Qt key clicks and pump events to check
 * the dropped list. The last test builds the combo from a dialog resource file written to a
 * temporary directory.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "controls/combobox.h"
#include "fixture.h"
#include "rt/ops.h"
#include "kit/window.h"

using namespace rbtest;
using rb::TComboBox;

namespace {

struct ComboTest : ControlsFixture {
  void SetUp() override {
    ControlsFixture::SetUp();
    // Registered before any combo is built, so script calls such as TCOMBOBOX in
    // ScriptsReachTheClass resolve.
    rb::registerComboBoxFunctions();
    parent = kit::TWindow::New(0, 0, 300, 400, "Prueba");
    parent->Create();
    kit::ShowWindow(parent->hWnd, kit::SW_SHOWNORMAL);
  }
  void TearDown() override {
    // Guarded because SetUp may stop before the parent window or its handle exists.
    if (parent && parent->hWnd) kit::DestroyWindow(parent->hWnd);
  }
  // New(nRow, nCol, bSetGet, aItems, nWidth, nHeight, oWnd, ..., nStyle at 21)
  std::shared_ptr<TComboBox> make(Value& var, std::vector<std::string> items, long long style = 3, Value change = {}) {
    std::vector<Value> it;
    for (auto& s : items) it.push_back(Value(s));
    // Sized to 23 positions; slots not set below stay empty Values.
    std::vector<Value> a(23);
    a[0] = Value(10);
    a[1] = Value(10);
    a[2] = Value(bind(var));
    a[3] = Value::array(it);
    a[4] = Value(160);
    a[5] = Value(120);
    a[6] = Value(rt::ObjectPtr(parent));
    // An empty Value here means the combo gets no change block.
    a[8] = change;
    a[12] = Value(true);
    // Index 20 is the 21st parameter in the 1-based numbering of the comment above; 3 is the
    // default style and 2 gives the editable one.
    a[20] = Value(style);
    return TComboBox::New(Args(a));
  }
  std::vector<std::string> listed(TComboBox& c) {
    std::vector<std::string> v;
    int n = int(c.SendMsg(kit::CB_GETCOUNT));
    // Reads the texts from the system control, not from aItems, so tests can check that the two
    // agree.
    for (int i = 0; i < n; ++i) v.push_back(kit::GetLBText(c.hWnd, i, true));
    return v;
  }
  // CB_GETCURSEL is 0-based and gives -1 with no selection, so adding 1 yields the 1-based
  // position with 0 meaning none, as checked after SetItems.
  int cur(TComboBox& c) { return int(c.SendMsg(kit::CB_GETCURSEL)) + 1; }
  kit::TWindowPtr parent;
};

// A numeric binding of 0 shows the first item but keeps 0 until LostFocus writes the position.
TEST_F(ComboTest, NumericBindingHoldingZeroShowsFirstItemAndStoresOneOnLostFocus) {
  Value var(0);
  auto c = make(var, {"Uno", "Dos", "Tres"});
  EXPECT_EQ(cur(*c), 1);
  EXPECT_EQ(var.asInt(), 0);
  c->LostFocus(0);
  EXPECT_EQ(var.asInt(), 1);
  // Index 2 is zero-based, so the third item; Change stores it 1-based as 3.
  c->SendMsg(kit::CB_SETCURSEL, 2);
  c->Change();
  EXPECT_EQ(var.asInt(), 3);
}

TEST_F(ComboTest, TextBindingDefaultAndSet) {
  Value var;  // unset: becomes the first item
  auto c = make(var, {"Efectivo", "Cheque", "Tarjeta"});
  EXPECT_EQ(var.asString(), "Efectivo");
  // Leading and trailing spaces and a lower-case first letter still match "Cheque", giving
  // position 2 in both the control and nAt.
  Value var2("  cheque ");
  auto c2 = make(var2, {"Efectivo", "Cheque", "Tarjeta"});
  EXPECT_EQ(cur(*c2), 2);
  EXPECT_EQ(c2->nAt, 2);
  // Set selects the matching item but stores the text with its own case, not the item's.
  c2->Set(Value("tarjeta"));
  EXPECT_EQ(cur(*c2), 3);
  EXPECT_EQ(var2.asString(), "tarjeta");
  // A text no item matches is stored as given.
  c2->Set(Value("Transferencia"));
  EXPECT_EQ(var2.asString(), "Transferencia");
  EXPECT_EQ(c2->VarGetText(), kit::GetWindowText(c2->hWnd));
  // A number selects that position (0 the first) and is stored as given.
  Value num(2);
  auto c3 = make(num, {"A", "B", "C"});
  c3->Set(Value(0));
  EXPECT_EQ(cur(*c3), 1);
  EXPECT_EQ(num.asInt(), 0);
}

TEST_F(ComboTest, IncrementalSearchEitherCaseAndBackspace) {
  // Either case builds the same upper-case search key, so both runs expect identical results.
  for (const char* typed : {"ca", "CA"}) {
    Value var("Seleccione...");
    int changes = 0;
    auto c = make(var, {"Seleccione...", rt::W("Camión"), "Camioneta", "Bus"}, 3, block([&](Args) {
                       ++changes;
                       return Value();
                     }));
    c->GotFocus(0);
    // A result of 0 means the key was consumed; when incremental search is off the result is nil
    // instead.
    for (const char* p = typed; *p; ++p) EXPECT_EQ(c->KeyChar(*p, 0).asInt(), 0);
    EXPECT_EQ(c->cSearchKey, "CA");
    // "Camioneta" also starts with "CA", but the earlier "Camión" at position 2 is the one picked.
    EXPECT_EQ(cur(*c), 2) << typed;
    EXPECT_EQ(var.asString(), rt::W("Camión"));
    EXPECT_EQ(changes, 1);  // only when the found item changed
    c->KeyChar('x', 0);  // matches nothing: the item stays
    EXPECT_EQ(cur(*c), 2);
    EXPECT_EQ(c->cSearchKey, "CAX");
    // Backspace drops only the last character of the key and leaves the selection where it was.
    c->KeyChar(kit::VK_BACK, 0);
    EXPECT_EQ(c->cSearchKey, "CA");
    EXPECT_EQ(cur(*c), 2);
    c->KeyChar(kit::VK_SPACE, 0);  // without edit field: back to the first item, key cleared
    EXPECT_EQ(cur(*c), 1);
    EXPECT_EQ(c->cSearchKey, "");
    // Gaining focus starts a fresh search key.
    c->GotFocus(0);
    EXPECT_EQ(c->cSearchKey, "");
  }
}

TEST_F(ComboTest, SearchWithNumericBindingStoresThePosition) {
  Value var(1);
  auto c = make(var, {"Lunes", "Martes", "Miercoles"});
  // Trace: "M" first finds "Martes" at 2, then "MI" moves on to "Miercoles", so the numeric
  // binding ends at 3.
  c->KeyChar('m', 0);
  c->KeyChar('i', 0);
  EXPECT_EQ(var.asInt(), 3);
  EXPECT_EQ(cur(*c), 3);
  // Off: the key is left to the system control.
  c->lIncSearch = false;
  EXPECT_TRUE(c->KeyChar('l', 0).isNil());
  // With no items the key is swallowed.
  Value empty(0);
  // The combo is built with no items at all.
  auto e = make(empty, {});
  EXPECT_EQ(e->KeyChar('a', 0).asInt(), 0);
}

TEST_F(ComboTest, EscClosesOnlyTheDroppedList) {
  Value var("Uno");
  auto c = make(var, {"Uno", "Dos"});
  c->OpenList();
  pump();
  ASSERT_EQ(c->State(), 1);
  // With the list dropped, Esc returns 1 and only closes the list; the parent window must still
  // exist.
  EXPECT_EQ(c->KeyDown(kit::VK_ESCAPE, 0).asInt(), 1);
  pump();
  EXPECT_EQ(c->State(), 0);
  EXPECT_TRUE(kit::IsWindow(parent->hWnd));
  // Closed: handed on to the parent.
  int seen = 0;
  parent->bKeyDown = block([&](Args a) {
    if (a[0].asInt() == kit::VK_ESCAPE) ++seen;
    return Value();
  });
  // With the list closed, Esc returns 0 and reaches the parent's bKeyDown block.
  EXPECT_EQ(c->KeyDown(kit::VK_ESCAPE, 0).asInt(), 0);
  EXPECT_EQ(seen, 1);
}

// From the keyboard, Alt+Down drops the list as F4 does, in both styles (the editable one has
// the focus in its inner edit field).
TEST_F(ComboTest, AltDownDropsTheListAsF4Does) {
  for (long long style : {3LL, 2LL}) {
    Value var("Uno");
    auto c = make(var, {"Uno", "Dos", "Tres"}, style);
    QWidget* w = kit::WidgetOf(c->hWnd);
    auto box = qobject_cast<QComboBox*>(w);
    ASSERT_TRUE(box) << style;
    // The editable style holds the focus in its line edit, so keys must be sent there to be seen.
    QWidget* target = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : w;
    for (auto [key, mods] : {std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::NoModifier)},
                             std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
      kit::SetFocus(c->hWnd);
      pump();
      QTest::keyClick(target, key, mods);
      pump();
      EXPECT_EQ(c->State(), 1) << style << " " << key;
      // Closed again before the next key, so each key is checked starting from a closed list.
      c->CloseList();
      pump();
      ASSERT_EQ(c->State(), 0) << style << " " << key;
    }
    EXPECT_EQ(var.asString(), "Uno") << "dropping the list chooses nothing";
    // Each style's combo is destroyed before the loop builds the next one.
    kit::DestroyWindow(c->hWnd);
  }
}

// Made in code with the height 120: the closed box has the height of an edit field, and the
// list drops below it with a row for each of its ten items, more than the height given holds.
TEST_F(ComboTest, CodeComboClosedAtEditHeightDropsBelow) {
  for (long long style : {3LL, 2LL}) {
    Value var("Uno");
    auto c = make(var, {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete", "Ocho", "Nueve", "Diez"}, style);
    QWidget* w = kit::WidgetOf(c->hWnd);
    ASSERT_TRUE(w);
    // The 120 given as height does not apply to the closed box, which stays between 18 and 24
    // pixels.
    EXPECT_LE(w->height(), 24) << style;
    EXPECT_GE(w->height(), 18) << style;
    c->OpenList();
    pump();
    ASSERT_EQ(c->State(), 1) << style;
    auto box = qobject_cast<QComboBox*>(w);
    ASSERT_TRUE(box && box->view()) << style;
    QWidget* list = box->view()->window();
    // Bottom-left corner of the closed box in screen coordinates; the popup's top must sit exactly
    // there.
    QPoint under = w->mapToGlobal(QPoint(0, w->height()));
    EXPECT_EQ(list->geometry().top(), under.y()) << style;
    // The viewport is exactly ten rows tall, so all ten items show.
    EXPECT_EQ(box->view()->viewport()->height(), 10 * box->view()->sizeHintForRow(0)) << style;
    // The list is taller than the 120 minus the box height that the given height would leave for
    // it.
    EXPECT_GT(list->height(), 120 - w->height()) << style;
    c->CloseList();
    pump();
    kit::DestroyWindow(c->hWnd);
  }
}

TEST_F(ComboTest, InsertModifyDelAndPositionZero) {
  Value var("B");
  auto c = make(var, {"A", "B", "C"});
  // Position 0 and position 9, beyond the three items, are both ignored by Insert, Modify and Del.
  c->Insert("X", 0);
  c->Modify("X", 0);
  c->Del(0);
  c->Modify("X", 9);
  c->Del(9);
  EXPECT_EQ(c->aItems, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(listed(*c), c->aItems);
  // Trace: Z,A,B,C, then b2 replaces B at 3, Del(4) drops C, Add appends D, and Add with 2 inserts
  // Y at the second position.
  c->Insert("Z", 1);
  c->Modify("b2", 3);
  c->Del(4);
  c->Add("D");
  c->Add("Y", 2);
  EXPECT_EQ(c->aItems, (std::vector<std::string>{"Z", "Y", "A", "b2", "D"}));
  EXPECT_EQ(listed(*c), c->aItems);
  // FindString matches by prefix and returns a 1-based position ("b2" is 4th), or 0 when nothing
  // matches.
  EXPECT_EQ(c->FindString("b"), 4);
  EXPECT_EQ(c->FindString("q"), 0);
  EXPECT_TRUE(c->Find("D"));
}

TEST_F(ComboTest, ChangeResetAndSetItems) {
  Value var("Uno");
  std::vector<std::string> seen;
  auto c = make(var, {"Uno", "Dos"}, 3, block([&](Args a) {
                  // The change block's second argument carries the newly chosen text.
                  seen.push_back(a[1].asString());
                  return Value();
                }));
  c->SendMsg(kit::CB_SETCURSEL, 1);
  c->Change();
  EXPECT_EQ(var.asString(), "Dos");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Dos");
  c->Change();  // same position, value set: nothing
  EXPECT_EQ(seen.size(), 1u);
  // SetItems replaces the list, clears a text binding to "" and leaves no selection.
  c->SetItems({"Rojo", "Verde"});
  EXPECT_EQ(listed(*c), (std::vector<std::string>{"Rojo", "Verde"}));
  EXPECT_EQ(var.asString(), "");  // the reset value stays until a choice
  EXPECT_EQ(cur(*c), 0);
  Value num(2);
  auto n = make(num, {"A", "B"});
  // Reset on a numeric binding stores 0 and empties the list.
  n->Reset();
  EXPECT_EQ(num.asInt(), 0);
  EXPECT_EQ(n->SendMsg(kit::CB_GETCOUNT), 0);
}

TEST_F(ComboTest, EditableStyleHasAnInnerEditField) {
  Value var("Bog");
  auto c = make(var, {"Bogota", "Cali"}, 2);
  ASSERT_TRUE(c->hasEdit());
  c->GotFocus(0);
  // The search key is upper-cased, so the stored text is "M".
  c->KeyChar('m', 0);  // no item: the key itself is the text
  EXPECT_EQ(var.asString(), "M");
  kit::SetWindowText(c->hWnd, "Cali");
  // LostFocus takes the typed text and selects the item it matches, here "Cali" at 2.
  c->LostFocus(0);
  EXPECT_EQ(var.asString(), "Cali");
  EXPECT_EQ(cur(*c), 2);
}

TEST_F(ComboTest, ScriptsReachTheClass) {
  Value v = rt::callFunction("TCOMBOBOX");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v.asObject()->className(), "TCOMBOBOX");
  // aItems is checked as the first published property.
  EXPECT_EQ(TComboBox::aProperties().front(), "aItems");
}

}  // namespace

namespace {

TEST_F(ComboTest, FromADialogResource) {
  char tmpl[] = "/tmp/rbcomboXXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir + "/dialogs");
  // The resource places a combo with id 110, matching a[0] passed to ReDefine.
  std::ofstream(dir + "/dialogs/combo.rc") << "DLG_COMBOTEST DIALOG 0, 0, 160, 80\n"
                                               "STYLE WS_POPUP | DS_MODALFRAME | WS_CAPTION\n"
                                               "CAPTION \"Combo\"\n"
                                               "BEGIN\n"
                                               "  COMBOBOX 110, 8, 8, 100, 60, CBS_DROPDOWNLIST | WS_VSCROLL\n"
                                               "  PUSHBUTTON \"OK\", 1, 8, 50, 40, 14\n"
                                               "END\n";
  kit::AddResourceDir(dir);
  auto dlg = rb::TDialog::New(0, 0, 10, 40, "", "DLG_COMBOTEST");
  Value var("Dos");
  std::vector<Value> a(17);
  // ReDefine takes the resource id, the binding, the items and the dialog in its first four slots.
  a[0] = Value(110);
  a[1] = Value(bind(var));
  a[2] = Value::array({Value("Uno"), Value("Dos"), Value("Tres")});
  a[3] = Value(rt::ObjectPtr(dlg));
  auto c = TComboBox::ReDefine(Args(a));
  EXPECT_TRUE(c->hasEdit());  // the default style 3 carries the bit 2
  int selected = 0, count = 0;
  std::string text;
  // The block runs while the dialog is active, reads the control's state and ends the dialog so
  // ActivateDlg returns.
  dlg->ActivateDlg({}, {}, {}, false, {}, true, later([&](rb::TDialog& d) {
    selected = int(c->SendMsg(kit::CB_GETCURSEL)) + 1;
    count = int(c->SendMsg(kit::CB_GETCOUNT));
    text = c->VarGetText();
    d.End();
  }));
  EXPECT_EQ(count, 3);
  // The bound "Dos" is preselected as position 2 once the dialog has created the control.
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(text, "Dos");
  EXPECT_EQ(c->nAt, 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
