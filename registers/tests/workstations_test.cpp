// Two workstations on one data folder: a second process holds locks, appends and deletes
// movements while the register window of this one is open.
#include "registers/testing/fixture.h"
#include "tables/maintenance.h"
#include "tables/testing/other_program.h"

using namespace regtest;
using rbtesting::OtherProgram;

namespace {


// Opens the expense table as OTRA with its index file; the result of use is not checked. The
// helpers below run as steps of the other program.
WorkArea* openExpenses() {
  engine().use(true, "DATA\\DatEgre1.dbf", "OTRA", 1, false);
  WorkArea* w = rt::dbf::currentArea();
  w->orderListAdd("DATA\\DatEgr1x.cdx");
  return w;
}
// Locks record rec and keeps the lock until unlockAll runs as a later step.
void lockRecord(uint32_t rec) {
  WorkArea* w = openExpenses();
  w->goTo(rec);
  w->lockRecord(0, true);
}
void unlockAll() { rt::dbf::currentArea()->unlock(0); }
// Reuses the area the other program already has open, so a second append does not reopen the
// table. Each append is dated 2024-06-01, written, committed and unlocked.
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
// Locks, deletes, commits and unlocks record rec, in that order.
void deleteRecord(uint32_t rec) {
  WorkArea* w = openExpenses();
  w->goTo(rec);
  w->lockRecord(0, true);
  w->deleteRecord();
  w->commit();
  w->unlock(0);
}

// rfind from position 0 returning 0 means the text begins with the lock message.
bool isRetryPrompt(const rb::ScriptedPrompts::Asked& a) {
  return a.text.rfind("No puede Obtener un Bloqueo de Registro en este Momento.", 0) == 0;
}

}  // namespace

// Each test starts with PRIMERO on 01-01 as record 1 and SEGUNDO on 02-01 as record 2.
class Workstations : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    addVehicle("AAA-111", "MAZDA", "323");
    seedCatalogue();
    addExpense({"20240101", "AAA-111", "MANTENIMIENTO", "ACEITE", "PRIMERO"});
    addExpense({"20240102", "AAA-111", "MANTENIMIENTO", "FRENOS", "SEGUNDO"});
  }
  // The DETALLE column, in the stored order of rows.
  std::vector<std::string> details() {
    std::vector<std::string> v;
    for (auto& r : rows("DATA\\DatEgre1.dbf", {"DETALLE"})) v.push_back(r[0]);
    return v;
  }
};

TEST_F(Workstations, DeleteOfALockedMovementWaitsForTheLockOrIsCancelled) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    // The first step (the lock) has already run when the window tries to delete. next() runs the
    // following step, the unlock.
    OtherProgram other({[] { lockRecord(1); }, [] { unlockAll(); }});
    w.browse->GoTop();
    p.answers = {2, 2};  // "Si", then "Cancelar" at the lock prompt
    edit(w, "B");
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_TRUE(isRetryPrompt(p.asked[1])) << p.asked[1].text;
    // The cancelled delete leaves both the browse and the table unchanged.
    EXPECT_EQ(w.browse->nLen, 2);
    EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO"}));
    // Retried after the other workstation let go.
    p.clear();
    // Si, then 1 for Retry. The hook frees the lock while the retry prompt is open, so the retry
    // gets the lock and PRIMERO is deleted.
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
      // Cancel at the lock prompt keeps the dialog open with the typed detail and writes nothing.
      p.answers = {2};  // "Cancelar"
      press(item(e, 200));
      EXPECT_FALSE(e.saved);
      EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
      EXPECT_EQ(varText("MDETALLE"), "CAMBIADO");
      EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO"}));
      // 1 retries, and the hook releases the other lock just before the retry.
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

// The other program's first append lands before this one's save, and its second after it. The
// browse counts both only once a save refreshes it, going from 2 to 4 and then to 6.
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
  // The stored order shows how the two workstations' appends are interleaved.
  EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO", "OTRA UNO", "ESTA", "OTRA DOS", "ESTA OTRA"}));
}

TEST_F(Workstations, AMovementDeletedElsewhereIsNeitherOpenedNorDeletedNorWritten) {
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    const std::string gone = "La ficha ya fue borrada en otra terminal.";
    {
      // The top row is PRIMERO, record 1, which the other program deletes before "Modificar".
      w.browse->GoTop();
      OtherProgram other([] { deleteRecord(1); });
      EXPECT_FALSE(inEntry([&] { edit(w, "M"); }, [](rb::EntryDialog&) {}));
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(w.browse->nLen, 1);
      // The browse drops the gone movement and moves the cursor onto SEGUNDO.
      EXPECT_EQ(cell(w, w.browse->nRowSel, 4), "SEGUNDO");
    }
    addExpense({"20240103", "AAA-111", "MANTENIMIENTO", "ACEITE", "TERCERO"});
    {
      p.clear();
      OtherProgram other([] { deleteRecord(2); });
      // The cursor is still on SEGUNDO, record 2, which was deleted elsewhere. "Borrar" stops
      // without asking for confirmation.
      edit(w, "B");
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(p.count("alert"), 0u);
    }
    {
      p.clear();
      w.browse->GoTop();
      EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
        rt::setVar("MDETALLE", Value("CAMBIADO"));
        // Record 3 (TERCERO) is deleted while its dialog is open. The save writes nothing and
        // closes the dialog with its own message.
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
    // The other program locks the whole file, so an append is refused until the lock goes.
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
      // Here the hook has no check: the only prompt is the new-record one, and it releases the
      // file lock.
      p.onAsk = [&](const rb::ScriptedPrompts::Asked&) { other.next(); };
      press(item(e, 200));
      p.onAsk = nullptr;
      EXPECT_TRUE(e.saved);
    }));
  });
  EXPECT_EQ(details(), (std::vector<std::string>{"PRIMERO", "SEGUNDO", "NUEVO"}));
}

namespace {

// Both registers, seeded alike: the vehicle, the types, movements PRIMERO, SEGUNDO, TERCERO.
struct Register {
  const rb::RegisterKind& kind;
  const char* file;
  const char* index;
};
const Register kRegisters[] = {{rb::expenseRegister(), "DATA\\DatEgre1.dbf", "DATA\\DatEgr1x.cdx"},
                               {rb::incomeRegister(), "DATA\\DatIngr1.dbf", "DATA\\DatIng1x.cdx"}};

// The other workstation's work on record rec of a register, in the second program.
void elsewhere(const Register& r, uint32_t rec, std::function<void(WorkArea*)> work) {
  rb::detachTerminal();
  engine().closeAll();
  if (!engine().use(true, r.file, "OTRA", 1, false)) return;
  WorkArea* w = rt::dbf::currentArea();
  w->orderListAdd(r.index);
  w->goTo(rec);
  if (!w->lockRecord(0, true)) return;
  work(w);
  w->commit();
  w->unlock(0);
}

}  // namespace

class TwoRegisters : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    addVehicle("AAA-111", "MAZDA", "323");
    seedCatalogue();
    addIncomeType("ARRIENDO");
    const char* details[] = {"PRIMERO", "SEGUNDO", "TERCERO"};
    for (int i = 0; i < 3; ++i) {
      // Builds dates 20240101 to 20240103 by appending one digit.
      std::string date = "2024010" + std::to_string(i + 1);
      addExpense({date, "AAA-111", "MANTENIMIENTO", "ACEITE", details[i]});
      addIncome({date, "AAA-111", "ARRIENDO", "", details[i]});
    }
  }
  // Returns the detail and the payee of each stored row.
  std::vector<std::vector<std::string>> stored(const Register& r) { return rows(r.file, {"DETALLE", "BENEFICIAR"}); }
};

// The other workstation changes the payee of the movement open here; this one changes its detail
// and saves. "Tomar los grabados" shows the stored movement and writes nothing (a save after it
// asks no more); "Conservar los míos" writes the dialog's values over it.
TEST_F(TwoRegisters, ASaveOverAChangeMadeElsewhereAsksFirst) {
  const std::string changed = rt::W("La ficha fue modificada en otra terminal mientras usted la editaba.\r\n"
                                    "¿Desea conservar sus datos (se graban sobre esos cambios) o tomar los datos grabados?");
  for (const Register& r : kRegisters) {
    // Answer 2 runs first, and the data carries over to answer 1. In the answer 1 round the dialog
    // opens already showing OTRO BENEFICIARIO. Keeping mine writes that value back over PISADO, so
    // both rounds end with OTRO BENEFICIARIO as the payee.
    for (int answer : {2, 1}) {
      SCOPED_TRACE(r.kind.title + (answer == 2 ? ": take the stored values" : ": keep mine"));
      p.clear();
      inRegister(r.kind, [&](rb::RegisterWindow& w) {
        w.browse->GoTop();
        EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
          rt::setVar("MDETALLE", Value(answer == 2 ? "DE AQUI" : "MIO"));
          const char* theirs = answer == 2 ? "OTRO BENEFICIARIO" : "PISADO";
          OtherProgram other([&] { elsewhere(r, 1, [&](WorkArea* x) { x->fieldPut(x->fieldPos("BENEFICIAR"), Value(theirs)); }); });
          p.answers = {answer};
          press(item(e, 200));
          ASSERT_EQ(p.count("alert"), 1u);
          EXPECT_EQ(p.asked.back().text, changed);
          if (answer == 1) {
            EXPECT_TRUE(e.saved);
            // Keeping mine saves at once, so this round ends here.
            return;
          }
          EXPECT_FALSE(e.saved);
          EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
          // Taking the stored values reloads both the payee and the detail into the dialog's
          // variables, and reloads field 105 on screen too.
          EXPECT_EQ(varText("MBENEFICIAR"), "OTRO BENEFICIARIO");
          EXPECT_EQ(varText("MDETALLE"), "PRIMERO");
          EXPECT_EQ(trimmed(kit::GetWindowText(item(e, 105))), "PRIMERO");
          rt::setVar("MDETALLE", Value("DESPUES"));
          press(item(e, 200));
          // The second save puts no new question, because the dialog already holds the stored
          // values.
          EXPECT_EQ(p.count("alert"), 1u);
          EXPECT_TRUE(e.saved);
        }));
      });
      auto first = stored(r).at(0);
      EXPECT_EQ(first, (std::vector<std::string>{answer == 2 ? "DESPUES" : "MIO", "OTRO BENEFICIARIO"}));
      EXPECT_EQ(stored(r).size(), 3u);
    }
  }
}

// The other workstation deletes the movement of the second row the list shows: "Modificar" and
// "Borrar" after a click on that row say so and neither open nor ask about the next movement.
TEST_F(TwoRegisters, ModifyOrDeleteOnARowDeletedElsewhereOpensNothing) {
  const std::string gone = "La ficha ya fue borrada en otra terminal.";
  for (const Register& r : kRegisters) {
    for (const char* mode : {"M", "B"}) {
      SCOPED_TRACE(r.kind.title + " " + mode);
      inRegister(r.kind, [&](rb::RegisterWindow& w) {
        w.browse->GoTop();
        ASSERT_GE(w.browse->aRows.size(), 2u);
        // The fourth column of the row's text, the same column that cell(w, row, 4) reads.
        std::string second = trimmed(w.browse->aRows[1].aText[3]);
        uint32_t rec = uint32_t(w.browse->aRows[1].nBook);
        { OtherProgram other([&] { elsewhere(r, rec, [](WorkArea* x) { x->deleteRecord(); }); }); }
        // The point lies below the header and one data row, inside the second row as it was drawn
        // before the delete.
        int y = w.browse->nHeadHeight() + w.browse->nDataHeight() + 2;  // the second row, as it still shows
        kit::SendMessage(w.browse->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(20, y));
        kit::SendMessage(w.browse->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(20, y));
        pump();
        p.clear();
        EXPECT_FALSE(inEntry([&] { edit(w, mode); }, [](rb::EntryDialog&) {}));
        EXPECT_EQ(stops(), std::vector<std::string>{gone});
        EXPECT_EQ(p.count("alert"), 0u);
        // The browse no longer shows the deleted movement's detail on any row.
        for (int row = 1; row <= int(w.browse->aRows.size()); ++row) EXPECT_NE(cell(w, row, 4), second);
      });
    }
    // Each register lost the two movements deleted elsewhere; the first one stays as it was.
    EXPECT_EQ(stored(r), (std::vector<std::vector<std::string>>{{"PRIMERO", ""}}));
  }
}
