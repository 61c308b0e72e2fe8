// The report windows driven through their messages: the two-choice dialog, the report
// manager, the pick list and its search, the pre-print and output dialogs, the list viewer.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <regex>

#include "browse/xbrowse.h"
#include "controls/combobox.h"
#include "controls/dialog.h"
#include "controls/get.h"
#include "controls/widgets.h"
#include "fixture.h"
#include "kit/frame.h"
#include "kit/screenshot.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "reports/gui.h"
#include "reports/store.h"
#include "tables/testing/other_program.h"
#include "tables/netuse.h"

using namespace reptest;
using rb::TDialog;

namespace {

// Five passes let events that were posted while handling earlier events run too, before the test
// checks the windows.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
// A main frame shown as OWND and OWIN for the text viewers.
std::shared_ptr<kit::TMdiFrame> openMainFrame() {
  auto frame = kit::TMdiFrame::New(0, 0, 600, 800, "Rodavantis Brunelvast");
  frame->Create();
  kit::ShowWindow(frame->hWnd, kit::SW_SHOWNORMAL);
  // Both names point at the same frame; closeMainFrame sets OWND to nil and releases OWIN.
  rt::declarePublic("OWND", Value(rt::ObjectPtr(frame)));
  rt::declarePublic("OWIN", Value(rt::ObjectPtr(frame)));
  return frame;
}

void closeMainFrame(kit::TMdiFrame& frame) {
  // The MDI children are ended before their frame.
  for (auto& c : frame.MdiChildren()) c->End();
  frame.End();
  pump();
  rt::setVar("OWND", Value());
  rt::releaseVar("OWIN");
}

void press(TDialog& d, int id) {
  // Sends what a button click sends: the id in the low word, BN_CLICKED in the high word and the
  // button's handle as the last argument.
  kit::SendMessage(d.hWnd, kit::WM_COMMAND, kit::MAKELONG(id, kit::BN_CLICKED), kit::GetDlgItem(d.hWnd, id));
  pump();
}
void choose(TDialog& d, int id) {
  auto c = std::dynamic_pointer_cast<rb::TRadio>(d.ControlById(id));
  // An ASSERT here ends only this helper; the calling step carries on without the click.
  ASSERT_TRUE(c) << id;
  c->Click();
  pump();
}
// Enters a value into a field as its edit would (independent of which window has the focus).
void typeInto(TDialog& d, int id, const Value& v) {
  auto g = std::dynamic_pointer_cast<rb::TGet>(d.ControlById(id));
  ASSERT_TRUE(g) << id;
  // SetValue stands in for keystrokes, so it works whichever window has the focus.
  g->SetValue(v);
  pump();
}

// The dialog's browse (the last one), or null.
rb::TXBrowsePtr browseOf(TDialog& d) {
  rb::TXBrowsePtr b;
  // Every control is checked and the last browse found wins.
  for (auto& c : d.aControls)
    if (auto x = std::dynamic_pointer_cast<rb::TXBrowse>(c)) b = x;
  return b;
}
// Takes the row `down` rows below the browse's current one with Enter.
void takeRow(const rb::TXBrowsePtr& b, int down) {
  for (int i = 0; i < down; ++i) b->GoDown();
  pump();
  // Enter on the browse takes its current row. In the pick-list test, GoTop and one row down
  // returns "P102  ".
  kit::SendMessage(b->hWnd, kit::WM_KEYDOWN, kit::VK_RETURN);
  pump();
}

// Runs the steps, one per report dialog shown, in order.
class Steps {
 public:
  // Installing the hook replaces any hook set before it, so a second Steps object answers the
  // dialogs until the destructor clears the hook. The lambda captures this, so the object must
  // outlive every dialog it answers.
  explicit Steps(std::vector<std::function<void(const std::string&, TDialog&)>> s) : steps_(std::move(s)) {
    rb::setReportDialogHook([this](const std::string& name, TDialog& d) {
      names.push_back(name);
      // next_ moves on before the step runs, so a dialog opened from inside a step takes the
      // following step. Once the steps run out, each dialog is ended with 2, which the pick list
      // treats as no choice.
      if (next_ < steps_.size()) steps_[next_++](name, d);
      else d.End(Value(2));
    });
  }
  ~Steps() { rb::setReportDialogHook(nullptr); }
  std::vector<std::string> names;

 private:
  std::vector<std::function<void(const std::string&, TDialog&)>> steps_;
  size_t next_ = 0;
};

}  // namespace

TEST_F(ReportsTest, SeleccFrmAnswersTheChoiceAndCancelEndsTheScript) {
  Steps s({[](const std::string& n, TDialog& d) {
    EXPECT_EQ(n, "Impres2");
    EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(d.hWnd, 101)), "Vertical");
    EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(d.hWnd, 102)), "Horizontal");
    // The existing comment means WM_CLOSE is ignored; only buttons 201 and 202 end it.
    kit::SendMessage(d.hWnd, kit::WM_CLOSE);  // closes only through its buttons
    pump();
    EXPECT_TRUE(kit::IsWindowVisible(d.hWnd));
    choose(d, 102);
    press(d, 201);
  }});
  // The result is the chosen option's position: radio 102, the second, gives 2.
  EXPECT_EQ(call("SELECCFRM", {Value("Vertical"), Value("Horizontal")}).asInt(), 2);

  rt::declarePublic("nA", Value(-1));
  rt::declarePublic("nB", Value(0));
  // This Steps object takes over the hook from s; pressing 202 cancels the choice.
  Steps c({[](const std::string&, TDialog& d) { press(d, 202); }});
  write("INFORMES/FORMA", "nA := SELECCFRM(\"a\", \"b\")\r\nnB := 1\r\n");
  call("EJECUTAR", {Value("FORMA")});
  EXPECT_EQ(eval("nA").asInt(), 0);
  // nA goes from -1 to 0 on cancel, and the line after SELECCFRM never runs, so nB keeps 0.
  EXPECT_EQ(eval("nB").asInt(), 0) << "the script ends after the current line";
}

TEST_F(ReportsTest, ReportManagerImportsRunsAndRefusesWithOpenTables) {
  makeStore({{"A", "aaa"}});
  write("INFORMES/NUEVO", "nA := 5\r\n");
  rt::declarePublic("nA", Value(0));
  eval("_FORM := {\"INF\"}");
  // The first scripted prompt, the one checked below with the title "Precaución............", is
  // answered with 2.
  p.answers = {2};
  Steps s({[](const std::string& n, TDialog& d) {
    EXPECT_EQ(n, "DLG_ZQFUENTE");
    press(d, 400);  // no option: only the field is refreshed
    // The name is padded to 12 characters, the width of the store's NOMBRE field.
    typeInto(d, 101, Value("NUEVO       "));
    choose(d, 102);
    // Option 102 followed by 400 imports INFORMES/NUEVO: its text is appended after "aaa" in the
    // memo file and the source file is removed.
    press(d, 400);
    // Option 105 followed by 400 runs the stored script, which sets nA to 5; 402 closes the
    // manager.
    choose(d, 105);
    press(d, 400);
    press(d, 402);
  }});
  call("MAKEZQFTE");
  EXPECT_EQ(s.names, std::vector<std::string>{"DLG_ZQFUENTE"});
  EXPECT_EQ(eval("LEN(_FORM)").asInt(), 1);
  EXPECT_EQ(eval("_FORM[1]").asString(), "EXT");
  EXPECT_EQ(read("zqFuente.dbt"), "aaanA := 5\r\n");
  EXPECT_FALSE(exists("INFORMES/NUEVO"));
  EXPECT_EQ(eval("nA").asInt(), 5) << "\"&Ejecutar\" ran the stored script";
  ASSERT_GE(p.asked.size(), 1u);
  EXPECT_EQ(p.asked[0].title, rt::W("Precaución............"));

  // With a table open the manager refuses.
  p.clear();
  // Any open table makes MAKEZQFTE refuse with a stop prompt, and it shows no dialog.
  ASSERT_TRUE(rt::dbf::engine().use(true, "zqFuente.dbf", "ABIERTA", 1, true));
  call("MAKEZQFTE");
  ASSERT_EQ(p.count("stop"), 1u);
  EXPECT_EQ(p.asked[0].text, rt::W("Cierre todos los procesos que estén en uso para ingresar al Manejador de Informes."));
}

TEST_F(ReportsTest, PickListShowsColumnsSearchesAndCancels) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 30; ++i) rows.push_back({Value("P" + std::to_string(100 + i)), Value(i == 3 ? "BUSCAME" : "otro")});
  makeTable("T.DBF", {{"COD", 'C', 6, 0}, {"NOM", 'C', 10, 0}}, rows);
  ASSERT_TRUE(rt::dbf::engine().use(true, "T.DBF", "T", 1, true));
  auto* w = rt::dbf::currentArea();
  w->goTo(20);
  // The search ignores case ("buscame" finds "BUSCAME"). It starts at record 20, finds nothing
  // below, and wraps to the top, where it finds record 3.
  EXPECT_EQ(rb::buscaTexto(w->number(), "NOM", "buscame"), 3u) << "found above: the second pass from the top";
  EXPECT_EQ(rb::buscaTexto(w->number(), "NOM", "NADA"), 3u == 0 ? 1u : 0u);
  // A search that fails leaves the record where it started, here record 3 from the previous
  // search.
  EXPECT_EQ(w->recno(), 3u) << "back where the search started";

  std::vector<std::string> eight = {"COD", "NOM", "COD", "NOM", "COD", "NOM", "COD", "NOM"};
  Steps s({[](const std::string& n, TDialog& d) {
             EXPECT_EQ(n, "BROWSAUX1");
             auto b = browseOf(d);
             ASSERT_TRUE(b);
             EXPECT_EQ(b->aCols.size(), 1u) << "eight expressions show only the first";
             // The caption is "Seleccione " followed by the last text argument.
             EXPECT_EQ(kit::GetWindowText(d.hWnd), "Seleccione Placas");
             d.End(Value(2));
           },
           [](const std::string&, TDialog& d) {
             auto b = browseOf(d);
             ASSERT_TRUE(b);
             EXPECT_EQ(b->aCols.size(), 2u);
             b->GoTop();
             takeRow(b, 1);
           }});
  // The first step ends the list with 2, so the default "nada" comes back unchanged.
  EXPECT_EQ(rb::browsAux1(Value("nada"), eight, eight, "Placas").asString(), "nada");
  // GoTop then one row down takes record 2, whose COD is "P102" padded to the field's width of 6.
  EXPECT_EQ(rb::browsAux1(Value("nada"), {"COD", "NOM"}, {"Cod", "Nom"}, "Placas").asString(), "P102  ");

  // The report manager's list is 260 pixels narrower: its buttons still lie inside it, whole and apart.
  Steps narrow({[](const std::string&, TDialog& d) {
    QWidget* dlg = kit::WidgetOf(d.hWnd);
    ASSERT_TRUE(dlg);
    std::vector<QRect> shown;
    for (QWidget* b : dlg->findChildren<QWidget*>())
      if (b->inherits("QAbstractButton") && b->isVisible()) shown.push_back(b->geometry());
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(dlg->rect().contains(shown[i])) << i;
      for (size_t j = i + 1; j < shown.size(); ++j) EXPECT_FALSE(shown[i].intersects(shown[j])) << i << j;
    }
    d.End(Value(2));
  }});
  // The -260 argument narrows the list as the report manager does; the list is ended with 2, so
  // the default comes back.
  EXPECT_EQ(rb::browsAux1(Value("nada"), {"COD"}, {"Nombre"}, "Formato", -260, 0).asString(), "nada");
}

TEST_F(ReportsTest, OutputDialogAnswersOptionCopiesAndCancel) {
  Steps s({[](const std::string& n, TDialog& d) {
             EXPECT_EQ(n, "DESTINO_INF");
             // The copies field (103) stays disabled until option 102 is chosen.
             EXPECT_FALSE(kit::IsWindowEnabled(kit::GetDlgItem(d.hWnd, 103)));
             choose(d, 102);
             EXPECT_TRUE(kit::IsWindowEnabled(kit::GetDlgItem(d.hWnd, 103)));
             typeInto(d, 103, Value(3));
             press(d, 200);
           },
           [](const std::string&, TDialog& d) { press(d, 201); }});
  Value r = call("CNTCOPIAS");
  // CNTCOPIAS returns {option, copies, cancelled}: option 2, 3 copies, and false after button 200.
  EXPECT_EQ(r.asArray()->items[0].asInt(), 2);
  EXPECT_EQ(r.asArray()->items[1].asInt(), 3);
  EXPECT_FALSE(r.asArray()->items[2].asBool());
  r = call("CNTCOPIAS");
  // Pressing 201 on the second call sets the cancelled item to true.
  EXPECT_TRUE(r.asArray()->items[2].asBool());
}

TEST_F(ReportsTest, PrePrintDialogFiltersByThePresetRangeAndRunsTheBody) {
  makeTable("VEH.DBF", {{"PLACA", 'C', 7, 0}, {"MARCA", 'C', 10, 0}},
            {{Value("AAA-001"), Value("MAZDA")}, {Value("AAA-002"), Value("FORD")}, {Value("AAA-003"), Value("FORD")},
             {Value("AAA-004"), Value("RENAULT")}});
  ASSERT_TRUE(rt::dbf::engine().use(true, "VEH.DBF", "VEH", 0, false));
  // The key MARCA+PLACA puts the two FORD records in plate order, AAA-002 before AAA-003.
  ASSERT_TRUE(rt::dbf::currentArea()->orderCreate("VEH.CDX", "MARCA", "MARCA+PLACA", nullptr, false, "", nullptr, false));
  rt::declarePublic("aOut", Value::array());
  rt::declarePublic("cCuerpo", Value("CUERPO"));
  // The nine preset items start the range at "FORD" and end it at "FORD"; the other items are nil.
  rt::declarePublic("AMPREIMP", Value::array({Value("FORD"), Value("FORD"), Value(), Value(), Value(), Value(), Value(),
                                              Value(), Value()}));
  // The body script is found through cCuerpo and runs once for each record in the range, adding
  // that record's plate to aOut.
  write("INFORMES/CUERPO", "{|| AADD(aOut, PLACA)}\r\n");
  Steps s({[](const std::string& n, TDialog& d) {
    EXPECT_EQ(n, "Impres1");
    // The caption ends with the fourth argument passed to PANTAINF1.
    EXPECT_EQ(kit::GetWindowText(d.hWnd), rt::W("Interface Preimpresión  :  Vehículos"));
    EXPECT_FALSE(kit::IsWindowEnabled(kit::GetDlgItem(d.hWnd, 106))) << "operator = disables the second value";
    EXPECT_FALSE(kit::IsWindowEnabled(kit::GetDlgItem(d.hWnd, 111)));
    EXPECT_FALSE(kit::IsWindowEnabled(kit::GetDlgItem(d.hWnd, 203)));
    choose(d, 110);
    // Choosing 110 leaves MPREVW false.
    EXPECT_FALSE(rt::getVar("MPREVW").asBool());
    // Button 413 runs the body over the range; 401 then closes the dialog.
    press(d, 413);
    EXPECT_TRUE(kit::IsWindowVisible(d.hWnd)) << "stays open for another run";
    press(d, 401);
  }});
  call("PANTAINF1", {Value::array({Value("Marca")}), Value::array({Value("MARCA"), Value("PLACA")}),
                     Value::array({Value("Marca"), Value("Placa")}), Value(rt::W("Vehículos")),
                     Value::array({Value("MARCA")})});
  auto out = eval("aOut").asArray()->items;
  // Only the FORD records pass: AAA-002 and AAA-003, in key order.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].asString(), "AAA-002");
  EXPECT_EQ(out[1].asString(), "AAA-003");
}

TEST_F(ReportsTest, MsgListColumnsDefaultsAndBadList) {
  Steps s({[](const std::string&, TDialog& d) {
             auto b = browseOf(d);
             ASSERT_TRUE(b);
             // A single row of four values gives four columns, and the caption defaults to "Array
             // list".
             EXPECT_EQ(b->aCols.size(), 4u);
             EXPECT_EQ(kit::GetWindowText(d.hWnd), "Array list");
             d.End(Value(2));
           },
           [](const std::string&, TDialog& d) {
             auto b = browseOf(d);
             ASSERT_TRUE(b);
             // A row of seven values still shows only five columns.
             EXPECT_EQ(b->aCols.size(), 5u);
             d.End(Value(2));
           },
           [](const std::string&, TDialog& d) { d.End(Value(2)); }});
  Value four = Value::array({Value::array({Value(1), Value(2), Value(3), Value(4)})});
  // The first dialog is ended with 2 and MSGLIST returns 1.
  EXPECT_EQ(call("MSGLIST", {four}).asInt(), 1);
  Value seven = Value::array({Value::array({Value(1), Value(2), Value(3), Value(4), Value(5), Value(6), Value(7)})});
  call("MSGLIST", {seven, Value("Siete")});
  EXPECT_EQ(call("MSGLIST", {Value::array({Value("uno"), Value("dos")})}).asInt(), 1) << "nothing chosen: 1";
  // An empty array is refused with one stop prompt and shows no list.
  call("MSGLIST", {Value::array()});
  ASSERT_EQ(p.count("stop"), 1u);
  EXPECT_EQ(p.asked[0].text, rt::W("Alguno de los Parámetros pasados a MsgList es incorrecto"));
}

TEST_F(ReportsTest, QuitaChrAndUPostString) {
  // The literal is split after \x1B so the following "e" is not read as another hex digit.
  // Carriage returns and ESC are removed.
  EXPECT_EQ(call("QUITACHR", {Value("ab\rcd\x1B" "e")}).asString(), "abcde");
  // With an embedded NUL, the result keeps the text up to and including the NUL and drops the
  // rest.
  EXPECT_EQ(rb::quitaChr(std::string("ab\0cd", 5)), std::string("ab\0", 3));

  struct Recorder : kit::TWindow {
    std::vector<std::pair<int, long long>> seen;
    Value HandleEvent(int msg, kit::WPARAM wp, kit::LPARAM lp) override {
      // Records only character and key-down messages, each with its wParam.
      if (msg == kit::WM_CHAR || msg == kit::WM_KEYDOWN) seen.push_back({msg, (long long)wp});
      return kit::TWindow::HandleEvent(msg, wp, lp);
    }
  };
  auto r = std::make_shared<Recorder>();
  r->nTop = 0;
  r->nLeft = 0;
  r->nBottom = 50;
  r->nRight = 50;
  r->Create();
  rb::uPostString(r->hWnd, "a b");
  pump();
  // 258 and 256 are the Win32 values of WM_CHAR and WM_KEYDOWN: the letters arrive as characters,
  // and the space as a key press with code 32.
  EXPECT_EQ(r->seen, (std::vector<std::pair<int, long long>>{{258, 'a'}, {256, 32}, {258, 'b'}}));
  r->End();
}

TEST_F(ReportsTest, PrintPositionTableRunsTheStoredAction) {
  rt::declarePublic("nA", Value(0));
  // MAKEFINFPR creates the print-position table and its index file in the current folder.
  call("MAKEFINFPR");
  ASSERT_TRUE(exists("ZQInfPr.Ini"));
  ASSERT_TRUE(exists("zqInfPx1.cdx"));
  ASSERT_TRUE(rt::dbf::engine().use(true, "ZQInfPr.Ini", "P", 0, false));
  auto* w = rt::dbf::currentArea();
  ASSERT_TRUE(w->orderListAdd("zqInfPx1.cdx"));
  w->append(true);
  w->fieldPut(1, Value("P1"));
  // Field 3 holds block text, which CENTROIMPR evaluates for the matching record.
  w->fieldPut(3, Value("{|| nA := 7}"));
  w->commit();
  rt::dbf::engine().close(0);
  // The key is passed padded to five characters; it matches the record "P1" and runs the block, so
  // nA becomes 7.
  call("CENTROIMPR", {Value("P1   ")});
  EXPECT_EQ(eval("nA").asInt(), 7);
  call("CENTROIMPR", {Value("P2   ")});
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked[0].text, "NO encontrada");
  // SEETEXTO returns false for a missing file and reports it as its last prompt.
  EXPECT_FALSE(call("SEETEXTO", {Value("falta.txt")}).asBool());
  EXPECT_EQ(p.asked.back().text, "El archivo falta.txt no existe.");
}

TEST_F(ReportsTest, TextViewersAreWindowsOfTheMainFrame) {
  auto frame = openMainFrame();
  write("a.txt", "linea uno\r\nlinea dos\r\n");
  // Before any viewer is open, EXISTEWIND reports false.
  EXPECT_FALSE(call("EXISTEWIND").asBool());
  call("LEAME", {Value("a.txt")});
  ASSERT_TRUE(call("SEETEXTO", {Value("a.txt")}).asBool());
  pump();
  std::vector<std::string> captions;
  for (auto& c : frame->MdiChildren()) captions.push_back(kit::GetWindowText(c->hWnd));
  // LEAME opens "Informes Brunelvast" and SEETEXTO opens "Visualizador de archivo texto", both as
  // children of the frame, in that order.
  EXPECT_EQ(captions, (std::vector<std::string>{"Informes Brunelvast", "Visualizador de archivo texto"}));
  EXPECT_TRUE(call("EXISTEWIND").asBool());
  for (auto& c : frame->MdiChildren()) {
    auto b = std::dynamic_pointer_cast<rb::TXBrowse>(c->oClient);
    ASSERT_TRUE(b);
    // Each viewer's client is a browse holding one entry per line of a.txt: two here.
    EXPECT_EQ(b->aLines.size(), 2u);
  }
  // The screenshot is taken only when RB_SCREENSHOT_DIR is set.
  if (const char* shots = std::getenv("RB_SCREENSHOT_DIR"))
    kit::SaveWindowPng(frame->hWnd, std::string(shots) + "/visores.png");
  closeMainFrame(*frame);
}

// The text viewers close by keyboard as by their close box: "Informes Brunelvast" by Ctrl+F4,
// "Visualizador de archivo texto" by Ctrl+F4 and by its menu item, reached by Alt+S or by F10 and
// Enter while its text has the keys.
TEST_F(ReportsTest, TextViewersCloseByTheKeyboard) {
  auto frame = openMainFrame();
  write("a.txt", "linea uno\r\nlinea dos\r\n");
  using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  struct Case {
    const char* viewer;
    Keys keys;
  } cases[] = {
      {"LEAME", {{Qt::Key_F4, Qt::ControlModifier}}},
      {"SEETEXTO", {{Qt::Key_F4, Qt::ControlModifier}}},
      {"SEETEXTO", {{Qt::Key_S, Qt::AltModifier}}},
      {"SEETEXTO", {{Qt::Key_F10, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.viewer) + " " + std::to_string(c.keys.size()));
    call(c.viewer, {Value("a.txt")});
    pump();
    auto kids = frame->MdiChildren();
    // Exactly one child is expected, so each case also relies on the previous case's viewer having
    // closed.
    ASSERT_EQ(kids.size(), 1u);
    kit::HWND viewer = kids[0]->hWnd;
    ASSERT_TRUE(kids[0]->oClient);
    // The focus goes to the viewer's text so the keys below reach the window that handles them.
    kit::SetFocus(kids[0]->oClient->hWnd);
    pump();
    for (const auto& [key, mods] : c.keys) {
      // Each key is sent to whichever widget has the focus at that moment, so after F10 the Return
      // goes where the menu moved the focus.
      QTest::keyClick(kit::WidgetOf(kit::GetFocus()), key, mods);
      pump();
    }
    EXPECT_FALSE(kit::IsWindow(viewer));
  }
  closeMainFrame(*frame);
}

// Both text viewers draw their heading over the gradient strip: the viewer's date, time and file
// name, and "Archivo " with the file name.
TEST_F(ReportsTest, TextViewerHeadingsAreDrawnOnTheirStrip) {
  auto frame = openMainFrame();
  write("a.txt", "linea uno\r\nlinea dos\r\n");
  call("LEAME", {Value("a.txt")});
  call("SEETEXTO", {Value("a.txt")});
  pump();
  // Pixels of the strip away from its gradient, which is one colour along each row.
  auto marks = [](const QImage& img, int rows) {
    int n = 0;
    // Two pixels are skipped at each edge. Each pixel of the left half is compared with the pixel
    // 40 to the right of the middle on the same row, and a summed colour difference above 90
    // counts as a mark.
    for (int y = 2; y < rows - 2; ++y) {
      QColor ground = img.pixelColor(img.width() / 2 + 40, y);
      for (int x = 2; x < img.width() / 2; ++x) {
        QColor c = img.pixelColor(x, y);
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90)
          ++n;
      }
    }
    return n;
  };
  // The date part follows the fixture's "dd-mm-yyyy" format with century on.
  const std::regex viewer(R"(   \d\d-\d\d-\d{4} - \d\d:\d\d:\d\d  -   a\.txt)");
  int seen = 0;
  for (auto& c : frame->MdiChildren()) {
    auto b = std::dynamic_pointer_cast<rb::TXBrowse>(c->oClient);
    ASSERT_TRUE(b);
    std::string title = kit::GetWindowText(c->hWnd);
    SCOPED_TRACE(title);
    // the column that shows the lines carries the heading
    ASSERT_TRUE(b->Col(1));
    if (title == "Informes Brunelvast") EXPECT_TRUE(std::regex_match(b->Col(1)->cHeader, viewer)) << b->Col(1)->cHeader;
    else EXPECT_EQ(b->Col(1)->cHeader, "Archivo a.txt");
    // More than 20 marked pixels within the heading's height count as a drawn heading.
    EXPECT_GT(marks(kit::GrabWindow(b->hWnd), b->nHeadHeight()), 20);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  closeMainFrame(*frame);
}

// The report in the text viewer is read by scrolling: each wheel notch over it brings three
// lines up or down, each arrow of its scroll bar one line.
TEST_F(ReportsTest, TheTextReportViewerScrollsByWheelAndByTheBarArrows) {
  auto frame = openMainFrame();
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Informe linea " + std::to_string(i) + "\r\n";
  write("a.txt", text);
  auto viewer = rb::leame("a.txt");
  pump();
  ASSERT_TRUE(viewer);
  auto b = std::dynamic_pointer_cast<rb::TXBrowse>(viewer->oClient);
  ASSERT_TRUE(b);
  // With fewer than 150 visible rows, 200 lines leave room to scroll both ways.
  ASSERT_LT(b->nRowCount(), 150);
  QWidget* lines = kit::WidgetOf(b->hWnd);
  // The scroll bar is the browse's child with id 0xFFF0.
  QWidget* bar = kit::WidgetOf(kit::GetDlgItem(b->hWnd, 0xFFF0));
  ASSERT_TRUE(lines && bar);
  auto top = [&] { return b->CellText(1, 1); };
  auto wheel = [&](int notches) {
    kittest::Wheel(lines, notches);
    pump();
  };
  auto arrow = [&](bool up) {
    // The clicks land 3 pixels from the top or 4 from the bottom, where the bar's arrows are.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, up ? 3 : bar->height() - 4));
    pump();
  };
  wheel(-6);
  EXPECT_EQ(top(), "Informe linea 19");
  wheel(4);
  EXPECT_EQ(top(), "Informe linea 7");
  // Each arrow click moves one line: 7 → 9 after two down, then 8 after one up.
  arrow(false), arrow(false);
  EXPECT_EQ(top(), "Informe linea 9");
  arrow(true);
  EXPECT_EQ(top(), "Informe linea 8");
  wheel(10);
  EXPECT_EQ(top(), "Informe linea 1");
  closeMainFrame(*frame);
}

// The text-report viewer opens in the frame the calling script names in OWIN, not in the main
// frame; without OWIN the script's run-time error comes first.
TEST_F(ReportsTest, TextReportViewerOpensInTheFrameOfOwin) {
  auto main = kit::TMdiFrame::New(0, 0, 600, 800, "Rodavantis Brunelvast");
  auto other = kit::TMdiFrame::New(0, 0, 500, 700, "Otro marco");
  for (auto& f : {main, other}) {
    f->Create();
    kit::ShowWindow(f->hWnd, kit::SW_SHOWNORMAL);
  }
  rt::declarePublic("OWND", Value(rt::ObjectPtr(main)));
  rt::declarePublic("OWIN", Value(rt::ObjectPtr(other)));
  write("a.txt", "linea uno\r\n");
  auto viewer = rb::leame("a.txt");
  pump();
  ASSERT_TRUE(viewer);
  // The viewer goes to the frame in OWIN, not to the one in OWND.
  EXPECT_TRUE(main->MdiChildren().empty());
  ASSERT_EQ(other->MdiChildren().size(), 1u);
  EXPECT_EQ(other->MdiChildren()[0], viewer);
  viewer->End();
  pump();

  std::vector<int> exits;
  // Exits are recorded instead of thrown, so the test can check the exit code.
  rb::setProgramExit([&](int code) { exits.push_back(code); });
  rt::releaseVar("OWIN");
  // The run-time error prompt is answered with Quit, which ends the program with code 1 before any
  // viewer is opened.
  p.answers = {int(rb::ErrorChoice::Quit)};
  viewer = rb::leame("a.txt");
  ASSERT_EQ(p.count("error"), 1u);
  EXPECT_EQ(p.asked[0].text, "Error BASE/1003  Variable does not exist: OWIN");
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_TRUE(main->MdiChildren().empty());
  EXPECT_TRUE(other->MdiChildren().empty());
  // The viewer is ended only if leame returned one.
  if (viewer) viewer->End();
  for (auto& f : {main, other}) f->End();
  pump();
  rt::setVar("OWND", Value());
}

TEST_F(ReportsTest, PrePrintRangeTakesATypedKeyOrOpensThePickList) {
  makeTable("VEH.DBF", {{"PLACA", 'C', 7, 0}, {"MARCA", 'C', 10, 0}},
            {{Value("AAA-001"), Value("MAZDA")}, {Value("AAA-002"), Value("FORD")}, {Value("AAA-003"), Value("FORD")},
             {Value("AAA-004"), Value("RENAULT")}});
  ASSERT_TRUE(rt::dbf::engine().use(true, "VEH.DBF", "VEH", 0, false));
  ASSERT_TRUE(rt::dbf::currentArea()->orderCreate("VEH.CDX", "MARCA", "MARCA+PLACA", nullptr, false, "", nullptr, false));
  rt::declarePublic("aOut", Value::array());
  rt::declarePublic("cCuerpo", Value("CUERPO"));
  rt::declarePublic("AMPREIMP", Value::array(std::vector<Value>(9)));
  write("INFORMES/CUERPO", "{|| AADD(aOut, PLACA)}\r\n");
  auto validate = [](TDialog& d, int id) {
    auto g = std::dynamic_pointer_cast<rb::TGet>(d.ControlById(id));
    ASSERT_TRUE(g);
    g->lValid();
    pump();
  };
  // The second step runs inside the first, from the validation of field 103, because that
  // validation opens the pick list.
  Steps s({[&](const std::string&, TDialog& d) {
             typeInto(d, 102, Value("FORD"));
             // Per the existing comment, "FORD" is found in the order, so the range starts at the
             // first FORD record.
             validate(d, 102);  // found in the order: the typed text is the start
             typeInto(d, 103, Value("MAZ0"));
             validate(d, 103);  // not found: the pick list opens on the first record
             // The field shows the pick list's choice, the MARCA+PLACA key of the record taken.
             EXPECT_EQ(kit::GetWindowText(kit::GetDlgItem(d.hWnd, 103)).substr(0, 13), "MAZDA AAA-001");
             press(d, 413);
             press(d, 401);
           },
           [](const std::string& n, TDialog& d) {
             EXPECT_EQ(n, "BROWSAUX1");
             EXPECT_EQ(kit::GetWindowText(d.hWnd), "Seleccione Segundo dato  -  [Ordenado por Marca]");
             auto b = browseOf(d);
             ASSERT_TRUE(b);
             // In MARCA+PLACA order, two rows below the first record is the third: MAZDA AAA-001,
             // which ends the range.
             takeRow(b, 2);
           }});
  call("PANTAINF1", {Value::array({Value("Marca")}), Value::array({Value("MARCA"), Value("PLACA")}),
                     Value::array({Value("Marca"), Value("Placa")}), Value("Prueba"), Value::array({Value("MARCA")})});
  auto out = eval("aOut").asArray()->items;
  // The range FORD…MAZDA AAA-001 gives AAA-002, AAA-003 and AAA-001.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].asString(), "AAA-002");
  EXPECT_EQ(out[2].asString(), "AAA-001");
}

TEST_F(ReportsTest, AdditionalReportRunsItsStoredRpuScript) {
  rt::declarePublic("nA", Value(0));
  // Each report's script is stored under its name with ".RPU".
  makeStore({{"VENTAS.RPU", "nA := 9"}});
  makeTable("INFADIC.DBF", {{"NOMINF", 'C', 8, 0}, {"DESCRIP", 'C', 30, 0}},
            {{Value("ventas"), Value("Ventas del mes")}, {Value("COMPRAS"), Value("Compras")}});
  // ZQINFAD names the table that lists the additional reports.
  rt::declarePublic("ZQINFAD", Value("INFADIC.DBF"));
  // pick(down) builds a step that checks the list and takes the row `down` rows below the current
  // one.
  auto pick = [](int down) {
    return [down](const std::string& n, TDialog& d) {
      EXPECT_EQ(n, "BROWSAUX1");
      EXPECT_EQ(kit::GetWindowText(d.hWnd), "Seleccione Informe Adicional a emitir");
      auto b = browseOf(d);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->aCols.size(), 2u);
      takeRow(b, down);
    };
  };
  Steps s({pick(0), pick(1)});
  call("EMIINFAD");
  // Taking the first row, "ventas" in lower case, still runs the stored VENTAS.RPU script, which
  // sets nA to 9.
  EXPECT_EQ(eval("nA").asInt(), 9);
  // No work area is left selected afterwards.
  EXPECT_EQ(rt::dbf::currentArea(), nullptr);
  call("EMIINFAD");
  ASSERT_EQ(p.count("alert"), 1u);
  // COMPRAS has no stored script, so EMIINFAD shows an alert instead of running anything.
  EXPECT_EQ(p.asked.back().text.rfind(rt::W("El Informe  \"COMPRAS\"  no está incluído en Manejador de Informes,"), 0), 0u);
}

// ---------------------------------------------------------------- script routines by name
namespace {

// A field that notes the characters and Enter keys it receives.
struct KeyGet : rb::TGet {
  std::string chars;
  int returns = 0;
  Value HandleEvent(int msg, kit::WPARAM wp, kit::LPARAM lp) override {
    if (msg == kit::WM_CHAR) chars += char(wp);
    if (msg == kit::WM_KEYDOWN && wp == kit::VK_RETURN) ++returns;
    return rb::TGet::HandleEvent(msg, wp, lp);
  }
};

// A dialog of 21 fields, shown without a modal loop.
std::pair<rb::TDialogPtr, std::vector<std::shared_ptr<KeyGet>>> keyDialog() {
  // The Steps hook plays no part here; the dialog is shown without a modal loop, so the test keeps
  // control after ActivateDlg.
  auto dlg = TDialog::New(0, 0, 0, 0, "Teclado", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 300, 600);
  std::vector<std::shared_ptr<KeyGet>> gets;
  for (int i = 0; i < 21; ++i) {
    // Each field keeps its value in its own shared slot, ten spaces to start, which the block
    // below reads and writes.
    auto slot = std::make_shared<Value>(Value(std::string(10, ' ')));
    std::vector<Value> a(29);
    // The fields are stacked 26 units apart, starting at 4.
    a[0] = Value(4 + i * 26), a[1] = Value(4);
    a[2] = Value(rt::makeBlock([slot](rt::Args x) {
      // The block reads when its argument is nil and stores the argument otherwise, like a get/set
      // block.
      if (!x[0].isNil()) *slot = x[0];
      return *slot;
    }));
    a[3] = Value(rt::ObjectPtr(dlg)), a[4] = Value(120), a[5] = Value(22), a[13] = Value(true);
    auto g = std::make_shared<KeyGet>();
    g->NewInit(rt::Args(a));
    gets.push_back(g);
  }
  dlg->ActivateDlg({}, {}, {}, false, {}, false);
  pump();
  return {dlg, gets};
}

}  // namespace

TEST_F(ReportsTest, PoneKeybTypesThePreparedTextsIntoTheNumberedFields) {
  struct Case {
    std::string k1, k2, k3, k4;
    // Index 0 of typed is field 15, which is gets[14]; field n is always gets[n-1].
    std::vector<std::string> typed;  // fields 15, 17, 19, 21
    int returns;                     // Enter keys in field 21
  } cases[] = {
      {"12", "AB", "CD", "FIN", {"12", "AB", "", "FIN"}, 0},  // a "2": the 17th field too
      {"5", "AB", "CD", "", {"5", "", "CD", ""}, 1},           // a "5": the 19th; no fourth text: Enter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k1);
    rt::declarePublic("CKEYINF1", Value(c.k1));
    rt::declarePublic("CKEYINF2", Value(c.k2));
    rt::declarePublic("CKEYINF3", Value(c.k3));
    rt::declarePublic("CKEYINF4", Value(c.k4));
    auto [dlg, gets] = keyDialog();
    call("PONEKEYB", {Value(rt::ObjectPtr(dlg))});
    pump();
    EXPECT_EQ(gets[14]->chars, c.typed[0]);
    EXPECT_EQ(gets[16]->chars, c.typed[1]);
    EXPECT_EQ(gets[18]->chars, c.typed[2]);
    EXPECT_EQ(gets[20]->chars, c.typed[3]);
    EXPECT_EQ(gets[20]->returns, c.returns);
    // Fields 1, 14, 16 and 20 receive nothing in either case.
    for (int i : {0, 13, 15, 19}) EXPECT_EQ(gets[size_t(i)]->chars, "") << i + 1;
    EXPECT_EQ(kit::GetFocus(), gets[20]->hWnd) << "the 21st field keeps the focus";
    dlg->End();
    pump();
  }
}

TEST_F(ReportsTest, HaceBrowseShowsTheNamedTableAndRestoresTheSelection) {
  makeTable("VEH.DBF", {{"PLACA", 'C', 7, 0}, {"MARCA", 'C', 10, 0}}, {{Value("AAA-001"), Value("MAZDA")}});
  makeTable("OTRA.DBF", {{"COD", 'C', 4, 0}}, {{Value("X1")}});
  ASSERT_TRUE(rt::dbf::engine().use(true, "VEH.DBF", "VEH", 1, false));
  ASSERT_TRUE(rt::dbf::engine().use(true, "OTRA.DBF", "OTRA", 1, false));
  // OTRA was opened last, so it is the current area that HACEBROWSE must restore.
  const int otra = rt::dbf::engine().current();
  std::string shownArea;
  Steps s({[&](const std::string& n, TDialog& d) {
    EXPECT_EQ(n, "HACEBROWSE");
    EXPECT_EQ(kit::GetWindowText(d.hWnd), "VEH");
    auto b = browseOf(d);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->aCols.size(), 2u);
    EXPECT_EQ(b->aCols[0]->cHeader, "PLACA");
    // Read while the dialog is open: during the browse, VEH is the current area.
    shownArea = rt::dbf::currentArea()->alias();
    d.End(Value(2));
  }});
  call("HACEBROWSE", {Value("VEH")});
  EXPECT_EQ(shownArea, "VEH");
  EXPECT_EQ(rt::dbf::engine().current(), otra) << "the selection is restored";
  call("HACEBROWSE", {Value("NOESTA")});
  // An alias that is not open shows no dialog, so the step list still has only the first name.
  EXPECT_EQ(s.names.size(), 1u) << "an alias not open shows nothing";
  EXPECT_EQ(rt::dbf::engine().current(), otra);
}

TEST_F(ReportsTest, EditRpoOpensTheChosenReportInNotepadAndRefusesWithOpenTables) {
  std::vector<std::string> chooser, shell;
  kit::SetChooserHook([&](const std::string& kind, const std::string& title) -> std::optional<std::string> {
    chooser.push_back(kind + " " + title);
    // On the second call the hook returns an empty string rather than no value, and EDITRPO treats
    // it as nothing chosen.
    return chooser.size() == 1 ? std::string("/informes/InfVeh1") : std::string();
  });
  kit::SetShellHook([&](const std::string& verb, const std::string& target, const std::vector<std::string>& args) {
    shell.push_back(verb + " " + target + (args.empty() ? "" : " " + args[0]));
    return true;
  });
  call("EDITRPO");
  call("EDITRPO");  // nothing chosen: nothing started
  EXPECT_EQ(chooser, (std::vector<std::string>{"FILE Seleccione un Informe", "FILE Seleccione un Informe"}));
  // Only the first choice starts the editor, as "EXEC NotePad" with the chosen path.
  EXPECT_EQ(shell, (std::vector<std::string>{"EXEC NotePad /informes/InfVeh1"}));
  makeTable("T.DBF", {{"COD", 'C', 4, 0}}, {});
  ASSERT_TRUE(rt::dbf::engine().use(true, "T.DBF", "T", 1, false));
  call("EDITRPO");
  kit::SetChooserHook(nullptr);
  kit::SetShellHook(nullptr);
  // With a table open, EDITRPO refuses with a stop prompt before showing the chooser.
  EXPECT_EQ(chooser.size(), 2u) << "no chooser with a table open";
  ASSERT_EQ(p.count("stop"), 1u);
  EXPECT_EQ(p.asked.back().text, rt::W("Cierre todos los procesos que estén en uso para ingresar a Edición de Informes."));
}

TEST_F(ReportsTest, IncInfAdEditsTheAdditionalReportsTableHeldExclusively) {
  makeTable("INFADIC.DBF", {{"NOMINF", 'C', 8, 0}, {"DESCRIP", 'C', 30, 0}}, {{Value("VENTAS"), Value("Ventas")}});
  rt::declarePublic("ZQINFAD", Value("INFADIC.DBF"));
  std::vector<std::string> edited;
  rt::registerFunction("MIBROWSEG", [&edited](rt::Args a) {
    auto* w = rt::dbf::currentArea();
    edited.push_back(a[0].asString() + (w && w->alias() == "INFORADIC" && !w->table().shared() ? " exclusiva" : " mal abierta"));
    return Value();
  });
  call("INCINFAD");
  EXPECT_EQ(edited, (std::vector<std::string>{rt::W("Inclusión de Informes en Maestro de Informes exclusiva")}));
  EXPECT_EQ(rt::dbf::currentArea(), nullptr) << "closed afterwards";

  // Held by another workstation: the open-retry prompt, and cancelling it edits nothing.
  Value oldWait = Value(rb::waitRed(Value(0)));
  {
    // The other program holds the table only inside these braces.
    rbtesting::OtherProgram other([] { rt::dbf::engine().use(true, "INFADIC.DBF", "OTRO", 1, false); });
    // The scripted answer 2 cancels the open-retry prompt, so nothing is edited.
    p.answers = {2};
    call("INCINFAD");
  }
  rb::waitRed(oldWait);
  // The registration outlives the test, so it is replaced with one that no longer holds a
  // reference to the local vector edited.
  rt::registerFunction("MIBROWSEG", [](rt::Args) { return Value(); });
  EXPECT_EQ(edited.size(), 1u);
  ASSERT_GE(p.asked.size(), 1u);
  EXPECT_EQ(p.asked.back().text.rfind("No puede Obtener un Archivo Abierto", 0), 0u) << p.asked.back().text;
}

TEST_F(ReportsTest, CheckWinInfFindsTheUsersWindowAndFResizeFillsTheClientArea) {
  auto frame = kit::TMdiFrame::New(0, 0, 600, 800, "Rodavantis Brunelvast");
  frame->Create();
  kit::ShowWindow(frame->hWnd, kit::SW_SHOWNORMAL);
  rt::declarePublic("OWND", Value(rt::ObjectPtr(frame)));
  rt::declarePublic("G_CAMINO", Value("C:\\RODA\\"));
  rt::declarePublic("USER", Value("ANA"));
  EXPECT_FALSE(call("CHECKWININF").asBool()) << "no window yet";
  // The caption matches only "Informe " + G_CAMINO + USER; this one fits the user ANA.
  auto child = kit::TMdiChild::New(0, 0, 200, 300, "Informe C:\\RODA\\ANA", 0, nullptr, frame);
  child->Activate("NORMAL");
  pump();
  EXPECT_TRUE(call("CHECKWININF").asBool());
  rt::setVar("USER", Value("LUIS"));
  EXPECT_FALSE(call("CHECKWININF").asBool()) << "another user's window";

  auto inner = kit::TWindow::New(5, 5, 20, 20, "", kit::WS_CHILD | kit::WS_VISIBLE, child);
  pump();
  call("FRESIZE", {Value(rt::ObjectPtr(child)), Value(rt::ObjectPtr(inner))});
  kit::RECT client = kit::GetClientRect(child->hWnd), got = kit::GetClientRect(inner->hWnd);
  // FRESIZE stretches the control to the right and bottom edges of the child's client area.
  EXPECT_EQ(got.right, client.right);
  EXPECT_EQ(got.bottom, client.bottom);
  call("FRESIZE", {Value(rt::ObjectPtr(child)), Value()});  // no control: nothing happens
  child->End();
  frame->End();
  pump();
  rt::setVar("OWND", Value());
}

TEST_F(ReportsTest, BuscaFindsTextUnderTheChosenHeadingOrStaysWhereItWas) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 12; ++i) rows.push_back({Value("P" + std::to_string(100 + i)), Value(i == 4 ? "Llantas" : "otro")});
  makeTable("T.DBF", {{"COD", 'C', 6, 0}, {"NOM", 'C', 10, 0}}, rows);
  ASSERT_TRUE(rt::dbf::engine().use(true, "T.DBF", "T", 1, true));
  auto* w = rt::dbf::currentArea();
  auto dlg = TDialog::New(0, 0, 0, 0, "Lista", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 300, 400);
  auto brw = rb::TXBrowse::New(0, 0, 380, 280, dlg, "T");
  Value b = Value(rt::ObjectPtr(brw));
  Value exprs = Value::array({Value("COD"), Value("NOM")}), heads = Value::array({Value("Codigo"), Value("Nombre")});
  struct Case {
    std::string heading, text;
    uint32_t from, at;
  } cases[] = {{"Nombre", "llan", 9, 4},  // found above the start: the second pass
               {"Codigo", "P110", 2, 10},
               {"Codigo", "NADA", 6, 6}};  // not found: back where it started
  // The steps keep references into list, which stay valid because list is never resized after the
  // steps are built.
  std::vector<Case> list(std::begin(cases), std::end(cases));
  std::vector<std::function<void(const std::string&, TDialog&)>> steps;
  for (auto& c : list)
    steps.push_back([&c](const std::string& n, TDialog& d) {
      EXPECT_EQ(n, "BUSCA_TEXTO");
      auto combo = std::dynamic_pointer_cast<rb::TComboBox>(d.ControlById(101));
      ASSERT_TRUE(combo);
      // The heading chosen in the combo picks the expression searched: "Nombre" searches NOM and
      // "Codigo" searches COD.
      combo->Set(Value(c.heading));
      typeInto(d, 102, Value(c.text));
      press(d, 103);
    });
  Steps s(steps);
  for (auto& c : list) {
    SCOPED_TRACE(c.text);
    w->goTo(c.from);
    call("BUSCA1", {b, exprs, heads});
    // "llan" from record 9 wraps around and finds record 4; "P110" from record 2 finds record 10;
    // "NADA" is not found and leaves the record at 6.
    EXPECT_EQ(w->recno(), c.at);
    w->goTo(c.from);
    // BUSCA2 returns the found record number, or 0 when nothing is found.
    EXPECT_EQ(call("BUSCA2", {b, Value(c.heading == "Nombre" ? "NOM" : "COD"), Value(c.text)}).asInt(),
              c.at == c.from && c.text == "NADA" ? 0 : c.at);
  }
  EXPECT_EQ(s.names.size(), 3u);
}
