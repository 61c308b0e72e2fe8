// Two workstations on one data folder: a second process holds locks, appends and deletes
// movements while the register window of this one is open.
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"

using namespace regtest;

namespace {

// The other workstation: a child process that runs steps[0] at once and each further step
// when told, answering after each one.
class OtherWorkstation {
 public:
  explicit OtherWorkstation(std::vector<std::function<void()>> steps) {
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(toParent_[0]);
      for (auto& s : steps) {
        s();
        say(toParent_[1]);
        if (!hear(toChild_[0])) break;
      }
      ::_exit(0);
    }
    ::close(toChild_[0]);
    ::close(toParent_[1]);
    hear(toParent_[0]);
  }
  void next() {
    say(toChild_[1]);
    hear(toParent_[0]);
  }
  ~OtherWorkstation() {
    ::close(toChild_[1]);
    ::close(toParent_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  static void say(int fd) {
    char c = 1;
    if (::write(fd, &c, 1) != 1) std::abort();
  }
  static bool hear(int fd) {
    char c;
    return ::read(fd, &c, 1) == 1;
  }
  int toChild_[2], toParent_[2];
  pid_t pid_ = -1;
};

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
    OtherWorkstation other({[] { lockRecord(1); }, [] { unlockAll(); }});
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
    OtherWorkstation other({[] { lockRecord(1); }, [] { unlockAll(); }});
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
    OtherWorkstation other({[] { appendExpense("OTRA UNO"); }, [] { appendExpense("OTRA DOS"); }});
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
      OtherWorkstation other({[] { deleteRecord(1); }});
      EXPECT_FALSE(inEntry([&] { edit(w, "M"); }, [](rb::EntryDialog&) {}));
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(w.browse->nLen, 1);
      EXPECT_EQ(cell(w, w.browse->nRowSel, 4), "SEGUNDO");
    }
    addExpense({"20240103", "AAA-111", "MANTENIMIENTO", "ACEITE", "TERCERO"});
    {
      p.clear();
      OtherWorkstation other({[] { deleteRecord(2); }});
      edit(w, "B");
      EXPECT_EQ(stops(), std::vector<std::string>{gone});
      EXPECT_EQ(p.count("alert"), 0u);
    }
    {
      p.clear();
      w.browse->GoTop();
      EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
        rt::setVar("MDETALLE", Value("CAMBIADO"));
        OtherWorkstation other({[] { deleteRecord(3); }});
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
    OtherWorkstation other({[] { openExpenses()->lockFile(); }, [] { unlockAll(); }});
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
