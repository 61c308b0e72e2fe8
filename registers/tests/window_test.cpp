// The register window: lists read at opening, the browse in five orders, delete, closing.
#include "fixture.h"

using namespace regtest;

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
    EXPECT_EQ(trimmed(v1[0].asArray()->items[1].asString()), "CHEVROLET  SPARK");
    auto groups = rt::getVar("AGRUPO").asArray()->items;
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(trimmed(groups[0].asArray()->items[0].asString()), "COMBUSTIBLE ACPM");
    auto subs2 = rt::getVar("ASUBGRUPO2").asArray()->items;
    ASSERT_EQ(subs2.size(), 1u);
    EXPECT_EQ(trimmed(subs2[0].asArray()->items[0].asString()), "DIESEL");
    EXPECT_EQ(w.browse->nLen, 2);
    EXPECT_EQ(cell(w, 1, 1), "AAA-111");
    EXPECT_EQ(cell(w, 1, 2), "02-01-2024");
    // Esc and the close box are refused.
    kit::SendMessage(w.wnd->hWnd, kit::WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(kit::IsWindowVisible(w.wnd->hWnd));
    w.wnd->End();
    EXPECT_TRUE(kit::IsWindowVisible(w.wnd->hWnd));
  });
  EXPECT_FALSE(rb::anyTableOpen());
  EXPECT_FALSE(rt::varExists("AVEHICULOS1") && rt::getVar("AVEHICULOS1").isArray());
}
