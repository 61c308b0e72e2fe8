// The Utilities window "Utilitarios" driven offscreen.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <fstream>

#include "catalogues/testing/fixture.h"
#include "controls/button.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/richtext.h"
#include "rt/func.h"

using namespace cattest;

namespace {

class Utilities : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    rb::setPrompts(&wp);
    std::ofstream("Calend1.rtf") << R"({\rtf1 Impuestos 2027\par})";
    std::ofstream("Calend2.rtf") << R"({\rtf1 Pico y Placa\par})";
    std::ofstream("FWBACKUP.TMP") << "x";
  }
  void TearDown() override {
    rb::setPrompts(&p);
    CatalogueTest::TearDown();
  }
  static void click(const std::shared_ptr<rb::TSTSay>& l) {
    ASSERT_TRUE(l->bLClicked.isBlock());
    l->bLClicked.asBlock()->call(std::vector<Value>{Value(1), Value(1)});
  }
  static bool shown(const std::shared_ptr<rb::TControl>& c) { return c && c->hWnd && kit::IsWindowVisible(c->hWnd); }
  static std::string text(const std::shared_ptr<rb::TControl>& c) { return c ? kit::GetWindowText(c->hWnd) : ""; }
  // The maintenance page's button pressed, "&Continuar" answered.
  void runMaintenance(const rb::UtilitiesParts& u) {
    auto page = u.pages->aDialogs[0];
    std::shared_ptr<rb::TButtonBmp> btn;
    for (auto& c : page->aControls)
      if (auto b = std::dynamic_pointer_cast<rb::TButtonBmp>(c)) btn = b;
    ASSERT_TRUE(btn);
    wp.answers = {1};
    btn->bAction.asBlock()->call({});
  }
  WatchingPrompts wp;
};

TEST_F(Utilities, EscLeavesItOpenAndSalirClosesEveryTable) {
  auto& e = rt::dbf::engine();
  withUtilities([&](rb::TDialog& d, rb::UtilitiesParts) {
    QTest::keyClick(kit::WidgetOf(d.hWnd), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(kit::IsWindow(d.hWnd));
    EXPECT_TRUE(rb::utilitiesWindow());
    EXPECT_EQ(kit::GetWindowText(d.hWnd), "Utilitarios");
    // Tables of the program's other windows, in the first areas and far beyond them.
    ASSERT_TRUE(e.use(true, "DatColor.dbf", "COLORES", 1, false));
    e.select(300);
    ASSERT_TRUE(e.use(false, "DATA\\DatEgre1.dbf", "EGRESOS", 1, false));
  });
  for (int n = 1; n <= rt::dbf::kMaxAreas; ++n) EXPECT_EQ(e.area(n), nullptr) << "area " << n;
  EXPECT_FALSE(std::filesystem::exists("FWBACKUP.TMP"));
}

// The page container ends at the client area's right and bottom edges when the window opens and
// after the window changes size.
TEST_F(Utilities, ThePagesEndAtTheClientAreasEdges) {
  withUtilities([&](rb::TDialog& d, rb::UtilitiesParts u) {
    for (QSize size : {QSize(), QSize(760, 520)}) {
      if (size.isValid()) kit::WidgetOf(d.hWnd)->resize(size), QCoreApplication::processEvents();
      kit::RECT client = kit::GetClientRect(d.hWnd), r = u.pages->GetRect();
      EXPECT_EQ(r.left, 150);
      EXPECT_EQ(r.right, client.right);
      EXPECT_EQ(r.bottom, client.bottom);
    }
  });
}

TEST_F(Utilities, LabelsSelectPagesAndTheReportManagerKeepsThePage) {
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    EXPECT_EQ(u.pages->nOption, 1);
    EXPECT_EQ(u.pages->aDialogs.size(), 4u);
    click(u.labels[2]);
    EXPECT_EQ(u.pages->nOption, 3);
    click(u.labels[4]);  // "Manejador Informes"
    EXPECT_EQ(managerCalls, 1);
    EXPECT_EQ(u.pages->nOption, 3);
    click(u.labels[1]);  // the backup page, in second place
    EXPECT_EQ(u.pages->nOption, 2);
    EXPECT_EQ(u.labels[1]->nClrText.asInt(), 16711680);
  });
}

TEST_F(Utilities, TheCatalogueHintFollowsThePointer) {
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    click(u.labels[2]);
    QCoreApplication::processEvents();
    auto parts = rb::utilitiesParts();
    ASSERT_EQ(parts.catalogueButtons.size(), 5u);
    auto& b = parts.catalogueButtons;
    kit::SendMessage(b[0]->hWnd, kit::WM_MOUSEMOVE, 0, kit::MAKELONG(5, 5));
    EXPECT_EQ(text(parts.hint), "Edici\xF3n de Base de Datos de Marcas y L\xEDneas de Veh\xED" "culos");
    // Straight onto the next button: its hint replaces the first.
    kit::SendMessage(b[3]->hWnd, kit::WM_MOUSEMOVE, 0, kit::MAKELONG(5, 5));
    EXPECT_EQ(text(parts.hint), "Edici\xF3n de Base de Datos de Tipo de Ingresos");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(kit::WidgetOf(b[3]->hWnd), &leave);
    EXPECT_EQ(text(parts.hint), "");
    EXPECT_FALSE(b[3]->cargo.asBool());
  });
}

// The longest hint wraps to several lines: every line is drawn inside the label, the last one
// ("- Tipo Carrocería", with a descender) clear of its bottom edge.
TEST_F(Utilities, TheLongestHintShowsItsLastLine) {
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    click(u.labels[2]);
    QCoreApplication::processEvents();
    auto parts = rb::utilitiesParts();
    ASSERT_EQ(parts.catalogueButtons.size(), 5u);
    kit::SendMessage(parts.catalogueButtons[1]->hWnd, kit::WM_MOUSEMOVE, 0, kit::MAKELONG(5, 5));
    QWidget* w = kit::WidgetOf(parts.hint->hWnd);
    ASSERT_TRUE(w);
    QImage img = w->grab().toImage();
    QColor back = img.pixelColor(img.width() - 1, 0);
    int bands = 0, lastInk = -1;
    bool inBand = false;
    for (int y = 0; y < img.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < img.width() && !ink; ++x) ink = img.pixelColor(x, y) != back;
      if (ink && !inBand) ++bands;
      inBand = ink;
      if (ink) lastInk = y;
    }
    EXPECT_GE(bands, 4);  // the four lines of the text, the first one wrapped
    EXPECT_LT(lastInk, img.height() - 1);
    QRect page = kit::WidgetOf(u.pages->aDialogs[2]->hWnd)->rect();
    EXPECT_TRUE(page.contains(w->geometry()));
  });
}

TEST_F(Utilities, TheCalendarLabelsSwitchFiles) {
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    click(u.labels[3]);
    QCoreApplication::processEvents();
    auto box = std::dynamic_pointer_cast<kit::TRichText>(rb::utilitiesParts().calendar);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->PlainText(), "Impuestos 2027");
    auto page = u.pages->aDialogs[3];
    std::vector<std::shared_ptr<rb::TSTSay>> links;
    for (auto& c : page->aControls)
      if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c); s && s->lWantClick) links.push_back(s);
    ASSERT_EQ(links.size(), 2u);
    click(links[1]);
    EXPECT_EQ(box->PlainText(), "Pico y Placa");
    std::filesystem::remove("Calend1.rtf");
    click(links[0]);
    EXPECT_EQ(box->PlainText(), "");  // a missing file: an empty box
  });
}

// The calendar is a tab stop that takes the keys when its page shows (and on a click): the arrows,
// Page Up and Page Down, Home and End scroll it; typing changes nothing. While it has the keys it
// shows a focus mark.
TEST_F(Utilities, TheCalendarTakesTheKeysAndScrollsByThem) {
  {
    std::ofstream f("Calend1.rtf");
    f << R"({\rtf1 )";
    for (int i = 1; i <= 120; ++i) f << "Vencimiento " << i << R"(\par )";
    f << "}";
  }
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    click(u.labels[3]);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto box = std::dynamic_pointer_cast<kit::TRichText>(rb::utilitiesParts().calendar);
    ASSERT_TRUE(box && box->hWnd);
    auto page = u.pages->aDialogs[3];
    EXPECT_EQ(kit::GetNextDlgTabItem(page->hWnd, 0, false), box->hWnd);
    EXPECT_EQ(kit::GetFocus(), box->hWnd) << "the page shown gives the keys to the calendar";
    const std::string text = box->PlainText();
    auto key = [&](Qt::Key k) {
      QTest::keyClick(kit::WidgetOf(kit::GetFocus()), k);
      QCoreApplication::processEvents();
      return box->ScrollPos();
    };
    const int page1 = key(Qt::Key_PageDown);
    EXPECT_GT(page1, 0);
    EXPECT_GT(key(Qt::Key_Down), page1);
    EXPECT_EQ(key(Qt::Key_Up), page1);
    EXPECT_GT(key(Qt::Key_PageDown), page1);
    EXPECT_EQ(key(Qt::Key_PageUp), page1);
    EXPECT_GT(key(Qt::Key_End), 2 * page1);
    EXPECT_EQ(key(Qt::Key_Home), 0);
    key(Qt::Key_X);
    key(Qt::Key_Delete);
    EXPECT_EQ(box->PlainText(), text);

    const QImage focused = kit::WidgetOf(box->hWnd)->grab().toImage();
    kit::SetFocus(page->hWnd);
    QCoreApplication::processEvents();
    EXPECT_NE(kit::WidgetOf(box->hWnd)->grab().toImage(), focused) << "the focus mark goes with the focus";
    // A click on the text gives the keys to the box again (not to the view inside it).
    auto* view = kit::WidgetOf(box->hWnd)->findChild<QAbstractScrollArea*>();
    ASSERT_TRUE(view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(kit::GetFocus(), box->hWnd);
    EXPECT_EQ(QApplication::focusWidget(), kit::WidgetOf(box->hWnd));
    EXPECT_GT(key(Qt::Key_PageDown), 0);
  });
}

TEST_F(Utilities, MaintenanceShowsItsProgressAndSalirWaits) {
  std::vector<std::string> texts;
  bool meterShown = false, refused = false;
  withUtilities([&](rb::TDialog& d, rb::UtilitiesParts u) {
    EXPECT_FALSE(shown(u.meter));
    EXPECT_FALSE(shown(u.message));
    wp.onMessages = [&] {
      auto now = rb::utilitiesParts();
      texts.push_back(text(now.message));
      meterShown = meterShown || shown(now.meter);
      if (!refused) {
        click(now.labels.back());  // "Salir" while the work runs
        refused = kit::IsWindow(d.hWnd);
      }
    };
    runMaintenance(u);
    wp.onMessages = nullptr;
    EXPECT_EQ(text(rb::utilitiesParts().message), "Proceso terminado.....");
  });
  EXPECT_TRUE(meterShown);
  EXPECT_TRUE(refused);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front().rfind("Procesando ", 0), 0u);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Compactando ", 0) == 0; }));
  ASSERT_GE(wp.count("stop"), 1u);
  EXPECT_EQ(wp.asked[1].text, "Espere a que termine el proceso en curso.");
  EXPECT_EQ(wp.asked[1].title, "Atenci\xF3n.....");
  // Opened again: page 1, meter and message hidden.
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    EXPECT_EQ(u.pages->nOption, 1);
    EXPECT_FALSE(shown(u.meter));
    EXPECT_FALSE(shown(u.message));
  });
}

// A table that cannot be mended ends the maintenance with the longer closing text: the label
// grows to hold all of it, wrapped as it paints, and stays inside the page.
TEST_F(Utilities, AnUnmendedTableLeavesTheWholeClosingText) {
  {
    std::fstream f(dir + "/DATA/DatIngr1.dbf", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    f.seekp(0);
    f.put('\x7F');  // a header no table has
  }
  withUtilities([&](rb::TDialog&, rb::UtilitiesParts u) {
    runMaintenance(u);
    auto message = rb::utilitiesParts().message;
    const std::string closing = rt::W("Proceso incompleto: vea los avisos de las tablas no tratadas.");
    EXPECT_EQ(text(message), closing);
    EXPECT_TRUE(shown(message));
    QWidget* w = kit::WidgetOf(message->hWnd);
    ASSERT_TRUE(w);
    QRect need = w->fontMetrics().boundingRect(QRect(0, 0, w->width(), 10000),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                               QString::fromUtf8(rt::cp1252ToUtf8(closing)));
    EXPECT_LE(need.height() + kit::AccentRoom(w->fontMetrics()), w->height());
    EXPECT_LE(need.width(), w->width());
    EXPECT_TRUE(kit::WidgetOf(u.pages->aDialogs[0]->hWnd)->rect().contains(w->geometry()));
  });
  EXPECT_EQ(wp.count("stop"), 1u);  // the table named once
}

}  // namespace
