// The chart window and its data source.
#include "printing/grawnd.h"

#include <QPainter>

#include "kit/gdi.h"
#include "kit/services.h"
#include "printing/printer.h"
#include "rt/vars.h"
#include "rt/func.h"
#include "rt/text.h"

namespace rb {

using rt::Args;
using rt::Value;

namespace {
std::string utf8(const Value& v) {
  std::string s = v.isString() ? v.asString() : v.isNumber() ? std::to_string(v.asInt()) : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return QString::fromLatin1(s.c_str()).toStdString();  // Windows-1252 letters of the program
}
std::weak_ptr<GraWnd> g_open;
}  // namespace

void GraServer::New(Args a) {
  data = chart::Data();
  size_t n = 0;
  if (a[0].isArray())
    for (auto& row : a[0].asArray()->items) {
      if (!row.isArray()) continue;
      auto& cells = row.asArray()->items;
      data.labels.push_back(cells.empty() ? std::string() : utf8(cells[0]));
      std::vector<double> v;
      for (size_t i = 1; i < cells.size(); ++i) v.push_back(cells[i].asDouble());
      n = std::max(n, v.size());
      data.values.push_back(v);
    }
  if (a[1].isArray())
    for (auto& s : a[1].asArray()->items) data.series.push_back(utf8(s));
  while (data.series.size() < n) data.series.push_back("Serie " + std::to_string(data.series.size() + 1));
  data.title = utf8(a[2]);
  data.note = utf8(a[3]);
  nRecNo = 1;
}

rt::ClassInfo& GraServer::ci() {
  static rt::ClassDef<GraServer> d("GRASERVER");
  static bool done = false;
  if (!done) {
    done = true;
    d.method("New", [](GraServer& s, Args a) { s.New(a); return Value(rt::ObjectPtr(s.shared_from_this())); })
        .method("RecNo", [](GraServer& s, Args) { return Value(s.nRecNo); })
        .method("RecCount", [](GraServer& s, Args) { return Value((long long)s.data.values.size()); })
        .method("GoTop", [](GraServer& s, Args) { s.nRecNo = 1; return Value(); })
        .method("GoBottom", [](GraServer& s, Args) { s.nRecNo = std::max(1, int(s.data.values.size())); return Value(); })
        .method("Skip", [](GraServer& s, Args a) {
          int n = a.has(0) ? int(a[0].asInt()) : 1;
          int to = std::clamp(s.nRecNo + n, 1, std::max(1, int(s.data.values.size())));
          int moved = to - s.nRecNo;
          s.nRecNo = to;
          return Value(moved);
        })
        .method("End", [](GraServer&, Args) { return Value(); });
  }
  return d.info();
}

void GraWnd::New(Args a) {
  nTop = a.has(0) ? int(a[0].asInt()) : 2;
  nLeft = a.has(1) ? int(a[1].asInt()) : 2;
  nBottom = a.has(2) ? int(a[2].asInt()) : 20;
  nRight = a.has(3) ? int(a[3].asInt()) : 70;
  cCaption = a[4].isString() ? a[4].asString() : rt::W("Gráfica");
  oData = a[5].as<GraServer>();
  lDialog = a[6].asBool();
  bool pixels = a[7].asBool();
  if (!pixels) nTop *= 14, nLeft *= 8, nBottom *= 14, nRight *= 8;
  lAdjust = a.has(8) ? a[8].asBool() : true;
  if (oData) chart.data = oData->data;
  chart.Clamp();
}

void GraWnd::UpdateView() {
  chart.Clamp();
  if (oWnd && oWnd->hWnd) oWnd->Refresh();
}

void GraWnd::Activate() {
  auto self = std::static_pointer_cast<GraWnd>(shared_from_this());
  oWnd = TDialog::New(0, 0, 0, 0, cCaption, "", Value(), false, Value(), Value(0LL), Value(16777215LL), nullptr, nullptr,
                      true, Value(), nullptr, Value(), std::max(200, nRight - nLeft), std::max(150, nBottom - nTop));
  std::weak_ptr<GraWnd> ws = self;
  Value painted = Value(rt::makeBlock([ws](Args a) {
    auto w = ws.lock();
    QPainter* p = kit::PainterOf(a[0].asInt());
    if (!w || !p || !w->oWnd) return Value();
    kit::RECT r = w->oWnd->GetCliRect();
    w->chart.Render(*p, QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    return Value();
  }));
  auto prev = g_open;
  g_open = self;
  oWnd->ActivateDlg({}, {}, painted, true, {}, lDialog, {});
  if (lDialog) {
    g_open = prev;
    oWnd = nullptr;
  }
}

std::shared_ptr<GraWnd> openChartWindow() { return g_open.lock(); }

bool printChart(chart::Chart& c, rt::Args a) {
  // The configured printer of text reports; missing or empty: the current printer.
  Value model;
  if (rt::varExists("lParmImpNr")) {
    Value v = rt::getVar("lParmImpNr");
    std::string t = v.isString() ? v.asString() : std::string();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    if (!t.empty()) model = Value(t);
  }
  bool landscape = a.has(5) ? a[5].asBool() : true, fit = a[6].asBool();
  double top = a.has(1) ? a[1].asDouble() : 2.5, left = a.has(2) ? a[2].asDouble() : 2.5;
  TPrinterPtr prn = printBegin(rt::W("Impresión de Gráfico"), false, false, model, false);
  if (!prn) return false;
  landscape ? prn->SetLandscape() : prn->SetPortrait();
  auto size = prn->GetPhySize();
  double W = size.first / 10, H = size.second / 10;
  if (fit) top = left = 2.5;
  // Margins stay below half the page.
  top = std::clamp(top, 0.0, H / 2 - 0.5);
  left = std::clamp(left, 0.0, W / 2 - 0.5);
  double height = a.has(4) && !fit ? a[4].asDouble() : H - 2 * top;
  double width = a.has(3) && !fit ? a[3].asDouble() : W - 2 * left;
  height = std::min(height, H - 2 * top);
  width = std::min(width, W - 2 * left);
  if (height < 1 || width < 1) {
    printEnd();
    kit::MsgStop(rt::W("El área de impresión es menor de 1 cm. Revise los márgenes y el tamaño."), rt::W("Atención....."));
    return false;
  }
  auto tl = prn->Cmtr2Pix(top, left), wh = prn->Cmtr2Pix(height, width);
  pageBegin();
  if (QPainter* p = kit::PainterOf(prn->hDCOut ? prn->hDCOut : prn->hDC))
    c.Render(*p, QRectF(tl.second, tl.first, wh.second, wh.first));
  pageEnd();
  printEnd();
  return true;
}

rt::ClassInfo& GraWnd::ci() {
  static rt::ClassDef<GraWnd> d("GRAWND");
  static bool done = false;
  if (!done) {
    done = true;
    auto cmd = [](const char* name, std::function<void(chart::Chart&)> f) {
      d.method(name, [f](GraWnd& w, Args) {
        f(w.chart);
        w.UpdateView();
        return Value();
      });
    };
    d.method("New", [](GraWnd& w, Args a) { w.New(a); return Value(rt::ObjectPtr(w.shared_from_this())); })
        .method("Activate", [](GraWnd& w, Args) { w.Activate(); return Value(); })
        .method("UpdateView", [](GraWnd& w, Args) { w.UpdateView(); return Value(); })
        .method("End", [](GraWnd& w, Args) { if (w.oWnd) w.oWnd->End(); return Value(); })
        .method("Print", [](GraWnd& w, Args) { return Value(printChart(w.chart, Args())); });
    cmd("Effect3D", [](chart::Chart& c) { c.l3D = !c.l3D; });
    cmd("EffectFill", [](chart::Chart& c) { c.lFill = !c.lFill; });
    cmd("Rotate", [](chart::Chart& c) { c.lRotate = !c.lRotate; });
    cmd("AxisInv", [](chart::Chart& c) { c.lAxisInv = !c.lAxisInv; });
    cmd("GTypeBar", [](chart::Chart& c) { c.SetType(chart::GTypeBar); });
    cmd("GTypeLine", [](chart::Chart& c) { c.SetType(chart::GTypeLine); });
    cmd("GTypePoint", [](chart::Chart& c) { c.SetType(chart::GTypePoint); });
    cmd("GTypeAll", [](chart::Chart& c) { c.SetType(chart::GTypeAll); });
    cmd("GPieSerie", [](chart::Chart& c) { c.SetType(chart::GPieSerie); });
    cmd("GPiePeriod", [](chart::Chart& c) { c.SetType(chart::GPiePeriod); });
    cmd("GoTop", [](chart::Chart& c) { c.MoveRows(-c.Rows()); });
    cmd("GoBottom", [](chart::Chart& c) { c.MoveRows(c.Rows()); });
    cmd("MoveUp", [](chart::Chart& c) { c.MoveRows(-1); });
    cmd("MoveDown", [](chart::Chart& c) { c.MoveRows(1); });
    cmd("MoveLeft", [](chart::Chart& c) { c.MoveCols(-1); });
    cmd("MoveRight", [](chart::Chart& c) { c.MoveCols(1); });
    cmd("PageUp", [](chart::Chart& c) { c.MoveRows(-c.nRowView); });
    cmd("PageDown", [](chart::Chart& c) { c.MoveRows(c.nRowView); });
    cmd("PanHome", [](chart::Chart& c) { c.MoveCols(-c.Cols()); });
    cmd("PanEnd", [](chart::Chart& c) { c.MoveCols(c.Cols()); });
    cmd("PanLeft", [](chart::Chart& c) { c.MoveCols(-c.nColView); });
    cmd("PanRight", [](chart::Chart& c) { c.MoveCols(c.nColView); });
    cmd("ZoomInRow", [](chart::Chart& c) { c.ZoomIn(1, 0, 1, 1); });
    cmd("ZoomOutRow", [](chart::Chart& c) { c.ZoomOut(1, 0); });
    cmd("ZoomInCol", [](chart::Chart& c) { c.ZoomIn(0, 1, 1, 1); });
    cmd("ZoomOutCol", [](chart::Chart& c) { c.ZoomOut(0, 1); });
  }
  return d.info();
}

void registerChartWindowFunctions() {
  // PRINT(chart window, top, left, width, height, landscape, fit), sizes in centimetres.
  rt::registerFunction("PRINT", [](Args a) {
    auto w = a[0].as<GraWnd>();
    return w ? Value(printChart(w->chart, a)) : Value(false);
  });
  rt::registerFunction("GRASERVER", [](Args) { return Value(rt::ObjectPtr(std::make_shared<GraServer>())); });
  rt::registerFunction("GRAWND", [](Args) { return Value(rt::ObjectPtr(std::make_shared<GraWnd>())); });
}

}  // namespace rb
