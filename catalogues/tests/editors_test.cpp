// The catalogue editors driven offscreen on a scratch program folder.
#include <QTest>

#include "catalogues/testing/fixture.h"

using namespace cattest;
using rt::W;

namespace {

// Title the editors give to the stop prompt that refuses a duplicate name; the income-type stop
// checked further down expects a different title string, so it does not use this constant.
const char* kAtencion = "Atenci\xF3n.....";

// Adds nothing to CatalogueTest, so each test starts on a fresh scratch folder with the tables
// started and the entry dialog answering from `entries` in order.
class Editors : public CatalogueTest {};

// The one queued entry is lower case with trailing blanks; rows() trims trailing blanks when it
// reads, so the stored value is compared after that trim.
TEST_F(Editors, ABrandTypedInLowerCaseIsStoredUpperCaseWithoutBlanks) {
  entries = {std::string("ford motor  ")};
  // Browse 110 is the brands list and 111 the lines list; the second argument to editaMarcas names
  // the list, "1" with the brands browse and "2" with the lines browse, as every call here pairs
  // them.
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) { rb::editaMarcas("N", "1", browse(d, 110)); });
  EXPECT_EQ(rows("DatMarca.dbf", {"MARCA"}), std::vector<std::string>{"FORD MOTOR"});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Digite Marca");
  // A brand entry allows 20 characters, while a line entry allows 30, as the next test checks.
  EXPECT_EQ(requests[0].length, 20);
}

TEST_F(Editors, ABrandWithLinesCannotBeChangedOrDeletedUntilItsLinesAreGone) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("FORD")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("FORD"), Value("FIESTA")}}, "DatLinex.cdx");
  // Answer 2 picks the second button, "Si", of the delete confirmations. The two refusals are
  // asked first, so the confirmations land at p.asked[2] and p.asked[3].
  p.answers = {2, 2, 2};
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    auto brands = browse(d, 110), lines = browse(d, 111);
    rb::editaMarcas("M", "1", brands);
    rb::editaMarcas("B", "1", brands);
    EXPECT_EQ(stops(), (std::vector<std::string>{W("No se puede modificar una marca que tenga líneas incluídas."),
                                                 W("No se puede borrar una marca que tenga líneas incluídas.")}));
    // Refusals come as "stop" prompts only; no confirmation is asked before them.
    EXPECT_EQ(p.count("alert"), 0u);
    // The lines must go first; deleting the brand while FIESTA exists would be refused again.
    rb::editaMarcas("B", "2", lines);   // the last line
    rb::editaMarcas("B", "1", brands);  // then the brand
  });
  EXPECT_TRUE(rows("DatLinea.dbf", {"LINEA"}).empty());
  EXPECT_TRUE(rows("DatMarca.dbf", {"MARCA"}).empty());
  ASSERT_EQ(p.count("alert"), 2u);
  EXPECT_EQ(p.asked[2].text, W("Seguro desea borrar la línea  FIESTA  de la marca  FORD  ?"));
  EXPECT_EQ(p.asked[2].buttons, (std::vector<std::string>{"   &No   ", "   &Si   "}));
  EXPECT_EQ(p.asked[3].text, "Seguro desea borrar la marca  FORD  ?");
}

// FORD opens selected with its one line; moving to MAZDA must reload the lines list to MAZDA's
// two, and a new line takes the selected brand.
TEST_F(Editors, TheLinesListFollowsTheSelectedBrandAndANewLineGoesToIt) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("FORD")}, {Value("MAZDA")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("FORD"), Value("FIESTA")}, {Value("MAZDA"), Value("323")}, {Value("MAZDA"), Value("626")}},
      "DatLinex.cdx");
  entries = {std::string("cx5")};
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    auto brands = browse(d, 110), lines = browse(d, 111);
    EXPECT_EQ(lines->Len(), 1);
    brands->GoDown();
    EXPECT_EQ(lines->Len(), 2);
    // CellText(1, 1) is the first row's first column, padded, so only the leading letters are
    // compared.
    EXPECT_EQ(lines->CellText(1, 1).substr(0, 3), "323");
    rb::editaMarcas("N", "2", lines);
    EXPECT_EQ(lines->Len(), 3);
  });
  EXPECT_EQ(requests.at(0).length, 30);
  // The title carries the brand as stored, with its padding, so the expected text appends 18
  // blanks after the five letters of MAZDA.
  EXPECT_EQ(requests.at(0).title, W("Digite Línea para marca  ") + "MAZDA" + std::string(18, ' '));
  auto r = rows("DatLinea.dbf", {"MARCA", "LINEA"});
  EXPECT_NE(std::find(r.begin(), r.end(), "MAZDA|CX5"), r.end());
}

// Records go in as RENAULT, MAZDA, FORD. A browse in record order would open on RENAULT; in name
// order it opens on FORD and shows only FIESTA.
TEST_F(Editors, TheBrandsListOpensOnTheFirstBrandByName) {
  // stored last-first: the table's first record is the last brand by name
  add("DatMarca.dbf", {"MARCA"}, {{Value("RENAULT")}, {Value("MAZDA")}, {Value("FORD")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("FORD"), Value("FIESTA")}, {Value("RENAULT"), Value("LOGAN")}},
      "DatLinex.cdx");
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    auto brands = browse(d, 110), lines = browse(d, 111);
    EXPECT_EQ(brands->CellText(1, 1).substr(0, 4), "FORD");
    ASSERT_EQ(lines->Len(), 1);
    EXPECT_EQ(lines->CellText(1, 1).substr(0, 6), "FIESTA");
  });
}

// Duplicate names: refused in the same kind, accepted in another; a rename onto itself is fine.
struct DupCase {
  // Case label, given to SCOPED_TRACE.
  const char* name;
  void (*editor)();
  std::function<void(rb::TDialog&)> act;
  // Tested through *stop at the check below: an empty string means the entry must be written with
  // no refusal.
  const char* stop;  // "" = accepted
};

// The cases share the tables and run in order, so each one sees what the earlier accepted cases
// wrote. "class name as service" adds AUTOMOVIL as a service, for example, and "soat name as
// general" adds SURA to the general list.
TEST_F(Editors, DuplicateNamesAreRefusedWithinTheirKind) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("FORD")}, {Value("MAZDA")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("FORD"), Value("RANGER")}}, "DatLinex.cdx");
  // In ClasifVh, GRUPO "1", "2" and "3" hold classes, services and body types, shown in browses
  // 110, 111 and 112. In DatAsegu, SOAT true holds the SOAT insurers (110) and false the general
  // ones (111).
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}, {Value("PARTICULAR"), Value("2")}, {Value("SEDAN"), Value("3")}});
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("SURA"), Value(true)}, {Value("BOLIVAR"), Value(false)}});
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("FLETES")}}, "TipoIngx.cdx");
  const DupCase cases[] = {
      {"brand", rb::marcaLineaVh, [](rb::TDialog& d) { rb::editaMarcas("N", "1", browse(d, 110)); }, "Marca  FORD  ya existe....."},
      {"line same brand", rb::marcaLineaVh, [](rb::TDialog& d) { rb::editaMarcas("N", "2", browse(d, 111)); },
       "L\xED" "nea  RANGER  ya existe....."},
      {"line other brand", rb::marcaLineaVh,
       [](rb::TDialog& d) {
         browse(d, 110)->GoDown();
         rb::editaMarcas("N", "2", browse(d, 111));
       },
       ""},
      {"class", rb::clasificVh, [](rb::TDialog& d) { rb::editaClasifVh("N", "1", browse(d, 110)); }, "Clase  AUTOMOVIL  ya existe....."},
      {"class name as service", rb::clasificVh, [](rb::TDialog& d) { rb::editaClasifVh("N", "2", browse(d, 111)); }, ""},
      {"service", rb::clasificVh, [](rb::TDialog& d) { rb::editaClasifVh("N", "2", browse(d, 111)); },
       "Tipo de Servicio  PARTICULAR  ya existe....."},
      {"body type", rb::clasificVh, [](rb::TDialog& d) { rb::editaClasifVh("N", "3", browse(d, 112)); },
       "Tipo de Carrocer\xED" "a  SEDAN  ya existe....."},
      {"soat insurer", rb::aseguradoras, [](rb::TDialog& d) { rb::editaAsegur("N", "1", browse(d, 110)); },
       "Aseguradora SOAT  SURA  ya existe....."},
      {"soat name as general", rb::aseguradoras, [](rb::TDialog& d) { rb::editaAsegur("N", "2", browse(d, 111)); }, ""},
      {"general insurer", rb::aseguradoras, [](rb::TDialog& d) { rb::editaAsegur("N", "2", browse(d, 111)); },
       "Aseguradora general  BOLIVAR  ya existe....."},
      {"income type", rb::tipoIngreso, [](rb::TDialog& d) { rb::editaIngr("N", "1", browse(d, 110)); },
       "Tipo de Ingreso  FLETES  ya existe....."},
      {"rename onto itself", rb::tipoIngreso, [](rb::TDialog& d) { rb::editaIngr("M", "1", browse(d, 110)); }, ""},
  };
  // typed[i] is the entry for cases[i]; both arrays hold 12 items in the same order.
  const char* typed[] = {"FORD", "RANGER", "RANGER", "AUTOMOVIL", "AUTOMOVIL", "PARTICULAR", "SEDAN", "SURA", "SURA",
                         "BOLIVAR", "FLETES", "FLETES"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Prompts are cleared for each case, so stops() and p.asked[0] refer to this case alone;
    // `requests` is not cleared and keeps growing.
    p.clear();
    entries = {std::string(typed[i])};
    withEditor(cases[i].editor, cases[i].act);
    auto s = stops();
    if (*cases[i].stop) {
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s[0], cases[i].stop);
      // The refusal is the case's first prompt, so the editor asks nothing before it.
      EXPECT_EQ(p.asked[0].title, kAtencion);
    } else {
      EXPECT_TRUE(s.empty());
    }
  }
  // Only the accepted ones were written.
  EXPECT_EQ(rows("DatMarca.dbf", {"MARCA"}).size(), 2u);
  // The accepted cases add one line, one service and one general insurer. That gives 2 brands, the
  // lines FORD|RANGER and MAZDA|RANGER, 3+1 = 4 classification rows and three insurer rows.
  // TipoIngr keeps its single FLETES because the rename onto itself writes no second record.
  EXPECT_EQ(rows("DatLinea.dbf", {"MARCA", "LINEA"}), (std::vector<std::string>{"FORD|RANGER", "MAZDA|RANGER"}));
  EXPECT_EQ(rows("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}).size(), 4u);
  EXPECT_EQ(rows("DatAsegu.dbf", {"ASEGURAD", "SOAT"}),
            (std::vector<std::string>{"SURA|T", "BOLIVAR|F", "SURA|F"}));
  EXPECT_EQ(rows("TipoIngr.dbf", {"GRUPO"}), std::vector<std::string>{"FLETES"});
}

TEST_F(Editors, ClassificationListsKeepStepWithTheTable) {
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}, {Value("AUTO"), Value("1")}});
  // Both answers are "Si" to the two delete confirmations.
  p.answers = {2, 2};
  entries = {std::string("camion"), std::string("bus")};
  withEditor(rb::clasificVh, [&](rb::TDialog& d) {
    auto b = browse(d, 110);
    // AUTO is a prefix of AUTOMOVIL, so the delete must remove the exact name; the list kept
    // afterwards is AUTOMOVIL alone.
    b->GoDown();  // "AUTO", the beginning of "AUTOMOVIL"
    rb::editaClasifVh("B", "1", b);
    EXPECT_EQ(listTexts("ACLASES2"), std::vector<std::string>{"AUTOMOVIL"});
    rb::editaClasifVh("B", "1", b);  // the only class left
    // listTexts reports a list holding a single blank row as empty. The browse's Len() of 0 shows
    // that row is not counted either.
    EXPECT_TRUE(listTexts("ACLASES2").empty());
    EXPECT_EQ(b->Len(), 0);
    // With the list emptied, the first new class replaces the blank row rather than sitting beside
    // it, and the second is appended after it, so the order is CAMION then BUS.
    rb::editaClasifVh("N", "1", b);  // replaces the empty row
    rb::editaClasifVh("N", "1", b);  // goes to the end, unsorted
    EXPECT_EQ(listTexts("ACLASES2"), (std::vector<std::string>{"CAMION", "BUS"}));
    EXPECT_EQ(b->Len(), 2);
  });
  EXPECT_EQ(p.asked[0].text, "Seguro desea borrar  Clase  AUTO  ?");
  // Both new rows get GRUPO "1", the group of list "1", the classes.
  EXPECT_EQ(rows("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}), (std::vector<std::string>{"CAMION|1", "BUS|1"}));
  EXPECT_EQ(requests.at(0).title, "Digite nombre de la Clase");
}

// AASEGURAD2 backs the SOAT browse 110 and AASEGURADOPC2 the general browse 111.
TEST_F(Editors, InsurerListsAddAtTheEndAndEmptyToNoRows) {
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("MAPFRE"), Value(true)}, {Value("SURA"), Value(true)}, {Value("BOLIVAR"), Value(false)}});
  entries = {std::string("allianz")};
  p.answers = {2};
  withEditor(rb::aseguradoras, [&](rb::TDialog& d) {
    rb::editaAsegur("N", "1", browse(d, 110));
    // ALLIANZ is appended after the sorted MAPFRE and SURA; it is not sorted in until the editor
    // opens again.
    EXPECT_EQ(listTexts("AASEGURAD2"), (std::vector<std::string>{"MAPFRE", "SURA", "ALLIANZ"}));
    rb::editaAsegur("B", "2", browse(d, 111));
    EXPECT_TRUE(listTexts("AASEGURADOPC2").empty());
    EXPECT_EQ(browse(d, 111)->Len(), 0);
  });
  // This confirmation puts two line breaks between the kind and the name, unlike the class
  // confirmation.
  EXPECT_EQ(p.asked[0].text, "Seguro desea borrar  Aseguradora general\r\n\r\nBOLIVAR  ?");
  // Opened again, the list is sorted.
  withEditor(rb::aseguradoras, [&](rb::TDialog&) {
    EXPECT_EQ(listTexts("AASEGURAD2"), (std::vector<std::string>{"ALLIANZ", "MAPFRE", "SURA"}));
  });
}

// FLETE and FLETES are both types, but only FLETES and OTROS have movements, so the in-use check
// must match whole names.
TEST_F(Editors, AnIncomeTypeInUseCannotBeDeleted) {
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("FLETE")}, {Value("FLETES")}, {Value("OTROS")}}, "TipoIngx.cdx");
  add("DATA\\DatIngr1.dbf", {"PLACA", "TIP_ING"}, {{Value("ABC-123"), Value("FLETES")}, {Value("ABC-124"), Value("OTROS")}},
      "DATA\\DatIng1x.cdx");
  // buscaMovim4Ing takes the name padded to 60 characters (5 letters + 55 blanks). It finds
  // OTROS's movement but none for FLETE, even though a FLETES movement exists.
  EXPECT_TRUE(rb::buscaMovim4Ing(std::string("OTROS") + std::string(55, ' ')));
  EXPECT_FALSE(rb::buscaMovim4Ing(std::string("FLETE") + std::string(55, ' ')));
  p.answers = {2, 2};
  withEditor(rb::tipoIngreso, [&](rb::TDialog& d) {
    auto b = browse(d, 110);
    // OTROS is refused after its confirmation. p.asked[0] is that confirmation and p.asked[1] the
    // stop, so the confirmation is asked before the in-use check.
    b->GoBottom();  // OTROS
    rb::editaIngr("B", "1", b);
    // FLETE has no movement, so with the second "Si" it is deleted, leaving FLETES and OTROS.
    b->GoTop();  // FLETE: only "FLETES" is used
    rb::editaIngr("B", "1", b);
  });
  ASSERT_EQ(stops().size(), 1u);
  EXPECT_EQ(stops()[0], "El Tipo de Ingreso que desea eliminar tiene movimientos asociados.\r\n"
                        "Elim\xEDnelos primero del registro de Ingresos.");
  // The in-use stop carries its own title text, not kAtencion.
  EXPECT_EQ(p.asked[1].title, "ATenci\xF3n....");
  EXPECT_EQ(rows("TipoIngr.dbf", {"GRUPO"}), (std::vector<std::string>{"FLETES", "OTROS"}));
}

// The rename changes only the type table: the movement keeps ARRIENDO, and the reloaded list is
// sorted with VIAJES after FLETES.
TEST_F(Editors, RenamingAnIncomeTypeKeepsMovementsAndSortsTheList) {
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("ARRIENDO")}, {Value("FLETES")}}, "TipoIngx.cdx");
  add("DATA\\DatIngr1.dbf", {"PLACA", "TIP_ING"}, {{Value("ABC-123"), Value("ARRIENDO")}}, "DATA\\DatIng1x.cdx");
  entries = {std::string("VIAJES")};
  withEditor(rb::tipoIngreso, [&](rb::TDialog& d) {
    rb::editaIngr("M", "1", browse(d, 110));
    EXPECT_EQ(listTexts("ATIPINGRE2"), (std::vector<std::string>{"FLETES", "VIAJES"}));
  });
  EXPECT_EQ(rows("DATA\\DatIngr1.dbf", {"TIP_ING"}), std::vector<std::string>{"ARRIENDO"});
}

TEST_F(Editors, AModifyOfAnEntryDeletedElsewhereWritesNothingAndReloads) {
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}, {Value("BUS"), Value("1")}});
  entries = {std::string("CAMPERO")};
  withEditor(rb::clasificVh, [&](rb::TDialog& d) {
    // Another workstation deletes "AUTOMOVIL" while the list shows it.
    auto& e = rt::dbf::engine();
    int prevArea = e.current();
    ASSERT_TRUE(e.use(true, "ClasifVh.dbf", "OTHER", 1, false));
    auto* w = e.currentWorkArea();
    w->goTop();
    w->lockRecord(0, true);
    w->deleteRecord();
    w->commit();
    e.close(0);
    e.select(prevArea);
    // The modify finds its record gone, shows the stop and writes nothing. CAMPERO never reaches
    // the table, and the list reloads to BUS only.
    rb::editaClasifVh("M", "1", browse(d, 110));
    EXPECT_EQ(listTexts("ACLASES2"), std::vector<std::string>{"BUS"});
  });
  EXPECT_EQ(stops(), std::vector<std::string>{"El registro fue modificado o borrado en otra terminal."});
  EXPECT_EQ(rows("ClasifVh.dbf", {"CONCEPTO"}), std::vector<std::string>{"BUS"});
}

TEST_F(Editors, EmptyListsAndCancelledEntriesWriteNothing) {
  // The first entry cancels, as if left with "S&alir", and the second is blank; neither may be
  // written.
  entries = {std::nullopt, std::string("   ")};
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    rb::editaMarcas("N", "2", browse(d, 111));  // a line with no brand
    rb::editaMarcas("M", "1", browse(d, 110));
    rb::editaMarcas("B", "1", browse(d, 110));
    rb::editaMarcas("N", "1", browse(d, 110));  // left with "S&alir"
    rb::editaMarcas("N", "1", browse(d, 110));  // blank
  });
  // Five calls ask for only two entries. The new line has no brand to go under, and modify and
  // delete have no brand to act on, so those three ask nothing and prompt nothing.
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_TRUE(p.asked.empty());
  EXPECT_TRUE(rows("DatMarca.dbf", {"MARCA"}).empty());
}

TEST_F(Editors, TheButtonsRunTheirActionsAndSalirCloses) {
  entries = {std::string("KIA")};
  bool closed = false;
  withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
    // WM_COMMAND with the button's id and its window handle, as a click sends it. Button 200 adds
    // a brand from the queued KIA, and 210 closes the dialog.
    kit::SendMessage(d.hWnd, kit::WM_COMMAND, 200, kit::LPARAM(kit::GetDlgItem(d.hWnd, 200)));
    kit::SendMessage(d.hWnd, kit::WM_COMMAND, 210, kit::LPARAM(kit::GetDlgItem(d.hWnd, 210)));
    closed = !kit::IsWindow(d.hWnd) || !kit::IsWindowVisible(d.hWnd);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(rows("DatMarca.dbf", {"MARCA"}), std::vector<std::string>{"KIA"});
  // No work area stays selected after the editor closes, so it closes the tables it opened.
  EXPECT_EQ(rt::dbf::engine().currentWorkArea(), nullptr);  // every table closed
}

// The real entry dialog: the picture upper-cases, the length stops typing.
TEST_F(Editors, TheEntryDialogUpperCasesAndLimitsTheLength) {
  // Drops the fixture's scripted answerer, so askEntry shows the real dialog.
  rb::setEntryDialog(nullptr);
  rb::EntryRequest req;
  req.title = "Linea";
  req.length = 30;
  std::optional<std::string> got;
  kittest::DialogScript script;
  script.expect("Linea", [&](const kit::ModalEvent&) {
    kit::HWND focus = kit::GetFocus();
    // 40 characters are typed into the focused field; the expected 30 upper-case A's show that the
    // length stops the rest and the picture upper-cases each letter.
    QTest::keyClicks(kit::WidgetOf(focus), QString(40, 'a'));
    QCoreApplication::processEvents();
    kit::HWND dlg = kit::GetActiveWindow();
    kit::HWND grabar = 0;
    // The save button is found by its caption among the dialog's children, then clicked like a
    // user would.
    for (kit::HWND c : kit::GetChildren(dlg))
      if (kit::GetWindowText(c) == "&Grabar") grabar = c;
    ASSERT_TRUE(grabar);
    QTest::mouseClick(kit::WidgetOf(grabar), Qt::LeftButton);
  });
  got = rb::askEntry(req);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::string(30, 'A'));
}

// The label's line, descenders included, ends above the entry field: in the narrow and the wide
// name boxes and in the group name box.
TEST_F(Editors, TheEntryLabelEndsAboveTheEntryField) {
  // The real dialog again, so the label and the entry field are real windows with real geometry.
  rb::setEntryDialog(nullptr);
  struct Case {
    const char* title;
    bool wide, nameLayout;
  } cases[] = {{"Digite Marca", false, false},
               {"Digite nombre de Aseguradora SOAT", true, false},
               {"Adicionando nuevo Grupo", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    rb::EntryRequest req;
    req.title = c.title, req.wide = c.wide, req.length = 20;
    // In the name layout the label text is separate from the title, so the label is looked up by
    // req.label rather than by the title.
    if (c.nameLayout) req.nameLayout = true, req.width = 420, req.height = 120, req.label = "Ingrese nombre del Grupo:";
    const std::string labelText = c.nameLayout ? req.label : req.title;
    bool seen = false;
    kittest::DialogScript script;
    script.expect(c.title, [&](const kit::ModalEvent& ev) {
      kit::HWND entry = kit::GetFocus(), label = 0;
      for (kit::HWND h : kit::GetChildren(ev.hWnd))
        if (kit::GetWindowText(h) == labelText) label = h;
      ASSERT_TRUE(label && entry);
      kit::RECT l = kit::GetWindowRect(label), e = kit::GetWindowRect(entry);
      QFontMetrics fm(kit::WidgetOf(label)->font());
      // The label's height must fit a whole font line, descenders included, and its bottom edge
      // may touch but not pass the entry's top.
      EXPECT_GE(l.bottom - l.top, fm.height());  // the whole line
      EXPECT_LE(l.bottom, e.top);                // one past the label's last row
      seen = true;
      // Escape cancels, which is why askEntry must answer nothing below.
      QTest::keyClick(kit::WidgetOf(entry), Qt::Key_Escape);
    });
    EXPECT_FALSE(rb::askEntry(req));
    EXPECT_TRUE(seen);
  }
}

// A record held by another workstation: the retry prompt, and on cancel nothing is written
// and the list stays as it was.
TEST_F(Editors, ARefusedLockWritesNothingAndKeepsTheList) {
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}});
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("SURA"), Value(true)}});
  struct Case {
    const char* name;
    void (*editor)();
    const char* file;
    std::function<void(rb::TDialog&)> act;
    const char* list;
    std::vector<std::string> listAfter;
  };
  const Case cases[] = {
      {"class rename", rb::clasificVh, "ClasifVh.dbf", [](rb::TDialog& d) { rb::editaClasifVh("M", "1", browse(d, 110)); },
       "ACLASES2", {"AUTOMOVIL"}},
      {"class delete", rb::clasificVh, "ClasifVh.dbf", [](rb::TDialog& d) { rb::editaClasifVh("B", "1", browse(d, 110)); },
       "ACLASES2", {"AUTOMOVIL"}},
      {"insurer delete", rb::aseguradoras, "DatAsegu.dbf", [](rb::TDialog& d) { rb::editaAsegur("B", "1", browse(d, 110)); },
       "AASEGURAD2", {"SURA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.clear();
    entries = {std::string("CAMPERO")};
    // The answers are for the delete confirmation, then the retry prompt. The second 2 cancels the
    // retry, so the editor gives up the write.
    p.answers = {2, 2};  // "Si" to a delete question, then cancel the retry prompt
    withEditor(c.editor, [&](rb::TDialog& d) {
      auto& e = rt::dbf::engine();
      int prevArea = e.current();
      // The same table is opened again under the alias OTHER and its first record locked there,
      // which stands for another workstation. The previous selection is then restored so the
      // editor works in its own area.
      ASSERT_TRUE(e.use(true, c.file, "OTHER", 1, false));
      auto* w = e.currentWorkArea();
      w->goTop();
      ASSERT_TRUE(w->lockRecord(0, true));
      e.select(prevArea);
      c.act(d);
      EXPECT_EQ(listTexts(c.list), c.listAfter);
      // OTHER is closed by its alias, which releases the lock before the next case opens the
      // table.
      e.close(e.areaOf("OTHER"));
      e.select(prevArea);
    });
    bool retried = false;
    // Each case must show the retry prompt, found by a fragment of its text anywhere in the
    // prompts asked.
    for (auto& a : p.asked) retried = retried || a.text.find("No puede Obtener un Bloqueo de Registro") != std::string::npos;
    EXPECT_TRUE(retried);
  }
  // After every case the tables still hold only their seeded records, so a refused lock wrote
  // nothing.
  EXPECT_EQ(rows("ClasifVh.dbf", {"CONCEPTO"}), std::vector<std::string>{"AUTOMOVIL"});
  EXPECT_EQ(rows("DatAsegu.dbf", {"ASEGURAD"}), std::vector<std::string>{"SURA"});
}

}  // namespace
