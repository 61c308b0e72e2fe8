// The shipped register report scripts run from their dialogs, as a user runs them: the rows,
// the filter in words, the page numbers and the totals against plain sums of the seeded rows.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "registers/testing/fixture.h"
#include "kit/services.h"
#include "print/page.h"
#include "print/printers.h"
#include "printing/grawnd.h"
#include "printing/preview.h"
#include "printing/report.h"
#include "registers/reportdlgs.h"
#include "reports/reginf.h"
#include "reports/recinf.h"
#include "reports/reports.h"
#include "shell_ui/dialogs.h"
#include "shell_state/tpublic.h"
#include "testkit/fleet.h"

using namespace regtest;
using rt::Value;

namespace {

// One seeded expense. The date is yyyymmdd text, so plain string comparison orders dates, as the
// bounds check in the first test relies on.
struct Seeded {
  std::string date, plate, group, sub, detail;
  double value;
};

// Rounds to whole cents first, so 2400.50 reaches moneyText as 240050 and a double's tiny error
// cannot move the last digit.
std::string money(double v) {
  // "@ 999,999,999.99" without its leading blanks
  return testkit::moneyText(std::llround(v * 100));
}

// Fixture for every report test: it collects each device a report makes, each message box shown,
// and the seeded rows that expected totals are summed from.
struct RegReports : RegistersTest {
  QTemporaryDir tmp;
  // Filled by the report device hook in creation order; TearDown ends each one.
  std::vector<rb::TPrinterPtr> devices;
  // Each message box as "kind:text:title", answered true without being shown.
  std::vector<std::string> boxes;
  std::vector<Seeded> rows;
  // The message hook in place before SetUp, put back by TearDown.
  kit::MsgHook oldMsg;

  void SetUp() override {
    RegistersTest::SetUp();
    rb::resetPrintingState();  // no printer, preview or report of another test
    rb::registerPrintingFunctions();
    rb::registerReportsFunctions();
    rb::registerRegInfFunctions();
    rb::registerRegisterReportFunctions();
    rt::settings().console = false;  // as after start-up
    rt::settings().printer = false;
    // Page recordings go under TEMP, so TEMP points at a pages folder inside the temporary
    // directory, made on the next line.
    setenv("TEMP", (tmp.path() + "/pages").toStdString().c_str(), 1);
    QDir().mkpath(tmp.path() + "/pages");
    QDir().mkpath(tmp.path() + "/pdf");
    // An empty printer list, with the PDF folder inside tmp, sends printed output to PDF files
    // there, which the PDF tests read back.
    prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
    prn::ResetPrinting();
    prn::SetPdfFolder((tmp.path() + "/pdf").toStdString());
    rb::setReportQuietForTests(true);
    // Answering yes lets a form wider than the page print anyway; the orientation test answers no,
    // so such a form prints nothing there.
    rb::setWideQuestionHook([] { return true; });
    rb::setReportDeviceHook([this](const rb::TPrinterPtr& d) { devices.push_back(d); });
    oldMsg = kit::SetMsgHook([this](const std::string& k, const std::string& t, const std::string& title) {
      boxes.push_back(k + ":" + t + ":" + title);
      return true;
    });
    // The shipped INFORMES scripts are copied into the working folder so the dialogs run them as
    // shipped.
    std::filesystem::create_directory("INFORMES");
    for (auto& e : std::filesystem::directory_iterator(std::string(RB_SHIP_DIR) + "/INFORMES"))
      std::filesystem::copy_file(e.path(), std::filesystem::path("INFORMES") / e.path().filename());
    // Seeding comes last, after every register function is in place.
    seed();
  }
  void TearDown() override {
    // Devices are ended before the hooks are cleared and the previous message hook returns.
    for (auto& d : devices) d->End();
    rb::setReportDeviceHook(nullptr);
    rb::setWideQuestionHook(nullptr);
    rb::setReportQuietForTests(false);
    kit::SetMsgHook(oldMsg);
    prn::SetQueuesForTests(std::nullopt);
    prn::ResetPrinting();
    // Releasing OINFEGR keeps one test's dialog object from reaching the next.
    rt::getVar("OINFEGR").as<rb::TPublic>()->release();
    RegistersTest::TearDown();
  }
  // Three vehicles, SIN001 without movements. The groups table holds only LLANTAS and SEGUROS, so
  // the "LLANTAS VIEJAS" row stands for a movement whose group was renamed.
  void seed() {
    addVehicle("ABC123", "RENAULT", "LOGAN");
    addVehicle("XYZ999", "MAZDA", "626");
    addVehicle("SIN001", "MAZDA", "323");  // no movements
    addGroup("LLANTAS", {"DELANTERAS"});
    addGroup("SEGUROS", {});
    // The 2009-12-31 and 2011-03-01 rows fall outside 2010; the tests use them to check that
    // bounds and years leave rows out.
    rows = {
        {"20100101", "ABC123", "LLANTAS", "DELANTERAS", "CAMBIO", 1500.00},
        {"20100131", "ABC123", "SEGUROS", "", "POLIZA O'BRIEN \xD1" "AND\xDA", 2400.50},
        {"20100215", "XYZ999", "LLANTAS", "DELANTERAS", "REPUESTO", 333.33},
        {"20100228", "ABC123", "LLANTAS VIEJAS", "", "GRUPO RENOMBRADO", 100.00},
        {"20091231", "ABC123", "LLANTAS", "", "FUERA DEL RANGO", 999.99},
        {"20110301", "XYZ999", "SEGUROS", "", "OTRO A\xD1O", 750.25},
    };
    // The zeros fill the km and quantity places, which only the fuel tests set.
    for (auto& r : rows) addExpense({r.date, r.plate, r.group, r.sub, r.detail, 0, r.value, 0});
  }
  static Value eval(const std::string& t) { return rt::evalText(t); }
  // callFunction returns only after the dialog closes. body runs while the dialog shows, and
  // control 201 then closes it if body left it open.
  void inDialog(const char* fn, std::function<void(rb::TDialog&)> body) {
    bool up = false;
    WhenShown shown("the report dialog", [] { return rb::openReportDialog(); }, [&](auto d) {
      up = true;
      pump();
      body(*d);
      if (rb::openReportDialog() == d) d->ControlById(201)->Click();
    });
    rt::callFunction(fn);
    // Fails when the dialog never appeared, in which case body never ran.
    ASSERT_TRUE(up) << fn;
  }
  static void print(rb::TDialog& d) {
    // Control 200 prints; pumping lets the queued events run before the checks.
    d.ControlById(200)->Click();
    pump();
  }
  // Every text of every page of a device, trimmed; pages in order.
  static std::vector<std::vector<std::string>> pages(const rb::TPrinterPtr& dev) {
    std::vector<std::vector<std::string>> out;
    for (auto& f : dev->aMeta) {
      prn::PageRecording page;
      std::vector<std::string> texts;
      if (prn::readPage(f, page))
        for (auto& l : prn::dumpPage(page)) {
          // Each dump line holds two comma-separated fields before its text. The text is whatever
          // follows the second comma, commas inside it included.
          size_t a = l.find(','), b = l.find(',', a + 1);
          std::string t = l.substr(b + 1);
          size_t s = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
          // A text of blanks only becomes "".
          texts.push_back(s == std::string::npos ? "" : t.substr(s, e - s + 1));
        }
      out.push_back(texts);
    }
    return out;
  }
  // has needs a whole trimmed text to match; contains accepts a part of one.
  static bool has(const std::vector<std::vector<std::string>>& ps, const std::string& t) {
    for (auto& p : ps)
      for (auto& s : p)
        if (s == t) return true;
    return false;
  }
  static bool contains(const std::vector<std::vector<std::string>>& ps, const std::string& t) {
    for (auto& p : ps)
      for (auto& s : p)
        if (s.find(t) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(RegReports, ResumidoByVehicleAndDatesPrintsTheRowsInsideTheBoundsWithTheirTotal) {
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    eval("OINFEGR:Contr4:Select(2)");  // ABC123
    eval("OINFEGR:Contr5:VarPut(CtoD('01-01-2010'))");
    eval("OINFEGR:Contr6:VarPut(CtoD('28-02-2010'))");
    print(d);
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  ASSERT_FALSE(ps.empty());
  double total = 0;
  int n = 0;
  for (auto& r : rows)
    if (r.plate == "ABC123" && r.date >= "20100101" && r.date <= "20100228") total += r.value, ++n;
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(has(ps, money(total))) << money(total);
  EXPECT_TRUE(has(ps, "Total general (3 movimientos)"));
  EXPECT_TRUE(has(ps, "Brunelvast - Rodavantis"));
  EXPECT_TRUE(contains(ps, rt::W("Vehículo: ABC123   RENAULT LOGAN")));
  EXPECT_TRUE(contains(ps, "Del 01-01-2010 al 28-02-2010  Ordenado por Fecha"));
  EXPECT_TRUE(has(ps, "LLANTAS VIEJAS"));  // the name the movement stores
  EXPECT_TRUE(has(ps, "01-01-2010"));
  EXPECT_TRUE(has(ps, "28-02-2010"));
  // The 2009-12-31 row of the same vehicle lies before the lower bound.
  EXPECT_FALSE(has(ps, "31-12-2009"));
  EXPECT_FALSE(has(ps, "15-02-2010"));  // another vehicle
  // Page i carries "Página i+1", so every page is numbered and none is skipped.
  for (size_t i = 0; i < ps.size(); ++i) EXPECT_TRUE(has(ps, rt::W("Página ") + std::to_string(i + 1)));
  // Monthly subtotals of the leading key (month).
  EXPECT_TRUE(has(ps, money(1500.00 + 2400.50)));
  // February's subtotal is the renamed group's 100.00 alone.
  EXPECT_TRUE(has(ps, money(100.00)));
}

TEST_F(RegReports, DetalladoGroupsPerVehicleWithSubtotalsAndKeepsQuotesAndAccents) {
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    // Option 2 is the detailed form. With no vehicle or dates chosen, all six rows print.
    eval("OINFEGR:Contr1:SetOption(2)");
    print(d);
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  std::map<std::string, double> perPlate;
  double total = 0;
  for (auto& r : rows) perPlate[r.plate] += r.value, total += r.value;
  // Per plate, ABC123 gives 1,500.00 + 2,400.50 + 100.00 + 999.99 = 5,000.49 and XYZ999 gives
  // 333.33 + 750.25 = 1,083.58, for a total of 6,084.07.
  for (auto& [plate, v] : perPlate) EXPECT_TRUE(has(ps, money(v))) << plate;
  EXPECT_TRUE(has(ps, money(total)));
  EXPECT_TRUE(contains(ps, "ABC123  RENAULT LOGAN"));
  EXPECT_TRUE(contains(ps, "XYZ999  MAZDA 626"));
  // SIN001 has no rows, so it gets no heading at all.
  EXPECT_FALSE(contains(ps, "SIN001"));
  // The quote and the non-ASCII bytes of the detail come out unchanged.
  EXPECT_TRUE(has(ps, "POLIZA O'BRIEN \xD1" "AND\xDA"));
  EXPECT_TRUE(contains(ps, "Todos  Ordenado por Fecha"));
}

TEST_F(RegReports, TotalPorMesSumsEachStoredTypePerMonthOfTheYear) {
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    // Option 3 with year 2010 gives one row per stored group name and one column per month.
    eval("OINFEGR:Contr1:SetOption(3)");
    eval("OINFEGR:Contr7:VarPut(2010)");
    print(d);
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  // The renamed group keeps a row of its own rather than merging into LLANTAS.
  EXPECT_TRUE(has(ps, "LLANTAS VIEJAS"));
  EXPECT_TRUE(has(ps, "Ene"));
  EXPECT_TRUE(has(ps, "Dic"));
  EXPECT_TRUE(has(ps, money(1500.00 + 333.33)));  // LLANTAS over the year
  EXPECT_TRUE(has(ps, money(1500.00 + 2400.50 + 333.33 + 100.00)));  // the year's total
  EXPECT_TRUE(has(ps, rt::W("Año: 2010")));
  // The 2011 row stays out of the 2010 table.
  EXPECT_FALSE(contains(ps, "750.25"));
}

TEST_F(RegReports, NothingSelectedShowsTheNoticeAndPrintsNothing) {
  inDialog("INFORMEGR1", [&](rb::TDialog& d) {
    eval("OINFEGR:Contr4:Select(3)");  // SIN001, the vehicle without movements
    print(d);
  });
  // Nothing matches, so no device is made and one notice box is shown.
  EXPECT_TRUE(devices.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(rt::W("Condición no se cumple")), std::string::npos);
  EXPECT_NE(boxes[0].find(rt::W("Atención.....")), std::string::npos);
  // No work area stays open under Tmx10001 after the empty run.
  EXPECT_EQ(engine().areaOf("Tmx10001"), 0);
}

TEST_F(RegReports, IncomeResumidoToPdfShowsHeadingAndTotal) {
  addIncomeType("FLETES");
  addIncome({"20100105", "ABC123", "FLETES", "", "VIAJE", 0, 1234.5, 0});
  addIncome({"20100320", "XYZ999", "FLETES", "", "VIAJE 2", 0, 10.0, 0});
  // With no choices made, both incomes print: 1,234.50 + 10.00 = 1,244.50 over two movements.
  inDialog("INFORMING1", [&](rb::TDialog& d) { print(d); });
  ASSERT_EQ(devices.size(), 1u);
  auto pv = rb::TMultiPreview::New(devices[0]);
  ASSERT_NE(pv, nullptr);
  // With no queues, printing the preview writes a PDF named after the report's title into the pdf
  // folder, read back below with pdftotext.
  EXPECT_TRUE(pv->PrintPrv(nullptr, 1));
  QProcess p;
  p.start("pdftotext", {"-layout", tmp.path() + "/pdf/Informe de Ingresos - Resumido.pdf", "-"});
  // pdftotext must be on PATH; the wait allows 30 seconds.
  ASSERT_TRUE(p.waitForFinished(30000));
  std::string text = p.readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("Informe de Ingresos - Resumido"), std::string::npos) << text;
  EXPECT_NE(text.find("1,244.50"), std::string::npos) << text;
  EXPECT_NE(text.find("Total general (2 movimientos)"), std::string::npos);
  pv->End();
}

TEST_F(RegReports, FuelConsumptionPerVehicleWithKmSinceThePreviousFill) {
  addGroup("COMBUSTIBLE GASOLINA", {});
  addGroup("COMBUSTIBLE GAS VEH.", {});
  addExpense({"20100301", "ABC123", "COMBUSTIBLE GASOLINA", "", "", 1000, 100.00, 10});
  addExpense({"20100315", "ABC123", "COMBUSTIBLE GASOLINA", "", "", 1300, 120.00, 12});
  // XYZ999's fills belong to the gas group, measured in that group's own unit.
  addExpense({"20100302", "XYZ999", "COMBUSTIBLE GAS VEH.", "", "", 500, 60.00, 20});
  addExpense({"20100320", "XYZ999", "COMBUSTIBLE GAS VEH.", "", "", 800, 45.00, 15});
  inDialog("INFORMEGR2", [&](rb::TDialog& d) { print(d); });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  // ABC123 drives 1,300 − 1,000 = 300 km, so 300 / 12 = 25.00 per unit and 120.00 / 300 = 0.40 per
  // km. XYZ999 drives 800 − 500 = 300 km over 15 units = 20.00.
  EXPECT_TRUE(has(ps, "300"));       // km since the previous fill
  EXPECT_TRUE(has(ps, "25.00"));     // 300 km / 12 gal
  EXPECT_TRUE(has(ps, "0.40"));      // 120.00 / 300 km
  EXPECT_TRUE(has(ps, "20.00"));     // 300 km / 15 m3
  // ABC123's fuel of 10 + 12 = 22.00 and value of 100.00 + 120.00 = 220.00 appear in its totals.
  EXPECT_TRUE(has(ps, "22.00"));     // the vehicle's fuel
  EXPECT_TRUE(has(ps, "m\xB3"));
  EXPECT_TRUE(has(ps, "gal"));
  EXPECT_TRUE(has(ps, money(220.00)));
  EXPECT_FALSE(contains(ps, "1,500.00"));  // not a fuel group
  EXPECT_TRUE(contains(ps, "ABC123  RENAULT LOGAN"));
}

// The total row of a vehicle: both ratios over the fills after the first (the first fill's
// fuel and value were bought before the first reading's km), the amounts over every fill.
TEST_F(RegReports, FuelTotalsLeaveTheFirstFillOutOfBothRatios) {
  addGroup("COMBUSTIBLE GASOLINA", {});
  addExpense({"20100301", "ABC123", "COMBUSTIBLE GASOLINA", "", "", 1000, 100.00, 10});
  addExpense({"20100315", "ABC123", "COMBUSTIBLE GASOLINA", "", "", 1300, 120.00, 12});
  addExpense({"20100330", "ABC123", "COMBUSTIBLE GASOLINA", "", "", 1500, 90.00, 8});
  inDialog("INFORMEGR2", [&](rb::TDialog& d) { print(d); });
  ASSERT_EQ(devices.size(), 1u);
  // On each page, the texts after "Total" up to "Referencia", with blanks skipped, are the total
  // row in order. Fills of 10, 12 and 8 give 30.00 of fuel and 310.00 of value.
  std::vector<std::string> total;  // the texts of the total row
  for (auto& page : pages(devices[0]))
    for (size_t i = 0; i < page.size(); ++i)
      if (page[i] == "Total")
        for (size_t j = i + 1; j < page.size() && page[j] != "Referencia"; ++j)
          if (!page[j].empty()) total.push_back(page[j]);
  // fuel, value, km driven, 500 km / 20 gal, 210.00 / 500 km
  EXPECT_EQ(total, (std::vector<std::string>{"30.00", money(310.00), "500", "25.00", "0.42"}));
}

TEST_F(RegReports, ProfitPerVehicleAndFleetOverTheYear) {
  addIncomeType("FLETES");
  addIncome({"20100110", "ABC123", "FLETES", "", "VIAJE", 0, 5000.00, 0});
  addIncome({"20110110", "ABC123", "FLETES", "", "OTRO A\xD1O", 0, 777.00, 0});
  inDialog("INFORMING2", [&](rb::TDialog& d) {
    // Year 2010 only: the 2011 income of 777.00 and the 2011 expense of 750.25 stay out.
    eval("OINFEGR:Contr1:VarPut(2010)");
    print(d);
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  // ABC123: January 5,000.00 - (1,500.00 + 2,400.50); February - 100.00.
  EXPECT_TRUE(has(ps, money(5000.00 - 3900.50)));
  EXPECT_TRUE(has(ps, money(5000.00 - 3900.50 - 100.00)));  // accumulated in February
  EXPECT_TRUE(has(ps, money(3900.50 + 100.00)));             // the vehicle's expenses of the year
  // XYZ999 has only its 333.33 expense in 2010, so its profit is negative.
  EXPECT_TRUE(has(ps, money(-333.33)));                       // XYZ999 without incomes
  EXPECT_TRUE(contains(ps, "Flota"));
  EXPECT_TRUE(has(ps, money(3900.50 + 100.00 + 333.33)));    // the fleet's expenses
  // For the fleet, 5,000.00 − (4,000.50 + 333.33) = 666.17.
  EXPECT_TRUE(has(ps, money(5000.00 - 4333.83)));            // the fleet's profit
  EXPECT_FALSE(contains(ps, "777.00"));
  EXPECT_FALSE(contains(ps, "750.25"));
}

// ---------------------------------------------------------------- record reports
namespace {

// Adds owner, model, policy and expiry data to the two vehicles with movements, plus two owners;
// owner 900 owns no vehicle.
struct RecReports : RegReports {
  void SetUp() override {
    RegReports::SetUp();
    rb::registerRecInfFunctions();
    rb::resetRangeSearch();
    withTable("DATA\\DatVehic.dbf", "DATA\\DatVehix.cdx", [](WorkArea* w) {
      for (w->goTop(); !w->eof(); w->skip(1)) {
        std::string p = w->fieldGet(w->fieldPos("PLACA")).asString();
        // Each record is locked before its fields are written.
        w->lockRecord(w->recno(), true);
        // Plates are stored padded to seven characters, hence the trailing blank.
        if (p == "ABC123 ") {
          put(w, "DOC_PROP", Value("800"));
          put(w, "PROPIET", Value("O'BRIEN \xD1" "U\xD1" "EZ"));
          put(w, "MODELO", Value("2009"));
          put(w, "VENC_POL", Value::date(2010, 3, 15));
          put(w, "POLIZA", Value("S-1"));
          put(w, "VENC_GAS", Value::date(2001, 1, 1));  // long expired
          put(w, "GASES_NO", Value("G-1"));
        } else if (p == "XYZ999 ") {
          // XYZ999's policy expires on 2010-03-02, in the same month as ABC123's 2010-03-15, so
          // the March expiry form finds two documents.
          put(w, "VENC_POL", Value::date(2010, 3, 2));
          put(w, "POLIZA", Value("S-2"));
        }
      }
    });
    withTable("DATA\\DatPropi.dbf", "DATA\\DatPropx.cdx", [](WorkArea* w) {
      w->append(true);
      put(w, "DOC_NUM", Value("800"));
      put(w, "PROPIET", Value("O'BRIEN \xD1" "U\xD1" "EZ"));
      w->append(true);
      put(w, "DOC_NUM", Value("900"));
      put(w, "PROPIET", Value("SIN CARROS"));
    });
  }
  // Clicks the first control whose caption matches exactly, ampersand included, then pumps; no
  // match records a failure.
  static void pressCaption(rb::TDialog& d, const std::string& caption) {
    for (auto& c : d.aControls)
      if (c->cCaption == caption) {
        std::dynamic_pointer_cast<rb::TControl>(c)->Click();
        pump();
        return;
      }
    ADD_FAILURE() << "no button " << caption;
  }
  // Works like inDialog for the record report dialogs, closed with "&Salir". Afterwards no record
  // report dialog may remain open.
  void inRecDialog(const char* fn, std::function<void(rb::TDialog&)> body) {
    bool up = false;
    WhenShown shown("the record report dialog", [] { return rb::openRecordReportDialog(); }, [&](auto d) {
      up = true;
      pump();
      body(*d);
      if (rb::openRecordReportDialog() == d) pressCaption(*d, "&Salir");
    });
    rt::callFunction(fn);
    ASSERT_TRUE(up) << fn;
    EXPECT_FALSE(rb::openRecordReportDialog());
  }
  void TearDown() override {
    // Releases the three publics the record report dialogs use.
    for (const char* o : {"OINFVEH", "OINFPRO", "OINFCON"}) rt::getVar(o).as<rb::TPublic>()->release();
    RegReports::TearDown();
  }
};

}  // namespace

TEST_F(RecReports, VehiclesByBrandAndLineInARangeListEachBrandWithItsCount) {
  inRecDialog("INFORMVEHIC", [&](rb::TDialog& d) {
    // 'ZZZ' is put in Contr3 before the change of form, to check that the change blanks it to 40
    // spaces.
    eval("OINFVEH:Contr3:VarPut('ZZZ')");
    eval("OINFVEH:Contr1:SetOption(2)");
    EXPECT_EQ(eval("OINFVEH:Contr3:VarGet()").asString(), std::string(40, ' '));  // blanked by the change
    eval("OINFVEH:Contr1:SetOption(1)");
    eval("OINFVEH:Contr2:Select(2)");
    // Range MAZDA to MAZDA in brand and line order: XYZ999 and SIN001 qualify, ABC123 does not.
    eval("OINFVEH:Contr3:VarPut('MAZDA')");
    eval("OINFVEH:Contr4:VarPut('MAZDA')");
    pressCaption(d, "&Imprimir");
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  EXPECT_TRUE(has(ps, "XYZ999"));
  EXPECT_TRUE(has(ps, "SIN001"));
  EXPECT_FALSE(has(ps, "ABC123"));
  EXPECT_TRUE(has(ps, rt::W("Vehículos: 1")));
  // Two records fall inside the range.
  EXPECT_TRUE(has(ps, "Registros: 2"));
  EXPECT_TRUE(contains(ps, rt::W("Desde: MAZDA  Hasta: MAZDA  Ordenado por Marca + Línea")));
}

// Text typed in a range field and left for the form's radio group is blanked by the change of
// form, also when the field's deferred check comes after the change.
TEST_F(RecReports, ChangeOfFormBlanksTheRangeJustTyped) {
  inRecDialog("INFORMVEHIC", [&](rb::TDialog&) {
    auto o = rt::getVar("OINFVEH").as<rb::TPublic>();
    auto hasta = o->get("Contr4").as<rb::TGet>();
    auto order = o->get("Contr2").as<rb::TControl>();
    hasta->SetFocus();
    // The keystrokes go to the field itself, as typing would. The change of form comes while the
    // field's check is still queued, and pump runs that check afterwards.
    for (int k : {'m', 'a', 'z'}) hasta->KeyChar(k, 0);
    order->SetFocus();  // leaving the field assigns "MAZ" and posts its check
    eval("OINFVEH:Contr1:SetOption(2)");
    pump();
    EXPECT_EQ(eval("OINFVEH:Contr4:VarGet()").asString(), std::string(40, ' '));
  });
}

TEST_F(RecReports, OwnersWithTheirVehiclesAndOneWithout) {
  inRecDialog("INFORMPROPI", [&](rb::TDialog& d) {
    // Option 3 lists each owner with their vehicles.
    eval("OINFPRO:Contr1:SetOption(3)");
    pressCaption(d, "&Imprimir");
  });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  EXPECT_TRUE(contains(ps, "800  O'BRIEN \xD1" "U\xD1" "EZ"));
  EXPECT_TRUE(has(ps, "ABC123"));
  EXPECT_TRUE(contains(ps, "900  SIN CARROS"));
  // Owner 900 has no vehicle and gets the "Sin vehículos" line.
  EXPECT_TRUE(has(ps, rt::W("Sin vehículos")));
}

TEST_F(RecReports, DriverFormFourOffersOnlyThePlateOrder) {
  inRecDialog("INFORMCONDU", [&](rb::TDialog&) {
    // Form 1 offers two orders. Form 4 cuts the list to Placa, and going back to form 1 sets
    // Documento again.
    EXPECT_EQ(eval("Len(OINFCON:Contr2:aItems)").asInt(), 2);
    eval("OINFCON:Contr1:SetOption(4)");
    EXPECT_EQ(eval("Len(OINFCON:Contr2:aItems)").asInt(), 1);
    EXPECT_EQ(eval("OINFCON:Contr2:VarGet()").asString(), "Placa");
    eval("OINFCON:Contr1:SetOption(1)");
    EXPECT_EQ(eval("OINFCON:Contr2:VarGet()").asString(), "Documento");
  });
  // Read after inRecDialog returns, when the dialog is already closed.
  EXPECT_EQ(eval("OINFCON:Contr1:VarGet()").asInt(), 0);  // a closed dialog's member
}

TEST_F(RecReports, ExpiryListingAndMonthForm) {
  inRecDialog("INFORMVENCIM", [&](rb::TDialog& d) {
    // Whether Contr3, the year field, is visible: hidden on the listing form and shown on the
    // month form.
    auto shown = [] { return kit::IsWindowVisible(rt::getVar("OINFVEH").as<rb::TPublic>()->get("Contr3").as<rb::TControl>()->hWnd); };
    EXPECT_FALSE(shown());
    // The first print, the general listing, becomes devices[0].
    pressCaption(d, "&Imprimir");
    eval("OINFVEH:Contr1:SetOption(2)");
    EXPECT_TRUE(shown());
    // Month 3 of 2010 for the second print, which becomes devices[1].
    eval("OINFVEH:Contr2:Select(3)");
    eval("OINFVEH:Contr3:VarPut(2010)");
    pressCaption(d, "&Imprimir");
  });
  ASSERT_EQ(devices.size(), 2u);
  auto list = pages(devices[0]);
  EXPECT_TRUE(has(list, "VENCIDO"));
  EXPECT_TRUE(has(list, "01-01-2001"));
  auto month = pages(devices[1]);
  EXPECT_TRUE(has(month, "02-03-2010"));
  EXPECT_TRUE(has(month, "15-03-2010"));
  // ABC123's policy on 15-03-2010 and XYZ999's on 02-03-2010 are March's two documents; the 2001
  // gas expiry falls in another month.
  EXPECT_TRUE(has(month, "Documentos: 2"));
  EXPECT_FALSE(has(month, "01-01-2001"));
}

// The general expiry list: every document row states whether it has expired, under a heading.
TEST_F(RecReports, ExpiryListingStatesEachDocumentsState) {
  withTable("DATA\\DatVehic.dbf", "DATA\\DatVehix.cdx", [](WorkArea* w) {
    for (w->goTop(); !w->eof(); w->skip(1))
      if (w->fieldGet(w->fieldPos("PLACA")).asString() == "XYZ999 ") {
        w->lockRecord(w->recno(), true);
        put(w, "VENC_GAS", Value::date(2199, 1, 1));  // still valid on any day the test runs
        put(w, "GASES_NO", Value("G-2"));
      }
  });
  inRecDialog("INFORMVENCIM", [&](rb::TDialog& d) { pressCaption(d, "&Imprimir"); });
  ASSERT_EQ(devices.size(), 1u);
  auto list = pages(devices[0]);
  EXPECT_TRUE(has(list, "Estado"));
  // The state follows the date of its row.
  auto after = [&](const std::string& date) {
    // Returns the text right after the first occurrence of a date on any page, which is that row's
    // state column.
    for (auto& page : list)
      for (size_t i = 0; i + 1 < page.size(); ++i)
        if (page[i] == date) return page[i + 1];
    return std::string("(no row)");
  };
  EXPECT_EQ(after("01-01-2001"), "VENCIDO");
  EXPECT_EQ(after("15-03-2010"), "VENCIDO");
  EXPECT_EQ(after("01-01-2199"), "VIGENTE");
}

// No insurer chosen prints blank: neither the blank field nor "Seleccione...", which older saves
// stored, shows as an insurer's name in the vehicle detail or either expiry form.
TEST_F(RecReports, NoInsurerChosenPrintsBlank) {
  // ABC123 stores "Seleccione..." in both insurer fields and an optional policy P-1 due
  // 2010-03-20; XYZ999 gets a named insurer.
  withTable("DATA\\DatVehic.dbf", "DATA\\DatVehix.cdx", [](WorkArea* w) {
    for (w->goTop(); !w->eof(); w->skip(1)) {
      std::string p = w->fieldGet(w->fieldPos("PLACA")).asString();
      w->lockRecord(w->recno(), true);
      if (p == "ABC123 ") {
        put(w, "ASEGURAD", Value("Seleccione..."));
        put(w, "ASEG_OPC", Value("Seleccione..."));
        put(w, "POLIZ_OPC", Value("P-1"));
        put(w, "VENC_OPC", Value::date(2010, 3, 20));
      } else if (p == "XYZ999 ") {
        put(w, "ASEGURAD", Value("SEGUROS BETA"));
      }
    }
  });
  // Form 2, the vehicle detail.
  inRecDialog("INFORMVEHIC", [&](rb::TDialog& d) {
    eval("OINFVEH:Contr1:SetOption(2)");
    pressCaption(d, "&Imprimir");
  });
  // Two prints in one dialog: the listing, then March 2010 by month, where P-1's 20-03-2010 falls.
  inRecDialog("INFORMVENCIM", [&](rb::TDialog& d) {
    pressCaption(d, "&Imprimir");
    eval("OINFVEH:Contr1:SetOption(2)");
    eval("OINFVEH:Contr2:Select(3)");
    eval("OINFVEH:Contr3:VarPut(2010)");
    pressCaption(d, "&Imprimir");
  });
  // Three devices in order: the detail, the listing and the month.
  ASSERT_EQ(devices.size(), 3u);
  const char* report[] = {"vehicle detail", "expiry listing", "expiries of the month"};
  for (size_t i = 0; i < devices.size(); ++i) {
    auto ps = pages(devices[i]);
    EXPECT_FALSE(contains(ps, "Seleccione")) << report[i];
    EXPECT_TRUE(has(ps, "SEGUROS BETA")) << report[i];
    EXPECT_TRUE(has(ps, "P-1")) << report[i] << ": the optional policy listed";
  }
}

TEST_F(RecReports, PickerListsEachBrandAndLineOnceAndSearchesByCharactersOnly) {
  // With DEF456 there are two MAZDA 626 vehicles, yet the picker lists each brand and line once, 3
  // rows in all.
  addVehicle("DEF456", "MAZDA", "626");  // a second MAZDA 626
  std::string picked;
  long long listed = -1;
  std::string searchAfterKeys;
  inRecDialog("INFORMVEHIC", [&](rb::TDialog& d) {
    // Order 2, brand and line, so the picker browses brand and line pairs.
    eval("OINFVEH:Contr2:Select(2)");
    WhenShown picker("the range picker", [] { return rb::openRangePicker(); }, [&](auto p) {
      pump();
      std::shared_ptr<rb::TXBrowse> b;
      for (auto& c : p->aControls)
        if (auto x = std::dynamic_pointer_cast<rb::TXBrowse>(c)) b = x;
      ASSERT_TRUE(b);
      listed = b->nLen;
      // 'm', 'a', 'x' build the search text. The down arrow must leave it alone, Backspace drops
      // the last letter, and 'Z' then gives "MAZ".
      for (int k : {'m', 'a', 'x'}) b->KeyChar(k, 0);
      b->KeyDown(kit::VK_DOWN, 0);  // navigation moves, it does not type
      b->KeyChar(8, 0);              // Backspace: "MA"
      b->KeyChar('Z', 0);
      // The search text shows in a TSay of the picker other than the "Buscando:" label.
      for (auto& c : p->aControls)
        if (auto say = std::dynamic_pointer_cast<rb::TSay>(c))
          if (kit::GetWindowText(say->hWnd) != "Buscando:") searchAfterKeys = kit::GetWindowText(say->hWnd);
      // Selecting puts the current pair's key into Contr3.
      pressCaption(*p, "S&eleccionar");
    });
    // Clicking the first "<-", the Desde button, opens the picker that the WhenShown above
    // handles.
    for (auto& c : d.aControls)
      if (c->cCaption == "<-") {
        std::dynamic_pointer_cast<rb::TControl>(c)->Click();
        break;
      }
    picked = eval("OINFVEH:Contr3:VarGet()").asString();
  });
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(searchAfterKeys, "MAZ");  // the down arrow moved the list, it typed nothing
  // The brand is padded to 23 characters and the line to 30; MAZDA 323 is the pair the "MAZ"
  // search ends on.
  EXPECT_EQ(picked, "MAZDA" + std::string(18, ' ') + "323" + std::string(27, ' '));
}

namespace {
// The first TXBrowse among the picker's controls, or null when there is none.
std::shared_ptr<rb::TXBrowse> browseOf(rb::TDialog& p) {
  for (auto& c : p.aControls)
    if (auto x = std::dynamic_pointer_cast<rb::TXBrowse>(c)) return x;
  return nullptr;
}
// Field f of the current record in work area area; empty when that area number has no work area.
std::string field(int area, const char* f) {
  WorkArea* w = engine().area(area);
  return w ? w->fieldGet(w->fieldPos(f)).asString() : std::string();
}
}  // namespace

// The picker's key and search routines by name, as a script calls them: the key of each order
// into a range field, and search steps with the text passed by reference.
TEST_F(RecReports, RangeKeysAndSearchStepsByName) {
  // MAZ777 is a MAZDA whose plate also starts with "MAZ".
  addVehicle("MAZ777", "MAZDA", "323");
  std::vector<std::string> log;
  inRecDialog("INFORMVEHIC", [&](rb::TDialog& d) {
    WhenShown picker("the range picker", [] { return rb::openRangePicker(); }, [&](auto p) {
      auto b = browseOf(*p);
      ASSERT_TRUE(b);
      int area = b->nArea;
      // The browse and the search text go into publics so the script calls can name them. @CBUST
      // passes the text by reference, so each step leaves its updated text in CBUST.
      rt::declarePublic("OBRWT", Value(rt::ObjectPtr(b)));
      rt::declarePublic("CBUST", Value(""));
      auto step = [&](const char* fn, int key) {
        // Each step must return true. The log keeps the search text and the plate the browse is on
        // after that step.
        EXPECT_TRUE(eval(std::string(fn) + "(" + std::to_string(key) + ", NIL, @CBUST, OBRWT)").asBool());
        log.push_back(eval("CBUST").asString() + " " + field(area, "PLACA"));
      };
      step("BUSCAINCREMENTVH", 'x');  // letters in capitals
      step("BUSCAINCREMENTVH", 'y');
      step("BUSCAINCREMENTVH", 8);    // Backspace
      step("BUSCAINCREMENTVH", 'q');  // no plate begins "XQ": the record stays
      step("BUSCAINCREMENTVH", 27);   // a control key adds nothing
      b->nColSel = 2;                 // Marca: a new search text
      step("BUSCAINCREMENTVH", 'm');
      b->nColSel = 1;
      eval("CBUST := ''");
      step("BUSCAINCREMENTCN", 's');  // the driver report's vehicle picker searches plates
      // The current record's key by each order, into the report's range field.
      engine().select(area);
      // The current record, SIN001 after the 's' search, read through each order's key.
      std::vector<std::pair<std::string, std::string>> keys = {
          {"ACTUAGETVEH(OINFVEH:Contr3)", field(area, "PLACA")},  // the dialog's order: Placa
          {"ACTUAGETVEH(OINFVEH:Contr3, 2)", "MAZDA" + std::string(18, ' ') + "323" + std::string(27, ' ')},
          {"ACTUAGETVEH(OINFVEH:Contr3, 3)", field(area, "MODELO") + field(area, "MARCA") + field(area, "LINEA")},
          {"ACTUAGETCON(OINFVEH:Contr3, 1, 4)", field(area, "PLACA")},
          {"ACTUAGETVEH(OINFVEH:Contr3, 4)", field(area, "PROPIET")},
      };
      EXPECT_EQ(field(area, "PLACA"), "SIN001 ");
      for (auto& [call, want] : keys) {
        EXPECT_TRUE(eval(call).asBool()) << call;
        EXPECT_EQ(eval("OINFVEH:Contr3:VarGet()").asString(), want) << call;
      }
      // Past the last record the key call returns false, and the field keeps the owner key from
      // the last call above.
      engine().area(area)->goBottom();
      engine().area(area)->skip(1);
      EXPECT_FALSE(eval("ACTUAGETVEH(OINFVEH:Contr3, 1)").asBool());  // end of file: the field keeps its key
      EXPECT_EQ(eval("OINFVEH:Contr3:VarGet()").asString(), keys.back().second);
      rt::releaseVar("OBRWT");
      rt::releaseVar("CBUST");
      pressCaption(*p, "S&alir");
    });
    // Pressing "<-" opens the picker that the handler above runs and closes.
    pressCaption(d, "<-");
  });
  // Backspace takes "XY" back to "X". Adding 'q', then key 27, leaves the browse on XYZ999. After
  // the reset, the driver search starts from an empty text at "S".
  EXPECT_EQ(log, (std::vector<std::string>{"X XYZ999 ", "XY XYZ999 ", "X XYZ999 ", "XQ XYZ999 ", "XQ XYZ999 ",
                                           "M MAZ777 ", "S SIN001 "}));
}

// The report dialogs' lists drop whole, on the chosen item, by Alt+Down or F4: the order of the
// owner report, the month and the vehicle of the expiry report.
TEST_F(RecReports, TheReportListsDropWholeOnTheChosenItem) {
  struct Case {
    const char *fn, *objName, *member;
    int chosen;  // 1-based
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  const Case cases[] = {
      {"INFORMPROPI", "OINFPRO", "Contr2", 2, Qt::Key_F4, Qt::NoModifier},
      {"INFORMVENCIM", "OINFVEH", "Contr2", 8, Qt::Key_Down, Qt::AltModifier},
      {"INFORMVENCIM", "OINFVEH", "Contr4", 3, Qt::Key_F4, Qt::NoModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.member);
    int rows = -1, items = 0;
    bool chosenShown = false;
    inRecDialog(c.fn, [&](rb::TDialog&) {
      eval(std::string(c.objName) + ":Contr1:SetOption(2)");  // the expiry report's month shows
      auto box = rt::getVar(c.objName).as<rb::TPublic>()->get(c.member).as<rb::TComboBox>();
      ASSERT_TRUE(box);
      box->Select(c.chosen);
      box->SetFocus();
      pump();
      // The combo's Qt widget, which gets the key as a user's key press.
      auto* q = static_cast<QComboBox*>(kit::WidgetOf(box->hWnd));
      QTest::keyClick(q, c.key, c.mods);
      pump();
      // The box must report state 1 before the open list is measured.
      ASSERT_EQ(box->State(), 1);
      items = q->count();
      // The number of rows that fit in the dropped view: viewport height over one row's height. It
      // must equal the item count, so the list opens whole without scrolling.
      rows = q->view()->viewport()->height() / q->view()->sizeHintForRow(0);
      QRect item = q->view()->visualRect(q->model()->index(c.chosen - 1, 0));
      // The chosen row, at index chosen − 1, must lie fully inside the viewport.
      chosenShown = item.top() >= 0 && item.bottom() < q->view()->viewport()->height();
      // Closes the list before the dialog closes.
      box->CloseList();
    });
    EXPECT_GE(items, 2);
    EXPECT_EQ(rows, items);
    EXPECT_TRUE(chosenShown);
  }
}

namespace {
// What holds the focus in a range report dialog: a caption, "Desde" or "Hasta" for the range
// fields, "Desde <-" or "Hasta <-" for the button on a field's line.
std::string focusedIn(rb::TDialog& d, const char* objName) {
  // The focus is checked against the two range fields first, then against the dialog's other
  // controls.
  auto o = rt::getVar(objName).as<rb::TPublic>();
  kit::HWND f = kit::GetFocus();
  const std::pair<const char*, const char*> fields[] = {{"Contr3", "Desde"}, {"Contr4", "Hasta"}};
  for (auto& [member, name] : fields)
    if (f == o->get(member).as<rb::TControl>()->hWnd) return name;
  for (auto& x : d.aControls)
    if (x->hWnd == f) {
      if (x->cCaption != "<-") return x->cCaption;
      // A "<-" button takes the name of the range field whose window has the same top edge, that
      // is, the field on its line.
      for (auto& [member, name] : fields)
        if (kit::GetWindowRect(o->get(member).as<rb::TControl>()->hWnd).top == kit::GetWindowRect(f).top)
          return std::string(name) + " <-";
    }
  // "?" when the focus is on none of these.
  return "?";
}
}  // namespace

// Tab from the order box goes to each range field and then to its "<-" button.
TEST_F(RecReports, EachRangeFieldIsFollowedByItsPickerButton) {
  const std::pair<const char*, const char*> dialogs[] = {
      {"INFORMVEHIC", "OINFVEH"}, {"INFORMPROPI", "OINFPRO"}, {"INFORMCONDU", "OINFCON"}};
  for (auto& [fn, objName] : dialogs) {
    SCOPED_TRACE(fn);
    std::vector<std::string> order;
    inRecDialog(fn, [&, objName = objName](rb::TDialog& d) {
      // Tabbing starts from the order box, Contr2.
      rt::getVar(objName).as<rb::TPublic>()->get("Contr2").as<rb::TControl>()->SetFocus();
      pump();
      for (int i = 0; i < 5; ++i) {
        // Tab goes to whichever widget holds the focus, as a keyboard would send it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pump();
        order.push_back(focusedIn(d, objName));
      }
    });
    EXPECT_EQ(order, (std::vector<std::string>{"Desde", "Desde <-", "Hasta", "Hasta <-", "&Imprimir"}));
  }
}

// The picker shows 10 pixels above and 170 right of the report dialog's corner, without a
// caption; after it closes the cursor goes on from the range field as after Enter, to the
// field's own "<-".
TEST_F(RecReports, PickerBesideTheDialogAndTheCursorGoesOnAfterIt) {
  struct Case {
    int field;             // 1 Desde, 2 Hasta
    const char* close;     // how the picker closes
    const char* nextCtrl;  // what holds the focus afterwards
  };
  // Desde is closed with Seleccionar and Hasta with Salir; both must end with the focus on that
  // field's own "<-".
  for (const Case& c : {Case{1, "S&eleccionar", "Desde <-"}, Case{2, "S&alir", "Hasta <-"}}) {
    kit::RECT dlgRect{}, pickRect{};
    long long style = -1;
    std::string focused;
    inRecDialog("INFORMVEHIC", [&](rb::TDialog& d) {
      dlgRect = kit::GetWindowRect(d.hWnd);
      WhenShown picker("the range picker", [] { return rb::openRangePicker(); }, [&](auto p) {
        pump();
        pickRect = kit::GetWindowRect(p->hWnd);
        // The window style is read so the caption bit can be checked.
        style = kit::GetWindowLong(p->hWnd);
        pressCaption(*p, c.close);
      });
      int n = 0;
      // n counts "<-" buttons in control order, so field 1 clicks the first button and field 2 the
      // second.
      for (auto& x : d.aControls)
        if (x->cCaption == "<-" && ++n == c.field) std::dynamic_pointer_cast<rb::TControl>(x)->Click();
      pump();
      focused = focusedIn(d, "OINFVEH");
    });
    EXPECT_EQ(pickRect.top, dlgRect.top - 10) << c.field;
    EXPECT_EQ(pickRect.left, dlgRect.left + 170) << c.field;
    EXPECT_FALSE(style & kit::WS_CAPTION);
    EXPECT_EQ(focused, c.nextCtrl) << c.field;
  }
}

TEST_F(RecReports, ControlWindowOpensTheReportDialogsFromItsPagesAndClosesOnlyThroughSalir) {
  // Records whether the window showed and whether the vehicles report dialog opened from its link.
  bool up = false, vehicleDialog = false;
  WhenShown shown("Control Informes", [] { return rb::openControlInformes(); }, [&](auto w) {
    up = true;
    pump();
    auto saysWith = [&](rb::TDialog& d, const std::string& text) -> std::shared_ptr<rb::TSTSay> {
      for (auto& c : d.aControls)
        if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c))
          if (s->cCaption == text || kit::GetWindowText(s->hWnd) == text) return s;
      return nullptr;
    };
    std::shared_ptr<rb::TPages> pages;
    for (auto& c : w->aControls)
      if (auto p = std::dynamic_pointer_cast<rb::TPages>(c)) pages = p;
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->aDialogs.size(), 3u);
    auto ingresos = saysWith(*w, "Ingresos");
    ASSERT_TRUE(ingresos);
    // Clicking the Ingresos link runs its block, which turns the pages to page 2.
    ingresos->bLClicked.asBlock()->call({});
    EXPECT_EQ(pages->nOption, 2);
    auto vehicles = saysWith(*pages->aDialogs[0], rt::W("- Vehículos"));
    ASSERT_TRUE(vehicles);
    {
      // The vehicles link opens the record report dialog, closed here through "&Salir".
      WhenShown report("the vehicles report dialog", [] { return rb::openRecordReportDialog(); }, [&](auto d) {
        vehicleDialog = true;
        pressCaption(*d, "&Salir");
      });
      vehicles->bLClicked.asBlock()->call({});
    }
    w->End();  // refused: only "Salir" closes
    pump();
    EXPECT_EQ(rb::openControlInformes(), w);
    // By name: the pages are not made twice; one page is added on its own.
    rt::callFunction("CREATEPAGESINF");
    // A second CREATEPAGESINF leaves three pages, while PAGINAINF3 on its own adds a fourth with
    // the "- Egresos" link.
    EXPECT_EQ(pages->aDialogs.size(), 3u);
    rt::callFunction("PAGINAINF3");
    ASSERT_EQ(pages->aDialogs.size(), 4u);
    EXPECT_TRUE(saysWith(*pages->aDialogs[3], "- Egresos"));
    // Salir's link block is the way this window closes.
    saysWith(*w, "Salir")->bLClicked.asBlock()->call({});
  });
  rt::callFunction("INFORMES01");
  EXPECT_TRUE(up);
  EXPECT_TRUE(vehicleDialog);
  EXPECT_FALSE(rb::openControlInformes());
  rt::callFunction("CREATEPAGESINF");  // no window open: nothing happens
  // PAGINAINF1 also runs with no window open.
  rt::callFunction("PAGINAINF1");
}

// The links of the control window's three pages lie inside their box and read on it.
TEST_F(RecReports, ControlWindowLinksFitTheirBoxAndReadOnIt) {
  bool up = false;
  WhenShown shown("Control Informes", [] { return rb::openControlInformes(); }, [&](auto w) {
    up = true;
    pump();
    std::shared_ptr<rb::TPages> pages;
    std::shared_ptr<rb::TSTSay> salir;
    for (auto& c : w->aControls) {
      if (auto p = std::dynamic_pointer_cast<rb::TPages>(c)) pages = p;
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c); s && s->cCaption == "Salir") salir = s;
    }
    ASSERT_TRUE(pages && salir);
    ASSERT_EQ(pages->aDialogs.size(), 3u);
    // The expected link counts for pages 1, 2 and 3.
    const size_t links[] = {3, 1, 1};
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      // Each page is brought up before its links are measured.
      pages->SetOption(n);
      pump();
      expectReadableLinks(*pages->aDialogs[size_t(n - 1)], links[n - 1]);
    }
    salir->bLClicked.asBlock()->call({});
  });
  rt::callFunction("INFORMES01");
  EXPECT_TRUE(up);
  EXPECT_FALSE(rb::openControlInformes());
}

// ---------------------------------------------------------------- charts
namespace {
// Adds the chart window functions and releases OGRAFIC1 after each test.
struct Charts : RegReports {
  void SetUp() override {
    RegReports::SetUp();
    rb::registerChartWindowFunctions();
  }
  void TearDown() override {
    rt::getVar("OGRAFIC1").as<rb::TPublic>()->release();
    RegReports::TearDown();
  }
  // Runs the chart dialog; body sets the choices; answers the chart shown by "&Continuar".
  std::shared_ptr<rb::GraWnd> run(bool expense, std::function<void()> body) {
    // Stays null when the scripts refuse the choices and no chart window appears.
    std::shared_ptr<rb::GraWnd> shown;
    WhenShown dialog("the chart dialog", [] { return rb::openChartDialog(); }, [&](auto d) {
      pump();
      body();
      // A choice the scripts refuse shows no chart.
      kittest::DialogScript chart;
      // Expects the chart window at the next modal event. The handler keeps the window and ends it
      // so the dialog can go on.
      chart.expect(
          "the chart window", [](const kit::ModalEvent&) { auto w = rb::openChartWindow(); return w && w->oWnd; },
          [&](const kit::ModalEvent&) {
            shown = rb::openChartWindow();
            shown->oWnd->End();
          });
      // Control 200 asks for the chart; control 201 then closes the dialog.
      d->ControlById(200)->Click();
      pump();
      d->ControlById(201)->Click();
      // forget drops the expectation when no chart came.
      chart.forget();
    });
    // One NIL argument. DLGSELGRAFIC serves expenses and DLGSELGRAFICING serves incomes.
    rt::callFunction(expense ? "DLGSELGRAFIC" : "DLGSELGRAFICING", std::vector<Value>{Value()});
    return shown;
  }
};
}  // namespace

TEST_F(Charts, TotalPerMonthOfTheYearWithTheSkippedMovementsNoted) {
  auto w = run(true, [] {
    // Option 2 with year 2010: twelve month labels and a single Total series.
    eval("OGRAFIC1:Contr1:SetOption(2)");
    eval("OGRAFIC1:Contr3:VarPut(2010)");
  });
  ASSERT_TRUE(w);
  auto& d = w->chart.data;
  ASSERT_EQ(d.labels.size(), 12u);
  EXPECT_EQ(d.series, std::vector<std::string>{"Total"});
  // Amounts count in thousands, rounded to the nearest.
  EXPECT_EQ(d.values[0][0], 4);  // 1,500.00 -> 2 and 2,400.50 -> 2
  EXPECT_EQ(d.values[1][0], 0);  // 333.33; the renamed group's 100.00 is not a listed type
  // The renamed group's row is the one movement left out.
  EXPECT_EQ(d.note, "1 movimientos no incluidos");
  EXPECT_NE(d.title.find("Egresos 2010"), std::string::npos);
  EXPECT_EQ(rt::getVar("OGRAFIC1").as<rb::TPublic>()->count(), 0);
}

TEST_F(Charts, ChoicesTheScriptsRefuse) {
  struct Case {
    std::function<void()> set;
    std::string message;
  } cases[] = {
      {[] { eval("OGRAFIC1:Contr1:SetOption(1)"); }, "Seleccione un tipo de Egreso."},
      {[] {
         eval("OGRAFIC1:Contr1:SetOption(2)"), eval("OGRAFIC1:Contr2:SetOption(2)");
         eval("OGRAFIC1:Contr4:VarPut(2010)"), eval("OGRAFIC1:Contr5:VarPut(2009)");
       },
       rt::W("El año final es menor que el inicial.")},
      {[] {
         eval("OGRAFIC1:Contr1:SetOption(2)"), eval("OGRAFIC1:Contr2:SetOption(2)");
         // 1990 to 2010 spans more than 20 years.
         eval("OGRAFIC1:Contr4:VarPut(1990)"), eval("OGRAFIC1:Contr5:VarPut(2010)");
       },
       rt::W("Máximo 20 años.")},
  };
  for (auto& c : cases) {
    // boxes is cleared so that boxes[0] is this case's message.
    boxes.clear();
    auto w = run(true, c.set);
    EXPECT_FALSE(w) << c.message;
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
  }
}

TEST_F(Charts, YearlyProfitOfIncomesAgainstExpenses) {
  addIncomeType("FLETES");
  addIncome({"20100110", "ABC123", "FLETES", "", "", 0, 9000.00, 0});
  addIncome({"20110110", "ABC123", "FLETES", "", "", 0, 3000.00, 0});
  auto w = run(false, [] {
    eval("OGRAFIC1:Contr1:SetOption(3)");
    // Option 3 with a range of 2010 to 2011 gives one label per year.
    eval("OGRAFIC1:Contr2:SetOption(2)");
    eval("OGRAFIC1:Contr4:VarPut(2010)");
    eval("OGRAFIC1:Contr5:VarPut(2011)");
  });
  ASSERT_TRUE(w);
  auto& d = w->chart.data;
  EXPECT_EQ(d.labels, (std::vector<std::string>{"2010", "2011"}));
  EXPECT_EQ(d.series, (std::vector<std::string>{"Ingresos", "Egresos", "Utilidad"}));
  // 2010 expenses per group: LLANTAS 1,833.33 -> 2, SEGUROS 2,400.50 -> 2 (the renamed group left out)
  EXPECT_EQ(d.values[0], (std::vector<double>{9, 4, 5}));
  // In 2011, incomes of 3,000.00 count as 3 against expenses of 1, for a profit of 3 − 1 = 2.
  EXPECT_EQ(d.values[1], (std::vector<double>{3, 1, 2}));  // SEGUROS 750.25 -> 1
}

TEST_F(Charts, PrintedChartShowsTitleAndLegendAndTinyAreasAreRefused) {
  auto w = std::make_shared<rb::GraWnd>();
  // Labels, series, values per label, title and note, in that order.
  w->chart.data = {{"Ene", "Feb"}, {"Llantas", "Seguros"}, {{1, 2}, {3, 4}}, "Egresos 2010", ""};
  rt::releaseVar("lParmImpNr");  // missing: the current printer
  Value wv = Value(rt::ObjectPtr(w));
  // Margins of 2.5, 2.5, 0.5 and 10 leave an area under 1 cm, which is refused with false and one
  // message.
  EXPECT_FALSE(rt::callFunction("PRINT", std::vector<Value>{wv, Value(2.5), Value(2.5), Value(0.5), Value(10)}).asBool());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("menor de 1 cm"), std::string::npos);
  EXPECT_TRUE(rt::callFunction("PRINT", std::vector<Value>{wv, Value(200), Value(200)}).asBool());  // margins kept inside
  EXPECT_TRUE(rt::callFunction("PRINT", std::vector<Value>{wv}).asBool());
  // With no queues, each print writes a PDF into the pdf folder; pdfs.last() is the one read back.
  QStringList pdfs = QDir(tmp.path() + "/pdf").entryList({"*.pdf"});
  ASSERT_FALSE(pdfs.isEmpty());
  QProcess p;
  p.start("pdftotext", {"-layout", tmp.path() + "/pdf/" + pdfs.last(), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  std::string text = p.readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("Egresos 2010"), std::string::npos) << text;
  EXPECT_NE(text.find("Seguros"), std::string::npos) << text;
}

TEST_F(RegReports, ResumidoTotalsBeyondNineDigitsAreShownInFull) {
  // Two June 2010 movements of 600,000,000.00 and 700,000,000.55 push the month's subtotal to
  // 1,300,000,000.55, beyond nine digits.
  addExpense({"20100610", "XYZ999", "LLANTAS", "", "FLOTA", 0, 600000000.00, 0});
  addExpense({"20100611", "XYZ999", "LLANTAS", "", "FLOTA", 0, 700000000.55, 0});
  inDialog("INFORMEGR1", [&](rb::TDialog& d) { print(d); });
  ASSERT_EQ(devices.size(), 1u);
  auto ps = pages(devices[0]);
  double total = 600000000.00 + 700000000.55;
  // With no filter chosen, the grand total also includes all six seeded rows.
  for (auto& r : rows) total += r.value;
  EXPECT_TRUE(has(ps, money(total))) << money(total);
  EXPECT_TRUE(has(ps, money(1300000000.55)));  // the month's subtotal
  // No field is filled with asterisks in place of its digits.
  EXPECT_FALSE(contains(ps, "*****"));
}

// The fleet fixture replaces the seeded rows: a year's bounds, one vehicle or all, totals
// against the fixture's rows.
TEST_F(RegReports, ResumidoOverTheFleetMatchesItsRowsInsideTheDateBounds) {
  testkit::Fleet f = testkit::buildFleet();
  const int y1 = f.plan.firstYear, y2 = y1 + 1;
  auto items = rb::reportVehicleItems();
  // The first case covers all vehicles over the first year, the second covers vehicle 0 over the
  // second year.
  struct Case {
    int vehicle, year;  // vehicle -1: all
  } cases[] = {{-1, y1}, {0, y2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vehicle);
    // devices is cleared so that devices[0] is this case's report.
    devices.clear();
    size_t at = 0;
    if (c.vehicle >= 0)
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].rfind(testkit::padded(f.vehicles[size_t(c.vehicle)].plate, 7), 0) == 0) at = i;
    inDialog("INFORMEGR1", [&](rb::TDialog& d) {
      // Select is 1-based, hence at + 1.
      if (at) eval("OINFEGR:Contr4:Select(" + std::to_string(at + 1) + ")");
      eval("OINFEGR:Contr5:VarPut(CtoD('01-01-" + std::to_string(c.year) + "'))");
      eval("OINFEGR:Contr6:VarPut(CtoD('31-12-" + std::to_string(c.year) + "'))");
      print(d);
    });
    ASSERT_EQ(devices.size(), 1u);
    auto ps = pages(devices[0]);
    long n = 0;
    int64_t cents = 0;
    // Counted in whole cents from the fleet's own rows, for the year and, when one is chosen, the
    // vehicle.
    for (const auto& e : f.expenses)
      if (testkit::yearOf(e.date) == c.year && (c.vehicle < 0 || e.vehicle == c.vehicle)) ++n, cents += e.cents;
    EXPECT_TRUE(has(ps, money(double(cents) / 100.0))) << money(double(cents) / 100.0);
    EXPECT_TRUE(has(ps, "Total general (" + std::to_string(n) + " movimientos)"));
    const std::string year = std::to_string(c.year);
    EXPECT_TRUE(has(ps, "01-01-" + year));  // both bounds are inside
    if (c.vehicle < 0) {
      EXPECT_TRUE(has(ps, "31-12-" + year));
    }
    // The neighbouring year's bound date must not show: 01-01 of the next year in the first case,
    // 31-12 of the first year in the second.
    EXPECT_FALSE(has(ps, c.year == y1 ? "01-01-" + std::to_string(y2) : "31-12-" + std::to_string(y1)));
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_TRUE(has(ps, rt::W("Página ") + std::to_string(i + 1)));
    // Ended here because the next case clears devices before TearDown could reach them.
    for (auto& dv : devices) dv->End();
  }
  devices.clear();
}

// Every shipped report form over the fleet, with the printer set to portrait and to landscape
// before it runs: every column title and the closing total are there, no text runs past the
// printable area, and no two texts of one line cover each other (a column's text never runs
// over the next column). A form too wide for the page answers no to the engine's question, so
// it prints nothing and fails here.
TEST_F(RecReports, EveryFormShowsAllItsColumnsInsideThePageInBothOrientations) {
  testkit::Fleet f = testkit::buildFleet();
  // Answering no makes a form too wide for the page print nothing, so it fails below.
  rb::setWideQuestionHook([] { return false; });
  const std::string y1 = std::to_string(f.plan.firstYear);
  int64_t expenses = 0, incomes = 0, expensesY1 = 0, incomesY1 = 0;
  // Sums in cents, over all years and over the first year, for the expected totals.
  for (auto& e : f.expenses) expenses += e.cents, expensesY1 += testkit::yearOf(e.date) == f.plan.firstYear ? e.cents : 0;
  for (auto& i : f.incomes) incomes += i.cents, incomesY1 += testkit::yearOf(i.date) == f.plan.firstYear ? i.cents : 0;
  auto total = [](int64_t c) { return money(double(c) / 100.0); };
  const std::string movs = " movimientos)";
  struct Case {
    const char* dialog;
    std::vector<std::string> setup;  // lines evaluated in the dialog
    std::vector<std::string> titles;
    std::string closing;  // the grand total or the closing count
  };
  const std::string V = rt::W("Vehículo"), L = rt::W("Línea"), N = rt::W("Número"), D = rt::W("Días");
  const std::vector<Case> cases = {
      {"INFORMEGR1", {}, {"Fecha", "Placa", "Grupo", "Subgrupo", "Valor"},
       "Total general (" + std::to_string(f.expenses.size()) + movs},
      {"INFORMEGR1", {"OINFEGR:Contr1:SetOption(2)"},
       {"Fecha", "Grupo", "Subgrupo", "Detalle", "Km", "Beneficiario", "Cantidad", "Forma pago", "Valor", "Observaciones"},
       total(expenses)},
      {"INFORMEGR1", {"OINFEGR:Contr1:SetOption(3)", "OINFEGR:Contr7:VarPut(" + y1 + ")"},
       {"Grupo", "Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic", "Total"},
       total(expensesY1)},
      {"INFORMEGR2", {}, {"Fecha", "Km", "Cantidad", "Unidad", "Valor", "Km recorridos", "Km por unidad", "Valor por km"},
       "Referencia"},
      {"INFORMING1", {}, {"Fecha", "Placa", "Origen", "Tipo", "Valor"},
       "Total general (" + std::to_string(f.incomes.size()) + movs},
      {"INFORMING1", {"OINFEGR:Contr1:SetOption(2)"},
       {"Fecha", "Tipo", "Origen", "Detalle", "Km", "Valor", "Observaciones"}, total(incomes)},
      {"INFORMING1", {"OINFEGR:Contr1:SetOption(3)", "OINFEGR:Contr7:VarPut(" + y1 + ")"},
       {"Tipo", "Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic", "Total"},
       total(incomesY1)},
      {"INFORMING2", {"OINFEGR:Contr1:VarPut(" + y1 + ")"},
       {"Mes", "Ingresos", "Egresos", "Utilidad", "Utilidad acumulada"}, total(incomesY1 - expensesY1)},
      {"INFORMVEHIC", {}, {"Placa", "Marca", L, "Modelo", "Clase", "Color", "Propietario"}, "Registros: "},
      {"INFORMVEHIC", {"OINFVEH:Contr1:SetOption(2)"}, {"Campo", "Valor"}, "Registros: "},
      {"INFORMPROPI", {}, {"Tipo", "Documento", "Nombre", rt::W("Teléfonos"), "Ciudad"}, "Registros: "},
      {"INFORMPROPI", {"OINFPRO:Contr1:SetOption(2)"}, {"Campo", "Valor"}, "Registros: "},
      {"INFORMPROPI", {"OINFPRO:Contr1:SetOption(3)"}, {"Placa", "Marca", L, "Modelo"}, "Registros: "},
      {"INFORMCONDU", {}, {"Tipo", "Documento", "Nombre", rt::W("Teléfonos"), "Ciudad"}, "Registros: "},
      {"INFORMCONDU", {"OINFCON:Contr1:SetOption(2)"}, {"Campo", "Valor"}, "Registros: "},
      {"INFORMCONDU", {"OINFCON:Contr1:SetOption(3)"}, {V, "Desde", "Hasta", D, rt::W("Días de la semana"), "Horas"},
       "Registros: "},
      {"INFORMCONDU", {"OINFCON:Contr1:SetOption(4)"},
       {"Conductor", "Desde", "Hasta", D, rt::W("Días de la semana"), "Horas"}, "Registros: "},
      {"INFORMVENCIM", {}, {"Documento", "Aseguradora", N, "Vence"}, "Registros: "},
      {"INFORMVENCIM",
       {"OINFVEH:Contr1:SetOption(2)", "OINFVEH:Contr2:Select(" + std::to_string(f.plan.expiryMonth) + ")",
        "OINFVEH:Contr3:VarPut(" + std::to_string(f.plan.expiryYear) + ")"},
       {"Vence", "Documento", "Placa", "Propietario", "Aseguradora", N}, "Documentos: "},
  };
  for (int orientation : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.dialog) + " " + (c.setup.empty() ? "" : c.setup[0]) + " orientation " +
                   std::to_string(orientation));
      devices.clear();
      auto run = [&](rb::TDialog& d) {
        // The orientation is set inside the dialog, before its choices and its print.
        prn::Settings().orientation = orientation;
        for (auto& s : c.setup) eval(s);
        // The register report dialogs print through control 200; the record report dialogs print
        // through "&Imprimir".
        if (std::string(c.dialog).rfind("INFORMEGR", 0) == 0 || std::string(c.dialog).rfind("INFORMING", 0) == 0)
          print(d);
        else
          pressCaption(d, "&Imprimir");
      };
      if (std::string(c.dialog).rfind("INFORMEGR", 0) == 0 || std::string(c.dialog).rfind("INFORMING", 0) == 0)
        inDialog(c.dialog, run);
      else
        inRecDialog(c.dialog, run);
      EXPECT_EQ(devices.size(), 1u) << "printed (not refused as too wide)";
      // With no device there is nothing to measure.
      if (devices.size() != 1) continue;
      std::vector<std::string> all;
      // Column titles are looked for only among the first page's texts.
      std::vector<std::string> first;
      bool firstPage = true;
      for (auto& file : devices[0]->aMeta) {
        prn::PageRecording page;
        ASSERT_TRUE(prn::readPage(file, page));
        // Text boxes use printable-area coordinates, so the area starts at 0, 0.
        const QRectF area(0, 0, page.geometry.printable.width(), page.geometry.printable.height());
        auto runs = prn::textRuns(page);
        for (size_t i = 0; i < runs.size(); ++i) {
          const auto& r = runs[i];
          if (r.box.width() <= 0) continue;  // blanks only
          all.push_back(r.text);
          if (firstPage) first.push_back(r.text);
          EXPECT_TRUE(area.contains(r.box)) << r.text << " at " << r.box.left() << "," << r.box.top() << " to "
                                            << r.box.right() << " on " << area.width() << " x " << area.height();
          for (size_t j = 0; j < i; ++j) {
            const auto& o = runs[j];
            // Two texts count as one line when their bottoms lie within 1 unit of each other.
            if (std::abs(o.box.bottom() - r.box.bottom()) > 1 || o.text.empty() || r.text.empty()) continue;
            // Shrinking each box by 1 unit on both sides lets touching neighbours pass, while any
            // real overlap still fails.
            QRectF a = o.box.adjusted(1, 0, -1, 0), b = r.box.adjusted(1, 0, -1, 0);
            EXPECT_FALSE(a.intersects(b)) << "\"" << o.text << "\" and \"" << r.text << "\"";
          }
        }
        // When RB_SCREENSHOT_DIR is set, the first page of each case is also saved there as a PNG.
        if (const char* shots = std::getenv("RB_SCREENSHOT_DIR"); shots && firstPage) {
          QImage img = prn::imagePage(page.geometry);
          {
            QPainter painter(&img);
            prn::playPage(page, &painter);
          }
          // The name is the dialog, then the next-to-last character of the first setup line
          // ("SetOption(2)" gives "2"), then the orientation.
          std::string name = std::string(c.dialog) + (c.setup.empty() ? "" : c.setup[0].substr(c.setup[0].size() - 2, 1)) +
                             (orientation == 1 ? "_vertical" : "_horizontal");
          img.scaledToWidth(1400, Qt::SmoothTransformation).save(QString::fromStdString(std::string(shots) + "/" + name + ".png"));
        }
        firstPage = false;
      }
      auto trimmed = [](std::string s) {
        size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
      };
      for (auto& t : c.titles)
        EXPECT_NE(std::find_if(first.begin(), first.end(), [&](auto& s) { return trimmed(s) == t; }), first.end())
            << "title " << t;
      // The closing text may appear on any page, matched as the start of a trimmed text.
      EXPECT_NE(std::find_if(all.begin(), all.end(), [&](auto& s) { return trimmed(s).rfind(c.closing, 0) == 0; }),
                all.end())
          << "closing " << c.closing;
      // Each device is ended and dropped before the next case.
      for (auto& dv : devices) dv->End();
      devices.clear();
    }
  }
  // The orientation goes back to 1 for later tests.
  prn::Settings().orientation = 1;
}
