// The owner and driver dialogs: checks, save rule, document look-up, type codes, e-mail, import,
// question, deletes, the mended rules and several workstations.
#include "records/testing/fixture.h"

using namespace rectest;

class Persons : public RecordsTest {
 protected:
  void newOwner() { rb::newPropietar("N", own, Value(), "Propiet", drv); }
  void newDriver() { rb::newConductor("N", drv, Value(), own); }
  static void forceClose(rb::TDialog& d, bool owner) {
    rb::publica(owner ? "LSALIRF2" : "LSALIRF3", Value(true));
    d.End();
  }
  // Types a document number into field 102 and leaves it.
  void typeNumber(rb::TDialog& d, const char* number) {
    focus(d, 102);
    type(item(d, 102), number);
    key(item(d, 102), Qt::Key_Tab);
    pump();
  }
};

TEST_F(Persons, FieldChecksOfBothDialogs) {
  for (bool owner : {true, false}) {
    if (owner) person(own, "1", "ANA", true);
    else person(drv, "1", "ANA", false);
    struct Case {
      int id;
      const char* var;
    } cases[] = {{101, "MDOC_TIP"}, {102, "MDOC_NUM"}, {103, owner ? "MPROPIET" : "MCONDUCT"}};
    when(owner ? ownerDlg : driverDlg, [&](rb::TDialog& d) {
      for (auto& c : cases) checkField(d, c.id, c.var, Value(""), std::to_string(owner) + " " + std::to_string(c.id));
      forceClose(d, owner);
    });
    ASSERT_TRUE(seek(owner ? own : drv, "1"));
    if (owner) rb::newPropietar("M", own, Value(), "Propiet", drv);
    else rb::newConductor("M", drv, Value(), own);
  }
}

TEST_F(Persons, SaveRuleRefusesIncompleteRecords) {
  for (bool owner : {true, false}) {
    const char* name = owner ? "MPROPIET" : "MCONDUCT";
    for (const char* blankVar : {"MDOC_TIP", "MDOC_NUM", name}) {
      p.clear();
      engine().select(area(owner ? own : drv)->number());
      rb::publica("_ME", Value());
      rb::inicVar();
      var("MDOC_TIP", Value(W("NIT")));
      var("MDOC_NUM", Value("123"));
      var(name, Value("ALGUIEN"));
      var(blankVar, Value(""));
      bool saved = owner ? rb::grabaPropi(Value(), "N", "Propiet") : rb::grabaCondu(Value(), "N");
      EXPECT_FALSE(saved) << blankVar;
      EXPECT_EQ(stops(kIncomplete), 1u) << blankVar;
      EXPECT_EQ(count(owner ? own : drv), 0) << blankVar;
    }
  }
}

TEST_F(Persons, DocumentLookUpFillsTheDialog) {
  person(own, "10", "DUENO DIEZ", true, {{"DIR_OFI", Value("OFICINA 1")}, {"CIUDAD", Value("CALI")}, {"DOC_TIP", Value("4")}});
  person(drv, "20", "CHOFER VEINTE", false, {{"DIR_DOM", Value("CASA 20")}, {"DOC_TIP", Value("9")}});
  person(own, "30", "AMBOS DUENO", true);
  person(drv, "30", "AMBOS CHOFER", false);
  struct Case {
    const char* what;
    bool owner;
    const char* number;
    const char* name;
    const char* type;  // shown
    const char* home;  // home address
  } cases[] = {
      {"new owner with a driver's number", true, "20", "CHOFER VEINTE", "Cédula Ciudadanía", "CASA 20"},
      {"new driver with an owner's number", false, "10", "DUENO DIEZ", "NIT", ""},
      {"a number in both tables, from the owner", false, "30", "AMBOS DUENO", "Cédula Ciudadanía", ""},
      {"a number in neither", true, "40", "", "Pasaporte", ""},
  };
  for (auto& c : cases) {
    when(c.owner ? ownerDlg : driverDlg, [&](rb::TDialog& d) {
      chooseCombo(d, 101, W("Pasaporte"));
      var(c.owner ? "MPROPIET" : "MCONDUCT", Value("ESCRITO"));
      if (c.owner) var("MDIR_OFI", Value("ESCRITA"));
      typeNumber(d, c.number);
      EXPECT_EQ(var(c.owner ? "MPROPIET" : "MCONDUCT"), c.name) << c.what;
      EXPECT_EQ(shown(d, 103), c.name) << c.what;
      EXPECT_EQ(shown(d, 101), W(c.type)) << c.what;
      EXPECT_EQ(var("MDOC_NUM"), c.number) << c.what;
      EXPECT_EQ(var("MDIR_DOM"), c.home) << c.what;
      if (c.owner) {
        EXPECT_EQ(var("MDIR_OFI"), "") << c.what << ": office fields blank";
      }
      forceClose(d, c.owner);
    });
    if (c.owner) newOwner();
    else newDriver();
  }
}

TEST_F(Persons, TypeCodesEmailAndSaveOfANumberFoundElsewhere) {
  person(drv, "20", "CHOFER", false);
  when(ownerDlg, [&](rb::TDialog& d) {
    typeNumber(d, "20");  // only a driver: the typed number is saved as a new owner
    chooseCombo(d, 101, W("Tarjeta Identidad"));
    var("MEMAIL", Value("ANA@CORREO.COM"));
    click(d, 200);
  });
  newOwner();
  ASSERT_TRUE(seek(own, "20"));
  EXPECT_EQ(text(own, "DOC_TIP"), "7");
  EXPECT_EQ(text(own, "EMAIL"), "ana@correo.com");
  EXPECT_EQ(text(own, "PROPIET"), "CHOFER");
  // an unknown text stores "1"; reading an unknown code shows "Cédula Ciudadanía"
  engine().select(area(drv)->number());
  rb::publica("_ME", Value());
  rb::inicVar();
  var("MDOC_TIP", Value("OTRO"));
  var("MDOC_NUM", Value("55"));
  var("MCONDUCT", Value("X"));
  ASSERT_TRUE(rb::grabaCondu(Value(), "N"));
  ASSERT_TRUE(seek(drv, "55"));
  EXPECT_EQ(text(drv, "DOC_TIP"), "1");
  area(drv)->lockRecord(0, true);
  area(drv)->fieldPut(area(drv)->fieldPos("DOC_TIP"), Value("9"));
  area(drv)->unlock(0);
  when(driverDlg, [&](rb::TDialog& d) {
    EXPECT_EQ(shown(d, 101), W("Cédula Ciudadanía"));
    forceClose(d, false);
  });
  rb::newConductor("M", drv, Value(), own);
}

TEST_F(Persons, GrabarStraightAfterAnExistingNumberShowsThatRecordFirst) {
  person(own, "10", "GUARDADO", true);
  when(ownerDlg, [&](rb::TDialog& d) {
    var("MDOC_NUM", Value("10             "));
    var("MPROPIET", Value("ESCRITO"));
    click(d, 200);
    EXPECT_TRUE(open(d)) << "nothing written";
    EXPECT_EQ(var("MPROPIET"), "GUARDADO");
    EXPECT_EQ(shown(d, 103), "GUARDADO");
    var("MPROPIET", Value("CAMBIADO"));
    click(d, 200);
  });
  newOwner();
  EXPECT_EQ(count(own), 1);
  ASSERT_TRUE(seek(own, "10"));
  EXPECT_EQ(text(own, "PROPIET"), "CAMBIADO");
}

TEST_F(Persons, ANewDriverWhoseNumberIsInBothTablesSavesOnceShown) {
  person(own, "30", "AMBOS DUENO", true);
  person(drv, "30", "AMBOS CHOFER", false);
  when(driverDlg, [&](rb::TDialog& d) {
    var("MDOC_NUM", Value("30             "));
    click(d, 200);
    EXPECT_TRUE(open(d)) << "first the look-up shows the person";
    EXPECT_EQ(var("MCONDUCT"), "AMBOS DUENO");
    click(d, 200);
    EXPECT_FALSE(open(d));
  });
  newDriver();
  EXPECT_EQ(count(drv), 1);
  ASSERT_TRUE(seek(drv, "30"));
  EXPECT_EQ(text(drv, "CONDUCT"), "AMBOS DUENO");
}

TEST_F(Persons, ChangingTheNumberToAnotherRecordsNumberIsRefused) {
  for (bool owner : {true, false}) {
    std::string alias = owner ? own : drv;
    person(alias, "1", "UNO", owner);
    person(alias, "2", "DOS", owner);
    when(owner ? ownerDlg : driverDlg, [&](rb::TDialog& d) {
      var("MDOC_NUM", Value("2"));
      click(d, 200);
      EXPECT_TRUE(open(d));
      EXPECT_TRUE(hasFocus(d, 102));
      forceClose(d, owner);
    });
    ASSERT_TRUE(seek(alias, "1"));
    if (owner) rb::newPropietar("M", own, Value(), "Propiet", drv);
    else rb::newConductor("M", drv, Value(), own);
    std::string expected = owner ? "Ya existe un propietario con el documento 2." : "Ya existe un conductor con el documento 2.";
    EXPECT_EQ(stops(expected), 1u);
    EXPECT_TRUE(seek(alias, "1"));
    EXPECT_EQ(text(alias, owner ? "PROPIET" : "CONDUCT"), "UNO");
  }
}

TEST_F(Persons, ImportOfAnOwnerIntoADriver) {
  person(own, "10", "DUENO", true,
         {{"DOC_TIP", Value("4")}, {"DIR_DOM", Value("CASA")}, {"CIUDAD", Value("PASTO")}, {"EMAIL", Value("a@b.co")}});
  for (bool choose : {false, true}) {
    when(driverDlg, [&](rb::TDialog& d) {
      answerPicker(pickerDlg, choose);
      click(d, 210);
      EXPECT_EQ(var("MCONDUCT"), choose ? "DUENO" : "");
      EXPECT_EQ(shown(d, 101), choose ? "NIT" : W("Cédula Ciudadanía"));
      EXPECT_EQ(shown(d, 106), choose ? "PASTO" : "");
      if (choose) {
        click(d, 200);
      } else {
        forceClose(d, false);
      }
    });
    newDriver();
    EXPECT_EQ(seek(drv, "10"), choose);
  }
  EXPECT_EQ(text(drv, "CONDUCT"), "DUENO");
  EXPECT_EQ(text(drv, "DOC_TIP"), "4");
}

TEST_F(Persons, UnsavedChangesQuestion) {
  person(drv, "1", "UNO", false);
  struct Case {
    std::vector<int> answers;
    bool closes;
    const char* stored;
  } cases[] = {{{1}, true, "NUEVA"}, {{2}, true, ""}, {{3}, false, ""}};
  for (auto& c : cases) {
    p.clear();
    p.answers.assign(c.answers.begin(), c.answers.end());
    bool stillOpen = false;
    when(driverDlg, [&](rb::TDialog& d) {
      var("MCIUDAD", Value("NUEVA"));
      mouseClick(d, 201);
      stillOpen = open(d);
      if (stillOpen) forceClose(d, false);
    });
    ASSERT_TRUE(seek(drv, "1"));
    rb::newConductor("M", drv, Value(), own);
    EXPECT_EQ(!stillOpen, c.closes);
    EXPECT_EQ(p.asked[0].title, W("Atención, tiene modificaciones pendientes...."));
    ASSERT_TRUE(seek(drv, "1"));
    EXPECT_EQ(text(drv, "CIUDAD"), c.stored);
    if (c.answers[0] == 1) {
      area(drv)->lockRecord(0, true);
      area(drv)->fieldPut(area(drv)->fieldPos("CIUDAD"), Value(""));
      area(drv)->unlock(0);
    }
  }
  // no difference: closes silently
  p.clear();
  when(driverDlg, [&](rb::TDialog& d) { mouseClick(d, 201); });
  ASSERT_TRUE(seek(drv, "1"));
  rb::newConductor("M", drv, Value(), own);
  EXPECT_EQ(asked("alert"), 0u);
}

TEST_F(Persons, DeletesLeaveVehiclesAndAssignmentsAlone) {
  std::string a = open("CondxVeh", "DtPr");
  person(own, "10", "DUENO", true);
  person(drv, "20", "CHOFER", false);
  add(veh, vehicle("ABC-123", "10", "DUENO"));
  add(a, {{"DOC_NUM", Value("20")}, {"PLACA", Value("ABC-123")}});
  for (bool owner : {true, false}) {
    p.clear();
    p.answers = {1};  // "   &No   "
    std::string alias = owner ? own : drv;
    ASSERT_TRUE(seek(alias, owner ? "10" : "20"));
    if (owner) rb::newPropietar("B", own, Value(), "Propiet", drv);
    else rb::newConductor("B", drv, Value(), own);
    EXPECT_TRUE(seek(alias, owner ? "10" : "20"));
    EXPECT_EQ(lastAlert(), owner ? "Seguro desea borrar ficha de Propietario  DUENO  ?"
                                 : "Seguro desea borrar ficha de Conductor  CHOFER  ?");
    p.answers = {2};
    if (owner) rb::newPropietar("B", own, Value(), "Propiet", drv);
    else rb::newConductor("B", drv, Value(), own);
    EXPECT_FALSE(seek(alias, owner ? "10" : "20"));
  }
  EXPECT_TRUE(seek(veh, "ABC-123"));
  EXPECT_EQ(text(veh, "PROPIET"), "DUENO");
  EXPECT_EQ(count(a), 1);
}

TEST_F(Persons, SeveralWorkstations) {
  // the owner save waits for nothing: a lock held elsewhere, then cancelled, writes nothing
  person(own, "10", "DUENO", true);
  std::string o = other("DatPropi");
  ASSERT_TRUE(seek(o, "10"));
  ASSERT_TRUE(area(o)->lockRecord(0, true));
  p.answers = {2};
  when(ownerDlg, [&](rb::TDialog& d) {
    var("MCIUDAD", Value("NO"));
    click(d, 200);
    EXPECT_TRUE(open(d));
    forceClose(d, true);
  });
  ASSERT_TRUE(seek(own, "10"));
  rb::newPropietar("M", own, Value(), "Propiet", drv);
  area(o)->unlock(0);
  ASSERT_TRUE(seek(own, "10"));
  EXPECT_EQ(text(own, "CIUDAD"), "");
  // a driver deleted elsewhere before the save
  person(drv, "20", "CHOFER", false);
  std::string od = other("DatCondu");
  p.clear();
  when(driverDlg, [&](rb::TDialog& d) {
    ASSERT_TRUE(seek(od, "20"));
    area(od)->lockRecord(0, true);
    area(od)->deleteRecord();
    area(od)->unlock(0);
    var("MCIUDAD", Value("TARDE"));
    click(d, 200);
  });
  ASSERT_TRUE(seek(drv, "20"));
  rb::newConductor("M", drv, Value(), own);
  EXPECT_EQ(stops(W("La ficha fue borrada en otra terminal. No se grabaron los cambios.")), 1u);
  EXPECT_EQ(count(drv), 0);
}

TEST_F(Persons, OpeningOrDeletingAPersonDeletedElsewhere) {
  for (bool owner : {true, false}) {
    std::string alias = owner ? own : drv;
    person(alias, "50", "CINCUENTA", owner);
    ASSERT_TRUE(seek(alias, "50"));
    uint32_t r = area(alias)->recno();
    std::string o = other(owner ? "DatPropi" : "DatCondu");
    area(o)->goTo(r);
    ASSERT_TRUE(area(o)->lockRecord(0, true));
    area(o)->deleteRecord();
    area(o)->unlock(0);
    for (const char* mode : {"M", "B"}) {
      p.clear();
      area(alias)->goTo(r);
      if (owner) rb::newPropietar(mode, own, Value(), "Propiet", drv);
      else rb::newConductor(mode, drv, Value(), own);
      EXPECT_EQ(stops(W("La ficha ya fue borrada en otra terminal.")), 1u) << owner << mode;
      EXPECT_EQ(asked("alert"), 0u) << owner << mode;
    }
  }
}

TEST_F(Persons, AnUnknownNumberLetsTheFocusMoveOn) {
  for (bool owner : {true, false}) {
    bool ran = false;
    when(owner ? ownerDlg : driverDlg, [&](rb::TDialog& d) {
      ran = true;
      typeNumber(d, "800200");
      pump();
      EXPECT_TRUE(hasFocus(d, 103)) << owner << ": the name field follows the number";
      EXPECT_EQ(shown(d, 102), "800200") << owner;
      forceClose(d, owner);
    });
    if (owner) newOwner();
    else newDriver();
    EXPECT_TRUE(ran);
  }
}

TEST_F(Persons, ANumberTypedAfterAClickIsKept) {
  bool ran = false;
  when(driverDlg, [&](rb::TDialog& d) {
    ran = true;
    QTest::mouseClick(kit::WidgetOf(item(d, 102)), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    pump();
    type(item(d, 102), "800200");
    key(item(d, 102), Qt::Key_Tab);
    pump();
    EXPECT_EQ(var("MDOC_NUM"), "800200");
    EXPECT_TRUE(hasFocus(d, 103)) << "the name field follows the number";
    forceClose(d, false);
  });
  newDriver();
  EXPECT_TRUE(ran);
}
