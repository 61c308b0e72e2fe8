// Two workstations on one data folder: a second process holds locks, appends and deletes
// movements while the register window of this one is open.
#include "registers/testing/fixture.h"
#include "tables/testing/other_program.h"

using namespace regtest;
using rbtesting::OtherProgram;

namespace {


WorkArea* openExpenses() {
  engine().use(true, "DATA\\DatEgre1.dbf", "OTRA", 1, false);
  WorkArea* w = rt::dbf::currentArea();
  w->orderListAdd("DATA\\DatEgr1x.cdx");
  return w;
}
void lockRecord(uint32_t rec) {
  WorkArea* w = openExpenses();
  w->goTo(rec);
  w->lockRecord(0, true);
}
void unlockAll() { rt::dbf::currentArea()->unlock(0); }
void appendExpense(const char* detail) {
  WorkArea* w = rt::dbf::currentArea() ? rt::dbf::currentArea() : openExpenses();
  w->append(true);
  w->fieldPut(w->fieldPos("FECH_EGR"), Value::date(2024, 6, 1));
  w->fieldPut(w->fieldPos("PLACA"), Value("AAA-111"));
  w->fieldPut(w->fieldPos("TIP_EGR"), Value("MANTENIMIENTO"));
  w->fieldPut(w->fieldPos("SUBT_EGR"), Value("ACEITE"));
  w->fieldPut(w->fieldPos("DETALLE"), Value(detail));
  w->commit();
  w->unlock(0);
}
void deleteRecord(uint32_t rec) {
  WorkArea* w = openExpenses();
  w->goTo(rec);
  w->lockRecord(0, true);
  w->deleteRecord();
  w->commit();
  w->unlock(0);
}

bool isRetryPrompt(const rb::ScriptedPrompts::Asked& a) {
  return a.text.rfind("No puede Obtener un Bloqueo de Registro en este Momento.", 0) == 0;
}

}  // namespace

class Workstations : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    addVehicle("AAA-111", "MAZDA", "323");
    seedCatalogue();
    addExpense({"20240101", "AAA-111", "MANTENIMIENTO", "ACEITE", "PRIMERO"});
    addExpense({"20240102", "AAA-111", "MANTENIMIENTO", "FRENOS", "SEGUNDO"});
  }
  std::vector<std::string> details() {
    std::vector<std::string> v;
    for (auto& r : rows("DATA\\DatEgre1.dbf", {"DETALLE"})) v.push_back(r[0]);
    return v;
  }
};

TEST_F(Workstations, DeleteOfALockedMovementWaitsForTheLockOrIsCancelled) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    OtherProgram other({[] { lockRecord(1); }, [] { unlockAll(); }});
    w.browse->GoTop();
    p.answers = {2, 2};  // "Si", then "Cancelar" at the lock prompt
    edit(w, "B");
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_TRUE(isRetryPrompt(p.asked[1])) << p.asked[1].text;
    EXPECT_EQ(w.browse->nLen, 2);
    EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO"}));
    // Retried after the other workstation let go.
    p.clear();
    p.answers = {2, 1};
    p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
      if (isRetryPrompt(a)) other.next();
    };
    edit(w, "B");
    p.onAsk = nullptr;
    EXPECT_EQ(w.browse->nLen, 1);
  });
  EXPECT_EQ(details(), std::vector<std::string>{"SEGUNDO"});
}

TEST_F(Workstations, ModifySaveOfALockedMovementKeepsTheDialogUntilTheLockIsHeld) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    OtherProgram other({[] { lockRecord(1); }, [] { unlockAll(); }});
    w.browse->GoTop();
    EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
      rt::setVar("MDETALLE", Value("CAMBIADO"));
      p.answers = {2};  // "Cancelar"
      press(item(e, 200));
      EXPECT_FALSE(e.saved);
      EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
      EXPECT_EQ(varText("MDETALLE"), "CAMBIADO");
      EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO"}));
      p.answers = {1};
      p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
        if (isRetryPrompt(a)) other.next();
      };
      press(item(e, 200));
      p.onAsk = nullptr;
      EXPECT_TRUE(e.saved);
    }));
  });
  EXPECT_EQ(details(), (std::vector<std::string>{"CAMBIADO", "SEGUNDO"}));
}

TEST_F(Workstations, AppendsOfBothWorkstationsLandAndTheBrowseShowsThem) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    OtherProgram other({[] { appendExpense("OTRA UNO"); }, [] { appendExpense("OTRA DOS"); }});
    EXPECT_EQ(w.browse->nLen, 2);
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      moveGroup(e, "MANTENIMIENTO");
      rt::setVar("MDETALLE", Value("ESTA"));
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
    EXPECT_EQ(w.browse->nLen, 4);
    other.next();
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      moveGroup(e, "MANTENIMIENTO");
      rt::setVar("MDETALLE", Value("ESTA OTRA"));
      press(item(e, 200));
    }));
    EXPECT_EQ(w.browse->nLen, 6);
  });
  EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO", "OTRA UNO", "ESTA", "OTRA DOS", "ESTA OTRA"}));
}

TEST_F(Workstations, AMovementDeletedElsewhereIsNeitherOpenedNorDeletedNorWritten) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    const std::string gone = "La ficha ya fue borrada en otra terminal.";
    {
      w.browse->GoTop();
      OtherProgram other([] { deleteRecord(1); });
      EXPECT_FALSE(inEntry([&] { edit(w, "M"); }, [](rb::EntryDialog&) {}));
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(w.browse->nLen, 1);
      EXPECT_EQ(cell(w, w.browse->nRowSel, 4), "SEGUNDO");
    }
    addExpense({"20240103", "AAA-111", "MANTENIMIENTO", "ACEITE", "TERCERO"});
    {
      p.clear();
      OtherProgram other([] { deleteRecord(2); });
      edit(w, "B");
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(p.count("alert"), 0u);
    }
    {
      p.clear();
      w.browse->GoTop();
      EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
        rt::setVar("MDETALLE", Value("CAMBIADO"));
        OtherProgram other([] { deleteRecord(3); });
        press(item(e, 200));
        EXPECT_FALSE(e.saved);
        EXPECT_TRUE(e.closeFlag);
        EXPECT_EQ(stops(), std::vector<std::string>{"La ficha fue borrada en otra terminal. No se grabaron los cambios."});
      }));
      EXPECT_EQ(rb::openEntryDialog(), nullptr);
      EXPECT_EQ(w.browse->nLen, 0);
    }
  });
  EXPECT_TRUE(details().empty());
}

TEST_F(Workstations, ARefusedAppendWritesNothingAndKeepsTheDialog) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    OtherProgram other({[] { openExpenses()->lockFile(); }, [] { unlockAll(); }});
    w.browse->GoTop();
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      moveGroup(e, "MANTENIMIENTO");
      rt::setVar("MDETALLE", Value("NUEVO"));
      p.answers = {2};  // "Cancelar" at "Nuevo Registro"
      press(item(e, 200));
      EXPECT_FALSE(e.saved);
      ASSERT_EQ(p.count("alert"), 1u);
      EXPECT_EQ(p.asked[0].text.rfind("No puede Obtener un Nuevo Registro en este Momento.", 0), 0u) << p.asked[0].text;
      EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
      EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO"}));
      p.answers = {1};
      p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { other.next(); };
      press(item(e, 200));
      p.onAsk = nullptr;
      EXPECT_TRUE(e.saved);
    }));
  });
  EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO", "NUEVO"}));
}
