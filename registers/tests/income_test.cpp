// The income register: what differs from the expense side.
#include "registers/testing/fixture.h"

using namespace regtest;

namespace {
// This is the message that the first save check gives for incomplete data.
const std::string kIncomplete = rt::W("Datos incompletos. Por favor complete la información solicitada.");
}

// The five ids are absent here, so item() returns 0 for each. There is a single 313-wide type list
// and no subgroup list. The first save uses "COMBUSTIBLE GASOLINA" with a zero odometer and still
// passes. The second entry moves down to "FLETES" before saving.
TEST_F(RegistersTest, IncomeDialogHasOneTypeListAndNoFuelOrPaymentControls) {
  addVehicle("AAA-111", "MAZDA", "323");
  addIncomeType("COMBUSTIBLE GASOLINA");
  addIncomeType("FLETES");
  inRegister(rb::incomeRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_EQ(w.browse->Col(3)->cHeader, "Tipo Ingreso");
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(e.dlg->cCaption, "Registro de Ingresos");
      for (int id : {104, 109, 110, 116, 117}) EXPECT_EQ(item(e, id), 0) << id;
      EXPECT_EQ(kit::GetWindowText(item(e, 185)), "Origen:");
      EXPECT_EQ(kit::GetWindowText(item(e, 182)), "Seleccione Tipo Ingreso:");
      EXPECT_EQ(e.groupList->Col(1)->nWidth, 313);
      EXPECT_EQ(e.subList, nullptr);
      EXPECT_EQ(varText("MTIP_ING"), "COMBUSTIBLE GASOLINA");
      // A type beginning with "COMBUSTIBLE" needs no quantity or odometer.
      rt::setVar("MKILOMETR", Value(0));
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      key(e.groupList->hWnd, Qt::Key_Down);
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
    EXPECT_EQ(w.browse->nLen, 2);
    // The delete names an income.
    p.clear();
    // One queued answer replies to the delete question. The question starts with the fixed prefix,
    // which ends in two spaces.
    p.answers = {1};
    w.browse->GoTop();
    edit(w, "B");
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].text.rfind("Seguro desea borrar ingreso del  ", 0), 0u) << p.asked[0].text;
  });
  auto r = rows("DATA\\DatIngr1.dbf", {"TIP_ING", "PLACA"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0][0], "COMBUSTIBLE GASOLINA");
  EXPECT_EQ(r[1][0], "FLETES");
}

TEST_F(RegistersTest, IncomeWithAnEmptyTypeCatalogueFailsCheckOne) {
  addVehicle("AAA-111", "MAZDA", "323");
  inRegister(rb::incomeRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(e.groupList->nLen, 0);
      press(item(e, 200));
      EXPECT_EQ(stops(), std::vector<std::string>{kIncomplete});
      EXPECT_FALSE(e.saved);
    }));
  });
  EXPECT_TRUE(rows("DATA\\DatIngr1.dbf", {"PLACA"}).empty());
}

// "FLETES VIEJOS" is not in the catalogue, so it opens with kept set on row 1 and is saved
// unchanged after one notice. "FLETES" opens on row 2, behind "ALQUILER", without a notice, and Up
// moves it to "ALQUILER" before saving.
TEST_F(RegistersTest, IncomeTypeRenamedInTheCatalogueIsKeptWithANotice) {
  addVehicle("AAA-111", "MAZDA", "323");
  addIncomeType("ALQUILER");
  addIncomeType("FLETES");
  addIncome({"20240201", "AAA-111", "FLETES VIEJOS", "", "VIAJE", 0, 5000});
  addIncome({"20240202", "AAA-111", "FLETES", "", "OTRO", 0, 7000});
  inRegister(rb::incomeRegister(), [&](rb::RegisterWindow& w) {
    w.browse->GoTop();
    EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
      EXPECT_TRUE(e.kept);
      EXPECT_EQ(e.groupList->nArrayAt, 1);
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].text, rt::W("El tipo de ingreso registrado (FLETES VIEJOS) ya no está en el catálogo.") +
                                   "\r\nSe conserva mientras no elija otro en las listas.");
    // A type still in the catalogue opens under the cursor, no notice.
    p.clear();
    w.browse->GoBottom();
    EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
      EXPECT_FALSE(e.kept);
      EXPECT_EQ(e.groupList->nArrayAt, 2);
      key(e.groupList->hWnd, Qt::Key_Up);
      press(item(e, 200));
    }));
    EXPECT_TRUE(p.asked.empty());
  });
  auto r = rows("DATA\\DatIngr1.dbf", {"DETALLE", "TIP_ING"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"VIAJE", "FLETES VIEJOS"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"OTRO", "ALQUILER"}));
}
