// The expense group and subgroup editor, and the tree page.
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include "controls/treedraw.h"
#include "controls/treeview.h"
#include "controls/widgets.h"
#include "catalogues/testing/fixture.h"
#include "records/records.h"

using namespace cattest;

namespace {

// Returns the selected row's text of a browse with trailing spaces stripped, or an empty string
// when there is no browse, no array data, or the position lies outside 1..size; a row that is
// itself an array gives its first item.
std::string selText(const rb::TXBrowsePtr& b) {
  if (!b || !b->aArrayData || b->nArrayAt < 1 || b->nArrayAt > (long long)b->aArrayData->items.size()) return {};
  // nArrayAt counts from 1, so a browse standing on its second row (nArrayAt 2) reads items[1].
  Value r = b->aArrayData->items[size_t(b->nArrayAt - 1)];
  std::string t = r.isArray() ? r.asArray()->items[0].asString() : r.asString();
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Runs the expense-type editor over TipoEgre.dbf, where a row with an empty SUBGRUPO and a true
// LGRUPO is a group's own row and each other row is one subgroup under its GRUPO.
class Groups : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    rb::registerRecordsFunctions();  // BUSCASUBGRPINGRP and BUSCAMOVIM4GRP
  }
  // Each row comes back as "GRUPO|SUBGRUPO|LGRUPO" with the logical field as T or F, so
  // {COMBUSTIBLE, "", true} reads "COMBUSTIBLE||T".
  static std::vector<std::string> typeRows() { return rows("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"}); }
  // Each inner vector gives GRUPO, SUBGRUPO and LGRUPO in that order, written through the
  // TipoEgrx.cdx index.
  void addRows(std::vector<std::vector<Value>> r) { add("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"}, r, "TipoEgrx.cdx"); }
  // The dialog is not used: the alias is the current work area's, or empty when no area is
  // current.
  static std::string aliasOf(rb::TDialog&) {
    auto* w = rt::dbf::engine().currentWorkArea();
    return w ? w->alias() : std::string();
  }
  // The start action of a dialog showing the tree page alone.
  static Value treePageInit(const rb::TDialogPtr& dlg) {
    // The block holds the dialog only weakly and locks it each time it runs, so it adds no owning
    // reference to the dialog it starts.
    std::weak_ptr<rb::TDialog> wd = dlg;
    return Value(rt::makeBlock([wd](rt::Args) {
      // The locked dialog goes in fifth place among the six arguments to TPages::New.
      Value v[6] = {Value(1), Value(150), Value(400), Value(620), Value(wd.lock()), Value(true)};
      auto pages = rb::TPages::New(rt::Args(v, 6));
      rb::paginaEgr1(pages, "");
      pages->SetOption(1);
      return Value();
    }));
  }
  // Runs the expense-group editor with the browses at hand.
  void withGroups(std::function<void(const std::string& alias, rb::TXBrowsePtr g, rb::TXBrowsePtr s)> body) {
    withEditor(rb::tipoEgreso, [&](rb::TDialog& d) {
      std::string alias;
      // Scans areas 1 to 255 for the first alias starting with "ARRG" in any case; the loop stops
      // as soon as one is found.
      for (int a = 1; a < 256 && alias.empty(); ++a)
        if (auto* w = rt::dbf::engine().area(a); w && rt::upper(w->alias()).rfind("ARRG", 0) == 0) alias = w->alias();
      ASSERT_FALSE(alias.empty());
      // The browses with control ids 110 and 111 are passed as the group and subgroup lists.
      body(alias, browse(d, 110), browse(d, 111));
    });
  }
};

// The typed lowercase name is stored in capitals, both as the group's own row and as a subgroup of
// the same name.
TEST_F(Groups, ANewGroupMakesTwoRowsAndItsOwnSubgroup) {
  entries = {std::string("combustible")};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editGrupo("N", al, g, s);
    EXPECT_EQ(listTexts("AGRUPO"), std::vector<std::string>{"COMBUSTIBLE"});
    EXPECT_EQ(listTexts("ASUBGRUPO2"), std::vector<std::string>{"COMBUSTIBLE"});
    EXPECT_EQ(s->Len(), 1);
  });
  EXPECT_EQ(typeRows(), (std::vector<std::string>{"COMBUSTIBLE||T", "COMBUSTIBLE|COMBUSTIBLE|F"}));
  // Exactly one name request: in capitals, at most 60 characters.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Adicionando nuevo Grupo");
  EXPECT_EQ(requests[0].label, "Ingrese nombre del Grupo:");
  EXPECT_TRUE(requests[0].upper);
  EXPECT_EQ(requests[0].length, 60);
}

// The prompts take the answers in order: asked[0] confirms the group, asked[1] is the refusal,
// asked[2] confirms the subgroup.
TEST_F(Groups, AGroupGoesOnlyAfterItsSubgroups) {
  addRows({{Value("COMBUSTIBLE"), Value(""), Value(true)}, {Value("COMBUSTIBLE"), Value("COMBUSTIBLE"), Value(false)}});
  p.answers = {2, 2, 2};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editGrupo("B", al, g, s);
    EXPECT_EQ(stops(), std::vector<std::string>{"El Grupo tiene SubGrupos asociados.\r\nPor favor elimine primero los SubGrupos."});
    EXPECT_EQ(p.asked.back().title, "ATenci\xF3n....");
    rb::editSGrup("B", al, g, s);
    EXPECT_TRUE(listTexts("ASUBGRUPO2").empty());
    rb::editGrupo("B", al, g, s);  // the last group
    EXPECT_TRUE(listTexts("AGRUPO").empty());
    EXPECT_EQ(g->Len(), 0);
  });
  EXPECT_EQ(p.asked[0].text, "Seguro desea borrar Grupo  'COMBUSTIBLE'  ?");
  EXPECT_EQ(p.asked[2].text, "Seguro desea borrar SubGrupo  'COMBUSTIBLE'  ?");
  // Once both deletes go through, no row is left in the table.
  EXPECT_TRUE(typeRows().empty());
}

// REPUESTOS sits under both LLANTAS and MOTOR, and its only movement is under MOTOR, yet deleting
// it from LLANTAS is refused.
TEST_F(Groups, ASubgroupUsedUnderAnyGroupCannotBeDeleted) {
  addRows({{Value("LLANTAS"), Value(""), Value(true)}, {Value("LLANTAS"), Value("REPUESTOS"), Value(false)},
           {Value("MOTOR"), Value(""), Value(true)}, {Value("MOTOR"), Value("REPUESTOS"), Value(false)}});
  add("DATA\\DatEgre1.dbf", {"PLACA", "TIP_EGR", "SUBT_EGR"}, {{Value("ABC-123"), Value("MOTOR"), Value("REPUESTOS")}},
      "DATA\\DatEgr1x.cdx");
  p.answers = {2};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    // LLANTAS is selected, so the refusal cannot come from the selected group's own movements.
    EXPECT_EQ(selText(g), "LLANTAS");
    rb::editSGrup("B", al, g, s);
  });
  EXPECT_EQ(stops(), std::vector<std::string>{"El subgrupo tiene movimientos asociados.\r\nElim\xEDnelos primero del registro de Egresos."});
  // All four rows remain after the refusal.
  EXPECT_EQ(typeRows().size(), 4u);
}

TEST_F(Groups, SubgroupNamesKeepTheirCaseAndRenamesRefuseTakenNames) {
  addRows({{Value("VARIOS"), Value(""), Value(true)}, {Value("VARIOS"), Value("VARIOS"), Value(false)}});
  // The entries are used in order: the new subgroup, then the refused rename, then the accepted
  // one.
  entries = {std::string("Peajes"), std::string("VARIOS"), std::string("Parqueo")};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editSGrup("N", al, g, s);
    EXPECT_EQ(listTexts("ASUBGRUPO2"), (std::vector<std::string>{"Peajes", "VARIOS"}));
    s->GoTop();  // "Peajes"
    rb::editSGrup("M", al, g, s);  // onto "VARIOS": taken (the list then stands on "VARIOS")
    // After the refused rename the list stands on "VARIOS", so it goes back to the top to rename
    // "Peajes".
    s->GoTop();
    rb::editSGrup("M", al, g, s);  // "Parqueo"
    EXPECT_EQ(listTexts("ASUBGRUPO2"), (std::vector<std::string>{"Parqueo", "VARIOS"}));
  });
  EXPECT_EQ(stops(), std::vector<std::string>{"Grupo  VARIOS  ya existe....."});
  // Subgroup name requests do not force capitals, which is how "Peajes" keeps its case.
  EXPECT_FALSE(requests.at(0).upper);
  auto r = typeRows();
  EXPECT_NE(std::find(r.begin(), r.end(), "VARIOS|Parqueo|F"), r.end());
}

// The new name goes into the GRUPO field of the group's own row and of each of its subgroup rows.
TEST_F(Groups, RenamingAGroupTakesItsSubgroupsAlong) {
  addRows({{Value("COMBUSTIBLE"), Value(""), Value(true)}, {Value("COMBUSTIBLE"), Value("ACPM"), Value(false)},
           {Value("COMBUSTIBLE"), Value("GASOLINA"), Value(false)}});
  entries = {std::string("combustibles")};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editGrupo("M", al, g, s);
    EXPECT_EQ(listTexts("AGRUPO"), std::vector<std::string>{"COMBUSTIBLES"});
    EXPECT_EQ(listTexts("ASUBGRUPO2"), (std::vector<std::string>{"ACPM", "GASOLINA"}));
  });
  EXPECT_EQ(typeRows(), (std::vector<std::string>{"COMBUSTIBLES||T", "COMBUSTIBLES|ACPM|F", "COMBUSTIBLES|GASOLINA|F"}));
}

// Nothing is written while any of the group's rows is locked elsewhere, including the group row,
// which is itself free.
TEST_F(Groups, AGroupRenameWaitsForEveryLockAndCancelWritesNothing) {
  addRows({{Value("COMBUSTIBLE"), Value(""), Value(true)}, {Value("COMBUSTIBLE"), Value("ACPM"), Value(false)}});
  entries = {std::string("OTRO")};
  p.answers = {2};  // cancel the retry prompt
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    // Another workstation holds the subgroup row.
    auto& e = rt::dbf::engine();
    // The editor's area is remembered so it can be made current again after opening the second
    // handle.
    int prevArea = e.current();
    ASSERT_TRUE(e.use(true, "TipoEgre.dbf", "OTHER", 1, false));
    auto* w = e.currentWorkArea();
    // Record 2 is the ACPM subgroup row, the second row added.
    w->goTo(2);
    ASSERT_TRUE(w->lockRecord(2, true));
    // Makes the editor's area current again before the rename runs.
    e.select(prevArea);
    rb::editGrupo("M", al, g, s);
    EXPECT_EQ(listTexts("AGRUPO"), std::vector<std::string>{"COMBUSTIBLE"});
    // Closing the OTHER area drops its lock; the editor's area is then selected again for what
    // follows.
    e.close(e.areaOf("OTHER"));
    e.select(prevArea);
  });
  ASSERT_FALSE(p.asked.empty());
  EXPECT_NE(p.asked[0].text.find("No puede Obtener un Bloqueo de Registro en este Momento."), std::string::npos);
  EXPECT_EQ(typeRows(), (std::vector<std::string>{"COMBUSTIBLE||T", "COMBUSTIBLE|ACPM|F"}));
}

// "beta" becomes BETA, which matches an existing group: nothing is asked or written, and the
// selection moves to that group.
TEST_F(Groups, AddingAnExistingNameChangesNothingAndSelectsIt) {
  addRows({{Value("ALFA"), Value(""), Value(true)}, {Value("ALFA"), Value("ALFA"), Value(false)},
           {Value("BETA"), Value(""), Value(true)}, {Value("BETA"), Value("BETA"), Value(false)}});
  entries = {std::string("beta")};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editGrupo("N", al, g, s);
    EXPECT_EQ(selText(g), "BETA");
  });
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(typeRows().size(), 4u);
}

// With an empty table, change and delete of a group and a new subgroup all return without asking
// for a name or prompting.
TEST_F(Groups, EmptyListsWriteNothing) {
  entries = {std::string("X"), std::string("Y")};
  withGroups([&](const std::string& al, rb::TXBrowsePtr g, rb::TXBrowsePtr s) {
    rb::editGrupo("M", al, g, s);
    rb::editGrupo("B", al, g, s);
    rb::editSGrup("N", al, g, s);  // no group
  });
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(p.asked.empty());
  EXPECT_TRUE(typeRows().empty());
}

// Displayed names are cut to 50 characters, while the node's Cargo keeps the whole name after
// "Grupo:  " and before two spaces.
TEST_F(Groups, TheTreeShowsGroupsAndSubgroupsCutTo50) {
  std::string longName(58, 'L');
  addRows({{Value(longName), Value(""), Value(true)}, {Value(longName), Value("Tanqueo"), Value(false)},
           {Value("ZETA"), Value(""), Value(true)}});
  auto dlg = rb::TDialog::New(0, 0, 400, 620, "x", "", {}, false, {}, {}, {}, nullptr, nullptr, true);
  rb::TXBrowsePtr none;
  Value init = treePageInit(dlg);
  // The test reads the page's tree back from the public OTREE2.
  rt::declarePublic("OTREE2");
  kittest::DialogScript script;
  // Runs while dialog "x" is open: waits until the tree exists, then ends the dialog so
  // ActivateDlg returns.
  script.expect("x", [dlg](const kit::ModalEvent&) {
    // The page builds its tree when it first paints.
    kit::RunLoopUntil([] { return rt::getVar("OTREE2").as<rb::TTreeView>() != nullptr; });
    dlg->End();
  });
  dlg->ActivateDlg({}, {}, {}, true, {}, true, init);
  auto tree = rt::getVar("OTREE2").as<rb::TTreeView>();
  ASSERT_TRUE(tree);
  // The root's first child is the "Tipo de Egresos" node; groups hang under it and subgroups under
  // their group.
  auto top = tree->GetRoot()->FirstChild;
  ASSERT_TRUE(top);
  EXPECT_EQ(top->GetText(), "Tipo de Egresos");
  auto g1 = top->FirstChild;
  ASSERT_TRUE(g1);
  EXPECT_EQ(g1->GetText(), std::string(50, 'L'));
  EXPECT_EQ(g1->Cargo.asString(), "Grupo:  " + longName + "  ");
  ASSERT_TRUE(g1->FirstChild);
  // Only the first 7 characters are compared, since the shown text may hold more after the name.
  EXPECT_EQ(g1->FirstChild->GetText().substr(0, 7), "Tanqueo");
  // Clearing OTREE2 leaves the variable no longer holding this test's tree.
  rt::setVar("OTREE2", Value());
}

// Accented capitals keep their accents: the group row's drawn text lies inside its row box,
// its top row (the accents) below the box's top edge, where a clip would cut it.
TEST_F(Groups, TheTreeDrawsAccentedCapitalsWhole) {
  const std::string name = "\xC1\xC9\xCD\xD3\xDA \xD1" "AND\xDA";
  // A single group row, so link 1 of the tree is that group.
  addRows({{Value(name), Value(""), Value(true)}});
  auto dlg = rb::TDialog::New(0, 0, 400, 620, "x", "", {}, false, {}, {}, {}, nullptr, nullptr, true);
  Value init = treePageInit(dlg);
  rt::declarePublic("OTREE2");
  // -1 stands for no ink found yet.
  int inkTop = -1, inkBottom = -1;
  kit::RECT row{};
  kittest::DialogScript script;
  script.expect("x", [&](const kit::ModalEvent&) {
    kit::RunLoopUntil([] { return rt::getVar("OTREE2").as<rb::TTreeView>() != nullptr; });
    auto tree = rt::getVar("OTREE2").as<rb::TTreeView>();
    ASSERT_TRUE(tree->GetLinkAt(1));
    ASSERT_EQ(tree->GetLinkAt(1)->GetText().substr(0, name.size()), name);
    // The rows' rectangles are in the list's viewport.
    auto list = qobject_cast<QAbstractScrollArea*>(kit::WidgetOf(tree->hWnd));
    ASSERT_TRUE(list);
    QImage img = list->viewport()->grab().toImage();
    row = rb::LbGetRect(tree->hWnd, 1);
    // Only the span of the name's text is scanned, from 2 pixels past the text start for the
    // name's drawn width.
    int left = tree->TextStart(1) + 2, right = left + tree->TextWidth(name);
    // The background is sampled at the image's middle column on the row's top line.
    QColor back = img.pixelColor(img.width() / 2, row.top);
    // Scanning stops at the row's bottom or the image's last line, whichever comes first.
    for (int y = row.top; y < std::min(int(row.bottom), img.height()); ++y)
      for (int x = left; x < right; ++x)
        if (img.pixelColor(x, y) != back) {
          if (inkTop < 0) inkTop = y;
          inkBottom = y;
          break;
        }
    dlg->End();
  });
  dlg->ActivateDlg({}, {}, {}, true, {}, true, init);
  rt::setVar("OTREE2", Value());
  ASSERT_GE(inkTop, 0);
  // Ink starting below the row's top and ending above its bottom shows that neither the accents
  // nor the letters are cut by the row box.
  EXPECT_GT(inkTop, row.top);
  EXPECT_LT(inkBottom, row.bottom);
  EXPECT_GE(inkBottom - inkTop + 1, 10);  // accents over the capitals (eight rows alone)
}

// The records window shows the tree on its "Tipo Egresos" page (it calls PAGINAEGR1 by name).
TEST_F(Groups, TheRecordsWindowShowsTheTreePage) {
  addRows({{Value("COMBUSTIBLE GASOLINA"), Value(""), Value(true)}, {Value("COMBUSTIBLE GASOLINA"), Value("TANQUEO"), Value(false)}});
  bool saw = false;
  kittest::DialogScript script;
  // Runs once the "Control Fichas" window opens from fichas() below.
  script.expect("Control Fichas", [&](const kit::ModalEvent&) {
    auto d = rb::openRecordsWindow();
    ASSERT_TRUE(d);
    std::shared_ptr<rb::TPages> pages;
    // Keeps the last TPages found among the window's controls.
    for (auto& c : d->aControls)
      if (auto pg = std::dynamic_pointer_cast<rb::TPages>(c)) pages = pg;
    // The pages are all added before the window shows.
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->aDialogs.size(), 6u);
    // The page builds its tree when it first paints, while the window lets messages through.
    pages->SetOption(5);
    kit::RunLoopUntil([] { return rt::getVar("OTREE2").as<rb::TTreeView>() != nullptr; });
    auto tree = rt::getVar("OTREE2").as<rb::TTreeView>();
    auto top = tree->GetRoot()->FirstChild;
    ASSERT_TRUE(top && top->FirstChild);
    EXPECT_EQ(top->FirstChild->GetText().substr(0, 20), "COMBUSTIBLE GASOLINA");
    ASSERT_TRUE(top->FirstChild->FirstChild);
    // The subgroup node's Cargo starts with the stored name in capitals.
    EXPECT_EQ(top->FirstChild->FirstChild->Cargo.asString().substr(0, 7), "TANQUEO");
    saw = true;
    // "Salir", the last label.
    std::shared_ptr<rb::TSTSay> salir;
    for (auto& c : d->aControls)
      if (auto l = std::dynamic_pointer_cast<rb::TSTSay>(c)) salir = l;
    ASSERT_TRUE(salir);
    // A press and release at (3,3) inside the label click it, closing the window so fichas() can
    // return.
    kit::SendMessage(salir->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
    kit::SendMessage(salir->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
  });
  rb::fichas();
  script.finish();
  // Shows that the checks in the handler ran at all.
  EXPECT_TRUE(saw);
}

}  // namespace

namespace {

// The name dialog of a new group, on its textured brush: the label's text is drawn on the
// texture (no band of another colour behind it) and ends above the entry, clear of it.
TEST_F(Groups, TheNameLabelIsDrawnOnTheTextureClearOfTheEntry) {
  // With nullptr set, the editor opens the real name dialog, which the second handler inspects.
  rb::setEntryDialog(nullptr);
  bool checked = false;
  kittest::DialogScript script;
  script.expect(editorName(rb::tipoEgreso), [&](const kit::ModalEvent&) {
    auto d = rb::editorDialog();
    ASSERT_TRUE(d && d->hWnd);
    // SendMessage runs the command before it returns, so the name dialog opens, is checked and is
    // closed inside this handler; End comes after.
    kit::SendMessage(d->hWnd, kit::WM_COMMAND, 200, kit::LPARAM(kit::GetDlgItem(d->hWnd, 200)));  // "&1 Nuevo"
    d->End();
  });
  script.expect("Adicionando nuevo Grupo", [&](const kit::ModalEvent& e) {
    // Lets pending paints finish before the dialog is grabbed.
    QCoreApplication::processEvents();
    QWidget *label = nullptr, *entry = nullptr;
    // Finds the label by its text and the entry by the window class EDIT, in any case.
    for (kit::HWND c : kit::GetChildren(e.hWnd)) {
      if (kit::GetWindowText(c) == "Ingrese nombre del Grupo:") label = kit::WidgetOf(c);
      else if (rt::upper(kit::GetClassName(c)) == "EDIT") entry = kit::WidgetOf(c);
    }
    QWidget* dlg = kit::WidgetOf(e.hWnd);
    ASSERT_TRUE(label && entry && dlg);
    // The dialog with and without the label: outside the text's ink they are the same.
    QImage with = dlg->grab().toImage();
    label->hide();
    QImage without = dlg->grab().toImage();
    label->show();
    QRect lr(label->mapTo(dlg, QPoint(0, 0)), label->size());
    int entryTop = entry->mapTo(dlg, QPoint(0, 0)).y();
    // The right edge of the text's ink is its advance plus 4 pixels of leeway.
    int textRight = lr.left() + QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Ingrese nombre del Grupo:")) + 4;
    int changedBesideText = 0, lowestInk = -1;
    for (int y = lr.top(); y <= lr.bottom(); ++y)
      for (int x = lr.left(); x <= lr.right(); ++x) {
        if (with.pixel(x, y) == without.pixel(x, y)) continue;
        // A changed pixel right of the text would mean the label paints a band of its own behind
        // the text.
        if (x > textRight) ++changedBesideText;
        else lowestInk = std::max(lowestInk, y);
      }
    EXPECT_EQ(changedBesideText, 0);
    EXPECT_GE(lowestInk, 0);
    // The lowest ink must be at least two pixels above the entry's top.
    EXPECT_LT(lowestInk, entryTop - 1) << "the text touches the entry";
    checked = true;
    // Escape on the focused widget cancels the name dialog.
    QTest::keyClick(kit::WidgetOf(kit::GetFocus()), Qt::Key_Escape);
  });
  rb::tipoEgreso();
  script.finish();
  EXPECT_TRUE(checked);
}

}  // namespace
