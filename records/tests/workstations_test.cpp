// Two workstations on one data folder: a second program changes a vehicle, an owner or a
// driver while this one has it open in its dialog.
#include "records/testing/fixture.h"

using namespace rectest;
using rbtesting::OtherProgram;

namespace {

const std::string kChanged = W("La ficha fue modificada en otra terminal mientras usted la editaba.\r\n"
                               "¿Desea conservar sus datos (se graban sobre esos cambios) o tomar los datos grabados?");

}  // namespace

class Workstations : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    std::string m = open("DatMarca", "Mr");
    add(m, {{"MARCA", Value("MAZDA")}});
    engine().close(area(m)->number());
    std::string l = open("DatLinea", "Ln");
    add(l, {{"MARCA", Value("MAZDA")}, {"LINEA", Value("323")}});
    engine().close(area(l)->number());
    engine().select(area(veh)->number());
  }
};

// The other workstation writes the remarks (a memo field) of the record open here; this one
// changes another field and saves. "Tomar los grabados" shows the stored record and writes
// nothing (a save after it asks no more); "Conservar los míos" writes the dialog's values over it.
TEST_F(Workstations, ASaveOverAChangeMadeElsewhereAsksFirst) {
  add(veh, vehicle("ABC-123"));
  person(own, "900", "ANA", true, {{"CIUDAD", Value("PASTO")}});
  person(drv, "700", "LUIS", false, {{"CIUDAD", Value("PASTO")}});
  struct Case {
    const char* what;
    const char* table;
    const char* key;
    const char* mineVar;  // "M" and the field
    int mineId;
    std::string stored, afterTaking, kept;  // this workstation's values of mineVar
    const char* exitVar;
    std::function<rb::TDialogPtr()> dialog;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"vehicle", "DatVehic", "ABC-123", "MMODELO", 113, "1999", "2001", "2005", "LSALIRF1", vehicleDlg,
       [&] {
         ASSERT_TRUE(seek(veh, "ABC-123"));
         rb::newVehiculo("M", veh, Value(), own, drv);
       }},
      {"owner", "DatPropi", "900", "MCIUDAD", 108, "PASTO", "CALI", "NEIVA", "LSALIRF2", ownerDlg,
       [&] {
         ASSERT_TRUE(seek(own, "900"));
         rb::newPropietar("M", own, Value(), "Propiet", drv);
       }},
      {"driver", "DatCondu", "700", "MCIUDAD", 106, "PASTO", "CALI", "NEIVA", "LSALIRF3", driverDlg,
       [&] {
         ASSERT_TRUE(seek(drv, "700"));
         rb::newConductor("M", drv, Value(), own);
       }},
  };
  for (const auto& c : cases) {
    std::string alias = std::string(c.table) == "DatVehic" ? veh : std::string(c.table) == "DatPropi" ? own : drv;
    for (int answer : {2, 1}) {
      SCOPED_TRACE(std::string(c.what) + (answer == 2 ? ": take the stored values" : ": keep mine"));
      p.clear();
      const std::string theirs = answer == 2 ? "NOTA DE LA OTRA TERMINAL" : "NOTA PISADA";
      bool ran = false;
      when(c.dialog, [&](rb::TDialog& d) {
        ran = true;
        var(c.mineVar, Value(answer == 2 ? "XXXX" : c.kept));
        OtherProgram other([&] { elsewhere(c.table, c.key, [&](WorkArea* w) { w->fieldPut(w->fieldPos("OBSERV1"), Value(theirs)); }); });
        p.answers = {answer};
        click(d, 200);
        ASSERT_EQ(asked("alert"), 1u);
        EXPECT_EQ(lastAlert(), kChanged);
        if (answer == 1) {
          EXPECT_FALSE(open(d));
          return;
        }
        EXPECT_TRUE(open(d)) << "nothing written: the dialog stays";
        EXPECT_EQ(var("MOBSERV1"), theirs);
        EXPECT_EQ(var(c.mineVar), c.stored);
        EXPECT_EQ(shown(d, c.mineId), c.stored);
        // Saved now, the dialog's values go over the record as it was taken: no question.
        var(c.mineVar, Value(c.afterTaking));
        click(d, 200);
        EXPECT_EQ(asked("alert"), 1u);
        EXPECT_FALSE(open(d));
        if (open(d)) {
          var(c.exitVar, Value(true));
          d.End();
        }
      });
      c.open();
      ASSERT_TRUE(ran);
      ASSERT_TRUE(seek(alias, c.key));
      // The remarks: the other workstation's once taken; kept over its second change.
      EXPECT_EQ(text(alias, "OBSERV1"), "NOTA DE LA OTRA TERMINAL");
      EXPECT_EQ(text(alias, std::string(c.mineVar).substr(1).c_str()), answer == 2 ? c.afterTaking : c.kept);
      EXPECT_EQ(count(alias), 1);
    }
  }
}

// A new owner or driver whose number another workstation stored after this dialog looked it up
// (and found nothing): its save asks before it writes over that record.
TEST_F(Workstations, ANewPersonStoredElsewhereMeanwhileIsNotWrittenOverUnasked) {
  for (bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "driver");
    p.clear();
    std::string alias = owner ? own : drv;
    const char* table = owner ? "DatPropi" : "DatCondu";
    when(owner ? ownerDlg : driverDlg, [&](rb::TDialog& d) {
      focus(d, 102);
      type(item(d, 102), "555");
      key(item(d, 102), Qt::Key_Tab);  // looked up: nobody has it
      var(owner ? "MPROPIET" : "MCONDUCT", Value("DE ESTA TERMINAL"));
      OtherProgram other([&] {
        rb::detachTerminal();
        engine().closeAll();
        const rb::TableLayout* l = rb::findLayout(table);
        engine().use(true, rb::tableFileOf(*l), "OTRA", 1, false);
        WorkArea* w = rt::dbf::currentArea();
        w->orderListAdd(rb::indexFileOf(*l));
        w->append(true);
        w->fieldPut(w->fieldPos("DOC_TIP"), Value("1"));
        w->fieldPut(w->fieldPos("DOC_NUM"), Value("555"));
        w->fieldPut(w->fieldPos(owner ? "PROPIET" : "CONDUCT"), Value("DE LA OTRA TERMINAL"));
        w->commit();
        w->unlock(0);
      });
      p.answers = {2};
      click(d, 200);
      ASSERT_EQ(asked("alert"), 1u);
      EXPECT_EQ(lastAlert(), kChanged);
      EXPECT_TRUE(open(d));
      EXPECT_EQ(var(owner ? "MPROPIET" : "MCONDUCT"), "DE LA OTRA TERMINAL");
      var(owner ? "LSALIRF2" : "LSALIRF3", Value(true));
      d.End();
    });
    if (owner) rb::newPropietar("N", own, Value(), "Propiet", drv);
    else rb::newConductor("N", drv, Value(), own);
    ASSERT_TRUE(seek(alias, "555"));
    EXPECT_EQ(text(alias, owner ? "PROPIET" : "CONDUCT"), "DE LA OTRA TERMINAL");
    EXPECT_EQ(count(alias), 1);
  }
}
