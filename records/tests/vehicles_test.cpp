// The vehicle dialog: field checks, save rule, question, plate and owner checks, lines, picker,
// deletes, the mended rules and several workstations.
#include "records/testing/fixture.h"

using namespace rectest;

class Vehicles : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    std::string m = open("DatMarca", "Mr");
    add(m, {{"MARCA", Value("MAZDA")}});
    add(m, {{"MARCA", Value("RENAULT")}});
    engine().close(area(m)->number());
    std::string l = open("DatLinea", "Ln");
    add(l, {{"MARCA", Value("MAZDA")}, {"LINEA", Value("323")}});
    add(l, {{"MARCA", Value("MAZDA")}, {"LINEA", Value("626")}});
    engine().close(area(l)->number());
    std::string c = open("DatColor", "Cl");
    add(c, {{"NOM_COLR", Value("ROJO")}});
    add(c, {{"NOM_COLR", Value("AZUL")}});
    engine().close(area(c)->number());
    person(own, "900", "ANA", true);
    engine().select(area(veh)->number());
  }
  void newVehicle() { rb::newVehiculo("N", veh, Value(), own, drv); }
  void modifyVehicle(const std::string& plate) {
    ASSERT_TRUE(seek(veh, plate));
    rb::newVehiculo("M", veh, Value(), own, drv);
  }
  // The colour list as shipped: no colour at all.
  void emptyColours() {
    std::string c = open("DatColor", "Cl");
    ASSERT_TRUE(area(c)->lockFile());
    for (uint32_t r = 1; r <= area(c)->recCount(); ++r) {
      area(c)->goTo(r);
      area(c)->deleteRecord();
    }
    area(c)->commit();
    engine().close(area(c)->number());
    engine().select(area(veh)->number());
  }
  static void forceClose(rb::TDialog& d) {
    rb::publica("LSALIRF1", Value(true));
    d.End();
  }
};

TEST_F(Vehicles, SaveRuleRefusesIncompleteRecords) {
  struct Case {
    const char* what;
    const char* var;
    Value value;
  } cases[] = {
      {"first plate half blank", "MPLACA", Value("   -123")},
      {"second plate half blank (mended: either half)", "MPLACA", Value("ABC-   ")},
      {"brand blank", "MMARCA", Value("")},
      {"brand not chosen", "MMARCA", Value("Seleccione...")},
      {"model", "MMODELO", Value("    ")},
      {"class", "MCLASE", Value("")},
      {"colour blank", "MCOLOR", Value("")},
      {"colour not chosen (mended)", "MCOLOR", Value("Seleccione...")},
      {"service", "MSERVICIO", Value("")},
      {"body type", "MTIPO", Value("")},
      {"engine number", "MNU_MOTOR", Value("")},
      {"serial number", "MNU_SERIE", Value("")},
      {"licence number", "MNU_LICENC", Value("")},
      {"licence date", "MFEC_LIC", Value(rt::Date{})},
      {"place of issue", "MLUG_EXP", Value("")},
      {"owner name", "MPROPIET", Value("")},
  };
  for (auto& c : cases) {
    p.clear();
    vehicleVars("ABC-123");
    var(c.var, c.value);
    EXPECT_FALSE(rb::grabaVehic(Value(), "N", veh)) << c.what;
    EXPECT_EQ(stops(kIncomplete), 1u) << c.what;
    EXPECT_EQ(count(veh), 0) << c.what;
  }
  // Complete: saved; the insurers not chosen are stored blank, not as "Seleccione..."
  vehicleVars("ABC-123");
  var("MFEC_CMP", Value(rt::Date{}));
  EXPECT_TRUE(rb::grabaVehic(Value(), "N", veh)) << "the purchase date is not required by \"&Grabar\"";
  ASSERT_TRUE(seek(veh, "ABC-123"));
  EXPECT_EQ(text(veh, "ASEGURAD"), "");
  EXPECT_EQ(text(veh, "ASEG_OPC"), "");
  EXPECT_EQ(text(veh, "PROPIET"), "ANA");
}

TEST_F(Vehicles, LinesOfTheBrandShown) {
  struct Case {
    const char* brand;
    std::vector<std::string> lines;
    const char* line;
  } cases[] = {
      {"Seleccione...", {}, ""},
      {"RENAULT", {"SIN LINEA....."}, "SIN LINEA....."},
      {"MAZDA", {"323", "626"}, "323"},
  };
  for (auto& c : cases) {
    var("MMARCA", Value(c.brand));
    var("MLINEA", Value("X"));
    Value got = rb::cargaLineas(Value(), Value());
    std::vector<std::string> lines;
    for (auto& v : got.asArray()->items) lines.push_back(v.asString());
    EXPECT_EQ(lines, c.lines) << c.brand;
    EXPECT_EQ(var("MLINEA"), c.line) << c.brand;
  }
  // a brand without lines saves its single line
  vehicleVars("SIN-001");
  var("MMARCA", Value("RENAULT"));
  rb::cargaLineas(Value(), Value());
  ASSERT_TRUE(rb::grabaVehic(Value(), "N", veh));
  ASSERT_TRUE(seek(veh, "SIN-001"));
  EXPECT_EQ(text(veh, "LINEA"), "SIN LINEA.....");
}

TEST_F(Vehicles, FieldChecksKeepTheFocusWhileFailing) {
  add(veh, vehicle("ABC-123"));
  struct Case {
    int id;
    const char* var;
    Value bad;
  } cases[] = {
      {110, "MPLACA", Value("   -123")}, {110, "MPLACA", Value("ABC-   ")},
      {111, "MMARCA", Value("Seleccione...")}, {113, "MMODELO", Value("    ")},
      {115, "MCOLOR", Value("Seleccione...")}, {118, "MNU_MOTOR", Value("")},
      {119, "MNU_SERIE", Value("")},         {121, "MNU_LICENC", Value("")},
      {122, "MFEC_LIC", Value(rt::Date{})},   {123, "MLUG_EXP", Value("")},
      {126, "MDOC_PROP", Value("")},
  };
  when(vehicleDlg, [&](rb::TDialog& d) {
    for (auto& c : cases) checkField(d, c.id, c.var, c.bad, std::to_string(c.id));
    forceClose(d);
  });
  modifyVehicle("ABC-123");
}

// The plate of a stored vehicle typed in new mode loads it: the line list of its brand with its
// line selected, its insurers (none chosen: blank, or "Seleccione..." as older saves stored it)
// shown as "Seleccione..."; "&Salir" then asks nothing, and "&Grabar" writes over it.
TEST_F(Vehicles, PlateOfAnExistingVehicleLoadsItInNewMode) {
  struct Case {
    const char* brand;
    const char* line;
    std::vector<std::string> lines;
  } cases[] = {
      {"MAZDA", "626", {"323", "626"}},
      {"RENAULT", "SIN LINEA.....", {"SIN LINEA....."}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.brand);
    WorkArea* w = area(veh);
    for (w->goTop(); !w->eof(); w->skip(1)) w->lockRecord(0, true), w->deleteRecord(), w->unlock(0);
    auto fields = vehicle("XYZ-789");
    fields["MARCA"] = Value(c.brand);
    fields["LINEA"] = Value(c.line);
    fields["ASEGURAD"] = Value("Seleccione...");
    add(veh, fields);
    for (bool save : {false, true}) {
      p.clear();
      bool closed = false;
      when(vehicleDlg, [&](rb::TDialog& d) {
        auto lines = std::dynamic_pointer_cast<rb::TComboBox>(rb::CtlFromHWnd(item(d, 112)));
        EXPECT_TRUE(lines->aItems.empty()) << "no brand chosen yet";
        type(item(d, 110), "xyz789");
        key(item(d, 110), Qt::Key_Tab);
        EXPECT_EQ(var("MMARCA"), c.brand);
        EXPECT_EQ(shown(d, 111), c.brand);
        EXPECT_EQ(lines->aItems, c.lines) << "the lines of the loaded brand";
        EXPECT_EQ(var("MLINEA"), c.line);
        EXPECT_EQ(shown(d, 112), c.line);
        EXPECT_EQ(shown(d, 118), "M1");
        EXPECT_EQ(shown(d, 129), "Seleccione...");
        EXPECT_EQ(shown(d, 134), "Seleccione...");
        if (save) {
          var("MNU_CHASIS", Value("CH9"));
          click(d, 200);
        } else {
          mouseClick(d, 201);
        }
        closed = !open(d);
        if (!closed) forceClose(d);
      });
      newVehicle();
      EXPECT_TRUE(closed);
      EXPECT_EQ(asked("alert"), 0u) << (save ? "saved" : "left unchanged");
    }
    EXPECT_EQ(count(veh), 1);
    ASSERT_TRUE(seek(veh, "XYZ-789"));
    EXPECT_EQ(text(veh, "NU_CHASIS"), "CH9");
    EXPECT_EQ(text(veh, "LINEA"), c.line);
    EXPECT_EQ(text(veh, "ASEGURAD"), "");
    EXPECT_EQ(text(veh, "ASEG_OPC"), "");
  }
}

TEST_F(Vehicles, UnsavedChangesQuestion) {
  struct Case {
    const char* what;
    bool change;
    std::vector<int> answers;
    bool closes;
    const char* stored;  // NU_CHASIS afterwards
    bool blankPurchase = false;
  } cases[] = {
      {"no difference closes silently", false, {}, true, ""},
      {"Si saves", true, {1}, true, "CAMBIO"},
      {"No leaves unsaved", true, {2}, true, ""},
      {"Cancelar keeps the dialog", true, {3}, false, ""},
      {"Esc keeps the dialog", true, {0}, false, ""},
      {"Si without the purchase date refuses", true, {1}, false, "", true},
  };
  for (auto& c : cases) {
    engine().closeAll();
    veh = open("DatVehic", "DtVh");
    own = open("DatPropi", "DtPr");
    drv = open("DatCondu", "DtCn");
    WorkArea* w = area(veh);
    for (w->goTop(); !w->eof(); w->skip(1)) w->lockRecord(0, true), w->deleteRecord(), w->unlock(0);
    auto fields = vehicle("ABC-123");
    if (c.blankPurchase) fields["FEC_CMP"] = Value(rt::Date{});
    add(veh, fields);
    p.clear();
    for (int a : c.answers) p.answers.push_back(a);
    bool stillOpen = false;
    when(vehicleDlg, [&](rb::TDialog& d) {
      if (c.change) {
        var("MNU_CHASIS", Value("CAMBIO"));
      }
      mouseClick(d, 201);
      stillOpen = open(d);
      if (stillOpen) forceClose(d);
    });
    modifyVehicle("ABC-123");
    EXPECT_EQ(!stillOpen, c.closes) << c.what;
    EXPECT_EQ(asked("alert"), c.change ? 1u : 0u) << c.what;
    if (c.change) {
      EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"   &Si   ", "   &No   ", "&Cancelar"}));
    }
    ASSERT_TRUE(seek(veh, "ABC-123"));
    EXPECT_EQ(text(veh, "NU_CHASIS"), c.stored) << c.what;
    EXPECT_EQ(stops(kIncomplete), c.blankPurchase ? 1u : 0u) << c.what;
  }
}

TEST_F(Vehicles, SalirWithBlankKeyFieldsClosesWithoutAsking) {
  when(vehicleDlg, [&](rb::TDialog& d) {
    var("MNU_MOTOR", Value("ALGO"));
    mouseClick(d, 201);
  });
  newVehicle();
  EXPECT_EQ(asked("alert"), 0u);
  EXPECT_EQ(count(veh), 0);
}

TEST_F(Vehicles, OwnerFoundShowsTheName) {
  when(vehicleDlg, [&](rb::TDialog& d) {
    vehicleVars("NEW-001", "", "");
    refreshAll(d);
    focus(d, 126);
    type(item(d, 126), "900");
    key(item(d, 126), Qt::Key_Tab);
    EXPECT_EQ(var("MPROPIET"), "ANA");
    EXPECT_EQ(shown(d, 127), "ANA");
    forceClose(d);
  });
  newVehicle();
}

// Tab goes from the owner document to the owner search button, then on to the SOAT insurer;
// Shift+Tab walks back the same way.
TEST_F(Vehicles, TheOwnerSearchButtonFollowsTheOwnerDocument) {
  std::vector<int> walked;
  auto focused = [&](rb::TDialog& d) {
    for (int id : {126, 210, 129})
      if (kit::GetFocus() == item(d, id)) return id;
    return 0;
  };
  when(vehicleDlg, [&](rb::TDialog& d) {
    vehicleVars("NEW-001", "", "");
    refreshAll(d);
    focus(d, 126);
    type(item(d, 126), "900");
    key(item(d, 126), Qt::Key_Tab);  // the owner check finds ANA
    walked.push_back(focused(d));
    key(item(d, 210), Qt::Key_Tab);
    walked.push_back(focused(d));
    key(item(d, 129), Qt::Key_Tab, Qt::ShiftModifier);
    walked.push_back(focused(d));
    key(item(d, 210), Qt::Key_Tab, Qt::ShiftModifier);
    walked.push_back(focused(d));
    forceClose(d);
  });
  newVehicle();
  EXPECT_EQ(walked, (std::vector<int>{210, 129, 210, 126}));
}

TEST_F(Vehicles, OwnerNotFoundOpensTheOwnerDialogNested) {
  for (bool save : {true, false}) {
    const std::string number = save ? "777" : "778";
    bool nested = false;
    when(vehicleDlg, [&](rb::TDialog& d) {
      vehicleVars("NEW-001", "", "");
      refreshAll(d);
      var("MOBSERV1", Value("NOTA DEL VEHICULO"));
      var("MNU_MOTOR", Value("MOT-7"));
      when(ownerDlg, [&](rb::TDialog& o) {
        nested = true;
        EXPECT_EQ(var("MDOC_NUM"), number);
        EXPECT_EQ(shown(o, 102), number);
        EXPECT_EQ(var("MOBSERV1"), "") << "the owner dialog's own remarks";
        if (save) {
          var("MPROPIET", Value("BETO"));
          click(o, 200);
        } else {
          mouseClick(o, 201);
        }
      });
      focus(d, 126);
      type(item(d, 126), number.c_str());
      key(item(d, 126), Qt::Key_Tab);
      pump();
      EXPECT_EQ(var("MPROPIET"), save ? "BETO" : "");
      EXPECT_EQ(shown(d, 127), save ? "BETO" : "");
      EXPECT_EQ(var("MOBSERV1"), "NOTA DEL VEHICULO");
      EXPECT_EQ(var("MNU_MOTOR"), "MOT-7");
      EXPECT_EQ(var("MDOC_PROP"), number);
      forceClose(d);
    });
    newVehicle();
    EXPECT_TRUE(nested);
    EXPECT_EQ(seek(own, number), save);
  }
}

TEST_F(Vehicles, OwnerPickerChoosesOrCancels) {
  person(own, "100", "CARLOS", true);
  for (bool choose : {true, false}) {
    when(vehicleDlg, [&](rb::TDialog& d) {
      var("MDOC_PROP", Value("555"));
      var("MPROPIET", Value("PREVIO"));
      answerPicker(pickerDlg, choose);  // the first owner in document order is "100"
      click(d, 210);
      EXPECT_EQ(var("MDOC_PROP"), choose ? "100" : "555");
      EXPECT_EQ(var("MPROPIET"), choose ? "CARLOS" : "PREVIO");
      EXPECT_EQ(shown(d, 127), choose ? "CARLOS" : "PREVIO");
      forceClose(d);
    });
    newVehicle();
  }
}

TEST_F(Vehicles, DeleteRulesAndMovements) {
  std::string e = open("DatEgre1", "Eg"), i = open("DatIngr1", "In");
  add(veh, vehicle("EEE-111"));
  add(veh, vehicle("III-222"));
  add(veh, vehicle("NNN-333"));
  add(e, {{"PLACA", Value("EEE-111")}});
  add(i, {{"PLACA", Value("III-222")}});
  const std::string refused = std::string("Ficha no puede borrarse.") + "\r\n\r\n" +
                              W("Hay Movimientos de Ingresos o Egresos registrados al vehículo");
  struct Case {
    const char* plate;
    std::vector<int> answers;
    bool refusedForMovements, deleted;
  } cases[] = {
      {"EEE-111", {}, true, false},
      {"III-222", {}, true, false},
      {"NNN-333", {1}, false, false},
      {"NNN-333", {2}, false, true},
  };
  for (auto& c : cases) {
    p.clear();
    for (int a : c.answers) p.answers.push_back(a);
    ASSERT_TRUE(seek(veh, c.plate));
    rb::newVehiculo("B", veh, Value(), own, drv);
    EXPECT_EQ(stops(refused), c.refusedForMovements ? 1u : 0u) << c.plate;
    if (!c.refusedForMovements) {
      EXPECT_EQ(lastAlert(), W("Seguro desea borrar ficha del vehículo  MAZDA  Placa: ") + c.plate + "  ?");
      EXPECT_EQ(p.asked.back().buttons, (std::vector<std::string>{"   &No   ", "   &Si   "}));
    }
    EXPECT_EQ(seek(veh, c.plate), !c.deleted) << c.plate;
  }
}

TEST_F(Vehicles, DeletingTheLastRowMovesTheBrowseToTheRowBefore) {
  add(veh, vehicle("AAA-111"));
  add(veh, vehicle("BBB-222"));
  auto brw = rb::TXBrowse::New(0, 0, 300, 200, nullptr, veh);
  brw->AddCol("Placa", Value("PLACA"));
  ASSERT_TRUE(seek(veh, "BBB-222"));
  p.answers = {2};
  rb::newVehiculo("B", veh, Value(rt::ObjectPtr(brw)), own, drv);
  EXPECT_FALSE(area(veh)->eof());
  EXPECT_EQ(text(veh, "PLACA"), "AAA-111");
}

// ---- mended rules ----

// Opening for modify writes the owner's name looked up by document (blank when no owner has
// it) into the record; "&Salir" without a change then closes without asking, also when another
// workstation held the record and the name could not be written.
TEST_F(Vehicles, ModifyWritesTheLookedUpOwnerNameAndSalirAsksOnlyAfterAChange) {
  struct Case {
    const char* what;
    const char* doc;
    bool held;
    const char* shown;   // label 127 and MPROPIET
    const char* stored;  // PROPIET after opening
  } cases[] = {
      {"unknown owner", "404", false, "", ""},
      {"unknown owner, record held elsewhere", "404", true, "", "NOMBRE GUARDADO"},
      {"known owner", "900", false, "ANA", "ANA"},
      {"known owner, record held elsewhere", "900", true, "ANA", "NOMBRE GUARDADO"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool change : {false, true}) {
      WorkArea* w = area(veh);
      for (w->goTop(); !w->eof(); w->skip(1)) w->lockRecord(0, true), w->deleteRecord(), w->unlock(0);
      add(veh, vehicle("ABC-123", c.doc, "NOMBRE GUARDADO"));
      std::string o;
      if (c.held) {
        o = other("DatVehic");
        ASSERT_TRUE(seek(o, "ABC-123"));
        ASSERT_TRUE(area(o)->lockRecord(0, true));
      }
      p.clear();
      p.answers = {2};  // a question, when asked: "No"
      bool closed = false;
      when(vehicleDlg, [&](rb::TDialog& d) {
        EXPECT_EQ(shown(d, 127), c.shown);
        EXPECT_EQ(var("MPROPIET"), c.shown);
        if (change) var("MNU_CHASIS", Value("CAMBIO"));
        mouseClick(d, 201);
        closed = !open(d);
        if (!closed) forceClose(d);
      });
      modifyVehicle("ABC-123");
      EXPECT_TRUE(closed) << (change ? "changed" : "unchanged");
      EXPECT_EQ(asked("alert"), change ? 1u : 0u) << (change ? "changed" : "unchanged");
      EXPECT_EQ(stops(kIncomplete), 0u);
      ASSERT_TRUE(seek(veh, "ABC-123"));
      EXPECT_EQ(text(veh, "PROPIET"), c.stored);
      EXPECT_EQ(text(veh, "NU_CHASIS"), "") << "\"No\" saves nothing";
      if (c.held) engine().close(area(o)->number());
    }
  }
  // The save still requires an owner.
  vehicleVars("ABC-123", "404", "");
  EXPECT_FALSE(rb::grabaVehic(Value(), "M", veh));
  EXPECT_EQ(stops(kIncomplete), 1u);
}

TEST_F(Vehicles, ChangingThePlateToAnotherVehiclesPlateIsRefused) {
  add(veh, vehicle("AAA-111"));
  add(veh, vehicle("BBB-222"));
  add(veh, vehicle("BBB-222"));  // two vehicles that already share a plate
  when(vehicleDlg, [&](rb::TDialog& d) {
    var("MPLACA", Value("BBB-222"));
    click(d, 200);
    EXPECT_TRUE(open(d));
    EXPECT_EQ(stops(W("Ya existe un vehículo con la placa BBB-222.")), 1u);
    EXPECT_TRUE(hasFocus(d, 110));
    forceClose(d);
  });
  modifyVehicle("AAA-111");
  ASSERT_TRUE(seek(veh, "AAA-111"));
  // a record that already shares its plate still saves under it
  ASSERT_TRUE(seek(veh, "BBB-222"));
  area(veh)->skip(1);
  uint32_t second = area(veh)->recno();
  vehicleVars("BBB-222");
  var("MNU_CHASIS", Value("SEGUNDO"));
  area(veh)->goTo(second);
  EXPECT_TRUE(rb::grabaVehic(Value(), "M", veh));
  area(veh)->goTo(second);
  EXPECT_EQ(text(veh, "NU_CHASIS"), "SEGUNDO");
}

TEST_F(Vehicles, GrabarStraightAfterAnExistingPlateShowsThatVehicleFirst) {
  add(veh, vehicle("XYZ-789"));
  when(vehicleDlg, [&](rb::TDialog& d) {
    vehicleVars("XYZ-789");
    var("MNU_MOTOR", Value("NUEVO"));
    click(d, 200);
    EXPECT_TRUE(open(d)) << "nothing written yet";
    EXPECT_EQ(var("MNU_MOTOR"), "M1") << "the stored vehicle is shown";
    var("MNU_MOTOR", Value("OTRO"));
    click(d, 200);
  });
  newVehicle();
  EXPECT_EQ(count(veh), 1);
  ASSERT_TRUE(seek(veh, "XYZ-789"));
  EXPECT_EQ(text(veh, "NU_MOTOR"), "OTRO");
}

TEST_F(Vehicles, GrabarLooksAnOwnerDocumentUpFirst) {
  when(vehicleDlg, [&](rb::TDialog& d) {
    vehicleVars("NEW-001", "", "");
    var("MDOC_PROP", Value("900"));
    click(d, 200);
  });
  newVehicle();
  ASSERT_TRUE(seek(veh, "NEW-001"));
  EXPECT_EQ(text(veh, "PROPIET"), "ANA");
}

// ---- several workstations ----

TEST_F(Vehicles, LockHeldElsewhereThenCancelledWritesNothing) {
  add(veh, vehicle("ABC-123"));
  std::string o = other("DatVehic");
  ASSERT_TRUE(seek(o, "ABC-123"));
  ASSERT_TRUE(area(o)->lockRecord(0, true));
  p.answers = {2};  // the lock prompt: cancel
  when(vehicleDlg, [&](rb::TDialog& d) {
    var("MNU_CHASIS", Value("NO"));
    click(d, 200);
    EXPECT_TRUE(open(d)) << "the dialog stays open";
    forceClose(d);
  });
  modifyVehicle("ABC-123");
  ASSERT_GE(p.asked.size(), 1u);
  EXPECT_NE(p.asked[0].text.find("No puede Obtener un Bloqueo de Registro en este Momento."), std::string::npos);
  area(veh)->goTo(area(veh)->recno());
  EXPECT_EQ(text(veh, "NU_CHASIS"), "");
  // a delete mark is abandoned the same way
  p.clear();
  p.answers = {2, 2};
  ASSERT_TRUE(seek(veh, "ABC-123"));
  rb::newVehiculo("B", veh, Value(), own, drv);
  EXPECT_TRUE(seek(veh, "ABC-123"));
}

TEST_F(Vehicles, RecordDeletedElsewhereBeforeTheSave) {
  add(veh, vehicle("ABC-123"));
  std::string o = other("DatVehic");
  when(vehicleDlg, [&](rb::TDialog& d) {
    ASSERT_TRUE(seek(o, "ABC-123"));
    area(o)->lockRecord(0, true);
    area(o)->deleteRecord();
    area(o)->unlock(0);
    var("MNU_CHASIS", Value("TARDE"));
    click(d, 200);
  });
  modifyVehicle("ABC-123");
  EXPECT_EQ(stops(W("La ficha fue borrada en otra terminal. No se grabaron los cambios.")), 1u);
  EXPECT_FALSE(seek(veh, "ABC-123"));
  EXPECT_EQ(count(veh), 0);
  // opening or deleting a record already deleted elsewhere
  add(veh, vehicle("DEF-456"));
  ASSERT_TRUE(seek(veh, "DEF-456"));
  uint32_t r = area(veh)->recno();
  area(o)->goTo(r);
  area(o)->lockRecord(0, true);
  area(o)->deleteRecord();
  area(o)->unlock(0);
  for (const char* mode : {"M", "B"}) {
    p.clear();
    area(veh)->goTo(r);
    rb::newVehiculo(mode, veh, Value(), own, drv);
    EXPECT_EQ(stops(W("La ficha ya fue borrada en otra terminal.")), 1u) << mode;
  }
}

TEST_F(Vehicles, RefusedAppendWritesOverNothing) {
  add(veh, vehicle("OLD-001"));
  ASSERT_TRUE(seek(veh, "OLD-001"));
  std::string o = other("DatVehic");
  ASSERT_TRUE(area(o)->lockFile());
  // the engine's append error: "Omitir"; then the lock prompt: cancel
  p.answers = {int(rb::ErrorChoice::Omit), 2};
  p.fallback = 2;
  vehicleVars("NEW-002");
  ASSERT_TRUE(seek(veh, "OLD-001"));
  EXPECT_FALSE(rb::grabaVehic(Value(), "N", veh));
  bool asked = false;
  for (auto& a : p.asked) asked = asked || a.text.find("No puede Obtener un Nuevo Registro") != std::string::npos;
  EXPECT_TRUE(asked);
  area(o)->unlock(0);
  EXPECT_EQ(count(veh), 1);
  ASSERT_TRUE(seek(veh, "OLD-001"));
  EXPECT_EQ(text(veh, "PLACA"), "OLD-001");
  EXPECT_FALSE(seek(veh, "NEW-002"));
}

TEST_F(Vehicles, BrandChosenByKeyboardShowsItsFirstLine) {
  when(vehicleDlg, [&](rb::TDialog& d) {
    focus(d, 111);
    key(item(d, 111), Qt::Key_Down);  // MAZDA
    EXPECT_EQ(var("MMARCA"), "MAZDA");
    EXPECT_EQ(shown(d, 112), "323");
    key(item(d, 111), Qt::Key_Down);  // RENAULT: no lines
    EXPECT_EQ(shown(d, 112), "SIN LINEA.....");
    EXPECT_EQ(var("MLINEA"), "SIN LINEA.....");
    forceClose(d);
  });
  newVehicle();
}

TEST_F(Vehicles, AnEmptyColourTableDoesNotTrapTheFocus) {
  emptyColours();
  bool ran = false;
  when(vehicleDlg, [&](rb::TDialog& d) {
    ran = true;
    auto box = std::dynamic_pointer_cast<rb::TComboBox>(rb::CtlFromHWnd(item(d, 115)));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->aItems.size(), 1u) << "only \"Seleccione...\"";
    var("MCOLOR", Value("Seleccione..."));
    EXPECT_TRUE(box->lValid()) << "no colour to choose: the box lets the focus go";
    forceClose(d);
  });
  newVehicle();
  EXPECT_TRUE(ran);
  // nor does it stop the save
  vehicleVars("ABC-123");
  var("MCOLOR", Value("Seleccione..."));
  EXPECT_TRUE(rb::grabaVehic(Value(), "N", veh));
  EXPECT_EQ(stops(kIncomplete), 0u);
  // and the placeholder is not stored as a colour
  area(veh)->goTo(area(veh)->recCount());
  EXPECT_EQ(rt::trimSpaces(area(veh)->fieldGet(area(veh)->fieldPos("COLOR")).asString()), "");
}

// A vehicle typed into the dialog, then opened again, changed and saved: with the colour list
// as shipped (empty) the stored blank colour is no missing value; with colours it is.
TEST_F(Vehicles, AVehicleEnteredThroughTheDialogCanBeChangedAndSaved) {
  for (bool colours : {true, false}) {
    SCOPED_TRACE(colours ? "with colours" : "empty colour list");
    if (!colours) emptyColours();
    WorkArea* w = area(veh);
    for (w->goTop(); !w->eof(); w->skip(1)) w->lockRecord(0, true), w->deleteRecord(), w->unlock(0);
    p.clear();
    when(vehicleDlg, [&](rb::TDialog& d) {
      retype(d, 110, "abc123");
      chooseCombo(d, 111, "MAZDA");
      if (colours) chooseCombo(d, 115, "ROJO");
      retype(d, 113, "1999");
      for (auto [id, t] : std::vector<std::pair<int, const char*>>{
               {118, "m1"}, {119, "s1"}, {121, "l1"}, {122, "02012020"}, {123, "pasto"}, {126, "900"}})
        retype(d, id, t);
      key(item(d, 126), Qt::Key_Tab);  // the owner check finds ANA
      click(d, 200);
    });
    newVehicle();
    ASSERT_TRUE(seek(veh, "ABC-123"));
    EXPECT_EQ(text(veh, "COLOR"), colours ? "ROJO" : "");
    bool closed = false;
    when(vehicleDlg, [&](rb::TDialog& d) {
      retype(d, 113, "2005");
      click(d, 200);
      closed = !open(d);
      if (!closed) forceClose(d);
    });
    modifyVehicle("ABC-123");
    EXPECT_TRUE(closed);
    EXPECT_EQ(stops(kIncomplete), 0u);
    ASSERT_TRUE(seek(veh, "ABC-123"));
    EXPECT_EQ(text(veh, "MODELO"), "2005");
    EXPECT_EQ(text(veh, "PROPIET"), "ANA");
    if (!colours) continue;
    // With colours to choose, a vehicle stored without one gets one before it is saved.
    ASSERT_TRUE(w->lockRecord(0, true));
    w->fieldPut(w->fieldPos("COLOR"), Value(""));
    w->commit();
    w->unlock(0);
    when(vehicleDlg, [&](rb::TDialog& d) {
      click(d, 200);
      EXPECT_TRUE(open(d));
      forceClose(d);
    });
    modifyVehicle("ABC-123");
    EXPECT_EQ(stops(kIncomplete), 1u);
  }
}

// An insurer box shows "Seleccione..." while no insurer is chosen, whether the record holds
// blanks or "Seleccione..." (stored so by older saves); the record then holds blanks. A chosen
// insurer is shown and kept.
TEST_F(Vehicles, InsurersNotChosenAreBlankInTheRecordAndShownAsSeleccione) {
  std::string a = open("DatAsegu", "As");
  add(a, {{"ASEGURAD", Value("SEGUROS BETA")}, {"SOAT", Value(true)}});
  add(a, {{"ASEGURAD", Value("POLIZAS GAMA")}, {"SOAT", Value(false)}});
  engine().close(area(a)->number());
  engine().select(area(veh)->number());

  // A new vehicle typed in, its insurer boxes left as they are.
  when(vehicleDlg, [&](rb::TDialog& d) {
    EXPECT_EQ(shown(d, 129), "Seleccione...");
    EXPECT_EQ(shown(d, 134), "Seleccione...");
    retype(d, 110, "new001");
    chooseCombo(d, 111, "MAZDA");
    chooseCombo(d, 115, "ROJO");
    retype(d, 113, "1999");
    for (auto [id, t] : std::vector<std::pair<int, const char*>>{
             {118, "m1"}, {119, "s1"}, {121, "l1"}, {122, "02012020"}, {123, "pasto"}, {126, "900"}})
      retype(d, id, t);
    key(item(d, 126), Qt::Key_Tab);
    click(d, 200);
  });
  newVehicle();
  ASSERT_TRUE(seek(veh, "NEW-001"));
  EXPECT_EQ(text(veh, "ASEGURAD"), "");
  EXPECT_EQ(text(veh, "ASEG_OPC"), "");

  // Stored vehicles opened for modifying.
  struct Case {
    const char* stored;
    const char* soat;  // shown and stored after "&Grabar"
    const char* opc;
  } cases[] = {
      {"", "", ""},
      {"Seleccione...", "", ""},
      {"SEGUROS BETA|POLIZAS GAMA", "SEGUROS BETA", "POLIZAS GAMA"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
    std::string stored = c.stored;
    size_t bar = stored.find('|');
    std::string soat = stored.substr(0, bar), opc = bar == std::string::npos ? soat : stored.substr(bar + 1);
    for (bool save : {false, true}) {
      WorkArea* w = area(veh);
      for (w->goTop(); !w->eof(); w->skip(1)) w->lockRecord(0, true), w->deleteRecord(), w->unlock(0);
      auto fields = vehicle("ABC-123");
      fields["ASEGURAD"] = Value(soat);
      fields["ASEG_OPC"] = Value(opc);
      add(veh, fields);
      p.clear();
      bool closed = false;
      when(vehicleDlg, [&](rb::TDialog& d) {
        EXPECT_EQ(shown(d, 129), *c.soat ? c.soat : "Seleccione...");
        EXPECT_EQ(shown(d, 134), *c.opc ? c.opc : "Seleccione...");
        if (save) click(d, 200);
        else mouseClick(d, 201);
        closed = !open(d);
        if (!closed) forceClose(d);
      });
      modifyVehicle("ABC-123");
      EXPECT_TRUE(closed);
      EXPECT_EQ(asked("alert"), 0u) << "nothing changed: \"&Salir\" asks nothing";
      ASSERT_TRUE(seek(veh, "ABC-123"));
      if (!save) continue;
      EXPECT_EQ(text(veh, "ASEGURAD"), c.soat);
      EXPECT_EQ(text(veh, "ASEG_OPC"), c.opc);
    }
  }
}
