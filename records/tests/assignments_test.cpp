// The assignments page: the two trees built from the tables, the assignment dialog with its
// save rules, the delete, the details window, and what another workstation can do meanwhile.
#include <QContextMenuEvent>
#include <fstream>

#include "dbf/path.h"
#include "kit/screenshot.h"
#include "records/assignments.h"
#include "records/testing/fixture.h"

using namespace rectest;
using rbtesting::OtherProgram;

namespace {

// Pads with spaces or truncates so the result is exactly n characters long. For example, cut("10",
// 15) gives "10" followed by 13 spaces. The tests build seek keys and expected row texts from it,
// such as "ABC-123" + cut("20", 15).
std::string cut(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

}  // namespace

// The fixture for the assignments page. SetUp opens the assignments table and a host window. The
// helpers fill tables, build the page and its trees, read the rows back, and drive the dialogs
// through when(), which runs a body while a given dialog is open.
class Assignments : public RecordsTest {
 protected:
  // Order matters: the base fixture comes first, and it opens the assignments table under asg.
  // Then the vehicles area becomes current, and the host window is created, activated and pumped,
  // so that makePage has a live parent.
  void SetUp() override {
    RecordsTest::SetUp();
    asg = open("CondxVeh", "DtPr");
    // Each test starts with the vehicles area current; PickersChosenAndCancelled checks that a
    // picker hands this current area back unchanged.
    engine().select(area(veh)->number());
    host = rb::TDialog::New(0, 0, 0, 0, "Control Fichas", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr,
                            true, Value(), nullptr, Value(), 640, 420);
    host->ActivateDlg({}, {}, {}, false, {}, false, {});
    pump();
  }
  // The tree is ended before OTREE is emptied, and the host only while its window still exists.
  // The pump lets those closes run before the base fixture tears the tables down.
  void TearDown() override {
    if (auto t = tree()) t->End();
    rb::publica("OTREE", Value());
    if (host && host->hWnd) host->End();
    pump();
    RecordsTest::TearDown();
  }
  // The page in a page container of the host window.
  rb::TDialogPtr makePage(bool show = true) {
    // A new container on each call, so a second makePage replaces both pages and page.
    pages = std::make_shared<rb::TPages>();
    pages->NewInit(Args(std::vector<Value>{Value(1), Value(150), Value(400), Value(620), Value(rt::ObjectPtr(host)), Value(true)}));
    // The page is built over the four table aliases the fixture holds; none of the trees is built
    // yet.
    page = rb::paginaCxV1(*pages, veh, own, drv, asg);
    // With show false the page stays hidden, which
    // PageBuildsTreeOneWhenFirstShownAndTheRadioSwitches uses to check that nothing is built
    // before it is shown.
    if (show) {
      pages->SetOption(1);  // as its label shows it (a hidden page is disabled)
      pump();
    }
    return page;
  }
  // The tree builders publish their control in OTREE; without that variable there is no tree and
  // nullptr comes back.
  rb::TTreeViewPtr tree() { return rt::varExists("OTREE") ? rt::getVar("OTREE").as<rb::TTreeView>() : nullptr; }
  // The texts of the rows the tree counts, from the top node down. Collapsed children are not
  // counted: the fleet's tree 1 gives 4 rows before openAll and 9 after it. With no tree the list
  // is empty.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto t = tree();
    for (int i = 0; t && i < t->nCount(); ++i) out.push_back(t->GetLinkAt(i)->GetText());
    return out;
  }
  // Returns the first exact match or -1. Tree 1 shows drvLeaf("10", "ANA PEREZ") under both
  // vehicles, so the match is the one under ABC-123 while it exists.
  int rowOf(const std::string& text) {
    auto r = rows();
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i] == text) return int(i);
    return -1;
  }
  // Each assignment gets the same days (Monday to Friday) and hours (08:00 to 17:00), with a start
  // date of 20240101 unless given. CONDUCT and MARCA are copies stored in the assignment, so tests
  // can leave out the matching driver or vehicle record to make "gone" rows.
  void assign(const std::string& plate, const std::string& doc, const std::string& name = "", const std::string& brand = "",
              const char* from = "20240101") {
    add(asg, {{"PLACA", Value(plate)}, {"DOC_NUM", Value(doc)}, {"CONDUCT", Value(name)}, {"MARCA", Value(brand)},
              {"CHOF_DES", date(from)}, {"DIA_DES", Value("Lunes")}, {"DIA_HAS", Value("Viernes")},
              {"HORA_DES", Value("08:00")}, {"HORA_HAS", Value("17:00")}});
  }
  void car(const std::string& plate, const std::string& brand) { add(veh, {{"PLACA", Value(plate)}, {"MARCA", Value(brand)}}); }
  void driver(const std::string& doc, const std::string& name) { person(drv, doc, name, false); }
  // Two vehicles, two drivers, three assignments.
  void fleet() {
    car("ABC-123", "MAZDA");
    car("XYZ-999", "RENAULT");
    driver("10", "ANA PEREZ");
    driver("20", "LUIS GOMEZ");
    assign("ABC-123", "10", "ANA PEREZ", "MAZDA");
    assign("ABC-123", "20", "LUIS GOMEZ", "MAZDA");
    assign("XYZ-999", "10", "ANA PEREZ", "RENAULT");
  }
  // The separator is a space, a dash and two spaces, and the brand is padded to 23 characters:
  // "MAZDA" gains 18 spaces. drvLeaf pads or cuts the document to 14 characters, so a 15-character
  // document loses its last digit.
  std::string vehNode(const std::string& plate, const std::string& brand) { return plate + " -  " + cut(brand, 23); }
  std::string drvLeaf(const std::string& doc, const std::string& name) { return cut(doc, 14) + " -  " + name; }
  // Selects the row with that text.
  void pick(const std::string& text) {
    int r = rowOf(text);
    ASSERT_GE(r, 0) << text;
    tree()->SetCurSel(r);
  }
  // Expands every node so that rows() also lists the leaves.
  void openAll() { tree()->OpenAll(); }
  // The fleet on the page, in the by-driver tree, every node open.
  void openFleetByDriver() {
    // Builds tree 1, whose leaves are drivers under their vehicles.
    fleet();
    makePage();
    rb::armarTree1(page);
    openAll();
  }
  // Fills the dialog's variables as the pickers and the user would.
  void fill(const std::string& doc, const std::string& name, const std::string& plate, const std::string& brand) {
    // Each variable is padded to the width its field has in the leaf's cargo (15, 60, 7 and 23).
    // An empty argument becomes all spaces, which is how the refused-save cases leave a side
    // blank.
    rb::publica("MDOC_NUM", Value(cut(doc, 15)));
    rb::publica("MCONDUCT", Value(cut(name, 60)));
    rb::publica("MPLACA", Value(cut(plate, 7)));
    rb::publica("MMARCA", Value(cut(brand, 23)));
  }
  // Returns the menu of the first TRadio on the page. The result is nullptr when there is no
  // radio, or when the weak pointer no longer holds a menu.
  std::shared_ptr<rb::TRadMenu> radioOf() {
    for (auto& c : page->aControls)
      if (auto r = std::dynamic_pointer_cast<rb::TRadio>(c)) return r->oRadMenu.lock();
    return nullptr;
  }
  // The bytes of the assignments table, its memo and its index.
  static std::string assignmentFiles() {
    // Joins the bytes of the table, its .fpt memo and the .cdx beside its index file, with a '|'
    // after each. A before-and-after comparison therefore catches any write to any of the three. A
    // file that cannot be opened adds only its '|'.
    const rb::TableLayout* l = rb::findLayout("CondxVeh");
    std::string table = rb::tableFileOf(*l), all;
    for (const std::string& f : {table, rt::dbf::replaceExtension(table, ".fpt"),
                                 rt::dbf::replaceExtension(rb::indexFileOf(*l), ".cdx")}) {
      std::ifstream in(rt::dbf::findPath(f), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {}) + '|';
    }
    return all;
  }
  // The drivers' documents the other workstation's tree 1 shows under the vehicle: its lists
  // read the tables in a second program.
  std::vector<std::string> otherDriversUnder(const std::string& plate) {
    // The list is built in a second program, which closes every area and rebuilds its arrays from
    // the files. It then passes the trimmed documents back through a file in dir, which is removed
    // after reading. Item 2 is compared untrimmed; "ABC-123" already fills the 7-character plate
    // width.
    const std::string file = dir + "/other_tree.txt";
    OtherProgram([&] {
      rb::detachTerminal();
      engine().closeAll();
      rb::actualizaArrays();
      std::ofstream out(file);
      for (const Value& r : rt::getVar("ACONDXVEH").asArray()->items)
        if (r.asArray()->items.at(2).asString() == plate) out << rt::trimSpaces(r.asArray()->items.at(0).asString()) << "\n";
    });
    std::vector<std::string> docs;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) docs.push_back(line);
    std::filesystem::remove(file);
    return docs;
  }
  // Each returns the dialog of that kind that is open now, or nothing. This lets them serve both
  // as when() triggers and as checks that a window has closed.
  static rb::TDialogPtr asgDlg() { return rb::openAssignmentDialog(); }
  static rb::TDialogPtr picker() { return rb::openAssignmentPicker(); }
  static rb::TDialogPtr details() { return rb::openDetailsWindow(); }
  // The body is registered before the call because it runs while newCondXVeh holds the dialog
  // open; the call returns once the dialog has closed. "N" opens a new assignment and "M" modifies
  // the selected leaf.
  void newDialog(std::function<void(rb::TDialog&)> body) {
    when(asgDlg, body);
    rb::newCondXVeh("N", veh, Value(), own, drv, asg, Value(), Value(), rt::ObjectPtr(page));
  }
  void modifyDialog(std::function<void(rb::TDialog&)> body) {
    when(asgDlg, body);
    rb::newCondXVeh("M", veh, Value(), own, drv, asg, Value(), Value(), rt::ObjectPtr(page));
  }

  // The alias of the assignments table as the base fixture opened it.
  std::string asg;
  rb::TDialogPtr host, page;
  std::shared_ptr<rb::TPages> pages;
  // Texts the save and delete paths stop with; tests count them through stops().
  const std::string kTaken = W("Ya existe una asignación de ese conductor a ese vehículo.");
  const std::string kGone = W("La asignación ya no existe: fue borrada o cambiada en otra terminal.");
};

// The rows come out ordered by plate, then by document as text ("10" < "123456789012345" < "20" <
// "77"). SIN-001 appears with no drivers. GON-000 is missing because its vehicle record is gone,
// while driver 77 stays and shows the name stored in the assignment. Driver 30 has no assignment
// and is not shown.
TEST_F(Assignments, TreeOneDriversByVehicle) {
  fleet();
  driver("30", "SIN ASIGNAR");
  std::string longName = "BARRIENTOS DE LA TORRE Y MONTENEGRO ALVARADO MARIA JOSE";  // over 42
  driver("123456789012345", longName);
  assign("ABC-123", "123456789012345", longName, "MAZDA");
  assign("ABC-123", "77", "CONDUCTOR BORRADO", "MAZDA");  // driver no longer in its table
  assign("GON-000", "10", "ANA PEREZ", "CHEVROLET");      // vehicle no longer in its table
  car("SIN-001", "FORD");
  makePage();
  auto t = rb::armarTree1(page);
  ASSERT_TRUE(t);
  EXPECT_EQ(tree(), t);
  // the top node open, the vehicles closed
  EXPECT_EQ(rows(), (std::vector<std::string>{W("Conductores por Vehículo"), vehNode("ABC-123", "MAZDA"),
                                               vehNode("SIN-001", "FORD"), vehNode("XYZ-999", "RENAULT")}));
  openAll();
  // The 15-digit document is cut to 14 characters and the name to its first 42, which keeps the
  // row at a fixed width.
  EXPECT_EQ(rows(), (std::vector<std::string>{W("Conductores por Vehículo"), vehNode("ABC-123", "MAZDA"),
                                               drvLeaf("10", "ANA PEREZ"), "12345678901234 -  " + longName.substr(0, 42),
                                               drvLeaf("20", "LUIS GOMEZ"), drvLeaf("77", "CONDUCTOR BORRADO"),
                                               vehNode("SIN-001", "FORD"), vehNode("XYZ-999", "RENAULT"),
                                               drvLeaf("10", "ANA PEREZ")}));
  // bitmaps and levels
  EXPECT_EQ(t->GetLinkAt(0)->GetBitmap(), std::make_pair(3, 2));
  EXPECT_EQ(t->GetLinkAt(1)->GetBitmap(), std::make_pair(4, 4));
  EXPECT_EQ(t->GetLinkAt(2)->GetBitmap(), std::make_pair(0, 5));
  EXPECT_EQ(t->GetLinkAt(2)->IndentLevel, 3);
  EXPECT_EQ(t->aBitmaps.size(), 5u);
  // the leaf carries its four values
  EXPECT_EQ(t->GetLinkAt(2)->Cargo.asString(),
            cut("10", 15) + "\r\n" + cut("ANA PEREZ", 60) + "\r\n" + "ABC-123" + "\r\n" + cut("MAZDA", 23));
  // placed as the page asks
  EXPECT_EQ(t->nTop, 78);
  EXPECT_EQ(t->nLeft, 1);
  // Width and height count both edges, hence the +1.
  EXPECT_EQ(t->nRight - t->nLeft + 1, 468);
  EXPECT_EQ(t->nBottom - t->nTop + 1, 321);
  EXPECT_EQ(t->nTreeStyle, 3);
  EXPECT_EQ(t->nClrText.asInt(), 8388608);
  EXPECT_EQ(t->oFont->cFaceName, "Courier New");
}

// Tree 2 lists every driver in the drivers table by document, with or without assignments, so 30
// shows with nothing under it. Under each driver the vehicles come from the assignments
// themselves, so GON-000 stays under ANA. Driver 77 is absent.
TEST_F(Assignments, TreeTwoVehiclesByDriver) {
  fleet();
  assign("GON-000", "10", "ANA PEREZ", "CHEVROLET");  // vehicle gone: still under its driver
  assign("ABC-123", "77", "CONDUCTOR BORRADO", "MAZDA");  // driver gone: not in this tree
  driver("30", "SIN ASIGNAR");
  makePage();
  rb::armarTree2(page);
  openAll();
  EXPECT_EQ(rows(), (std::vector<std::string>{W("Vehículos por Conductor"), drvLeaf("10", "ANA PEREZ"),
                                               vehNode("ABC-123", "MAZDA"), vehNode("GON-000", "CHEVROLET"),
                                               vehNode("XYZ-999", "RENAULT"), drvLeaf("20", "LUIS GOMEZ"),
                                               vehNode("ABC-123", "MAZDA"), drvLeaf("30", "SIN ASIGNAR")}));
  auto t = tree();
  // Here the drivers are nodes and the vehicles leaves; the helper names describe only the text
  // shape.
  EXPECT_EQ(t->GetLinkAt(1)->GetBitmap(), std::make_pair(5, 5));
  EXPECT_EQ(t->GetLinkAt(2)->GetBitmap(), std::make_pair(0, 4));
}

TEST_F(Assignments, PageBuildsTreeOneWhenFirstShownAndTheRadioSwitches) {
  fleet();
  makePage(false);
  EXPECT_FALSE(tree()) << "nothing built while the window opens";
  pages->SetOption(1);
  // The tree is built only after the page is selected and its events have run, so the loop pumps
  // up to 20 times.
  for (int i = 0; i < 20 && !tree(); ++i) pump();
  ASSERT_TRUE(tree());
  EXPECT_EQ(rows().front(), W("Conductores por Vehículo"));
  // the radio group builds tree 2 and gives it the focus
  auto radio = radioOf();
  ASSERT_TRUE(radio);
  // The second radio item picks option 2, which rebuilds the page as tree 2.
  kit::SendMessage(radio->aItems[1]->hWnd, kit::BM_CLICK);
  pump();
  EXPECT_EQ(rb::assignmentOption(), 2);
  EXPECT_EQ(rows().front(), W("Vehículos por Conductor"));
  EXPECT_EQ(kit::GetFocus(), tree()->hWnd);
  // the fold buttons
  std::vector<std::shared_ptr<rb::TBtnBmp>> folds;
  for (auto& c : page->aControls)
    if (auto b = std::dynamic_pointer_cast<rb::TBtnBmp>(c); b && b->cBmp1.rfind("Mn_Fold", 0) == 0) folds.push_back(b);
  ASSERT_EQ(folds.size(), 2u);
  EXPECT_EQ(folds[0]->cToolTip, W("Contraer items del árbol"));
  EXPECT_EQ(folds[1]->cToolTip, W("Expandir items del árbol"));
  folds[1]->Click();
  // Tree 2 of the fleet, fully open, has the top node, ANA with two vehicles and LUIS with one: 6
  // rows. Collapsing leaves the top node alone.
  EXPECT_EQ(rows().size(), 6u);
  folds[0]->Click();
  EXPECT_EQ(rows().size(), 1u);
}

// A fresh pair ABC-123 / 10, so no duplicate refusal is possible.
TEST_F(Assignments, NewAssignmentIsSavedAndShownInBothTrees) {
  car("ABC-123", "MAZDA");
  driver("10", "ANA PEREZ");
  makePage();
  rb::armarTree1(page);
  bool ran = false;
  newDialog([&](rb::TDialog& d) {
    ran = true;
    // Control 210 holds the focus when the dialog opens, and the days default to Monday through
    // Sunday.
    EXPECT_TRUE(hasFocus(d, 210));
    EXPECT_EQ(kit::GetWindowText(d.hWnd), W("Asignacíon de Conductores"));
    EXPECT_EQ(var("MDIA_DES"), "Lunes");
    EXPECT_EQ(var("MDIA_HAS"), "Domingo");
    auto days = std::dynamic_pointer_cast<rb::TComboBox>(rb::CtlFromHWnd(item(d, 107)));
    ASSERT_TRUE(days);
    EXPECT_EQ(days->aItems, (std::vector<std::string>{"Lunes", "Martes", W("Miércoles"), "Jueves", "Viernes", "Sabado", "Domingo"}));
    fill("10", "ANA PEREZ", "ABC-123", "MAZDA");
    rb::publica("MCHOF_DES", date("20240201"));
    rb::publica("MHORA_DES", Value("08:00"));
    rb::publica("MHORA_HAS", Value("17:00"));
    rb::publica("MDIA_HAS", Value("Viernes"));
    // Control 200 saves; on success the dialog closes, so asgDlg() is empty afterward.
    click(d, 200);
  });
  ASSERT_TRUE(ran);
  EXPECT_FALSE(asgDlg());
  // closing released the field list only: the per-field variables and other "M" variables stay
  EXPECT_TRUE(rt::getVar("_ME").isNil());
  EXPECT_EQ(var("MHORA_HAS"), "17:00");
  // The key is the plate followed by the document padded to 15.
  ASSERT_TRUE(seek(asg, "ABC-123" + cut("10", 15)));
  EXPECT_EQ(text(asg, "CONDUCT"), "ANA PEREZ");
  EXPECT_EQ(text(asg, "MARCA"), "MAZDA");
  EXPECT_EQ(text(asg, "HORA_HAS"), "17:00");
  EXPECT_EQ(text(asg, "DIA_HAS"), "Viernes");
  // after the save: the top node open, every other node closed
  EXPECT_EQ(rows(), (std::vector<std::string>{W("Conductores por Vehículo"), vehNode("ABC-123", "MAZDA")}));
  openAll();
  EXPECT_EQ(rows().back(), drvLeaf("10", "ANA PEREZ"));
  rb::armarTree2(page);
  openAll();
  EXPECT_EQ(rows().back(), vehNode("ABC-123", "MAZDA"));
}

// Each case starts on the unchanged fleet, because no refused save writes anything.
TEST_F(Assignments, SavesRefusedWithTheDialogKeptOpen) {
  fleet();
  makePage();
  rb::armarTree1(page);
  struct Case {
    const char* what;
    std::string doc, plate, message;
  } cases[] = {
      {"the same pair again", "10", "ABC-123", kTaken},
      {"no driver", "", "ABC-123", kIncomplete},
      {"no vehicle", "10", "", kIncomplete},
      {"neither", "", "", kIncomplete},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The prompt record is cleared so stops() counts only this case's message.
    p.clear();
    long before = count(asg);
    newDialog([&](rb::TDialog& d) {
      fill(c.doc, c.doc.empty() ? "" : "ANA PEREZ", c.plate, c.plate.empty() ? "" : "MAZDA");
      rb::publica("MOBSERV1", Value("escrito"));
      click(d, 200);
      EXPECT_TRUE(open(d)) << "the dialog stays open";
      EXPECT_EQ(stops(c.message), 1u);
      EXPECT_EQ(var("MOBSERV1"), "escrito") << "with what was typed";
      // Control 201 closes without asking or saving, so the count stays as it was before.
      mouseClick(d, 201);  // "&Salir" neither asks nor saves
    });
    EXPECT_EQ(count(asg), before);
  }
  // Refusals come as stops, never as alert questions.
  EXPECT_EQ(asked("alert"), 0u);
}

TEST_F(Assignments, ModifyRewritesTheAssignmentAndRefusesATakenPair) {
  openFleetByDriver();
  // The leaf under ABC-123, the only place LUIS appears in tree 1.
  pick(drvLeaf("20", "LUIS GOMEZ"));  // ABC-123 / 20
  modifyDialog([&](rb::TDialog& d) {
    EXPECT_EQ(var("MDOC_NUM"), "20");
    EXPECT_EQ(shown(d, 101), "20");
    rb::publica("MHORA_DES", Value("06:30"));
    rb::publica("MOBSERV1", Value(W("turno de la mañana")));
    click(d, 200);
  });
  // A rewrite in place would keep three visible records; a second copy of the pair would make
  // four.
  EXPECT_EQ(count(asg), 3) << "one visible record for the assignment";
  ASSERT_TRUE(seek(asg, "ABC-123" + cut("20", 15)));
  EXPECT_EQ(text(asg, "HORA_DES"), "06:30");
  // The stored text is the first 18 characters of what was typed, as W gives it.
  EXPECT_EQ(text(asg, "OBSERV1"), W("turno de la mañana").substr(0, 18));

  // To the pair another assignment has (XYZ-999 / 10): refused, nothing written.
  openAll();
  pick(drvLeaf("20", "LUIS GOMEZ"));
  modifyDialog([&](rb::TDialog& d) {
    // XYZ-999 / 10 already belongs to another assignment, so the save stops with kTaken.
    fill("10", "ANA PEREZ", "XYZ-999", "RENAULT");
    click(d, 200);
    EXPECT_TRUE(open(d));
    EXPECT_EQ(stops(kTaken), 1u);
    mouseClick(d, 201);
  });
  EXPECT_EQ(count(asg), 3);
  EXPECT_TRUE(seek(asg, "ABC-123" + cut("20", 15)));
}

// Another workstation changes the assignment open here, in place or, as an earlier version of
// the program did, deleting it and writing it anew. The save asks before it writes anything:
// while the question is open the table's files are as they were (as a program gone at that
// point would leave them) and the other workstation's tree shows the assignment once.
// "Tomar los grabados" shows the stored values and writes nothing (a save after it asks no
// more); Esc writes nothing and keeps the dialog's values; "Conservar los míos" writes the
// dialog's values over the other's.
TEST_F(Assignments, ASaveOverAChangeMadeElsewhereAsksBeforeItWrites) {
  openFleetByDriver();
  // Each case depends on the values the previous case left stored. Keeping mine writes HORA_DES
  // 05:00 with the HORA_HAS the dialog had read, 18:30 from the Esc case, so the other's 19:00 is
  // lost.
  const std::string pair = "ABC-123" + cut("20", 15);
  struct Case {
    int answer;
    const char* theirs;  // the other's HORA_HAS
    bool anew;
    const char *from, *to;  // HORA_DES and HORA_HAS stored at the end
  } cases[] = {
      {2, "18:00", false, "06:00", "18:00"},
      {0, "18:30", true, "06:00", "18:30"},
      {1, "19:00", true, "05:00", "18:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == 2 ? "take the stored values" : c.answer == 0 ? "Esc" : "keep mine");
    p.clear();
    openAll();
    pick(drvLeaf("20", "LUIS GOMEZ"));
    modifyDialog([&](rb::TDialog& d) {
      const std::string readFrom = var("MHORA_DES"), readTo = var("MHORA_HAS");
      rb::publica("MHORA_DES", Value("05:00"));
      OtherProgram other([&] {
        // With anew set, the other side copies every field, deletes the record and appends a copy
        // with the same key. The assignment thus sits in a new record while only one stays
        // visible.
        elsewhere("CondxVeh", pair, [&](WorkArea* w) {
          if (c.anew) {
            std::vector<Value> v;
            for (int i = 1; i <= w->fieldCount(); ++i) v.push_back(w->fieldGet(i));
            w->deleteRecord();
            w->append(true);
            for (int i = 1; i <= w->fieldCount(); ++i) w->fieldPut(i, v[size_t(i - 1)]);
          }
          w->fieldPut(w->fieldPos("HORA_HAS"), Value(c.theirs));
        });
      });
      const std::string before = assignmentFiles();
      bool asIs = false;
      std::vector<std::string> otherTree;
      // Runs when the alert appears, before it is answered, to capture the files and the other
      // workstation's tree at that moment.
      p.onAsk = [&](const rb::ScriptedPrompts::Asked& a) {
        if (a.kind != "alert") return;
        asIs = assignmentFiles() == before;
        otherTree = otherDriversUnder("ABC-123");
      };
      // The scripted reply to the alert: 2 takes the stored values, 0 acts as Esc, 1 keeps the
      // dialog's values.
      p.answers = {c.answer};
      click(d, 200);
      p.onAsk = nullptr;
      ASSERT_EQ(asked("alert"), 1u);
      EXPECT_EQ(lastAlert(), W("La ficha fue modificada en otra terminal mientras usted la editaba.\r\n"
                               "¿Desea conservar sus datos (se graban sobre esos cambios) o tomar los datos grabados?"));
      EXPECT_TRUE(asIs) << "nothing written before the answer";
      EXPECT_EQ(otherTree, (std::vector<std::string>{"10", "20"})) << "each driver once under the vehicle";
      // Keeping mine writes and closes the dialog, so nothing more is checked inside the body.
      if (c.answer == 1) {
        EXPECT_FALSE(open(d));
        return;
      }
      EXPECT_TRUE(open(d)) << "nothing written: the dialog stays";
      EXPECT_EQ(assignmentFiles(), before);
      if (c.answer == 0) {
        EXPECT_EQ(var("MHORA_DES"), "05:00");
        EXPECT_EQ(var("MHORA_HAS"), readTo);
        mouseClick(d, 201);
        return;
      }
      // Taking the stored values reloads both hours: HORA_HAS gets the other's value and HORA_DES
      // returns to what was read.
      EXPECT_EQ(var("MHORA_HAS"), c.theirs);
      EXPECT_EQ(var("MHORA_DES"), readFrom);
      EXPECT_EQ(shown(d, 109), readFrom);
      rb::publica("MHORA_DES", Value("06:00"));
      click(d, 200);
      // The count of alerts stays at one; the second save does not ask again.
      EXPECT_EQ(asked("alert"), 1u);
      EXPECT_FALSE(open(d));
    });
    EXPECT_EQ(count(asg), 3) << "one visible record for the assignment";
    EXPECT_EQ(otherDriversUnder("ABC-123"), (std::vector<std::string>{"10", "20"}));
    ASSERT_TRUE(seek(asg, pair));
    EXPECT_EQ(text(asg, "HORA_DES"), c.from);
    EXPECT_EQ(text(asg, "HORA_HAS"), c.to);
  }
}

// A save whose write is refused (another workstation holds the table) and given up at the
// lock's prompt writes nothing and keeps the dialog open.
TEST_F(Assignments, ASaveWithItsLockCancelledWritesNothing) {
  openFleetByDriver();
  for (const char* mode : {"N", "M"}) {
    SCOPED_TRACE(mode);
    p.clear();
    openAll();
    pick(drvLeaf("20", "LUIS GOMEZ"));
    // A second area on the same table, standing for the other workstation, which holds the file
    // lock.
    std::string o = other("CondxVeh");
    ASSERT_TRUE(area(o)->lockFile());
    const std::string before = assignmentFiles();
    // The reply goes to the lock prompt, which is titled "Nuevo Registro" for a new assignment and
    // "Bloqueo de Registro" for a modify.
    p.answers = {2};  // "Cancelar"
    when(asgDlg, [&](rb::TDialog& d) {
      // A new save needs a pair that is free, here 20 / XYZ-999, so that only the lock stops it.
      if (*mode == 'N') fill("20", "LUIS GOMEZ", "XYZ-999", "RENAULT");
      rb::publica("MHORA_DES", Value("05:00"));
      click(d, 200);
      EXPECT_TRUE(open(d)) << "nothing saved: the dialog stays";
      mouseClick(d, 201);
    });
    rb::newCondXVeh(mode, veh, Value(), own, drv, asg, Value(), Value(), rt::ObjectPtr(page));
    // The lock is released before the next mode and before the files are read.
    engine().close(area(o)->number());
    EXPECT_NE(lastAlert().find(*mode == 'N' ? "Nuevo Registro" : "Bloqueo de Registro"), std::string::npos);
    EXPECT_EQ(assignmentFiles(), before);
    EXPECT_EQ(count(asg), 3);
  }
}

TEST_F(Assignments, ModifyAndDeleteActOnLeavesOnly) {
  openFleetByDriver();
  // The top node and a vehicle node carry no assignment. Modify, delete and the tree menu on
  // either of them do nothing and ask nothing.
  for (std::string row : {W("Conductores por Vehículo"), vehNode("ABC-123", "MAZDA")}) {
    SCOPED_TRACE(row);
    pick(row);
    rb::newCondXVeh("M", veh, Value(), own, drv, asg, Value(), Value(), rt::ObjectPtr(page));
    rb::borraArrays(Value(), Value(), asg, rt::ObjectPtr(page));
    rb::menuTree(tree(), 5, 5);
  }
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(count(asg), 3);
  rb::armarTree2(page);
  openAll();
  // In tree 2 ANA is a node, so a delete here asks nothing either.
  pick(drvLeaf("10", "ANA PEREZ"));
  rb::borraArrays(Value(), Value(), asg, rt::ObjectPtr(page));
  EXPECT_TRUE(p.asked.empty());
}

TEST_F(Assignments, DeleteAsksAndOnlySiDeletes) {
  fleet();
  makePage();
  struct Case {
    int option;
    std::string leaf, question;
    int answer;
    long after;
  };
  // Answer 1 is the first button, "No", and 2 is "Si". The second case deletes ABC-123 / 20, and
  // the third deletes the remaining XYZ-999 / 10 from tree 2, which leaves one record.
  std::vector<Case> cases = {
      {1, drvLeaf("20", "LUIS GOMEZ"), W("Seguro desea borrar asignación del conductor") + "\r\n" + drvLeaf("20", "LUIS GOMEZ") + "  ?", 1, 3},
      {1, drvLeaf("20", "LUIS GOMEZ"), W("Seguro desea borrar asignación del conductor") + "\r\n" + drvLeaf("20", "LUIS GOMEZ") + "  ?", 2, 2},
      {2, vehNode("XYZ-999", "RENAULT"), W("Seguro desea borrar asignación del vehículo") + "\r\nXYZ-999 -  RENAULT  ?", 2, 1},
  };
  for (auto& c : cases) {
    p.clear();
    if (c.option == 1) rb::armarTree1(page);
    else rb::armarTree2(page);
    openAll();
    pick(c.leaf);
    p.answers = {c.answer};
    // the option is the page's
    auto radio = radioOf();
    ASSERT_TRUE(radio);
    // The delete takes the tree kind from the radio passed in, and that choice picks the
    // question's wording.
    radio->SetOption(c.option);
    rb::borraArrays(Value(rt::ObjectPtr(radio)), Value(), asg, rt::ObjectPtr(page));
    ASSERT_EQ(p.count("alert"), 1u);
    EXPECT_EQ(p.asked[0].text, c.question);
    EXPECT_EQ(p.asked[0].buttons, (std::vector<std::string>{"   &No   ", "   &Si   "}));
    EXPECT_EQ(p.asked[0].title, W("Atención....."));
    EXPECT_EQ(count(asg), c.after);
    if (c.answer == 2) {
      // After a delete the tree is rebuilt with three rows. In tree 1 these are the top node and
      // both vehicles; in tree 2 the top node and both drivers.
      EXPECT_EQ(rows().size(), 3u) << "rebuilt: the top node open, the rest closed";
    }
  }
}

TEST_F(Assignments, DetailsOfALeafAndItsCargo) {
  openFleetByDriver();
  pick(drvLeaf("20", "LUIS GOMEZ"));
  // poneACargos splits the selected leaf's cargo on CRLF into its padded parts.
  EXPECT_EQ(rb::poneACargos(), (std::vector<std::string>{cut("20", 15), cut("LUIS GOMEZ", 60), "ABC-123", cut("MAZDA", 23)}));
  bool shownWindow = false;
  when(details, [&](rb::TDialog& d) {
    shownWindow = true;
    std::vector<std::string> texts;
    for (auto& c : d.aControls) texts.push_back(kit::GetWindowText(c->hWnd));
    EXPECT_EQ(texts, (std::vector<std::string>{"Documento Conductor", ":  20", "Nombre Conductor", ":  LUIS GOMEZ",
                                                W("Vehículo Placa"), ":  ABC-123", "Marca", ":  MAZDA"}));
    EXPECT_EQ(d.aControls[1]->nClrText.asInt(), 8388608);
    key(d.hWnd, Qt::Key_Escape);
  });
  // A right button press on the tree opens the details of the selected leaf, and Esc closes the
  // window.
  kit::SendMessage(tree()->hWnd, kit::WM_RBUTTONDOWN, kit::MK_RBUTTON, kit::MAKELONG(20, 40));
  EXPECT_TRUE(shownWindow);
  EXPECT_FALSE(details());
  // A leaf whose last value is empty carries three values.
  tree()->GetLinkAt(tree()->GetCurSel())->Cargo = Value("1\r\n2\r\n3\r\n");
  EXPECT_EQ(rb::poneACargos(), (std::vector<std::string>{"1", "2", "3"}));
  tree()->GetLinkAt(tree()->GetCurSel())->Cargo = Value("1\r\n2\r\n3\r\n4");
  EXPECT_EQ(rb::poneACargos().size(), 4u);
}

// The keyboard asks the focused tree for what its right click does: Shift+F10, the context key
// and Qt's keyboard request open the details of the selected leaf; on a node nothing opens.
TEST_F(Assignments, ContextKeysOpenTheDetailsOfTheSelectedLeaf) {
  openFleetByDriver();
  auto qtRequest = [](kit::HWND h) {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(kit::WidgetOf(h), &e);
    pump();
  };
  struct Case {
    const char* how;
    std::function<void(kit::HWND)> ask;
    std::string leaf, doc;
  };
  std::vector<Case> cases = {
      {"Shift+F10", [](kit::HWND h) { key(h, Qt::Key_F10, Qt::ShiftModifier); }, drvLeaf("20", "LUIS GOMEZ"), "20"},
      {"context key", [](kit::HWND h) { key(h, Qt::Key_Menu); }, drvLeaf("10", "ANA PEREZ"), "10"},
      {"Qt's request", qtRequest, drvLeaf("20", "LUIS GOMEZ"), "20"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.how);
    pick(c.leaf);
    // The request must not move the selection; this is checked after each key.
    const int selected = tree()->GetCurSel();
    kit::SetFocus(tree()->hWnd);
    pump();
    std::string shownDoc;
    when(details, [&](rb::TDialog& d) {
      shownDoc = kit::GetWindowText(d.aControls[1]->hWnd);
      key(d.hWnd, Qt::Key_Escape);
    });
    c.ask(tree()->hWnd);
    EXPECT_EQ(shownDoc, ":  " + c.doc);
    EXPECT_FALSE(details());
    EXPECT_EQ(tree()->GetCurSel(), selected);
  }
  // On a vehicle node the context key opens nothing.
  pick(vehNode("ABC-123", "MAZDA"));
  key(tree()->hWnd, Qt::Key_Menu);
  EXPECT_FALSE(details());
}

TEST_F(Assignments, PickersChosenAndCancelled) {
  fleet();
  makePage();
  rb::publica("MDOC_NUM", Value("previo"));
  rb::publica("MCONDUCT", Value("PREVIO"));
  int before = engine().current();
  when(picker, [&](rb::TDialog& d) {
    EXPECT_EQ(kit::GetWindowText(d.hWnd), "Seleccione Conductor");
    auto b = std::dynamic_pointer_cast<rb::TXBrowse>(d.aControls[0]);
    ASSERT_TRUE(b);
    // The browse moves from its first row to the next, and the pick fills both driver variables
    // with "20" and LUIS GOMEZ.
    b->GoDown();
    pump();
    clickCaption(d, "S&elecccionar");
  });
  rb::muestraCond(drv, Value());
  EXPECT_EQ(var("MDOC_NUM"), "20");
  EXPECT_EQ(var("MCONDUCT"), "LUIS GOMEZ");
  EXPECT_EQ(engine().current(), before);
  when(picker, [&](rb::TDialog& d) {
    EXPECT_EQ(kit::GetWindowText(d.hWnd), W("Seleccione Vehículo"));
    // Cancelling leaves MPLACA as it was before the picker opened.
    clickCaption(d, "&Cancelar");
  });
  rb::publica("MPLACA", Value("QQQ-000"));
  rb::muestraVeh(veh, Value());
  EXPECT_EQ(var("MPLACA"), "QQQ-000");
}

TEST_F(Assignments, AnotherWorkstationDeletesOrHoldsTheAssignment) {
  fleet();
  makePage();
  std::string o = other("CondxVeh");
  // The other area seeks the key, locks that record, deletes it and commits, then releases the
  // lock.
  auto deleteElsewhere = [&](const std::string& key) {
    ASSERT_TRUE(area(o)->seek(Value(key), false, false));
    ASSERT_TRUE(area(o)->lockRecord(0, true));
    area(o)->deleteRecord();
    area(o)->commit();
    area(o)->unlock(0);
  };
  {
    SCOPED_TRACE("delete with the record locked elsewhere, cancelled");
    rb::armarTree1(page);
    openAll();
    pick(drvLeaf("20", "LUIS GOMEZ"));
    ASSERT_TRUE(area(o)->seek(Value("ABC-123" + cut("20", 15)), false, false));
    ASSERT_TRUE(area(o)->lockRecord(0, true));
    // The first 2 answers "Si" to the delete question; the second cancels the record lock prompt.
    p.answers = {2, 2};  // "Si", then "Cancelar" on "Bloqueo de Registro"
    rb::borraArrays(Value(), Value(), asg, rt::ObjectPtr(page));
    area(o)->unlock(0);
    EXPECT_NE(lastAlert().find("Bloqueo de Registro"), std::string::npos);
    EXPECT_EQ(count(asg), 3);
    // LUIS's leaf stays at its index: top node, ABC-123, ANA, then LUIS.
    EXPECT_EQ(rowOf(drvLeaf("20", "LUIS GOMEZ")), 3) << "the tree stays as it was";
  }
  {
    SCOPED_TRACE("delete of an assignment deleted elsewhere");
    p.clear();
    deleteElsewhere("ABC-123" + cut("20", 15));
    p.answers = {2};
    rb::borraArrays(Value(), Value(), asg, rt::ObjectPtr(page));
    EXPECT_EQ(stops(kGone), 1u);
    // The rebuild drops the leaf that was deleted elsewhere.
    EXPECT_EQ(rowOf(drvLeaf("20", "LUIS GOMEZ")), -1) << "rebuilt";
  }
  {
    SCOPED_TRACE("modify of an assignment deleted elsewhere: nothing opens");
    p.clear();
    openAll();
    pick(drvLeaf("10", "ANA PEREZ"));
    deleteElsewhere("ABC-123" + cut("10", 15));
    rb::newCondXVeh("M", veh, Value(), own, drv, asg, Value(), Value(), rt::ObjectPtr(page));
    EXPECT_EQ(stops(kGone), 1u);
    // Both ABC-123 assignments are gone, leaving the top node and the two vehicles, with no leaves
    // to show.
    EXPECT_EQ(rows().size(), 3u);
  }
  {
    SCOPED_TRACE("deleted elsewhere while the dialog is open");
    p.clear();
    openAll();
    pick(drvLeaf("10", "ANA PEREZ"));  // XYZ-999 / 10
    // ANA's leaf under ABC-123 is gone, so rowOf now finds the one under XYZ-999.
    ASSERT_EQ(tree()->GetLinkAt(tree()->GetCurSel())->Parent()->GetText(), vehNode("XYZ-999", "RENAULT"));
    modifyDialog([&](rb::TDialog& d) {
      deleteElsewhere("XYZ-999" + cut("10", 15));
      rb::publica("MHORA_DES", Value("09:00"));
      click(d, 200);
      EXPECT_FALSE(open(d)) << "the dialog closes";
    });
    EXPECT_EQ(stops(kGone), 1u);
    // That was the last assignment, so the table has no visible record left.
    EXPECT_EQ(count(asg), 0);
    EXPECT_EQ(rows().size(), 3u);
  }
}

TEST_F(Assignments, DialogLayout) {
  auto t = kit::FindDialog("DLG_CONDXVEH");
  ASSERT_TRUE(t);
  std::vector<int> order;
  // Items with id -1 are skipped; the order of the rest is checked as listed.
  for (auto& i : t->items)
    if (i.id != -1) order.push_back(i.id);
  EXPECT_EQ(order, (std::vector<int>{105, 106, 107, 108, 109, 110, 130, 200, 201, 210, 101, 102, 211, 103, 104}));
  EXPECT_EQ(t->cx, 706);
  // The dialog is 706 wide, and its height plus 30 fits within 600.
  EXPECT_LE(t->cy + 30, 600);
  for (auto& i : t->items) EXPECT_GE(i.y, 60) << i.text;
  std::vector<std::string> texts;
  for (auto& i : t->items) texts.push_back(i.text);
  for (const char* s : {"C o n d u c t o r : ", "V e h i c u l o :", "Turnos :", "Tiempo de conducción:", "Días de la semana:",
                        "Horarios:", "Desde:", "Hasta:", "Desde el:", "Hasta el:"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), W(s)), texts.end()) << s;
}

// Pictures of the page with each tree open, the dialog, the details window and a tip, for
// people to look at (in RB_SCREENSHOT_DIR when set).
TEST_F(Assignments, Pictures) {
  fleet();
  driver("55", "CONDUCTOR CON UN NOMBRE MUY LARGO QUE NO CABE EN LA LISTA");
  assign("XYZ-999", "55", "CONDUCTOR CON UN NOMBRE MUY LARGO QUE NO CABE EN LA LISTA", "RENAULT");
  makePage();
  const char* env = getenv("RB_SCREENSHOT_DIR");
  // Without the variable, the pictures go to the test framework's temporary folder.
  std::string dirOut = env ? std::string(env) + "/" : testing::TempDir();
  auto save = [&](kit::HWND h, const char* name) {
    pump();
    EXPECT_TRUE(kit::SaveWindowPng(h, dirOut + name)) << name;
  };
  rb::armarTree1(page);
  openAll();
  save(host->hWnd, "asignaciones_arbol1.png");
  rb::armarTree2(page);
  openAll();
  save(host->hWnd, "asignaciones_arbol2.png");
  // a tip over the long row (its name cut to 42 in the tree)
  rb::armarTree1(page);
  openAll();
  auto t = tree();
  // The tree cuts the name to 42 characters, so the row's text is its first 60 characters: 14 for
  // the document, 4 for the separator and 42 for the name.
  int row = rowOf(drvLeaf("55", "CONDUCTOR CON UN NOMBRE MUY LARGO QUE NO CABE EN LA LISTA").substr(0, 60));
  ASSERT_GE(row, 0);
  ASSERT_FALSE(t->IsVisible(row));
  // The tip is shown for a row that IsVisible reports as not visible, and its window is saved
  // before it is removed.
  t->ShowTreeTip(row);
  ASSERT_TRUE(rb::TTreeView::TipWindow());
  save(rb::TTreeView::TipWindow(), "asignaciones_tip.png");
  rb::TTreeView::RemoveTip();
  pick(drvLeaf("20", "LUIS GOMEZ"));
  when(details, [&](rb::TDialog& d) {
    save(d.hWnd, "asignaciones_detalle.png");
    key(d.hWnd, Qt::Key_Escape);
  });
  // With LUIS's leaf selected, the tree menu opens the details window, which when() saves and
  // closes.
  rb::menuTree(t, 0, 0);
  modifyDialog([&](rb::TDialog& d) {
    save(d.hWnd, "asignaciones_dialogo.png");
    mouseClick(d, 201);
  });
}
