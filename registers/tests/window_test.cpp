// The register window: lists read at opening, the browse in five orders, delete, closing.
#include <fstream>

#include "registers/testing/fixture.h"

using namespace regtest;

// The browse opens in date order, so the earlier 02-01-2024 movement of AAA-111 is row 1. The
// vehicle list is sorted by plate even though AAA-111 was added second.
TEST_F(RegistersTest, WindowOpensOnDateOrderWithListsAndClosesOnlyThroughSalir) {
  addVehicle("BBB-222", "RENAULT", "LOGAN");
  addVehicle("AAA-111", "CHEVROLET", "SPARK");
  seedCatalogue();
  addExpense({"20240105", "BBB-222", "MANTENIMIENTO", "ACEITE", "CAMBIO"});
  addExpense({"20240102", "AAA-111", "MANTENIMIENTO", "FRENOS", "PASTILLAS"});
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_EQ(w.wnd->cCaption, "Control Egresos");
    EXPECT_EQ(w.orderText, "Fecha");
    auto v1 = rt::getVar("AVEHICULOS1").asArray()->items;
    ASSERT_EQ(v1.size(), 2u);
    EXPECT_EQ(v1[0].asArray()->items[0].asString(), "AAA-111");
    // The vehicle text is the make and the model, separated by two spaces.
    EXPECT_EQ(trimmed(v1[0].asArray()->items[1].asString()), "CHEVROLET  SPARK");
    auto groups = rt::getVar("AGRUPO").asArray()->items;
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(trimmed(groups[0].asArray()->items[0].asString()), "COMBUSTIBLE ACPM");
    auto subs2 = rt::getVar("ASUBGRUPO2").asArray()->items;
    ASSERT_EQ(subs2.size(), 1u);
    EXPECT_EQ(trimmed(subs2[0].asArray()->items[0].asString()), "DIESEL");
    EXPECT_EQ(w.browse->nLen, 2);
    EXPECT_EQ(cell(w, 1, 1), "AAA-111");
    // Dates are shown as day-month-year.
    EXPECT_EQ(cell(w, 1, 2), "02-01-2024");
    // Esc and the close box are refused.
    kit::SendMessage(w.wnd->hWnd, kit::WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(kit::IsWindowVisible(w.wnd->hWnd));
    w.wnd->End();
    EXPECT_TRUE(kit::IsWindowVisible(w.wnd->hWnd));
  });
  // Once inRegister returns, the window has closed, every table is closed and AVEHICULOS1 is no
  // longer an array.
  EXPECT_FALSE(rb::anyTableOpen());
  EXPECT_FALSE(rt::varExists("AVEHICULOS1") && rt::getVar("AVEHICULOS1").isArray());
}

namespace {

// Chooses item n of the order menu the order button pops up.
void chooseOrder(rb::RegisterWindow& w, int n, std::vector<std::string>* items = nullptr) {
  // The script must be in place before the menu pops up, because the menu runs modally. The
  // handler records each item's text converted to cp1252, triggers item n (1-based, hence n - 1)
  // and closes the menu. pump() then lets the order change run.
  kittest::DialogScript script;
  script.expect("MENU", [n, items](const kit::ModalEvent& e) {
    auto m = qobject_cast<QMenu*>(e.widget);
    ASSERT_TRUE(m);
    if (items)
      for (auto* a : m->actions()) items->push_back(rt::utf8ToCp1252(a->text().toStdString()));
    m->actions()[n - 1]->trigger();
    m->close();
  });
  w.popOrderMenu();
  pump();
}

// Returns the order tag of the browse's alias, or an empty string when that alias has no open
// area.
std::string currentTag(rb::RegisterWindow& w) {
  WorkArea* a = rt::dbf::engine().area(rt::dbf::engine().areaOf(w.alias));
  return a ? a->orderName(a->order()) : std::string();
}

// Four movements on 10, 5, 5 and 20 January, with different plates and types, so each order puts a
// different movement first.
void seedMovements() {
  RegistersTest::addExpense({"20240110", "CCC-333", "MANTENIMIENTO", "ACEITE", "UNO"});
  RegistersTest::addExpense({"20240105", "BBB-222", "COMBUSTIBLE ACPM", "DIESEL", "DOS", 100, 10, 3});
  RegistersTest::addExpense({"20240105", "AAA-111", "LLANTAS", "DELANTERAS", "TRES"});
  RegistersTest::addExpense({"20240120", "AAA-111", "ACEITES", "MOTOR", "CUATRO"});
}

}  // namespace

// The cases begin with item 3, so the first switch leaves the default date order. Here is how the
// first rows follow from the seeded movements. In Tipo + Fecha, ACEITES sorts first, so the 20-01
// movement leads. In Placa + Tipo + Fecha, AAA-111 has ACEITES before LLANTAS, so the 20-01
// movement leads as well. Fecha expects BBB-222 first among the two 05-01 movements.
TEST_F(RegistersTest, EachOrderSetsItsTagLabelAndFirstRow) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  seedMovements();
  struct Case {
    int item;
    std::string tag, label, plate, date, type;
  };
  std::vector<Case> cases = {
      {3, "PLACAFECH", "Placa + Fecha", "AAA-111", "05-01-2024", "LLANTAS"},
      {1, "FECHEGRE", "Fecha", "BBB-222", "05-01-2024", "COMBUSTIBLE ACPM"},
      {2, "FECHPLCA", "Fecha + Placa", "AAA-111", "05-01-2024", "LLANTAS"},
      {4, "TIPOFECH", "Tipo + Fecha", "AAA-111", "20-01-2024", "ACEITES"},
      {5, "PLATIPFEC", "Placa + Tipo + Fecha", "AAA-111", "20-01-2024", "ACEITES"},
  };
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_EQ(rt::upper(currentTag(w)), "FECHEGRE");
    for (auto& c : cases) {
      std::vector<std::string> items;
      chooseOrder(w, c.item, &items);
      EXPECT_EQ(items, (std::vector<std::string>{"&1. Fecha", "&2. Fecha + Placa", "&3. Placa + Fecha", "&4. Tipo + Fecha",
                                                 "&5. Placa + Tipo +Fecha"}));
      // The tag is upper-cased before the comparison.
      EXPECT_EQ(rt::upper(currentTag(w)), c.tag) << c.label;
      EXPECT_EQ(w.orderText, c.label);
      EXPECT_EQ(w.orderLabel->cCaption, c.label);
      EXPECT_EQ(w.browse->nLen, 4);
      EXPECT_EQ(cell(w, 1, 1), c.plate) << c.label;
      EXPECT_EQ(cell(w, 1, 2), c.date) << c.label;
      EXPECT_EQ(cell(w, 1, 3), c.type) << c.label;
    }
    // The active order again: the same record stays under the cursor.
    w.browse->GoToKey(3);
    long long book = w.browse->BookMark();
    chooseOrder(w, 5);
    EXPECT_EQ(w.browse->BookMark(), book);
    EXPECT_EQ(w.orderLabel->cCaption, "Placa + Tipo + Fecha");
  });
}

TEST_F(RegistersTest, AnEmptyRegisterStaysEmptyInEveryOrder) {
  addVehicle("AAA-111", "MAZDA", "323");
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    for (int n = 1; n <= 5; ++n) {
      chooseOrder(w, n);
      EXPECT_EQ(w.browse->nLen, 0) << n;
      // Every order of an empty table leaves the browse empty and its first cell blank.
      EXPECT_TRUE(w.browse->lEmpty()) << n;
      EXPECT_EQ(cell(w, 1, 1), "") << n;
    }
    // "Borrar Ficha" with nothing under the cursor asks nothing.
    edit(w, "B");
    EXPECT_TRUE(p.asked.empty());
  });
}

TEST_F(RegistersTest, DeleteAsksThenMovesToANeighbour) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  seedMovements();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    // "No" (and Esc) deletes nothing.
    w.browse->GoToKey(1);
    // The button list is No then Si, so 1 answers No. The test's comment pairs 0 with Esc.
    p.answers = {1, 0};
    edit(w, "B");
    edit(w, "B");
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.asked[0].text, rt::W("Seguro desea borrar egreso del  05-01-2024  del vehículo  BBB-222  ?"));
    EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"   &No   ", "   &Si   "}));
    EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
    EXPECT_EQ(w.browse->nLen, 4);
    // The last movement of the order: the cursor goes to the one before.
    p.clear();
    // The last movement in date order is CUATRO, on 20-01.
    w.browse->GoBottom();
    EXPECT_EQ(cell(w, w.browse->nRowSel, 4), "CUATRO");
    p.answers = {2};
    edit(w, "B");
    EXPECT_EQ(w.browse->nLen, 3);
    // After the delete the cursor sits on key 3, which is UNO on 10-01, the movement before
    // CUATRO.
    EXPECT_EQ(w.browse->KeyNo(), 3);
    EXPECT_EQ(cell(w, w.browse->nRowSel, 4), "UNO");
    // Down to the only movement, then none.
    for (int i = 0; i < 3; ++i) {
      p.answers = {2};
      w.browse->GoTop();
      edit(w, "B");
    }
    EXPECT_EQ(w.browse->nLen, 0);
    EXPECT_TRUE(w.browse->lEmpty());
    p.clear();
    edit(w, "B");
    EXPECT_TRUE(p.asked.empty());
  });
  // No movement is left in the stored table once the window has closed.
  EXPECT_EQ(rows("DATA\\DatEgre1.dbf", {"PLACA", "DETALLE"}), (std::vector<std::vector<std::string>>{}));
}

// The vehicle and group added while the window is open do not show in the entry dialog. Its plate
// combo (control 102) lists only AAA-111, and its group list still has 5 entries. Opening the
// window again picks up both.
TEST_F(RegistersTest, ListsAreReadOnceWhenTheWindowOpens) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    addVehicle("BBB-222", "KIA", "RIO");
    addGroup("AAA NUEVO", {"UNO"});
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      auto combo = std::dynamic_pointer_cast<rb::TComboBox>(e.dlg->ControlById(102));
      ASSERT_TRUE(combo);
      EXPECT_EQ(combo->aItems, std::vector<std::string>{"AAA-111"});
      EXPECT_EQ(varText("MTIP_EGR"), "COMBUSTIBLE ACPM");
      EXPECT_EQ(e.groupList->nLen, 5);
    }));
  });
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow&) {
    EXPECT_EQ(rt::getVar("AVEHICULOS2").asArray()->items.size(), 2u);
    // AAA NUEVO now sorts first among the groups.
    EXPECT_EQ(trimmed(rt::getVar("AGRUPO").asArray()->items[0].asArray()->items[0].asString()), "AAA NUEVO");
  });
}

// OTRA is opened outside the window, yet Salir closes it too; areaOf returns 0 once the alias is
// gone.
TEST_F(RegistersTest, SalirClosesEveryOpenTable) {
  addVehicle("AAA-111", "MAZDA", "323");
  ASSERT_TRUE(engine().use(true, "DATA\\DatPropi.dbf", "OTRA", 1, false));
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(rb::anyTableOpen());
    w.salir();
  });
  EXPECT_FALSE(rb::anyTableOpen());
  EXPECT_EQ(engine().areaOf("OTRA"), 0);
}

// Label 1 shows page 2 and label 0 shows page 1 again. Label 2 sets the close flag instead of
// showing a page.
TEST_F(RegistersTest, RegisterPageLabelsSwitchToTheReportPage) {
  addVehicle("AAA-111", "MAZDA", "323");
  inRegister(rb::incomeRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_EQ(w.wnd->cCaption, "Control Ingresos");
    EXPECT_EQ(w.titleLabel->cCaption, rt::W("Menú Ingresos"));
    ASSERT_EQ(w.pageLabels.size(), 3u);
    ASSERT_EQ(w.pages->aDialogs.size(), 2u);
    EXPECT_EQ(w.pages->nOption, 1);
    press(w.pageLabels[1]->hWnd);
    EXPECT_EQ(w.pages->nOption, 2);
    press(w.pageLabels[0]->hWnd);
    EXPECT_EQ(w.pages->nOption, 1);
    press(w.pageLabels[2]->hWnd);
    EXPECT_TRUE(w.closeFlag);
  });
}

// The page container ends at the client area's right and bottom edges when the window opens and
// after the window changes size.
TEST_F(RegistersTest, ThePagesEndAtTheClientAreasEdges) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    // The invalid QSize checks the size at opening. The 760 × 520 size checks after a resize,
    // which pump() lets the window handle.
    for (QSize size : {QSize(), QSize(760, 520)}) {
      if (size.isValid()) kit::WidgetOf(w.wnd->hWnd)->resize(size), pump();
      kit::RECT client = kit::GetClientRect(w.wnd->hWnd), r = w.pages->GetRect();
      // The pages keep a fixed left edge at 150 while their right and bottom edges follow the
      // client area.
      EXPECT_EQ(r.left, 150);
      EXPECT_EQ(r.right, client.right);
      EXPECT_EQ(r.bottom, client.bottom);
    }
  });
}

// Whatever colour "CntColor.ini" gives the report links (white by default, yellow for a missing
// key, or one the user chose), they read on both report pages.
TEST_F(RegistersTest, ReportLinksFitTheirBoxAndReadOnIt) {
  // Every colour is tried with each register kind. It is set in COLOROFFINF before the window
  // opens, and page 2's dialog must then show 3 readable links.
  for (long long colour : {16777215LL, 65535LL, 16711680LL})
    for (const rb::RegisterKind* kind : {&rb::expenseRegister(), &rb::incomeRegister()}) {
      SCOPED_TRACE(kind->title + " " + std::to_string(colour));
      rt::setVar("COLOROFFINF", rt::Value(colour));
      inRegister(*kind, [&](rb::RegisterWindow& w) {
        press(w.pageLabels[1]->hWnd);
        ASSERT_EQ(w.pages->nOption, 2);
        expectReadableLinks(*w.pages->aDialogs[1], 3);
      });
    }
}

TEST_F(RegistersTest, EnterOnTheBrowseModifiesAndEscClosesNeitherWindow) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  addExpense({"20240105", "AAA-111", "MANTENIMIENTO", "ACEITE", "UNO"});
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    // Esc on the register window leaves it open.
    key(w.wnd->hWnd, Qt::Key_Escape);
    EXPECT_TRUE(kit::IsWindowVisible(w.wnd->hWnd));
    w.browse->SetFocus();
    // Enter on the focused browse opens the entry dialog in mode M, loaded with the row's detail.
    EXPECT_TRUE(inEntry([&] { key(w.browse->hWnd, Qt::Key_Return); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(e.mode, "M");
      EXPECT_EQ(varText("MDETALLE"), "UNO");
      // Inside the dialog, Esc and WM_CLOSE are both refused. Only control 201 sets its close
      // flag.
      key(e.dlg->hWnd, Qt::Key_Escape);
      kit::SendMessage(e.dlg->hWnd, kit::WM_CLOSE, 0, 0);
      pump();
      EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
      press(item(e, 201));
      EXPECT_TRUE(e.closeFlag);
    }));
    EXPECT_EQ(rb::openEntryDialog(), nullptr);
    // The per-field variable list is discarded when the dialog closes.
    EXPECT_TRUE(rt::getVar("_ME").isNil());
  });
}

TEST_F(RegistersTest, MenuLabelsHighlightWhileThePointerIsOverThem) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    auto& l = *w.pageLabels[1];
    EXPECT_EQ(l.nClrText.asInt(), 16711680);
    // The point (5, 5) lies on the label. The highlight colour is set and the label takes the
    // mouse capture, which lets it see the pointer leave. A move to (500, 5) is outside the label,
    // so the colour returns and the capture is released.
    kit::SendMessage(l.hWnd, kit::WM_MOUSEMOVE, 0, kit::MAKELONG(5, 5));
    pump();
    EXPECT_EQ(l.nClrText.asInt(), 16757940);
    EXPECT_EQ(kit::GetCapture(), l.hWnd);
    kit::SendMessage(l.hWnd, kit::WM_MOUSEMOVE, 0, kit::MAKELONG(500, 5));
    pump();
    EXPECT_EQ(l.nClrText.asInt(), 16711680);
    EXPECT_NE(kit::GetCapture(), l.hWnd);
  });
}

TEST_F(RegistersTest, PicturesOfTheBitmapSetLiveWhileTheWindowIsOpen) {
  // The bitmap folder is copied into the working folder before the bitmap paths are set.
  std::filesystem::copy(std::string(RB_SHIP_DIR) + "/BMPS", "BMPS", std::filesystem::copy_options::recursive);
  rb::ponePathsBmps();
  addVehicle("AAA-111", "MAZDA", "323");
  struct Case {
    const rb::RegisterKind& kind;
    std::vector<const char*> globals;
  };
  std::vector<Case> cases = {
      {rb::expenseRegister(), {"HMARCO1", "HBMPTMP2", "HMARCO201A", "HMARCO202A", "HMARCO203A", "HMARCO204A"}},
      {rb::incomeRegister(), {"HMARCO1", "HBMPTMP3", "HMARCO201B", "HMARCO202B", "HMARCO203B", "HMARCO204B"}},
  };
  for (auto& c : cases) {
    inRegister(c.kind, [&](rb::RegisterWindow& w) {
      // Every listed global is non-zero while the window is open and zero after it closes.
      for (auto g : c.globals) EXPECT_NE(rt::getVar(g).asInt(), 0) << g;
      EXPECT_NE(w.menuPicture, 0);
      // The entry dialog's header band: the 642 x 60 picture drawn 582 x 60.
      EXPECT_EQ(kit::BitmapHeight(rt::getVar(c.globals[2]).asInt()), 60);
    });
    for (auto g : c.globals) EXPECT_EQ(rt::getVar(g).asInt(), 0) << g;
  }
}

// A register table that did not open ("Omitir" at the error of a damaged table): the window
// still opens, and each of its record buttons says why it does nothing and how to mend it.
TEST_F(RegistersTest, RecordButtonsOfARegisterThatDidNotOpenSayWhy) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  for (const rb::RegisterKind* kind : {&rb::expenseRegister(), &rb::incomeRegister()}) {
    SCOPED_TRACE(kind->title);
    {
      // A header no table has.
      std::fstream f(kind->expense ? "DATA/DatEgre1.dbf" : "DATA/DatIngr1.dbf",
                     std::ios::in | std::ios::out | std::ios::binary);
      // Overwrites the table file's first byte with 0x7F, so opening it fails.
      f.put('\x7F');
    }
    p.clear();
    // Omit is cast because the scripted answers are ints.
    p.answers = {int(rb::ErrorChoice::Omit)};
    inRegister(*kind, [&](rb::RegisterWindow& w) {
      EXPECT_EQ(p.count("error"), 1u) << "the open's error, skipped";
      p.clear();
      ASSERT_EQ(w.buttons.size(), 3u);
      for (auto& b : w.buttons) {
        // Every record button is clicked, and each click must give the same stop message naming
        // the register.
        b->Click();
        pump();
      }
      std::string what = kind->expense ? "egresos" : "ingresos";
      EXPECT_EQ(stops(), std::vector<std::string>(
                             3, rt::W("La tabla de ") + what +
                                    rt::W(" no está abierta: está dañada o no se pudo abrir.\r\nCierre esta ventana y "
                                          "ejecute \"Mantenimiento general\" (Utilitarios - Automantenimiento) para "
                                          "repararla.")));
      for (auto& a : p.asked) EXPECT_EQ(a.title, rt::W("Atención....."));
      // The order menu keeps working on the empty browse.
      w.changeOrder(3);
      EXPECT_EQ(w.orderText, "Placa + Fecha");
      EXPECT_EQ(w.browse->nLen, 0);
    });
  }
}
