// Two workstations on one program folder: a second process works on the same tables.
#include <algorithm>
#include <functional>
#include <string>

#include "controls/button.h"
#include "dbf/path.h"
#include "catalogues/testing/fixture.h"
#include "records/records.h"
#include "tables/testing/other_program.h"

using rt::W;

using namespace cattest;
using rbtesting::OtherProgram;

namespace {

// An editor of a list of names: the table it edits, that table's index, the field of the
// name and the list that shows the names.
struct NameList {
  const char* what;
  void (*editor)();
  const char *file, *index, *field;
  int listId;
};
const NameList kClasses{"class", rb::clasificVh, "ClasifVh.dbf", nullptr, "CONCEPTO", 110};
const NameList kInsurers{"insurer", rb::aseguradoras, "DatAsegu.dbf", nullptr, "ASEGURAD", 110};
const NameList kIncomeTypes{"income type", rb::tipoIngreso, "TipoIngr.dbf", "TipoIngx.cdx", "GRUPO", 110};
const NameList kGroups{"group", rb::tipoEgreso, "TipoEgre.dbf", "TipoEgrx.cdx", "GRUPO", 110};
const NameList kSubgroups{"subgroup", rb::tipoEgreso, "TipoEgre.dbf", "TipoEgrx.cdx", "SUBGRUPO", 111};

class Workstations : public CatalogueTest {
 protected:
  // The lists of names, each holding ALFA, BUS and TAXI; the expense group TAXI holds three
  // subgroups named so too.
  void addNameLists() {
    add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("ALFA"), Value("1")}, {Value("BUS"), Value("1")}, {Value("TAXI"), Value("1")}});
    add("DatAsegu.dbf", {"ASEGURAD", "SOAT"},
        {{Value("ALFA"), Value(true)}, {Value("BUS"), Value(true)}, {Value("TAXI"), Value(true)}});
    add("TipoIngr.dbf", {"GRUPO"}, {{Value("ALFA")}, {Value("BUS")}, {Value("TAXI")}}, "TipoIngx.cdx");
    add("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"},
        {{Value("ALFA"), Value(""), Value(true)}, {Value("BUS"), Value(""), Value(true)}, {Value("TAXI"), Value(""), Value(true)},
         {Value("TAXI"), Value("ALFA"), Value(false)}, {Value("TAXI"), Value("BUS"), Value(false)},
         {Value("TAXI"), Value("TAXI"), Value(false)}},
        "TipoEgrx.cdx");
  }
};

// The other workstation's own engine work, outside this process's areas: file opened shared in
// an area of its own, with index; nullptr when it did not open.
rt::dbf::WorkArea* otherOpens(const char* file, const char* index) {
  rb::detachTerminal();
  auto& e = rt::dbf::engine();
  e.closeAll();
  if (!e.use(true, file, "OTHER", 1, false)) return nullptr;
  auto* w = e.currentWorkArea();
  if (index) w->orderListAdd(index);
  return w;
}

void otherAppends(const char* file, const char* index, std::vector<const char*> fields, std::vector<Value> values) {
  auto* w = otherOpens(file, index);
  if (!w) return;
  auto& e = rt::dbf::engine();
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
  EXPECT_EQ(stops(), std::vector<std::string>{"El registro fue modificado o borrado en otra terminal."});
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

// The other workstation locks each live record of file whose field holds `name` (trimmed), runs
// change on it and writes it.
void otherChanges(const char* file, const char* index, const char* field, const std::string& name,
                  const std::function<void(rt::dbf::WorkArea&)>& change) {
  auto* w = otherOpens(file, index);
  if (!w) return;
  auto& e = rt::dbf::engine();
  for (uint32_t r = 1; r <= w->recCount(); ++r) {
    w->goTo(r);
    if (w->deleted() || rt::trimSpaces(w->fieldGet(w->fieldPos(field)).asString()) != name || !w->lockRecord(0, true)) continue;
    change(*w);
    w->commit();
    w->unlock(0);
  }
  e.close(0);
}

void otherRenames(const char* file, const char* index, const char* field, const std::string& from, const std::string& to) {
  otherChanges(file, index, field, from, [&](rt::dbf::WorkArea& w) { w.fieldPut(w.fieldPos(field), Value(to)); });
}

void otherDeletes(const char* file, const char* index, const char* field, const std::string& name) {
  otherChanges(file, index, field, name, [](rt::dbf::WorkArea& w) { w.deleteRecord(); });
}

// The alias of the expense-group editor's own work area.
std::string groupsAlias() {
  for (int a = 1; a < 256; ++a)
    if (auto* w = rt::dbf::engine().area(a); w && rt::upper(w->alias()).rfind("ARRG", 0) == 0) return w->alias();
  return {};
}

// While the name dialog of a modify is open, the other workstation renames the entry (from
// "ALFA" to "BETA", then to "EPSILON", then to "DELTA"); this one types "GAMMA". "Tomar los
// grabados" and Esc write nothing and the list shows the other's name; "Conservar los míos"
// writes "GAMMA" over it.
TEST_F(Workstations, ARenameOverARenameMadeElsewhereAsksFirst) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("ALFA")}}, "DatMarcx.cdx");
  add("DatMarca.dbf", {"MARCA"}, {{Value("MAZDA")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("MAZDA"), Value("ALFA")}}, "DatLinex.cdx");
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("ALFA"), Value("1")}});
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("ALFA"), Value(true)}});
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("ALFA")}}, "TipoIngx.cdx");
  add("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"},
      {{Value("ALFA"), Value(""), Value(true)}, {Value("ALFA"), Value("UNO"), Value(false)}, {Value("ZETA"), Value(""), Value(true)},
       {Value("ZETA"), Value("ALFA"), Value(false)}},
      "TipoEgrx.cdx");
  struct Case {
    const char* what;
    void (*editor)();
    std::function<void(rb::TDialog&)> modify;
    const char *file, *index, *field;
    std::vector<const char*> shownFields;
    std::function<std::vector<std::string>(const std::string&)> rowsWith;  // the rows with the entry named so
    int listId;                                                             // the list that shows the entry
  };
  auto one = [](const std::string& n) { return std::vector<std::string>{n}; };
  const Case cases[] = {
      {"brand", rb::marcaLineaVh, [](rb::TDialog& d) { rb::editaMarcas("M", "1", browse(d, 110)); }, "DatMarca.dbf",
       "DatMarcx.cdx", "MARCA", {"MARCA"}, [](const std::string& n) { return std::vector<std::string>{n, "MAZDA"}; }, 110},
      {"line", rb::marcaLineaVh,
       [](rb::TDialog& d) {
         browse(d, 110)->GoBottom();  // MAZDA
         rb::editaMarcas("M", "2", browse(d, 111));
       },
       "DatLinea.dbf", "DatLinex.cdx", "LINEA", {"MARCA", "LINEA"},
       [](const std::string& n) { return std::vector<std::string>{"MAZDA|" + n}; }, 111},
      {"class", rb::clasificVh, [](rb::TDialog& d) { rb::editaClasifVh("M", "1", browse(d, 110)); }, "ClasifVh.dbf", nullptr,
       "CONCEPTO", {"CONCEPTO"}, one, 110},
      {"insurer", rb::aseguradoras, [](rb::TDialog& d) { rb::editaAsegur("M", "1", browse(d, 110)); }, "DatAsegu.dbf", nullptr,
       "ASEGURAD", {"ASEGURAD"}, one, 110},
      {"income type", rb::tipoIngreso, [](rb::TDialog& d) { rb::editaIngr("M", "1", browse(d, 110)); }, "TipoIngr.dbf",
       "TipoIngx.cdx", "GRUPO", {"GRUPO"}, one, 110},
      {"group", rb::tipoEgreso, [](rb::TDialog& d) { rb::editGrupo("M", groupsAlias(), browse(d, 110), browse(d, 111)); },
       "TipoEgre.dbf", "TipoEgrx.cdx", "GRUPO", {"GRUPO", "SUBGRUPO"},
       [](const std::string& n) { return std::vector<std::string>{n + "|", n + "|UNO", "ZETA|", "ZETA|ALFA"}; }, 110},
      {"subgroup", rb::tipoEgreso,
       [](rb::TDialog& d) {
         browse(d, 110)->GoBottom();  // ZETA, its subgroup ALFA
         rb::editSGrup("M", groupsAlias(), browse(d, 110), browse(d, 111));
       },
       "TipoEgre.dbf", "TipoEgrx.cdx", "SUBGRUPO", {"GRUPO", "SUBGRUPO"},
       // (after the group case: its group is "GAMMA")
       [](const std::string& n) { return std::vector<std::string>{"GAMMA|", "GAMMA|UNO", "ZETA|", "ZETA|" + n}; }, 111},
  };
  for (const auto& c : cases) {
    std::string storedName = "ALFA";
    for (int answer : {2, 0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (answer == 2 ? ": take the stored name" : answer == 0 ? ": Esc" : ": keep mine"));
      p.clear();
      const std::string theirs = answer == 2 ? "BETA" : answer == 0 ? "EPSILON" : "DELTA";
      const std::string saved = answer == 1 ? "GAMMA" : theirs;
      std::vector<std::string> listed;
      rb::setEntryDialog([&](const rb::EntryRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(rt::trimSpaces(r.initial), storedName);
        OtherProgram other([&] { otherRenames(c.file, c.index, c.field, storedName, theirs); });
        return std::string("GAMMA");
      });
      p.answers = {answer};
      withEditor(c.editor, [&](rb::TDialog& d) {
        c.modify(d);
        for (auto& r : browse(d, c.listId)->aRows) listed.push_back(rt::trimSpaces(r.aText.at(0)));
      });
      EXPECT_EQ(p.count("alert"), 1u);
      for (auto& a : p.asked)
        if (a.kind == "alert") {
          EXPECT_EQ(a.text.rfind(W("El registro fue modificado en otra terminal mientras usted lo editaba.")), 0u);
        }
      EXPECT_TRUE(stops().empty());
      // The list shows the entry as stored now, under no other name.
      EXPECT_NE(std::find(listed.begin(), listed.end(), saved), listed.end()) << saved;
      for (const std::string& other : {storedName, theirs, std::string("GAMMA")}) {
        if (other == saved) continue;
        EXPECT_EQ(std::find(listed.begin(), listed.end(), other), listed.end()) << other;
      }
      storedName = saved;
      auto r = rows(c.file, c.shownFields);
      std::sort(r.begin(), r.end());
      EXPECT_EQ(r, c.rowsWith(storedName));
    }
  }
}

// Another workstation deletes the entry under the list's cursor: "Modificar" and "Borrar" say
// so (a list of names alone cannot tell a deleted entry from a renamed one), show the list
// without it and ask nothing.
TEST_F(Workstations, ModifyOrDeleteOfAnEntryDeletedElsewhereAsksNothing) {
  rb::registerRecordsFunctions();  // the group editor's look-ups
  add("DatMarca.dbf", {"MARCA"}, {{Value("ALFA")}, {Value("BETA")}, {Value("GAMA")}}, "DatMarcx.cdx");
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("ALFA"), Value(true)}, {Value("BETA"), Value(true)}, {Value("GAMA"), Value(true)}});
  add("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"},
      {{Value("ALFA"), Value(""), Value(true)}, {Value("BETA"), Value(""), Value(true)}, {Value("GAMA"), Value(""), Value(true)}},
      "TipoEgrx.cdx");
  struct Case {
    const char* what;
    void (*editor)();
    const char *file, *index, *field;
    std::function<void(rb::TDialog&, const char* mode)> act;
    const char* told;
  };
  const char* deleted = "El registro ya no existe: fue borrado en otra terminal.";
  const char* changedOrDeleted = "El registro fue modificado o borrado en otra terminal.";
  const Case cases[] = {
      {"brand", rb::marcaLineaVh, "DatMarca.dbf", "DatMarcx.cdx", "MARCA",
       [](rb::TDialog& d, const char* m) {
         auto b = browse(d, 110);
         int y = b->nHeadHeight() + b->nDataHeight() + 2;  // the second row, as it still shows
         kit::SendMessage(b->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(20, y));
         rb::editaMarcas(m, "1", b);
       },
       deleted},
      {"insurer", rb::aseguradoras, "DatAsegu.dbf", nullptr, "ASEGURAD",
       [](rb::TDialog& d, const char* m) {
         auto b = browse(d, 110);
         b->GoTop();
         b->GoDown();
         rb::editaAsegur(m, "1", b);
       },
       changedOrDeleted},
      {"group", rb::tipoEgreso, "TipoEgre.dbf", "TipoEgrx.cdx", "GRUPO",
       [](rb::TDialog& d, const char* m) {
         auto b = browse(d, 110);
         b->GoTop();
         b->GoDown();
         rb::editGrupo(m, groupsAlias(), b, browse(d, 111));
       },
       changedOrDeleted},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"M", "B"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      p.clear();
      entries = {std::string("OTRO")};
      withEditor(c.editor, [&](rb::TDialog& d) {
        // The second entry as the list shows it (the first is always ALFA) goes elsewhere.
        std::string second = rows(c.file, {c.field}).at(1);
        { OtherProgram other([&] { otherDeletes(c.file, c.index, c.field, second); }); }
        c.act(d, mode);
      });
      EXPECT_EQ(stops(), std::vector<std::string>{c.told});
      EXPECT_EQ(p.count("alert"), 0u);
      EXPECT_EQ(entries.size(), 1u) << "no name asked";
    }
    // Two deleted elsewhere; ALFA stays.
    EXPECT_EQ(rows(c.file, {c.field}), std::vector<std::string>{"ALFA"});
  }
}

}  // namespace

namespace {

// The text of the row under a list's cursor, as the list shows it.
std::string cursorText(const rb::TXBrowsePtr& b) {
  if (!b || b->aRows.empty() || b->nRowSel < 1 || b->nRowSel > int(b->aRows.size())) return "<no row>";
  return rt::trimSpaces(b->aRows[size_t(b->nRowSel - 1)].aText.at(0));
}

// A brand or line renamed on the other workstation before "Modificar": the entry dialog starts
// from the stored name and the list's row shows it meanwhile; after the dialog, cancelled or
// saved, the row shows what is stored (the other may have renamed it again in between).
TEST_F(Workstations, AModifiedBrandOrLineShowsInTheListAsStored) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("ALFA")}, {Value("MAZDA")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("MAZDA"), Value("ALFA")}, {Value("MAZDA"), Value("ZETA")}},
      "DatLinex.cdx");
  struct Case {
    const char* what;
    const char *file, *index, *field;
    int listId;
    std::function<void(rb::TDialog&)> modify;
  };
  const Case cases[] = {
      {"brand", "DatMarca.dbf", "DatMarcx.cdx", "MARCA", 110, [](rb::TDialog& d) { rb::editaMarcas("M", "1", browse(d, 110)); }},
      {"line", "DatLinea.dbf", "DatLinex.cdx", "LINEA", 111,
       [](rb::TDialog& d) {
         browse(d, 110)->GoBottom();  // MAZDA
         rb::editaMarcas("M", "2", browse(d, 111));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.clear();
    withEditor(rb::marcaLineaVh, [&](rb::TDialog& d) {
      auto list = browse(d, c.listId);
      // Cancelled, the other renaming it again while the dialog is open.
      { OtherProgram other([&] { otherRenames(c.file, c.index, c.field, "ALFA", "BETA"); }); }
      std::string shownInDialog;
      rb::setEntryDialog([&](const rb::EntryRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(rt::trimSpaces(r.initial), "BETA");
        shownInDialog = cursorText(list);
        OtherProgram other([&] { otherRenames(c.file, c.index, c.field, "BETA", "CHARLIE"); });
        return std::nullopt;
      });
      c.modify(d);
      EXPECT_EQ(shownInDialog, "BETA");
      EXPECT_EQ(cursorText(list), "CHARLIE");
      // Saved.
      { OtherProgram other([&] { otherRenames(c.file, c.index, c.field, "CHARLIE", "DELTA"); }); }
      rb::setEntryDialog([&](const rb::EntryRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(rt::trimSpaces(r.initial), "DELTA");
        shownInDialog = cursorText(list);
        return std::string("ECO");
      });
      c.modify(d);
      EXPECT_EQ(shownInDialog, "DELTA");
      EXPECT_EQ(cursorText(list), "ECO");
    });
    EXPECT_EQ(p.count("alert"), 0u);
    EXPECT_TRUE(stops().empty());
  }
}

// The other workstation renames the entry while this one's entry dialog is open and the user
// cancels it: the list shows the entry as stored, on the row the user was on.
TEST_F(Workstations, ACancelledModifyShowsTheEntryAsStoredElsewhere) {
  addNameLists();
  struct Case : NameList {
    std::function<void(rb::TDialog&)> modify;  // "Modificar" on the second entry
  };
  auto second = [](rb::TDialog& d, int id) {
    auto b = browse(d, id);
    b->GoTop();
    b->GoDown();
    return b;
  };
  const Case cases[] = {
      {kClasses,
       [&](rb::TDialog& d) { rb::editaClasifVh("M", "1", second(d, 110)); }},
      {kInsurers,
       [&](rb::TDialog& d) { rb::editaAsegur("M", "1", second(d, 110)); }},
      {kIncomeTypes,
       [&](rb::TDialog& d) { rb::editaIngr("M", "1", second(d, 110)); }},
      {kGroups,
       [&](rb::TDialog& d) { rb::editGrupo("M", groupsAlias(), second(d, 110), browse(d, 111)); }},
      {kSubgroups,
       [&](rb::TDialog& d) {
         browse(d, 110)->GoBottom();  // TAXI
         rb::editSGrup("M", groupsAlias(), browse(d, 110), second(d, 111));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.clear();
    withEditor(c.editor, [&](rb::TDialog& d) {
      rb::setEntryDialog([&](const rb::EntryRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(rt::trimSpaces(r.initial), "BUS");
        // The group's own rows are renamed with it; a subgroup is renamed alone.
        OtherProgram other([&] {
          if (std::string(c.what) == "subgroup")
            otherChanges(c.file, c.index, "SUBGRUPO", "BUS", [](rt::dbf::WorkArea& w) {
              if (rt::trimSpaces(w.fieldGet(w.fieldPos("GRUPO")).asString()) == "TAXI")
                w.fieldPut(w.fieldPos("SUBGRUPO"), Value("BUSETA"));
            });
          else
            otherRenames(c.file, c.index, c.field, "BUS", "BUSETA");
        });
        return std::nullopt;
      });
      c.modify(d);
      auto list = browse(d, c.listId);
      EXPECT_EQ(cursorText(list), "BUSETA");
      EXPECT_EQ(list->nArrayAt, 2);
    });
    EXPECT_EQ(p.count("alert"), 0u);
    EXPECT_TRUE(stops().empty());
  }
}

// The question on an entry renamed elsewhere meanwhile, answered with Esc or "Tomar los
// grabados", leaves the list on the entry the user was on, under its stored name, wherever a
// sorted list now shows it.
TEST_F(Workstations, TheQuestionOnAnEntryChangedElsewhereKeepsTheRow) {
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("ALFA"), Value("1")}, {Value("BUS"), Value("1")}, {Value("TAXI"), Value("1")}});
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("ALFA"), Value(true)}, {Value("BUS"), Value(true)}, {Value("TAXI"), Value(true)}});
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("ALFA")}, {Value("BUS")}, {Value("TAXI")}}, "TipoIngx.cdx");
  struct Case {
    const char* what;
    void (*editor)();
    const char *file, *index, *field;
    bool sorted;  // the list is shown sorted by name after a reload
    std::function<void(const rb::TXBrowsePtr&)> modify;
  };
  const Case cases[] = {
      {"class", rb::clasificVh, "ClasifVh.dbf", nullptr, "CONCEPTO", false,
       [](const rb::TXBrowsePtr& b) { rb::editaClasifVh("M", "1", b); }},
      {"insurer", rb::aseguradoras, "DatAsegu.dbf", nullptr, "ASEGURAD", true,
       [](const rb::TXBrowsePtr& b) { rb::editaAsegur("M", "1", b); }},
      {"income type", rb::tipoIngreso, "TipoIngr.dbf", "TipoIngx.cdx", "GRUPO", true,
       [](const rb::TXBrowsePtr& b) { rb::editaIngr("M", "1", b); }},
  };
  for (const auto& c : cases) {
    withEditor(c.editor, [&](rb::TDialog& d) {
      auto list = browse(d, 110);
      struct Round {
        int answer;
        const char *from, *to;
        long long row;  // where the list shows the stored name
      } rounds[] = {{0, "BUS", "BUSETA", 2}, {2, "BUSETA", "ZETA", c.sorted ? 3 : 2}};
      for (const auto& r : rounds) {
        SCOPED_TRACE(std::string(c.what) + (r.answer ? ": take the stored name" : ": Esc"));
        p.clear();
        p.answers = {r.answer};
        list->GoTop();
        list->GoDown();
        rb::setEntryDialog([&](const rb::EntryRequest&) -> std::optional<std::string> {
          OtherProgram other([&] { otherRenames(c.file, c.index, c.field, r.from, r.to); });
          return std::string("GAMMA");
        });
        c.modify(list);
        EXPECT_EQ(p.count("alert"), 1u);
        EXPECT_EQ(cursorText(list), r.to);
        EXPECT_EQ(list->nArrayAt, r.row);
      }
    });
  }
}

// "Modificar" on an entry of a list of names that another workstation renamed or deleted since
// the list was read: told so, nothing asked, the list read again and its cursor on the same row,
// or on the last row when the list got shorter than that.
TEST_F(Workstations, AModifyOnAnEntryChangedElsewhereKeepsTheListsRow) {
  rb::registerRecordsFunctions();  // the group editor's look-ups
  addNameLists();
  struct Case : NameList {
    std::function<void(rb::TDialog&, long long row)> modify;  // "Modificar" with the list's cursor on row
    bool sorted;                                              // the list is shown sorted by name after a reload
  };
  auto onRow = [](rb::TDialog& d, int id, long long row) {
    auto b = browse(d, id);
    b->GoToBook(row);
    return b;
  };
  const Case cases[] = {
      {kClasses,
       [&](rb::TDialog& d, long long r) { rb::editaClasifVh("M", "1", onRow(d, 110, r)); }, false},
      {kInsurers,
       [&](rb::TDialog& d, long long r) { rb::editaAsegur("M", "1", onRow(d, 110, r)); }, true},
      {kIncomeTypes,
       [&](rb::TDialog& d, long long r) { rb::editaIngr("M", "1", onRow(d, 110, r)); }, true},
      {kGroups,
       [&](rb::TDialog& d, long long r) { rb::editGrupo("M", groupsAlias(), onRow(d, 110, r), browse(d, 111)); }, true},
      {kSubgroups,
       [&](rb::TDialog& d, long long r) {
         browse(d, 110)->GoBottom();  // the group TAXI
         rb::editSGrup("M", groupsAlias(), browse(d, 110), onRow(d, 111, r));
       },
       true},
  };
  for (const auto& c : cases) {
    const bool subgroup = std::string(c.what) == "subgroup";
    // First BUS, on row 2, becomes ZULU; then the entry on the last row goes.
    struct Step {
      bool renamed;
      long long row;
      std::string entry;
      std::vector<std::string> listed;
    } steps[] = {{true, 2, "BUS", c.sorted ? std::vector<std::string>{"ALFA", "TAXI", "ZULU"} : std::vector<std::string>{"ALFA", "ZULU", "TAXI"}},
                 {false, 3, c.sorted ? "ZULU" : "TAXI", c.sorted ? std::vector<std::string>{"ALFA", "TAXI"} : std::vector<std::string>{"ALFA", "ZULU"}}};
    for (const auto& st : steps) {
      SCOPED_TRACE(std::string(c.what) + (st.renamed ? ": renamed" : ": deleted"));
      p.clear();
      entries = {std::string("OTRO")};
      long long row = 0;
      std::string shown;
      std::vector<std::string> listed;
      withEditor(c.editor, [&](rb::TDialog& d) {
        OtherProgram other([&] {
          if (subgroup)  // the subgroup of TAXI only
            otherChanges(c.file, c.index, "SUBGRUPO", st.entry, [&](rt::dbf::WorkArea& w) {
              if (rt::trimSpaces(w.fieldGet(w.fieldPos("GRUPO")).asString()) != "TAXI") return;
              if (st.renamed) w.fieldPut(w.fieldPos("SUBGRUPO"), Value("ZULU"));
              else w.deleteRecord();
            });
          else if (st.renamed)
            otherRenames(c.file, c.index, c.field, st.entry, "ZULU");
          else
            otherDeletes(c.file, c.index, c.field, st.entry);
        });
        c.modify(d, st.row);
        auto list = browse(d, c.listId);
        row = list->nArrayAt;
        shown = cursorText(list);
        for (auto& r : list->aRows) listed.push_back(rt::trimSpaces(r.aText.at(0)));
      });
      EXPECT_EQ(stops(), std::vector<std::string>{"El registro fue modificado o borrado en otra terminal."});
      EXPECT_EQ(p.count("alert"), 0u);
      EXPECT_EQ(entries.size(), 1u) << "no name asked";
      EXPECT_EQ(listed, st.listed);
      EXPECT_EQ(row, 2);
      EXPECT_EQ(shown, st.listed[1]);
    }
  }
}

}  // namespace
