// The records window's group lists and look-ups, its reports page labels, and its close rules.
#include "browse/labels.h"
#include "records_fixture.h"

using namespace rectest;

class RecordsWindow : public RecordsTest {
 protected:
  void typeRow(const std::string& alias, const char* group, const char* sub, bool isGroup) {
    add(alias, {{"GRUPO", Value(group)}, {"SUBGRUPO", Value(sub)}, {"LGRUPO", Value(isGroup)}});
  }
  size_t items(const char* name) { return rt::getVar(name).asArray()->items.size(); }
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
// pages 4 and 5 are the interim page while their builders are not registered; a report label
// without its dialog gives the interim message.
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
    // page 4 is the interim page
    kit::SendMessage(labels[4]->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
    kit::SendMessage(labels[4]->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
    pump();
    EXPECT_EQ(pages->nOption, 4);
    std::string texts;
    for (auto& c : pages->aDialogs[3]->aControls) texts += c->cCaption;
    EXPECT_NE(texts.find(W("Esta página llega en una versión posterior del programa.")), std::string::npos);
    // a report label without its dialog
    pages->SetOption(6);
    pump();
    std::shared_ptr<rb::TSTSay> report;
    for (auto& c : pages->aDialogs[5]->aControls)
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c); s && s->cCaption == W("- Vehículos")) report = s;
    ASSERT_TRUE(report);
    kit::SendMessage(report->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
    kit::SendMessage(report->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
    pump();
    ASSERT_EQ(asked("info"), 1u);
    EXPECT_EQ(p.asked.back().text, W("La ventana \"Vehículos\" llega en una versión posterior del programa."));
    EXPECT_FALSE(report->send("Cargo", {}).asBool()) << "colour restored";
    // "Salir"
    kit::SendMessage(labels[7]->hWnd, kit::WM_LBUTTONDOWN, kit::MK_LBUTTON, kit::MAKELONG(3, 3));
    kit::SendMessage(labels[7]->hWnd, kit::WM_LBUTTONUP, 0, kit::MAKELONG(3, 3));
    pump();
  });
  rb::fichas();
  EXPECT_TRUE(sawPages);
  EXPECT_FALSE(rb::openRecordsWindow());
  for (int i = 1; i <= 250; ++i) EXPECT_EQ(engine().area(i), nullptr) << i;
}
