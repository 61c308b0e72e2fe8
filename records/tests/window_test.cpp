// The records window's group lists and look-ups, its reports page labels, and its close rules.
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "browse/labels.h"
#include "controls/btnbmp.h"
#include "controls/treeview.h"
#include "controls/widgets.h"
#include "kit/screenshot.h"
#include "records/assignments.h"
#include "records/testing/fixture.h"
#include "shell_ui/testing/report_links.h"
#include "rt/func.h"

using namespace rectest;
using rbtesting::OtherProgram;

class RecordsWindow : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The expense-types page and the report dialogs stand in the layers above: stand-ins by
    // their names.
    rt::registerFunction("PAGINAEGR1", [](Args a) {
      if (auto pages = a[0].as<rb::TPages>()) pages->AddPage();
      return Value();
    });
    reportsCalled.clear();
    for (const char* fn : {"INFORMVEHIC", "INFORMPROPI", "INFORMCONDU", "INFORMVENCIM"})
      rt::registerFunction(fn, [fn](Args) {
        reportsCalled.push_back(fn);
        return Value();
      });
  }
  static inline std::vector<std::string> reportsCalled;
  void typeRow(const std::string& alias, const char* group, const char* sub, bool isGroup) {
    add(alias, {{"GRUPO", Value(group)}, {"SUBGRUPO", Value(sub)}, {"LGRUPO", Value(isGroup)}});
  }
  size_t items(const char* name) { return rt::getVar(name).asArray()->items.size(); }
  // A left click on a label or button, at its top left corner.
  static void click(kit::HWND h) {
    kit::SendMessage(h, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
    kit::SendMessage(h, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
  }
  // The window's page container and its "Salir" label.
  static std::pair<std::shared_ptr<rb::TPages>, std::shared_ptr<rb::TSTSay>> pagesAndSalir(rb::TDialog& d) {
    std::pair<std::shared_ptr<rb::TPages>, std::shared_ptr<rb::TSTSay>> found;
    for (auto& c : d.aControls) {
      if (auto pg = std::dynamic_pointer_cast<rb::TPages>(c)) found.first = pg;
      if (auto st = std::dynamic_pointer_cast<rb::TSTSay>(c); st && st->cCaption == "Salir") found.second = st;
    }
    return found;
  }
};

TEST_F(RecordsWindow, GroupListsFromTheGroupTable) {
  std::string t = open("TipoEgre", "Arrg");
  typeRow(t, "MOTOR", "", true);
  typeRow(t, "MOTOR", "ACEITE", false);
  typeRow(t, "MOTOR", "FILTRO", false);
  typeRow(t, "LLANTAS", "", true);
  typeRow(t, "LLANTAS", "RIN", false);
  rb::loadGroupLists(t);
  EXPECT_EQ(items("AGRUPO"), 2u);
  EXPECT_EQ(items("ASUBGRUPO"), 3u);
  // the subgroups of the first group in index order (LLANTAS)
  ASSERT_EQ(items("ASUBGRUPO2"), 1u);
  Value first = rt::getVar("ASUBGRUPO2").asArray()->items[0];
  EXPECT_EQ(rt::W("RIN"), first.asArray()->items[0].asString().substr(0, 3));
  EXPECT_EQ(area(t)->recno(), 4u) << "left at its top (LLANTAS group row)";
}

TEST_F(RecordsWindow, SubgroupRowsWithoutAGroupRowGiveNoSubgroupsOfTheFirstGroup) {
  std::string t = open("TipoEgre", "Arrg");
  typeRow(t, "MOTOR", "ACEITE", false);
  typeRow(t, "MOTOR", "FILTRO", false);
  rb::loadGroupLists(t);
  EXPECT_EQ(items("AGRUPO"), 0u);
  EXPECT_EQ(items("ASUBGRUPO"), 2u);
  EXPECT_EQ(items("ASUBGRUPO2"), 0u);
}

TEST_F(RecordsWindow, SubgroupListTest) {
  struct Case {
    const char* what;
    std::vector<Value> list;
    bool expected;
  } cases[] = {
      {"empty", {}, false},
      {"one blank entry", {Value::array({Value("     ")})}, false},
      {"one named entry", {Value::array({Value("ACEITE")})}, true},
      {"two entries", {Value::array({Value("")}), Value::array({Value("")})}, true},
  };
  for (auto& c : cases) {
    rb::publica("ASUBGRUPO2", Value::array(c.list));
    EXPECT_EQ(rb::buscaSubGrpInGrp(), c.expected) << c.what;
    // the arguments are not consulted
    EXPECT_EQ(rt::callFunction("BUSCASUBGRPINGRP", std::vector<Value>{Value("X"), Value("Y")}).asBool(), c.expected);
  }
}

TEST_F(RecordsWindow, MovementsOfASubgroupWhateverItsGroup) {
  std::string e = open("DatEgre1", "Eg");
  add(e, {{"PLACA", Value("ABC-123")}, {"TIP_EGR", Value("LLANTAS")}, {"SUBT_EGR", Value("ACEITE")}});
  engine().close(area(e)->number());
  int before = engine().current();
  EXPECT_TRUE(rt::callFunction("BUSCAMOVIM4GRP", std::vector<Value>{Value("E"), Value("MOTOR"), Value("ACEITE")}).asBool());
  EXPECT_FALSE(rb::buscaMovim4Grp("FILTRO"));
  EXPECT_FALSE(rb::buscaMovim4Grp("ACEIT")) << "a whole name, not a prefix";
  EXPECT_EQ(engine().current(), before);
}

TEST_F(RecordsWindow, BrowseColours) {
  auto b = std::make_shared<rb::TXBrowse>();
  rb::colorBrw(Value(rt::ObjectPtr(b)));
  for (int slot : {5, 11}) EXPECT_EQ(b->ColorSlot(slot).asInt(), 0);
  for (int slot : {6, 12}) EXPECT_EQ(b->ColorSlot(slot).asInt(), 58368);
  EXPECT_EQ(b->ColorSlot(4).asArray()->items[1].asInt(), 6579300);
  EXPECT_EQ(b->ColorSlot(10).asArray()->items[1].asInt(), 5921370);
}

// The window: Esc and the close box leave it open; "Salir" closes every table, then the window;
// A report label opens its dialog by name.
TEST_F(RecordsWindow, OpensClosesOnlyThroughSalir) {
  engine().closeAll();
  bool sawPages = false;
  when(rb::openRecordsWindow, [&](rb::TDialog& d) {
    kit::SendMessage(d.hWnd, kit::WM_KEYDOWN, kit::VK_ESCAPE, 0);
    pump();
    kit::SendMessage(d.hWnd, kit::WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(open(d)) << "Esc and the close box are refused";
    EXPECT_EQ(d.cCaption, "Control Fichas");
    EXPECT_NE(engine().areaOf("DtVh0001") + 1, 0);
    int tables = 0;
    for (int i = 1; i <= 250; ++i)
      if (engine().area(i)) ++tables;
    EXPECT_EQ(tables, 5);
    // the labels: title and seven
    std::vector<std::shared_ptr<rb::TSTSay>> labels;
    std::shared_ptr<rb::TPages> pages;
    for (auto& c : d.aControls) {
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c)) labels.push_back(s);
      if (auto pg = std::dynamic_pointer_cast<rb::TPages>(c)) pages = pg;
    }
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[1]->cCaption, W("Vehículos"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->aDialogs.size(), 6u);
    sawPages = true;
    // page 4, the assignments: its tree is built when it first shows
    EXPECT_FALSE(rt::getVar("OTREE").isObject());
    click(labels[4]->hWnd);
    pump();
    EXPECT_EQ(pages->nOption, 4);
    for (int i = 0; i < 20 && !rt::getVar("OTREE").isObject(); ++i) pump();
    auto tree = rt::getVar("OTREE").as<rb::TTreeView>();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetLinkAt(0)->GetText(), W("Conductores por Vehículo"));
    // a report label
    pages->SetOption(6);
    pump();
    std::shared_ptr<rb::TSTSay> report;
    for (auto& c : pages->aDialogs[5]->aControls)
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c); s && s->cCaption == W("- Vehículos")) report = s;
    ASSERT_TRUE(report);
    click(report->hWnd);
    pump();
    EXPECT_EQ(reportsCalled, std::vector<std::string>{"INFORMVEHIC"});
    EXPECT_FALSE(report->send("Cargo", {}).asBool()) << "colour restored";
    // "Salir"
    click(labels[7]->hWnd);
    pump();
  });
  rb::fichas();
  EXPECT_TRUE(sawPages);
  EXPECT_FALSE(rb::openRecordsWindow());
  for (int i = 1; i <= 250; ++i) EXPECT_EQ(engine().area(i), nullptr) << i;
}

// The page container ends at the client area's right and bottom edges when the window opens and
// after the window changes size.
TEST_F(RecordsWindow, ThePagesEndAtTheClientAreasEdges) {
  engine().closeAll();
  when(rb::openRecordsWindow, [&](rb::TDialog& d) {
    auto [pages, salir] = pagesAndSalir(d);
    ASSERT_TRUE(pages && salir);
    for (QSize size : {QSize(), QSize(760, 520)}) {
      if (size.isValid()) kit::WidgetOf(d.hWnd)->resize(size), pump();
      kit::RECT client = kit::GetClientRect(d.hWnd), r = pages->GetRect();
      EXPECT_EQ(r.left, 150);
      EXPECT_EQ(r.right, client.right);
      EXPECT_EQ(r.bottom, client.bottom);
    }
    click(salir->hWnd);
    pump();
  });
  rb::fichas();
  EXPECT_FALSE(rb::openRecordsWindow());
}

// The report links lie inside the page's grey box, show their whole text and stand on a ground
// that sets off their colour, be it the default white or a dark one chosen by the user.
TEST_F(RecordsWindow, ReportLinksFitTheirBoxAndReadOnIt) {
  engine().closeAll();
  for (long long colour : {16777215LL, 16711680LL}) {
    SCOPED_TRACE(colour);
    rt::setVar("COLOROFFINF", Value(colour));
    when(rb::openRecordsWindow, [&](rb::TDialog& d) {
      auto [pages, salir] = pagesAndSalir(d);
      ASSERT_TRUE(pages && salir);
      pages->SetOption(6);
      pump();
      rb::TDialog& page = *pages->aDialogs[5];
      rbtesting::expectReadableLinks(page, 4);
      click(salir->hWnd);
      pump();
    });
    rb::fichas();
    EXPECT_FALSE(rb::openRecordsWindow());
  }
}

// An owner added from the vehicle dialog leaves the owners table on the new row: the owners
// page, shown afterwards, fills its rows from the top, not from that row.
TEST_F(RecordsWindow, AnOwnersPageShownAfterTheTableMovedShowsItsRowsFromTheTop) {
  for (const char* name : {"ANA", "BETO", "CARLOS"}) person(own, name, name, true);
  engine().closeAll();
  when(rb::openRecordsWindow, [&](rb::TDialog& d) {
    std::shared_ptr<rb::TPages> pages;
    for (auto& c : d.aControls)
      if (auto pg = std::dynamic_pointer_cast<rb::TPages>(c)) pages = pg;
    ASSERT_TRUE(pages);
    WorkArea* owners = nullptr;
    for (int i = 1; i <= 250; ++i)
      if (WorkArea* w = engine().area(i); w && w->alias().rfind("DTPR", 0) == 0 && w->fieldPos("PROPIET") > 0)
        owners = w;
    ASSERT_TRUE(owners);
    owners->goBottom();  // as the owner dialog leaves it after saving "CARLOS"
    pages->SetOption(2);
    pump();
    std::shared_ptr<rb::TXBrowse> list;
    for (auto& c : pages->aDialogs[1]->aControls)
      if (auto b = std::dynamic_pointer_cast<rb::TXBrowse>(c)) list = b;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->aRows.size(), 3u);
    EXPECT_EQ(rt::trimSpaces(list->aRows.front().aText.at(1)), "ANA");
    EXPECT_EQ(list->nRowSel, 3) << "the current row stays the new owner";
    std::vector<std::shared_ptr<rb::TSTSay>> labels;
    for (auto& c : d.aControls)
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c)) labels.push_back(s);
    ASSERT_EQ(labels.size(), 8u);
    click(labels[7]->hWnd);
    pump();
  });
  rb::fichas();
}

// A table of the records window that did not open ("Omitir" at the error of a damaged table):
// its page buttons and look-ups say why they do nothing and how to mend it.
TEST_F(RecordsWindow, ButtonsOfATableThatDidNotOpenSayWhy) {
  const std::string closed = "NoAbierta";
  auto notOpen = [](const std::string& what) {
    return W("La tabla de ") + what +
           W(" no está abierta: está dañada o no se pudo abrir.\r\nCierre esta ventana y ejecute \"Mantenimiento "
             "general\" (Utilitarios - Automantenimiento) para repararla.");
  };
  struct Case {
    std::string what;
    std::function<void()> press;
  } cases[] = {
      {W("vehículos"), [&] { rb::newVehiculo("N", closed, Value(), own, drv); }},
      {W("vehículos"), [&] { rb::newVehiculo("M", closed, Value(), own, drv); }},
      {W("vehículos"), [&] { rb::newVehiculo("B", closed, Value(), own, drv); }},
      {"propietarios", [&] { rb::newPropietar("N", closed, Value(), "Propiet", drv); }},
      {"propietarios", [&] { rb::newPropietar("B", closed, Value(), "Propiet", drv); }},
      {"propietarios", [&] { rb::buscaProp(closed, Value()); }},
      {"conductores", [&] { rb::newConductor("M", closed, Value(), own); }},
      {W("conductores por vehículo"),
       [&] { rb::newCondXVeh("N", veh, Value(), own, drv, closed, Value(), Value(), Value()); }},
      {W("conductores por vehículo"), [&] { rb::borraArrays(Value(), Value(), closed, Value()); }},
      {"conductores", [&] { rb::muestraCond(closed, Value()); }},
      {W("vehículos"), [&] { rb::muestraVeh(closed, Value()); }},
  };
  for (auto& c : cases) {
    p.clear();
    c.press();
    ASSERT_EQ(p.asked.size(), 1u) << c.what;
    EXPECT_EQ(p.asked[0].kind, "stop");
    EXPECT_EQ(p.asked[0].text, notOpen(c.what));
    EXPECT_EQ(p.asked[0].title, W("Atención....."));
  }
}

// Another workstation deletes the record of a row a list of the window shows: "Modificar Ficha"
// and "Borrar Ficha" after a click on that row say so, show the list without it, and neither
// open nor ask about the record that follows it.
TEST_F(RecordsWindow, ModifyOrDeleteOnARowDeletedElsewhereOpensNothing) {
  for (const char* plate : {"AAA-111", "ABC-123", "DEF-456", "XYZ-987"}) add(veh, vehicle(plate));
  for (const char* doc : {"10", "20", "30", "40"}) {
    person(own, doc, std::string("PROPIETARIO ") + doc, true);
    person(drv, doc, std::string("CONDUCTOR ") + doc, false);
  }
  engine().closeAll();
  struct Case {
    int page;
    const char* table;
    int button;  // 1 "Modificar Ficha", 2 "Borrar Ficha"
  } cases[] = {{1, "DatVehic", 1}, {1, "DatVehic", 2}, {2, "DatPropi", 1},
               {2, "DatPropi", 2}, {3, "DatCondu", 1}, {3, "DatCondu", 2}};
  auto press = [](kit::HWND h) {
    click(h);
    pump();
  };
  std::vector<std::string> deleted, following;
  when(rb::openRecordsWindow, [&](rb::TDialog& d) {
    std::shared_ptr<rb::TPages> pages;
    std::vector<std::shared_ptr<rb::TSTSay>> labels;
    for (auto& c : d.aControls) {
      if (auto pg = std::dynamic_pointer_cast<rb::TPages>(c)) pages = pg;
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c)) labels.push_back(s);
    }
    ASSERT_TRUE(pages);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.table) + (c.button == 1 ? " Modificar" : " Borrar"));
      pages->SetOption(c.page);
      pump();
      std::shared_ptr<rb::TXBrowse> list;
      std::vector<std::shared_ptr<rb::TBtnBmp>> buttons;
      for (auto& x : pages->aDialogs[size_t(c.page - 1)]->aControls) {
        if (auto b = std::dynamic_pointer_cast<rb::TXBrowse>(x)) list = b;
        if (auto b = std::dynamic_pointer_cast<rb::TBtnBmp>(x)) buttons.push_back(b);
      }
      ASSERT_TRUE(list);
      ASSERT_EQ(buttons.size(), 3u);
      list->GoTop();
      ASSERT_GE(list->aRows.size(), 3u);
      std::string gone = rt::trimSpaces(list->aRows[1].aText[0]), next = rt::trimSpaces(list->aRows[2].aText[0]);
      deleted.push_back(gone), following.push_back(next);
      { OtherProgram other([&] { elsewhere(c.table, gone, [](WorkArea* w) { w->deleteRecord(); }); }); }
      int y = list->nHeadHeight() + list->nDataHeight() + 2;  // the second row, as it still shows
      kit::SendMessage(list->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(20, y));
      kit::SendMessage(list->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(20, y));
      pump();
      p.clear();
      {
        kittest::DialogScript none;  // a dialog would fail the test (and be closed)
        press(buttons[size_t(c.button)]->hWnd);
      }
      EXPECT_EQ(stops(W("La ficha ya fue borrada en otra terminal.")), 1u);
      EXPECT_EQ(asked("alert"), 0u);
      for (auto& r : list->aRows) EXPECT_NE(rt::trimSpaces(r.aText[0]), gone);
    }
    ASSERT_EQ(labels.size(), 8u);
    press(labels[7]->hWnd);  // "Salir"
  });
  rb::fichas();
  ASSERT_EQ(deleted.size(), 6u);
  // Each list lost the two records deleted elsewhere; a record that followed one stays.
  veh = open("DatVehic", "DtVh");
  own = open("DatPropi", "DtPr");
  drv = open("DatCondu", "DtCn");
  const std::string aliases[] = {veh, veh, own, own, drv, drv};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(count(aliases[i]), 2) << i;
    EXPECT_FALSE(seek(aliases[i], deleted[i])) << deleted[i];
    if (i % 2) {
      EXPECT_TRUE(seek(aliases[i], following[i])) << following[i];
    }
  }
}
