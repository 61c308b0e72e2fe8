// The expense entry dialog: opening refusals and defaults, the fuel rule, the save checks.
#include "registers/testing/fixture.h"
#include "rt/clock.h"

using namespace regtest;

namespace {

const std::string kIncomplete = rt::W("Datos incompletos. Por favor complete la información solicitada.");

// The part of the fuel message between "número de " and the line breaks.
std::string unitNamed(const std::string& text) {
  std::string head = rt::W("Debe indicar kilometraje y número de ");
  if (text.rfind(head, 0) != 0) return "(other: " + text + ")";
  return text.substr(head.size(), text.find("\r\n") - head.size());
}

}  // namespace

// With no vehicles defined, both the "N" and the "M" mode are refused before any dialog shows,
// each with the same single stop message, and the "B" mode asks nothing at all.
TEST_F(RegistersTest, NewExpenseWithoutVehiclesIsRefusedAndDeleteDoesNothing) {
  seedCatalogue();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    for (const char* mode : {"N", "M"}) {
      // Clearing p before each mode keeps stops() down to this mode's message alone, so the vector
      // comparison below needs exactly one entry.
      p.clear();
      // inEntry returns false here because the dialog never came up, so the empty body is never
      // run.
      EXPECT_FALSE(inEntry([&] { edit(w, mode); }, [](rb::EntryDialog&) {})) << mode;
      EXPECT_EQ(stops(), std::vector<std::string>{rt::W("No se han definido vehículos.")}) << mode;
    }
    p.clear();
    edit(w, "B");
    EXPECT_TRUE(p.asked.empty());
  });
}

// The refusal happens as soon as the first group has no subgroups, even though a later group
// ("MANTENIMIENTO") has one.
TEST_F(RegistersTest, NewExpenseRefusedWhenTheFirstGroupHasNoSubgroups) {
  addVehicle("AAA-111", "MAZDA", "323");
  addGroup("AAA SIN SUBGRUPOS", {});
  addGroup("MANTENIMIENTO", {"ACEITE"});
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_FALSE(inEntry([&] { edit(w, "N"); }, [](rb::EntryDialog&) {}));
    EXPECT_EQ(stops(), std::vector<std::string>{rt::W("Hay Grupos que no tienen definidos SubGrupos.") + "\r\n" +
                                                 "Por favor adicione por lo menos un SubGrupo al Grupo."});
  });
}

// The vehicles are added out of order, and the dialog still starts on "AAA-111", the lower plate.
// The clock is fixed at the last second of 2024-12-31 to check that the date default is that same
// day.
TEST_F(RegistersTest, NewExpenseStartsOnTodayTheFirstVehicleGroupAndSubgroup) {
  addVehicle("BBB-222", "RENAULT", "LOGAN");
  addVehicle("AAA-111", "CHEVROLET", "SPARK");
  seedCatalogue();
  rt::ManualClock clock(2024, 12, 31, 23, 59, 59);
  rt::ClockScope scope(clock);
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(e.dlg->cCaption, "Registro de Egresos");
      // The dates are compared through their jd fields rather than as values.
      EXPECT_EQ(rt::getVar("MFECH_EGR").asDate().jd, Value::date(2024, 12, 31).asDate().jd);
      EXPECT_EQ(varText("MPLACA"), "AAA-111");
      EXPECT_EQ(trimmed(e.description->cCaption), "CHEVROLET  SPARK");
      EXPECT_EQ(varText("MTIP_EGR"), "COMBUSTIBLE ACPM");
      EXPECT_EQ(varText("MSUBT_EGR"), "DIESEL");
      EXPECT_EQ(varText("MFORM_PAG"), "Contado");
      // Both lists open on their first row, and for the first group the subgroup list holds just
      // one entry.
      EXPECT_EQ(e.groupList->nArrayAt, 1);
      EXPECT_EQ(e.subList->nArrayAt, 1);
      EXPECT_EQ(e.subList->nLen, 1);
      // The first group is a fuel group: the quantity shows at once.
      EXPECT_TRUE(kit::IsWindowVisible(item(e, 117)));
      EXPECT_TRUE(kit::IsWindowVisible(item(e, 109)));
      EXPECT_EQ(kit::GetWindowText(item(e, 117)), "Galones:");
      // Choosing another vehicle brings its description.
      auto combo = std::dynamic_pointer_cast<rb::TComboBox>(e.dlg->ControlById(102));
      ASSERT_TRUE(combo);
      kit::SendMessage(combo->hWnd, kit::CB_SETCURSEL, 1, 0);
      combo->Change();
      EXPECT_EQ(varText("MPLACA"), "BBB-222");
      EXPECT_EQ(trimmed(e.description->cCaption), "RENAULT  LOGAN");
    }));
  });
}

// The fuel rule is tried against near-miss names. Case matters ("combustible gasolina" is not
// fuel), and so does where the word stands ("ACPM COMBUSTIBLE" is not fuel). Gas groups, including
// the mixed "GAS VEH. Y GASOLINA", label the quantity "Mts.Cúbicos:", and ACPM leaves the unit
// part of the message empty.
TEST_F(RegistersTest, FuelRuleFollowsTheGroupUnderTheCursor) {
  addVehicle("AAA-111", "MAZDA", "323");
  for (const char* g : {"ACPM COMBUSTIBLE", "COMBUSTIBLE ACPM", "COMBUSTIBLE GAS VEH.", "COMBUSTIBLE GASOLINA",
                        "COMBUSTIBLE GAS VEH. Y GASOLINA", "combustible gasolina", "MANTENIMIENTO"})
    addGroup(g, {"VARIOS"});
  struct Case {
    std::vector<std::string> path;  // groups chosen in turn; the checks apply to the last
    bool fuel;
    std::string label, unit;
  };
  const std::string m3 = rt::W("Mts.Cúbicos:");
  // In the two-step paths, only the last group decides the rule. Going from "GAS VEH." to ACPM
  // keeps the "Mts.Cúbicos:" label but gives ACPM's empty unit, and going from GASOLINA to
  // MANTENIMIENTO ends non-fuel.
  std::vector<Case> cases = {
      {{"COMBUSTIBLE GASOLINA"}, true, "Galones:", "Galones de Combustible."},
      {{"COMBUSTIBLE GAS VEH."}, true, m3, rt::W("Metros Cúbicos de Gas.")},
      {{"COMBUSTIBLE GAS VEH. Y GASOLINA"}, true, m3, rt::W("Metros Cúbicos de Gas.")},
      {{"COMBUSTIBLE ACPM"}, true, "Galones:", ""},
      {{"COMBUSTIBLE GAS VEH.", "COMBUSTIBLE ACPM"}, true, m3, ""},
      {{"combustible gasolina"}, false, "", ""},
      {{"ACPM COMBUSTIBLE"}, false, "", ""},
      {{"COMBUSTIBLE GASOLINA", "MANTENIMIENTO"}, false, "", ""},
  };
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    for (auto& c : cases) {
      std::string name = c.path.back();
      p.clear();
      bool opened = inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
        // Opening on "ACPM COMBUSTIBLE": not a fuel group.
        EXPECT_FALSE(kit::IsWindowVisible(item(e, 109)));
        for (auto& g : c.path) moveGroup(e, g);
        EXPECT_EQ(kit::IsWindowVisible(item(e, 117)), c.fuel) << name;
        EXPECT_EQ(kit::IsWindowVisible(item(e, 109)), c.fuel) << name;
        if (c.fuel) {
          EXPECT_EQ(kit::GetWindowText(item(e, 117)), c.label) << name;
        }
        // A zero quantity with a nonzero odometer splits the cases. A fuel group stops once on
        // save, with the unit named in the message, while a non-fuel group saves straight away.
        rt::setVar("MGALONES", Value(0));
        rt::setVar("MKILOMETR", Value(1500));
        press(item(e, 200));
        if (c.fuel) {
          ASSERT_EQ(stops().size(), 1u) << name;
          EXPECT_EQ(unitNamed(stops()[0]), c.unit) << name;
          EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
          // After the fuel stop the dialog is still visible, so the user can correct the data
          // without re-entering it.
          EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd));
        } else {
          EXPECT_TRUE(stops().empty()) << name;
          EXPECT_TRUE(e.saved) << name;
        }
      });
      EXPECT_TRUE(opened) << name;
    }
  });
  // Only the non-fuel cases were written, each under the group chosen.
  auto r = rows("DATA\\DatEgre1.dbf", {"TIP_EGR", "SUBT_EGR"});
  ASSERT_EQ(r.size(), 3u);
  std::vector<std::string> groups;
  for (auto& x : r) groups.push_back(x[0]);
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"ACPM COMBUSTIBLE", "MANTENIMIENTO", "combustible gasolina"}));
}

// Each case opens a fresh "N" entry and puts its own name in MDETALLE, so the saved rows can be
// told apart afterwards. A cleared date stops with the generic message even for a non-fuel group.
// A fuel group needs both quantity and odometer nonzero, and missing either one gives the same
// message.
TEST_F(RegistersTest, SaveChecksInTheirOrder) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  struct Case {
    const char* name;
    std::string group;
    double qty, km;
    bool clearDate;
    std::string stop;  // "" = saved
  };
  std::string fuelMsg = rt::W("Debe indicar kilometraje y número de Galones de Combustible.") + "\r\n\r\n" +
                        rt::W("Por favor complete la información solicitada.");
  std::vector<Case> cases = {
      {"cleared date", "MANTENIMIENTO", 0, 0, true, kIncomplete},
      {"fuel without quantity", "COMBUSTIBLE GASOLINA", 0, 1000, false, fuelMsg},
      {"fuel without odometer", "COMBUSTIBLE GASOLINA", 5, 0, false, fuelMsg},
      {"fuel complete", "COMBUSTIBLE GASOLINA", 5, 1000, false, ""},
      {"not fuel, both zero", "MANTENIMIENTO", 0, 0, false, ""},
  };
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    for (auto& c : cases) {
      p.clear();
      // The row count is taken before each case so the check below can demand exactly one new row
      // on a save and none on a stop.
      size_t before = rows("DATA\\DatEgre1.dbf", {"PLACA"}).size();
      EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
        moveGroup(e, c.group);
        rt::setVar("MGALONES", Value(c.qty));
        rt::setVar("MKILOMETR", Value(c.km));
        rt::setVar("MDETALLE", Value(std::string(c.name)));
        if (c.clearDate) rt::setVar("MFECH_EGR", Value(rt::Date{}));
        press(item(e, 200));
        EXPECT_EQ(e.saved, c.stop.empty()) << c.name;
        if (!c.stop.empty()) {
          EXPECT_EQ(stops(), std::vector<std::string>{c.stop}) << c.name;
          EXPECT_TRUE(kit::IsWindowVisible(e.dlg->hWnd)) << c.name;
        }
      })) << c.name;
      EXPECT_EQ(rows("DATA\\DatEgre1.dbf", {"PLACA"}).size(), before + (c.stop.empty() ? 1 : 0)) << c.name;
    }
  });
  // Sorting the rows puts "fuel complete" first by its DETALLE. Numeric fields come back with six
  // decimals, so 5 reads "5.000000", and SUBT_EGR holds the subgroup under the cursor after the
  // move.
  auto r = rows("DATA\\DatEgre1.dbf", {"DETALLE", "TIP_EGR", "SUBT_EGR", "GALONES", "KILOMETR", "FORM_PAG"});
  ASSERT_EQ(r.size(), 2u);
  std::sort(r.begin(), r.end());
  EXPECT_EQ(r[0], (std::vector<std::string>{"fuel complete", "COMBUSTIBLE GASOLINA", "CORRIENTE", "5.000000",
                                            "1000.000000", "Contado"}));
  EXPECT_EQ(r[1][1], "MANTENIMIENTO");
  EXPECT_EQ(r[1][2], "ACEITE");
}

// A Tab out of the emptied date field leaves the focus on control 101. Pressing save still runs
// the checks and stops on the generic message, with nothing written.
TEST_F(RegistersTest, EmptyDateIsRefusedByTabButGrabarReachesCheckOne) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      rt::setVar("MFECH_EGR", Value(rt::Date{}));
      auto date = e.dlg->ControlById(101);
      ASSERT_TRUE(date);
      // Refresh makes the control show the cleared variable, and pump lets the focus change settle
      // before the key is sent.
      date->Refresh();
      date->SetFocus();
      pump();
      key(date->hWnd, Qt::Key_Tab);
      EXPECT_EQ(kit::GetFocus(), date->hWnd);
      press(item(e, 200));
      EXPECT_EQ(stops(), std::vector<std::string>{kIncomplete});
      EXPECT_FALSE(e.saved);
    }));
  });
  EXPECT_TRUE(rows("DATA\\DatEgre1.dbf", {"PLACA"}).empty());
}

// Unlike a missing vehicle, an empty type catalogue does not block opening. Both lists open with
// no entries, and every save stops on the generic message.
TEST_F(RegistersTest, EmptyTypeCatalogueOpensEmptyListsAndEverySaveFailsCheckOne) {
  addVehicle("AAA-111", "MAZDA", "323");
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(e.groupList->nLen, 0);
      EXPECT_EQ(e.subList->nLen, 0);
      press(item(e, 200));
      EXPECT_EQ(stops(), std::vector<std::string>{kIncomplete});
    }));
  });
  EXPECT_TRUE(rows("DATA\\DatEgre1.dbf", {"PLACA"}).empty());
}

// Moving onto a group without subgroups asks once, with the four-dot title, and sets closeFlag.
// The dialog then closes without saving, even though MDETALLE was filled.
TEST_F(RegistersTest, ChoosingAGroupWithoutSubgroupsClosesTheDialogUnsaved) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
      rt::setVar("MDETALLE", Value("ALGO"));
      moveGroup(e, "ZZ SIN SUBGRUPOS");
      EXPECT_TRUE(e.closeFlag);
      ASSERT_EQ(p.asked.size(), 1u);
      EXPECT_EQ(p.asked[0].text, rt::W("El grupo que seleccionó no tiene SubGrupos asociados.") + "\r\n" +
                                     rt::W("Por favor defínale como mínimo un SubGrupo."));
      EXPECT_EQ(p.asked[0].title, rt::W("Atención...."));
    }));
    EXPECT_EQ(rb::openEntryDialog(), nullptr);
  });
  EXPECT_TRUE(rows("DATA\\DatEgre1.dbf", {"PLACA"}).empty());
}

// The stored record has quantity 11.5 under COMBUSTIBLE GASOLINA / EXTRA. The first modify reopens
// on that pair, with EXTRA second in the subgroup list, and saves it unchanged. The second modify
// moves to MANTENIMIENTO, which hides the quantity field, yet 11.5 stays in GALONES while the
// subgroup becomes ACEITE.
TEST_F(RegistersTest, ModifyKeepsGroupAndSubgroupAndAFormerFuelQuantity) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  addExpense({"20240301", "AAA-111", "COMBUSTIBLE GASOLINA", "EXTRA", "TANQUEO", 1200, 90000, 11.5});
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    // Unchanged: group and subgroup under the cursors, saved as they were.
    EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
      EXPECT_EQ(trimmed(e.groupList->CellText(e.groupList->nRowSel, 1)), "COMBUSTIBLE GASOLINA");
      EXPECT_EQ(e.subList->nArrayAt, 2);
      EXPECT_TRUE(kit::IsWindowVisible(item(e, 109)));
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
    // Fuel to another group: the quantity stays in the record.
    EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
      moveGroup(e, "MANTENIMIENTO");
      EXPECT_FALSE(kit::IsWindowVisible(item(e, 109)));
      press(item(e, 200));
      EXPECT_TRUE(e.saved);
    }));
  });
  auto r = rows("DATA\\DatEgre1.dbf", {"TIP_EGR", "SUBT_EGR", "GALONES"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"MANTENIMIENTO", "ACEITE", "11.500000"}));
  EXPECT_TRUE(p.asked.empty() || stops().empty());
}

// Each stored pair missing from the catalogue opens with kept set and a five-dot notice. The pair
// is written back as it was unless the group cursor moves. Moving it down and back up clears kept
// and lands on COMBUSTIBLE ACPM / DIESEL.
TEST_F(RegistersTest, AStoredTypeNoLongerInTheCatalogueIsKeptUntilTheUserPicksAnother) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  struct Case {
    const char* name;
    Movement m;
    bool touch;  // the user moves the group cursor down and back
    std::vector<std::string> saved;
  };
  std::vector<Case> cases = {
      {"group gone", {"20240301", "AAA-111", "COMBUSTIBLE VIEJO GASOLINA", "EXTRA", "A", 10, 0, 0}, false,
       {"COMBUSTIBLE VIEJO GASOLINA", "EXTRA"}},
      {"subgroup gone", {"20240302", "AAA-111", "MANTENIMIENTO", "LLANTAS", "B"}, false, {"MANTENIMIENTO", "LLANTAS"}},
      {"group gone, list touched", {"20240303", "AAA-111", "OTRO GRUPO", "X", "C"}, true, {"COMBUSTIBLE ACPM", "DIESEL"}},
  };
  for (auto& c : cases) addExpense(c.m);
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    for (size_t i = 0; i < cases.size(); ++i) {
      auto& c = cases[i];
      p.clear();
      // The browse moves to key i + 1 before each case, matching the order in which the records
      // were added.
      w.browse->GoToKey((long long)i + 1);
      EXPECT_TRUE(inEntry([&] { edit(w, "M"); }, [&](rb::EntryDialog& e) {
        EXPECT_TRUE(e.kept) << c.name;
        if (std::string(c.name) == "group gone") {
          // The fuel rule follows the stored group: quantity required.
          EXPECT_TRUE(kit::IsWindowVisible(item(e, 109)));
          // For the gone fuel group, a zero quantity stops the save. The quantity is then set to 3
          // so that the later save passes.
          rt::setVar("MGALONES", Value(0));
          press(item(e, 200));
          EXPECT_FALSE(e.saved);
          EXPECT_EQ(unitNamed(stops().back()), "Galones de Combustible.");
          rt::setVar("MGALONES", Value(3));
        }
        if (c.touch) {
          key(e.groupList->hWnd, Qt::Key_Down);
          key(e.groupList->hWnd, Qt::Key_Up);
          EXPECT_FALSE(e.kept);
          // Now on "COMBUSTIBLE ACPM", a fuel group.
          rt::setVar("MGALONES", Value(3));
          rt::setVar("MKILOMETR", Value(10));
        }
        press(item(e, 200));
        EXPECT_TRUE(e.saved) << c.name;
      })) << c.name;
      // p.asked[0] is the notice asked when the dialog opened, before any later stops.
      ASSERT_GE(p.asked.size(), 1u) << c.name;
      EXPECT_EQ(p.asked[0].title, rt::W("Atención....."));
      EXPECT_EQ(p.asked[0].text, rt::W("El tipo de egreso registrado (") + c.m.group + " / " + c.m.sub +
                                     rt::W(") ya no está en el catálogo.") + "\r\n" +
                                     "Se conserva mientras no elija otro en las listas.")
          << c.name;
    }
  });
  // The rows are compared by index to the cases, in the order they were added.
  auto r = rows("DATA\\DatEgre1.dbf", {"DETALLE", "TIP_EGR", "SUBT_EGR"});
  ASSERT_EQ(r.size(), 3u);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ((std::vector<std::string>{r[i][1], r[i][2]}), cases[i].saved) << cases[i].name;
}

// With no records, "M" opens nothing and asks nothing.
TEST_F(RegistersTest, ModifyAtEndOfFileReturnsSilently) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  inRegister(rb::expenseRegister(), [&](rb::RegisterWindow& w) {
    EXPECT_FALSE(inEntry([&] { edit(w, "M"); }, [](rb::EntryDialog&) {}));
    EXPECT_TRUE(p.asked.empty());
  });
}

// A label beside a field ends its text clear of the field, in both entry dialogs; the quantity
// label with its widest text ("Mts.Cúbicos:").
TEST_F(RegistersTest, LabelsBesideTheirFieldsEndClearOfThem) {
  addVehicle("AAA-111", "MAZDA", "323");
  seedCatalogue();
  addIncomeType("FLETES");
  struct Case {
    const rb::RegisterKind* kind;
    std::vector<std::pair<int, int>> pairs;  // label id, field id
  } cases[] = {
      {&rb::expenseRegister(), {{183, 105}, {184, 106}, {185, 107}, {186, 108}, {117, 109}, {188, 110}}},
      {&rb::incomeRegister(), {{183, 105}, {184, 106}, {185, 107}, {186, 108}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind->title);
    inRegister(*c.kind, [&](rb::RegisterWindow& w) {
      EXPECT_TRUE(inEntry([&] { edit(w, "N"); }, [&](rb::EntryDialog& e) {
        // Control 117 exists only in the expense dialog, where it is set to its widest text before
        // measuring.
        if (item(e, 117)) kit::SetWindowText(item(e, 117), rt::W("Mts.Cúbicos:"));
        for (auto [label, field] : c.pairs) {
          SCOPED_TRACE(label);
          QWidget* l = kit::WidgetOf(item(e, label));
          QWidget* f = kit::WidgetOf(item(e, field));
          ASSERT_TRUE(l && f);
          // The text ends at the label's x plus the pixel advance of its text, measured in the
          // label's own font after converting the text from cp1252 to UTF-8. The field must start
          // at least 2 pixels further right.
          int textEnd = l->x() + QFontMetrics(l->font()).horizontalAdvance(QString::fromStdString(rt::cp1252ToUtf8(kit::GetWindowText(item(e, label)))));
          EXPECT_LE(textEnd + 2, f->x()) << kit::GetWindowText(item(e, label));
        }
      }));
    });
  }
}
