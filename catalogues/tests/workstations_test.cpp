// Two workstations on one program folder: a second process works on the same tables.
#include "controls/button.h"
#include "dbf/path.h"
#include "catalogues/testing/fixture.h"
#include "tables/testing/other_program.h"

using rt::W;

using namespace cattest;
using rbtesting::OtherProgram;

namespace {


class Workstations : public CatalogueTest {};

// The other workstation's own engine work, outside this process's areas.
void otherAppends(const char* file, const char* index, std::vector<const char*> fields, std::vector<Value> values) {
  rb::detachTerminal();
  auto& e = rt::dbf::engine();
  e.closeAll();
  if (!e.use(true, file, "OTHER", 1, false)) return;
  auto* w = e.currentWorkArea();
  if (index) w->orderListAdd(index);
  w->append(true);
  for (size_t i = 0; i < fields.size(); ++i) w->fieldPut(w->fieldPos(fields[i]), values[i]);
  w->commit();
  w->unlock(0);
  e.close(0);
}

TEST_F(Workstations, BothAddTheSameBrandAndTheSecondIsRefused) {
  entries = {std::string("FORD")};
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    OtherProgram other([] { otherAppends("DatMarca.dbf", "DatMarcx.cdx", {"MARCA"}, {Value("FORD")}); });
    rb::editaMarcas("N", "1", browse(d, 110));
  });
  EXPECT_EQ(stops(), std::vector<std::string>{"Marca  FORD  ya existe....."});
  EXPECT_EQ(rows("DatMarca.dbf", {"MARCA"}), std::vector<std::string>{"FORD"});
}

TEST_F(Workstations, AClassDeletedOnTheOtherIsNotRenamedHere) {
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}, {Value("BUS"), Value("1")}});
  entries = {std::string("CAMPERO")};
  withEditor(rb::clasificVh, [&](rb::TDialog& d) {
    OtherProgram other([] {
      rb::detachTerminal();
      auto& e = rt::dbf::engine();
      e.closeAll();
      if (!e.use(true, "ClasifVh.dbf", "OTHER", 1, false)) return;
      auto* w = e.currentWorkArea();
      w->goTop();
      w->lockRecord(0, true);
      w->deleteRecord();
      w->commit();
      w->unlock(0);
      e.close(0);
    });
    rb::editaClasifVh("M", "1", browse(d, 110));
    EXPECT_EQ(listTexts("ACLASES2"), std::vector<std::string>{"BUS"});
  });
  EXPECT_EQ(stops(), std::vector<std::string>{"El registro ya no existe: fue borrado en otra terminal."});
  EXPECT_EQ(rows("ClasifVh.dbf", {"CONCEPTO"}), std::vector<std::string>{"BUS"});
}

TEST_F(Workstations, MaintenanceIsRefusedWhileTheOtherProgramRuns) {
  OtherProgram other([] {
    rb::detachTerminal();
    rb::registerTerminal();
  });
  ASSERT_TRUE(withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    for (auto& c : u.pages->aDialogs[0]->aControls)
      if (auto b = std::dynamic_pointer_cast<rb::TButtonBmp>(c)) {
        p.answers = {1};
        b->bAction.asBlock()->call({});
      }
    EXPECT_FALSE(rb::utilitiesBusy());
  }));
  ASSERT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.asked[1].text, W("Por favor reintente más tarde.;En el momento hay Usuarios usando el Sistema."));
  EXPECT_FALSE(rt::dbf::pathExists("ZQSemaph"));
}

}  // namespace
