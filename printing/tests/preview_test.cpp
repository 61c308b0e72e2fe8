#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cmath>

#include "fixture.h"
#include "kit/dialog.h"
#include "kit/gdi.h"
#include "kit/screenshot.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "tables/errorsys.h"

namespace {

using rbtest::PrintingFixture;
using rt::Value;

rb::TPrinterPtr document(int pages, bool landscape = false, const std::string& name = "Documento") {
  auto p = rb::TPrinter::New(name, false, true);
  if (landscape) p->SetLandscape();
  auto f = kit::TFont::New("Arial", 0, -120);
  for (int i = 1; i <= pages; ++i) {
    p->StartPage();
    p->Say(600, 600, rt::W("Página ") + std::to_string(i), f);
    p->EndPage();
  }
  return p;
}
rb::TMultiPreviewPtr open(rb::TPrinterPtr p) {
  rb::rPreview(p);
  auto live = rb::livePreviews();
  return live.empty() ? nullptr : live.back();
}
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST_F(PrintingFixture, OnePageDocumentDisablesPagingAndBeeps) {
  auto pv = open(document(1));
  ASSERT_NE(pv, nullptr);
  EXPECT_TRUE(pv->lZoom);  // opens zoomed
  EXPECT_EQ(rb::openPreviews(), 1);
  ASSERT_GE(pv->oBar->aButtons.size(), 8u);
  for (int i : {0, 1, 2, 3, 5}) EXPECT_FALSE(kit::IsWindowEnabled(pv->oBar->aButtons[size_t(i)]->hWnd)) << i;
  for (int i : {4, 6, 7}) EXPECT_TRUE(kit::IsWindowEnabled(pv->oBar->aButtons[size_t(i)]->hWnd)) << i;
  pv->Zoom(true);
  ASSERT_FALSE(pv->lZoom);
  sounds.clear();
  pv->KeyDown(kit::VK_HOME), pv->KeyDown(kit::VK_END), pv->KeyDown(kit::VK_NEXT), pv->KeyDown(kit::VK_PRIOR);
  pv->CheckMouseWheel(0, 120), pv->CheckMouseWheel(0, -120), pv->CheckMouseWheel(kit::MK_MBUTTON, 120);
  EXPECT_EQ(beeps(), 7);
  EXPECT_EQ(pv->nPage, 1);
  pv->TwoPages(true);
  EXPECT_FALSE(pv->lTwoPages);
  EXPECT_EQ(beeps(), 8);
  pv->oWnd->End();
  EXPECT_EQ(rb::openPreviews(), 0);
  EXPECT_EQ(pageFiles(), 0);  // closing ended the printer object
}

// The zoom and two-page buttons' tips name what a press does: "Reducir" while zoomed (the
// preview opens so), "Ampliar" once not; "Una página" while two pages show, "Dos páginas" once not.
TEST_F(PrintingFixture, TheZoomAndTwoPageTipsFollowTheView) {
  auto pv = open(document(3));
  ASSERT_NE(pv, nullptr);
  ASSERT_TRUE(pv->oZoom && pv->oTwoPages);
  auto tips = [&] {
    return kit::WidgetOf(pv->oZoom->hWnd)->toolTip() + " / " + kit::WidgetOf(pv->oTwoPages->hWnd)->toolTip();
  };
  ASSERT_TRUE(pv->lZoom);
  EXPECT_EQ(tips(), QString::fromUtf8("Reducir / Dos páginas"));
  pv->Zoom(true);
  EXPECT_EQ(tips(), QString::fromUtf8("Ampliar / Dos páginas"));
  pv->TwoPages(true);
  ASSERT_TRUE(pv->lTwoPages);
  EXPECT_EQ(tips(), QString::fromUtf8("Ampliar / Una página"));
  pv->Zoom(true);  // leaves the two-page view
  EXPECT_EQ(tips(), QString::fromUtf8("Reducir / Dos páginas"));
  pv->oWnd->End();
}

TEST_F(PrintingFixture, PagesMoveAndLandscapeIsNeverTwoPages) {
  auto pv = open(document(5));
  ASSERT_NE(pv, nullptr);
  pv->Zoom(true);
  pv->KeyDown(kit::VK_NEXT);
  EXPECT_EQ(pv->nPage, 2);
  pv->CheckMouseWheel(kit::MK_MBUTTON, -120);
  EXPECT_EQ(pv->nPage, 5);
  pv->TopPage();
  pv->TwoPages(true);
  EXPECT_TRUE(pv->lTwoPages);
  EXPECT_EQ(pv->oMeta2->cCaption, pv->oDevice->aMeta[1]);
  pv->BottomPage();
  EXPECT_EQ(pv->oMeta2->cCaption, "");
  auto land = open(document(3, true));
  ASSERT_NE(land, nullptr);
  land->Zoom(true);
  sounds.clear();
  land->TwoPages(true);
  EXPECT_FALSE(land->lTwoPages);
  EXPECT_EQ(beeps(), 1);
}

TEST_F(PrintingFixture, AnEleventhPreviewIsRefusedAndItsPagesDeleted) {
  for (int i = 0; i < 10; ++i) ASSERT_NE(open(document(1)), nullptr);
  EXPECT_EQ(rb::openPreviews(), 10);
  auto extra = document(2);
  auto files = extra->aMeta;
  msgs.clear();
  rb::rPreview(extra);
  EXPECT_EQ(rb::openPreviews(), 10);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("demasiadas"), std::string::npos);
  for (auto& f : files) EXPECT_FALSE(QFile::exists(QString::fromStdString(f)));
  extra->End();
}

TEST_F(PrintingFixture, ZoomFactorsFollowThePageViewFormulas) {
  auto p = document(2);
  double w = p->nHorzRes(), h = p->nVertRes();
  auto pv = open(p);
  ASSERT_NE(pv, nullptr);
  auto& m = *pv->oMeta1;
  // opened zoomed with factor 1: divisors (1, 1.5), portrait: the extra 1.0019
  EXPECT_NEAR(m.nWidth_, w / 1.0019, 1e-6);
  EXPECT_NEAR(m.nHeight_, h / (1.5 * 1.0019), 1e-6);
  pv->nZFactor = 3;
  pv->SetFactor(Value(3));
  EXPECT_NEAR(m.nWidth_, w / 1.0019 / 3, 1e-6);
  EXPECT_NEAR(m.nHeight_, h / (1.5 * 1.0019) * 1.5 / (3 * 0.95), 1e-6);
  m.SetOrg(Value(500), Value(700));
  m.ZoomOut();
  EXPECT_EQ(m.nXorig, 0);
  EXPECT_EQ(m.nYorig, 0);
  EXPECT_EQ(m.nWidth_, w);
  // landscape extent
  auto v = rb::TMetaFile::New(0, 0, 100, 100, "", pv->oWnd, {}, {}, 6600, 5100);
  v->SetZoomFactor(2, 4);
  v->ZoomIn();
  EXPECT_NEAR(v->nHeight_, 5100 / (4 * 0.61), 1e-6);
  EXPECT_NEAR(v->nWidth_, (5100 * 600.0 / 800) / 2 * 1.70, 1e-6);
  v->SetCoors(kit::RECT{0, 0, 100, 200});
  v->SetCoors(kit::RECT{0, 0, 300, 100});
  EXPECT_DOUBLE_EQ(v->nVRatio, 2.0);
  v->End();
}

// The page view keeps its laid-out place while that lies inside the window; a layout that
// would pass the window's sides (a landscape page un-zoomed in a window higher than it is
// wide) is scaled down, in its proportions, to lie whole left of the vertical scroll bar.
TEST_F(PrintingFixture, ThePageViewLiesInsideThePreviewWindow) {
  struct Case {
    const char* what;
    bool landscape, zoomed;
    int width, height;  // of the window's client area
    bool laidOut;       // the layout fits as it is
  } cases[] = {
      {"landscape, un-zoomed, window higher than wide", true, false, 1000, 900, false},
      {"landscape, un-zoomed, wide window", true, false, 1600, 700, true},
      {"landscape, zoomed", true, true, 1000, 900, true},
      {"portrait, zoomed", false, true, 1000, 900, true},
      {"portrait, un-zoomed", false, false, 1000, 900, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto pv = open(document(2, c.landscape));
    ASSERT_NE(pv, nullptr);
    if (pv->lZoom != c.zoomed) pv->Zoom(true);
    kit::HWND h = pv->oWnd->hWnd;
    QWidget* w = kit::WidgetOf(h);
    w->resize(c.width, c.height);
    settle();
    kit::RECT cli = kit::GetClientRect(h);
    ASSERT_EQ(cli.right, c.width);
    ASSERT_EQ(cli.bottom, c.height);
    // the layout: the view's half width w around the middle, from 30 to H - 30
    double f = c.zoomed ? 0.47 : c.landscape ? 0.8 : 0.4;
    int W = c.width + 1 - (c.zoomed ? 20 : 0), H = c.height - 20 - (c.zoomed ? 0 : 10);
    int half = int(c.zoomed ? W * f : (H - 40) * f);
    kit::RECT r = pv->oMeta1->GetRect();  // right and bottom past the view
    if (c.laidOut) {
      EXPECT_EQ(r.left, W / 2 - half);
      EXPECT_EQ(r.right - 1, W / 2 + half);
      EXPECT_EQ(r.top, 30);
      EXPECT_EQ(r.bottom - 1, H - 30);
    } else {
      EXPECT_EQ(r.top, 30);
      EXPECT_NEAR(double(r.right - r.left) / (r.bottom - r.top), double(2 * half) / (H - 60), 0.01);
      EXPECT_GT(r.right - r.left, (c.width - 16) * 9 / 10);  // no smaller than needed
    }
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right + 3, c.width - 16);  // the shadow too, left of the scroll bar
    EXPECT_LE(r.bottom + 3, c.height - 16);
    pv->oWnd->End();
  }
}

// The shadow lies where the page ends: along the view while the page fills it, nowhere on a
// side where the zoomed page goes on past the view, and inside the view, with the window's
// background beyond, once the page's end is scrolled into it.
TEST_F(PrintingFixture, ThePageShadowLiesWhereThePageEnds) {
  auto pv = open(document(2));
  ASSERT_NE(pv, nullptr);
  ASSERT_TRUE(pv->lZoom);  // a portrait report opens zoomed
  kit::HWND h = pv->oWnd->hWnd;
  kit::WidgetOf(h)->resize(900, 800);
  settle();
  auto& m = *pv->oMeta1;
  const QColor ground = kit::QColorOf(kit::GetSysColor(kit::COLOR_BTNFACE));
  auto dark = [](QColor c) { return qGray(c.rgb()) < 80; };
  struct Look {
    bool belowView, besideView, atPageEnd, besideBeyondPage;
    QColor beyondPage;
  };
  auto look = [&] {
    settle();
    QWidget* top = kit::WidgetOf(h);
    QImage img = top->screen()->grabWindow(top->winId()).toImage();
    kit::RECT r = m.GetRect();
    auto e = m.PageEnd();
    // the middle of the page's part in view
    int midX = r.left + std::min(e.right, r.right - r.left) / 2, midY = r.top + std::min(e.bottom, r.bottom - r.top) / 2;
    Look l;
    l.belowView = dark(img.pixelColor(midX, r.bottom + 1));
    l.besideView = dark(img.pixelColor(r.right + 1, midY));
    int foot = std::min(r.top + e.bottom, r.bottom);
    l.atPageEnd = dark(img.pixelColor(midX, std::min(foot + 2, img.height() - 1)));
    l.beyondPage = img.pixelColor(midX, std::min(foot + 12, r.bottom - 2));
    l.besideBeyondPage = dark(img.pixelColor(r.right + 1, std::min(foot + 12, r.bottom - 2)));
    return l;
  };
  // opened zoomed: the page's foot is out of view below, its right edge at the view's
  Look top = look();
  EXPECT_EQ(m.PageEnd().eBottom, rb::TMetaFile::Edge::Past);
  EXPECT_FALSE(top.belowView);
  EXPECT_TRUE(top.besideView);
  // scrolled to the foot of the page: the shadow under the page, the window's ground below it
  pv->VScroll(0, false, Value(20 * pv->nZFactor));
  auto e = m.PageEnd();
  ASSERT_EQ(e.eBottom, rb::TMetaFile::Edge::Inside);
  EXPECT_LT(e.bottom, m.nHeight() / 2);
  Look foot = look();
  EXPECT_TRUE(foot.atPageEnd);
  EXPECT_EQ(foot.beyondPage, ground);
  EXPECT_FALSE(foot.belowView);
  EXPECT_TRUE(foot.besideView);  // along the page, and no further
  EXPECT_FALSE(foot.besideBeyondPage);
  // scrolled right as well: the page's right edge inside the view, and no shadow beside it
  pv->HScroll(0, false, Value(20 * pv->nZFactor));
  ASSERT_EQ(m.PageEnd().eRight, rb::TMetaFile::Edge::Inside);
  EXPECT_FALSE(look().besideView);
  // un-zoomed: the whole page in the view, the shadow along its bottom and right
  pv->Zoom(true);
  ASSERT_FALSE(pv->lZoom);
  Look whole = look();
  EXPECT_EQ(m.PageEnd().eBottom, rb::TMetaFile::Edge::AtView);
  EXPECT_TRUE(whole.belowView);
  EXPECT_TRUE(whole.besideView);
}

// A landscape page opened zoomed ends above the view's foot from its first paint: the shadow
// drawn along the view before the page was read goes.
TEST_F(PrintingFixture, ALandscapePageOpenedZoomedHasNoShadowAlongTheViewsFoot) {
  auto pv = open(document(1, true));
  ASSERT_NE(pv, nullptr);
  ASSERT_TRUE(pv->lZoom);
  kit::HWND h = pv->oWnd->hWnd;
  kit::WidgetOf(h)->resize(1100, 850);
  settle();
  auto& m = *pv->oMeta1;
  auto e = m.PageEnd();
  ASSERT_EQ(e.eBottom, rb::TMetaFile::Edge::Inside);
  QWidget* top = kit::WidgetOf(h);
  QImage img = top->screen()->grabWindow(top->winId()).toImage();
  kit::RECT r = m.GetRect();
  auto dark = [](QColor c) { return qGray(c.rgb()) < 80; };
  int midX = (r.left + r.right) / 2;
  EXPECT_TRUE(dark(img.pixelColor(midX, r.top + e.bottom + 2)));  // under the page
  EXPECT_FALSE(dark(img.pixelColor(midX, r.bottom + 1)));         // not along the view's foot
  EXPECT_FALSE(dark(img.pixelColor(r.right + 1, r.top + e.bottom + 12)));  // nor beside the view below the page
}

// The vertical scroll bar runs from below the tool bar down to the horizontal one, at every
// size: its top arrow is the one clicked there, and scrolls up a line.
TEST_F(PrintingFixture, TheVerticalScrollBarLiesBelowTheToolBar) {
  auto pv = open(document(2));
  ASSERT_NE(pv, nullptr);
  ASSERT_TRUE(pv->lZoom);
  kit::HWND h = pv->oWnd->hWnd;
  QWidget* top = kit::WidgetOf(h);
  QWidget* vbar = kit::WidgetOf(kit::GetDlgItem(h, 0xFFF0));
  QWidget* hbar = kit::WidgetOf(kit::GetDlgItem(h, 0xFFF1));
  QWidget* tools = kit::WidgetOf(pv->oBar->hWnd);
  ASSERT_TRUE(top && vbar && hbar && tools);
  for (QSize size : {QSize(900, 700), QSize(1200, 500), QSize(640, 800)}) {
    SCOPED_TRACE(size.width());
    top->resize(size);
    settle();
    ASSERT_EQ(top->size(), size);
    QRect v = vbar->geometry(), hz = hbar->geometry(), t = tools->geometry();
    EXPECT_EQ(t.top(), 0);
    EXPECT_EQ(v.top(), t.bottom() + 1);
    EXPECT_EQ(v.right(), size.width() - 1);
    EXPECT_EQ(v.bottom(), hz.top() - 1);
    EXPECT_EQ(hz.bottom(), size.height() - 1);
    EXPECT_EQ(hz.right(), v.left() - 1);
    QPoint arrow(v.center().x(), v.top() + 3);
    EXPECT_EQ(top->childAt(arrow), vbar);
    pv->VScroll(0, false, Value(5));
    QTest::mouseClick(vbar, Qt::LeftButton, {}, vbar->mapFrom(top, arrow));
    settle();
    EXPECT_EQ(kit::GetScrollPos(h, true), 4);
  }
}

TEST_F(PrintingFixture, DoubleClickZoomsIntoThePlaceClicked) {
  auto pv = open(document(3));
  ASSERT_NE(pv, nullptr);
  pv->SetOrg1(10, 10);  // zoomed: zooms out
  EXPECT_FALSE(pv->lZoom);
  int w = pv->oMeta1->nWidth(), h = pv->oMeta1->nHeight();
  int x = w * 3 / 4, y = h / 2;
  pv->SetOrg1(x, y);
  EXPECT_TRUE(pv->lZoom);
  int col = std::max(int(double(x) / w * 20) - 9, 0), row = std::max(int(double(y) / h * 20) - 9, 0);
  EXPECT_EQ(kit::GetScrollPos(pv->oWnd->hWnd, false), col);
  EXPECT_EQ(kit::GetScrollPos(pv->oWnd->hWnd, true), std::max(row, 1));
  EXPECT_GT(pv->oMeta1->nXorig, 0);
}

TEST_F(PrintingFixture, PrintOptionsChooseTheirPages) {
  auto pv = open(document(5));
  ASSERT_NE(pv, nullptr);
  pv->nPage = 3;
  struct Case {
    int option, first, last;
    std::vector<int> pages;
  } cases[] = {{1, 0, 0, {1, 2, 3, 4, 5}}, {2, 0, 0, {3}}, {3, 0, 0, {2, 4}}, {4, 0, 0, {1, 3, 5}}, {5, 2, 4, {2, 3, 4}}};
  for (auto& c : cases) EXPECT_EQ(pv->PagesOf(c.option, c.first, c.last), c.pages) << c.option;
}

TEST_F(PrintingFixture, PrintDialogRefusesABackwardRangeAndPrintsARangeToPdf) {
  if (!rbtest::havePoppler()) GTEST_SKIP();
  auto pv = open(document(5, false, "Rango"));
  ASSERT_NE(pv, nullptr);
  std::string pdf = dir("pdf") + "/Rango.pdf";
  rb::PrintChoice choice{5, 4, 2, 1};
  rb::setPrintDialogHook([&](rb::TMultiPreview&, const std::vector<bool>&) { return std::optional(choice); });
  sounds.clear();
  pv->PrintPage();
  EXPECT_EQ(beeps(), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  choice = {5, 2, 4, 1};
  pv->PrintPage();
  EXPECT_EQ(rbtest::pdfPages(pdf), 3);
  std::string text = rbtest::pdfText(pdf);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(text.find("Página " + std::to_string(i)) != std::string::npos, i >= 2 && i <= 4) << i;
}

TEST_F(PrintingFixture, PortPrintingLeavesOnlyTheFirstOption) {
  auto pv = open(document(3));
  ASSERT_NE(pv, nullptr);
  rt::setVar("LPARMLASER", Value(2));
  std::vector<bool> seen;
  rb::setPrintDialogHook([&](rb::TMultiPreview&, const std::vector<bool>& en) {
    seen = en;
    return std::optional<rb::PrintChoice>();
  });
  pv->PrintPage();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(PrintingFixture, FailedPrintFromThePreviewKeepsPagesAndLeavesLimprimioUnset) {
  fakeQueues();
  auto pv = open(document(2));
  ASSERT_NE(pv, nullptr);
  rt::setVar("LESFACNOR", Value(true));
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});  // the queue is gone
  msgs.clear();
  EXPECT_FALSE(pv->PrintPrv(nullptr, 1));
  EXPECT_FALSE(rt::getVar("LIMPRIMIO").asBool());
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs[0].find("Laser_Oficina"), std::string::npos);
  for (auto& f : pv->oDevice->aMeta) EXPECT_TRUE(QFile::exists(QString::fromStdString(f)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir("laser.pdf"))));
  prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser_Oficina", "CUPS", "FILE:" + dir("laser.pdf")}});
  EXPECT_TRUE(pv->PrintPrv(nullptr, 1));
  EXPECT_TRUE(rt::getVar("LIMPRIMIO").asBool());
}

TEST_F(PrintingFixture, APageFileRemovedUnderThePreviewIsToldOnce) {
  auto pv = open(document(3));
  ASSERT_NE(pv, nullptr);
  QFile::remove(QString::fromStdString(pv->oDevice->aMeta[1]));
  msgs.clear();
  pv->NextPage();
  kit::UpdateWindow(pv->oMeta1->hWnd);
  settle();
  pv->oMeta1->Refresh();
  kit::UpdateWindow(pv->oMeta1->hWnd);
  settle();
  EXPECT_EQ(pv->oMeta1->cLastPaint, "MISSING");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("Could not find the Metafile"), std::string::npos);
  pv->NextPage();
  kit::UpdateWindow(pv->oMeta1->hWnd);
  settle();
  EXPECT_EQ(pv->oMeta1->cLastPaint, "PAGE");
}

TEST_F(PrintingFixture, ErrorPrintoutOpensTheErrorLogReportInThePreview) {
  std::string text = "Error BASE/1004  Message not found: TPUBLIC:CONTR1\r\n";
  for (int i = 0; i < 12; ++i) text += "   Llamado por RUTINA" + std::to_string(i) + "(" + std::to_string(i * 10) + ")\r\n";
  text += std::string(150, 'x');
  rb::impError(Value(), text);
  auto live = rb::livePreviews();
  ASSERT_EQ(live.size(), 1u);
  auto pv = live[0];
  EXPECT_EQ(kit::GetWindowText(pv->oWnd->hWnd), "Registro de Errores");
  auto dump = rbtest::dumpFile(pv->oDevice->aMeta[0]);
  std::string all;
  for (auto& l : dump) all += l.substr(l.find(',', l.find(',') + 1) + 1) + "\n";
  EXPECT_NE(all.find("ERROR DEL PROGRAMA"), std::string::npos);
  EXPECT_NE(all.find(rt::W("Descripción del error")), std::string::npos);
  EXPECT_NE(all.find("Fecha :"), std::string::npos);
  EXPECT_NE(all.find("Llamado por RUTINA11(110)"), std::string::npos);
  EXPECT_NE(all.find(rt::W("Página   1")), std::string::npos);
  EXPECT_NE(all.find(std::string(65, 'x')), std::string::npos);  // cut at 65 characters
  EXPECT_EQ(all.find(std::string(66, 'x')), std::string::npos);
}

}  // namespace

namespace {

struct DlgObj : kit::TWindow {
  std::function<void(kit::HWND)> onInit;
  rt::Value InitDialog(kit::HWND, kit::HWND dlg) override {
    hWnd = dlg;
    kittest::WhenShown(dlg, [this, dlg](const kit::ModalEvent&) { onInit(dlg); });
    return rt::Value(true);
  }
};

TEST_F(PrintingFixture, APreviewOpenedOverAModalDialogTakesInputAndReturnsAtOnce) {
  rb::setReportQuietForTests(false);  // with its progress dialog, as in the program
  auto obj = std::make_shared<DlgObj>();
  bool modal = false, returned = false;
  obj->onInit = [&](kit::HWND dlg) {
    rb::impError(rt::Value(), "Error de prueba");  // the error dialog's "&Imprimir"
    returned = true;
    auto live = rb::livePreviews();
    if (!live.empty()) {
      auto w = kit::WidgetOf(live[0]->oWnd->hWnd);
      modal = w && w->windowModality() == Qt::ApplicationModal && w->isVisible();
      live[0]->oWnd->End();
    }
    kit::EndDialog(dlg, 1);
  };
  kit::DialogBoxIndirect("T DIALOG 0, 0, 100, 60\nCAPTION \"Errores\"\nBEGIN\nEND\n", 0, obj);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(modal);
  EXPECT_EQ(rb::openPreviews(), 0);
}

}  // namespace

namespace {

// Runs f after the events already queued (those the last key or click caused): the dialog
// is driven step by step through its messages, without timers.
void after(std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); }

TEST_F(PrintingFixture, ThePrintDialogChecksItsPagesOnLeavingAndPrintsTheRangeOnTheChosenPrinter) {
  if (!rbtest::havePoppler()) GTEST_SKIP();
  fakeQueues();
  prn::SetPdfFolder(dir("pdf"));
  (void)kit::FindDialog("NINGUNO");  // the program's dialogs already read, as at start
  auto pv = open(document(4, false, "Dialogo"));
  ASSERT_NE(pv, nullptr);
  prn::SetDialogHook([](const std::string& kind) -> std::optional<std::string> {
    if (kind == "PRINTER") return prn::PdfPrinterName();
    return std::nullopt;
  });
  std::string printerBefore, printerAfter;
  bool rangeOffAtFirst = false, rangeOnAfter = false, stayedOnFirst = false, leftToLast = false;
  int beepsOnBadFirst = -1;
  std::vector<std::string> copies;  // the copies field after each key or click
  QColor rangeOff, rangeOn;         // the page fields' background before and after choosing the range
  std::shared_ptr<rb::TDialog> dlg;
  auto item = [&](int id) { return kit::GetDlgItem(dlg->hWnd, id); };
  auto widget = [&](int id) { return kit::WidgetOf(item(id)); };
  auto background = [&](int id) {
    QImage img = widget(id)->grab().toImage();
    return img.pixelColor(4, img.height() / 2);
  };
  auto copiesAfter = [&](std::function<void()> step) {
    step();
    copies.push_back(rt::trimSpaces(kit::GetWindowText(item(111))));
  };
  auto arrow = [&](bool up) {
    std::vector<kit::HWND> arrows = kit::GetChildren(item(111));
    ASSERT_EQ(arrows.size(), 1u);
    QWidget* w = kit::WidgetOf(arrows[0]);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, up ? 2 : w->height() - 3));
  };
  auto type = [&](int id, const char* text) {
    kit::SetFocus(item(id));
    QTest::keyClicks(widget(id), text);
    QTest::keyClick(widget(id), Qt::Key_Tab);
  };
  rb::setPrintDialogOpened([&](std::shared_ptr<rb::TDialog> d) {
    dlg = d;
    printerBefore = kit::GetWindowText(item(101));
    rangeOffAtFirst = !kit::IsWindowEnabled(item(109)) && !kit::IsWindowEnabled(item(110));
    after([&] {
      QTest::mouseClick(widget(122), Qt::LeftButton);  // "Impresora...": the PDF printer
      printerAfter = kit::GetWindowText(item(101));
      rangeOff = background(109);
      QTest::mouseClick(widget(108), Qt::LeftButton, {}, QPoint(4, 4));
      rangeOnAfter = kit::IsWindowEnabled(item(109)) && kit::IsWindowEnabled(item(110));
      rangeOn = background(109);
      sounds.clear();
      type(109, "5");  // past the last page: refused on leaving the field
      after([&] {
        beepsOnBadFirst = beeps();
        stayedOnFirst = kit::GetFocus() == item(109);
        type(109, "2");
        after([&] {
          leftToLast = kit::GetFocus() != item(109);
          type(110, "3");
          after([&] {
            kit::SetFocus(item(111));  // copies, a spin field from 1 to 999
            copiesAfter([&] { QTest::keyClick(widget(111), Qt::Key_PageDown); });
            copiesAfter([&] { QTest::keyClick(widget(111), Qt::Key_Down); });
            copiesAfter([&] { QTest::keyClick(widget(111), Qt::Key_Up); });
            copiesAfter([&] { arrow(true); });
            copiesAfter([&] { arrow(false); });
            copiesAfter([&] { QTest::keyClicks(widget(111), "998"); });
            copiesAfter([&] { QTest::keyClick(widget(111), Qt::Key_Up); });
            copiesAfter([&] { arrow(true); });
            copiesAfter([&] { QTest::keyClick(widget(111), Qt::Key_PageUp); });
            copiesAfter([&] { QTest::keyClicks(widget(111), "1"); });
            after([&] { QTest::mouseClick(widget(120), Qt::LeftButton); });
          });
        });
      });
    });
  });
  pv->PrintPage();
  rb::setPrintDialogOpened(nullptr);
  EXPECT_EQ(printerBefore, "Laser_Oficina");
  EXPECT_EQ(printerAfter, prn::PdfPrinterName());
  EXPECT_TRUE(rangeOffAtFirst);
  EXPECT_TRUE(rangeOnAfter);
  EXPECT_EQ(beepsOnBadFirst, 1);
  EXPECT_TRUE(stayedOnFirst);
  EXPECT_TRUE(leftToLast);
  EXPECT_EQ(rangeOff, kit::QColorOf(kit::GetSysColor(kit::COLOR_BTNFACE)));  // disabled, it looks it
  EXPECT_EQ(rangeOn, QColor(255, 255, 255));
  EXPECT_EQ(copies, (std::vector<std::string>{"1", "1", "2", "3", "2", "998", "999", "999", "999", "1"}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir("laser.pdf"))));
  std::string pdf = dir("pdf") + "/Dialogo.pdf";
  EXPECT_EQ(rbtest::pdfPages(pdf), 2);
  std::string text = rbtest::pdfText(pdf);
  EXPECT_NE(text.find("Página 2"), std::string::npos);
  EXPECT_NE(text.find("Página 3"), std::string::npos);
  EXPECT_EQ(text.find("Página 4"), std::string::npos);
}

}  // namespace
