// The kit's other controls on a live dialog: check box, radio menu, list box, pages, bitmap
// button, meter, scroll bar; and a picture of a dialog holding every kind of control.
#include <QImage>

#include "fixture.h"
#include "controls/widgets.h"
#include "kit/screenshot.h"

using namespace rbtest;
using namespace kit;
using namespace rb;

namespace {
// Builds an array Value of the given texts, each passed through rt::W, for a radio menu's items
// and a list box's choices.
Value texts(std::initializer_list<const char*> l) {
  std::vector<Value> v;
  for (auto s : l) v.push_back(Value(rt::W(s)));
  return Value::array(v);
}

// Every kind of control on one dialog built at coordinates (pixels).
struct AllControls {
  // The values the controls are bound to through bind(); the tests read them back to see what a
  // control wrote into them.
  Value name = Value(rt::W("Peña     ")), amount = Value::num(1250.5, 2), memo = Value(rt::W("Línea uno\r\nLínea dos"));
  // option 2 should leave the second radio item checked, and city "Pasto", the second choice,
  // should make the list box's position 2.
  Value active = Value(true), option = Value(2), city = Value("Pasto"), progress = Value(40), page1 = Value("ABC-123");
  std::shared_ptr<TDialog> dlg;
  std::shared_ptr<TCheckBox> check;
  std::shared_ptr<TRadMenu> radio;
  std::shared_ptr<TListBox> list;
  std::shared_ptr<TFolder> folder;
  std::shared_ptr<TBtnBmp> btnBmp;
  std::shared_ptr<TMeter> meter;
  std::shared_ptr<TScrollBar> scroll;
  // btnBmpClicks is counted up by the bitmap button's action; scrolledTo stays -1 until the scroll
  // bar's block runs.
  int btnBmpClicks = 0, scrolledTo = -1;

  void build() {
    // The last two arguments are the dialog's size in pixels; the saved picture's width is checked
    // against the 620 after the dialog ends.
    dlg = TDialog::New(0, 0, 0, 0, rt::W("Todos los controles"), "", Value(), false, Value(), Value(), Value(), nullptr,
                       nullptr, true, Value(), nullptr, Value(), 620, 420);
    Value d = obj(dlg);
    TSay::New(Args(args({Value(12), Value(10), Value(rt::W("&Nombre y teléfono:")), d, Value(), Value(), Value(), Value(),
                         Value(), Value(true), Value(), Value(), Value(120), Value(18)}, 19)));
    TGet::New(Args(args({Value(10), Value(135), Value(bind(name)), d, Value(120), Value(22), Value("@!"), Value(), Value(),
                         Value(), Value(), Value(), Value(), Value(true)}, 29)));
    TGet::New(Args(args({Value(40), Value(135), Value(bind(amount)), d, Value(120), Value(22), Value("@ 999,999,999.99"),
                         Value(), Value(), Value(), Value(), Value(), Value(), Value(true)}, 29)));
    TMultiGet::New(Args(args({Value(70), Value(10), Value(bind(memo)), d, Value(245), Value(60), Value(), Value(), Value(),
                              Value(), Value(), Value(true)}, 21)));
    check = TCheckBox::New(Args(args({Value(140), Value(10), Value("&Activo"), Value(bind(active)), d, Value(100), Value(20),
                                      Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(true)}, 18)));
    TGroup::New(Args(args({Value(165), Value(10), Value(255), Value(255), Value("Tipo"), d, Value(), Value(), Value(true)}, 11)));
    radio = TRadMenu::New(Args(args({Value(185), Value(20), texts({"&Liviano", "&Pesado", "&Especial"}), Value(bind(option)), d,
                                     Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(110), Value(18),
                                     Value(), Value(), Value(), Value(true)}, 19)));
    list = TListBox::New(Args(args({Value(10), Value(270), Value(bind(city)), texts({"Cali", "Pasto", "Popayán", "Tumaco"}),
                                    Value(150), Value(90), Value(), d, Value(), Value(), Value(), Value(true)}, 18)));
    // The folder is built in two steps, so aPrompts is set before AddPage; pages land in aDialogs
    // in the order they are added, so p1 is aDialogs[0].
    folder = std::make_shared<TFolder>();
    folder->NewInit(Args(args({Value(110), Value(270), Value(260), Value(600), d, Value(true)}, 6)));
    folder->aPrompts = {"&Datos", "&Otros"};
    auto p1 = folder->AddPage();
    Value pv = obj(p1);
    // The label is this page's first control and the get its second; the Alt+letter test reaches
    // the get as aControls.at(1).
    TSay::New(Args(args({Value(12), Value(10), Value("Placa:"), pv, Value(), Value(), Value(), Value(), Value(), Value(true)}, 19)));
    TGet::New(Args(args({Value(10), Value(80), Value(bind(page1)), pv, Value(100), Value(22), Value("@! NNN-NNN"), Value(),
                         Value(), Value(), Value(), Value(), Value(), Value(true)}, 29)));
    auto p2 = folder->AddPage();
    TSay::New(Args(args({Value(12), Value(10), Value(rt::W("Segunda página")), obj(p2), Value(), Value(), Value(), Value(),
                         Value(), Value(true)}, 19)));
    SetWndDefault(dlg);
    // The action block raises btnBmpClicks and returns the new count.
    btnBmp = TBtnBmp::New(Args(args({Value(270), Value(10), Value(110), Value(36), Value("Buscar1"), Value("Buscar2"),
                                     block([this](Args) { return Value(++btnBmpClicks); }), d, Value(), Value(), Value("&Buscar"),
                                     Value(), Value("RIGHT"), Value("Buscar un registro")}, 19)));
    TButton::New(Args(args({Value(275), Value(130), Value("&Grabar"), d, Value(), Value(80), Value(26), Value(), Value(),
                            Value(true), Value(true)}, 18)));
    std::vector<Value> bb = args({Value(270), Value(220), Value(rt::W("Importar")), d, Value(), Value(120), Value(38), Value(),
                                  Value(), Value(), Value(true), Value(), Value(), Value(), Value(), Value(), Value(),
                                  Value("TEXTRIGHT"), Value("NEW2")}, 19);
    TButtonBmp::New(Args(bb));
    // Unlike the vertical meter, this meter writes what Set gets into its bound progress, as the
    // meter check below expects.
    meter = TMeter::New(Args(args({Value(320), Value(10), Value(bind(progress)), Value(100), d, Value(340), Value(22), Value(),
                                   Value(true), Value(), Value("Copiando")}, 16)));
    TBitmap::New(Args(args({Value(270), Value(360), Value(), Value(), Value("Ok1"), Value(), Value(true), d}, 17)));
    scroll = TScrollBar::New(Args(args({Value(350), Value(10), Value(0), Value(10), Value(3), Value(false), d, Value(340),
                                        Value(18), Value(), Value(), Value(), Value(), block([this](Args a) {
                                          // The block's first argument is the position the bar
                                          // moved to.
                                          scrolledTo = int(a[0].asInt());
                                          return Value();
                                        }), Value(true)}, 15)));
  }
};
}  // namespace

TEST_F(ControlsFixture, EveryControlKindOnOneDialog) {
  AllControls c;
  c.build();
  // The picture is saved while the dialog is open and read back after it has ended.
  std::string shot = testing::TempDir() + "controls_all.png";
  // The lambda runs once the dialog is up; every check inside it must finish before Esc ends the
  // dialog and ActivateDlg returns.
  c.dlg->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    // check box: a click writes the bound value
    SendMessage(c.check->hWnd, BM_CLICK);
    pump();
    EXPECT_FALSE(c.active.asBool());
    // radio menu: option 2 checked; clicking the third changes it; single items disabled and renamed
    EXPECT_EQ(SendMessage(c.radio->aItems[1]->hWnd, BM_GETCHECK), 1);
    SendMessage(c.radio->aItems[2]->hWnd, BM_CLICK);
    pump();
    EXPECT_EQ(c.option.asInt(), 3);
    EXPECT_EQ(SendMessage(c.radio->aItems[1]->hWnd, BM_GETCHECK), 0);
    // EnableItem and SetItemText count items from 1, so item 1 is aItems[0].
    c.radio->EnableItem(1, false);
    EXPECT_FALSE(IsWindowEnabled(c.radio->aItems[0]->hWnd));
    c.radio->SetItemText(1, "Otro");
    EXPECT_EQ(GetWindowText(c.radio->aItems[0]->hWnd), "Otro");
    // Option 0 names no item, so the third item, checked above, must end unchecked.
    c.radio->SetOption(0);
    EXPECT_EQ(SendMessage(c.radio->aItems[2]->hWnd, BM_GETCHECK), 0);
    // list box bound to a text: the current item is selected, a selection writes it back
    EXPECT_EQ(c.list->GetPos(), 2);
    // Item 4 of the four choices is "Tumaco", and selecting it writes that text into city.
    c.list->Select(4);
    EXPECT_EQ(c.city.asString(), "Tumaco");
    // folder: the first page is shown; the other shows on request
    ASSERT_EQ(c.folder->aDialogs.size(), 2u);
    EXPECT_TRUE(IsWindowVisible(c.folder->aDialogs[0]->hWnd));
    c.folder->SetOption(2);
    EXPECT_TRUE(IsWindowVisible(c.folder->aDialogs[1]->hWnd));
    EXPECT_FALSE(IsWindowVisible(c.folder->aDialogs[0]->hWnd));
    // The hot letter is the one after '&', matched here in lower case: "&Otros" gives page 2.
    EXPECT_EQ(c.folder->HotOption('o'), 2);
    // Back to page 1, so the Alt+O below has to switch pages to pass.
    c.folder->SetOption(1);
    // Alt+letter in a page: the folder's tab with that hot letter shows its page
    auto pageGet = std::dynamic_pointer_cast<TControl>(c.folder->aDialogs[0]->aControls.at(1));
    ASSERT_TRUE(pageGet && pageGet->hWnd);
    // Alt+O reaches a window as WM_SYSCOMMAND with SC_KEYMENU and the letter; it is sent to a
    // control inside page 1, not to the folder.
    SendMessage(pageGet->hWnd, WM_SYSCOMMAND, SC_KEYMENU, 'o');
    EXPECT_EQ(c.folder->nOption, 2);
    c.folder->SetOption(1);
    // bitmap button: press and release inside it runs its action
    SendMessage(c.btnBmp->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 5));
    SendMessage(c.btnBmp->hWnd, WM_LBUTTONUP, 0, MAKELONG(5, 5));
    EXPECT_EQ(c.btnBmpClicks, 1);
    // meter and scroll bar
    c.meter->Set(70);
    EXPECT_EQ(c.progress.asInt(), 70);
    // The scroll message goes to the dialog with the bar's handle; SB_THUMBPOSITION carries the
    // new position, 7, in the high word.
    SendMessage(dl.hWnd, WM_HSCROLL, MAKELONG(SB_THUMBPOSITION, 7), c.scroll->hWnd);
    EXPECT_EQ(c.scrolledTo, 7);
    // From 7, one page down gives 7 + 3 = 10, which is also the top of the 0 to 10 range, so 10 is
    // expected.
    SendMessage(dl.hWnd, WM_HSCROLL, SB_PAGEDOWN, c.scroll->hWnd);
    EXPECT_EQ(c.scroll->GetPos(), 10);
    pump();
    EXPECT_TRUE(SaveWindowPng(dl.hWnd, shot));
    // Esc in a page ends the dialog that holds the page, not the page
    key(pageGet->hWnd, Qt::Key_Escape);
  }));
  // Esc from the page's get leaves result 2 on the outer dialog, read only after ActivateDlg has
  // returned.
  EXPECT_EQ(c.dlg->nResult.asInt(), 2);
  QImage img(QString::fromStdString(shot));
  EXPECT_EQ(img.width(), 620);
}

// A field without colours of its own is white on a coloured dialog, as a system edit is; a
// read-only one and a label take the dialog's colour.
TEST_F(ControlsFixture, FieldsWithoutColoursAreWhiteOnAColouredDialog) {
  // text is ten blanks, so the editable field shows no characters near its right edge.
  Value text = Value(std::string(10, ' ')), shown = Value("ABC");
  // Value(0LL) and RGB(240, 240, 240) are the dialog's colours; the grey is what the read-only
  // field and the label must show.
  auto dlg = TDialog::New(0, 0, 0, 0, "Colores", "", Value(), false, Value(), Value(0LL), Value((long long)RGB(240, 240, 240)),
                          nullptr, nullptr, true, Value(), nullptr, Value(), 300, 120);
  Value d = obj(dlg);
  auto edit = TGet::New(Args(args({Value(10), Value(10), Value(bind(text)), d, Value(120), Value(22), Value("@!"), Value(),
                                   Value(), Value(), Value(), Value(), Value(), Value(true)}, 29)));
  std::vector<Value> ro = args({Value(40), Value(10), Value(bind(shown)), d, Value(120), Value(22), Value(), Value(), Value(),
                                Value(), Value(), Value(), Value(), Value(true)}, 29);
  // Set after args(), so the read-only get shares every other argument with the editable one.
  ro[20] = Value(true);  // lReadOnly
  auto readOnly = TGet::New(Args(ro));
  auto label = TSay::New(Args(args({Value(70), Value(10), Value("Etiqueta"), d, Value(), Value(), Value(), Value(), Value(),
                                    Value(true), Value(), Value(), Value(120), Value(18)}, 19)));
  // Filled inside the dialog's run and compared after it has ended.
  QColor field, face, pane;
  dlg->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& dl) {
    pump();
    QImage a = WidgetOf(edit->hWnd)->grab().toImage(), b = WidgetOf(readOnly->hWnd)->grab().toImage();
    // Sampled 8 pixels from the right at mid height, clear of the border and of any text, so the
    // pixel is the field's background.
    field = a.pixelColor(a.width() - 8, a.height() / 2);
    face = b.pixelColor(b.width() - 8, b.height() / 2);
    QImage c = WidgetOf(label->hWnd)->grab().toImage();
    // The label's sample is 4 pixels from its right edge, past the end of "Etiqueta" in its
    // 120-pixel width.
    pane = c.pixelColor(c.width() - 4, c.height() / 2);
    dl.End();
  }));
  EXPECT_EQ(field, QColor(255, 255, 255));
  EXPECT_EQ(face, QColor(240, 240, 240));
  EXPECT_EQ(pane, QColor(240, 240, 240));
}
