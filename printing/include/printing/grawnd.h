// The chart window GraWnd and the chart data source GraServer, for chart scripts:
//   oSrv := GRASERVER():New(aRows, aSeries, cTitle)   // aRows like OGRAFIC1:aValores
//   GRAWND():New(2, 2, 560, 900, "Gráfica", oSrv, .T., .T.):Activate()
// The window shows the chart of the chart kit; its commands (Effect3D, EffectFill, Rotate,
// AxisInv, GTypeBar ... GPiePeriod, GoTop, GoBottom, MoveUp, MoveDown, MoveLeft, MoveRight,
// PageUp, PageDown, PanHome, PanEnd, PanLeft, PanRight, ZoomInRow, ZoomOutRow, ZoomInCol,
// ZoomOutCol) act on the chart and refresh it. As a dialog, Activate returns when it closes;
// otherwise at once. The window has its tool bar (bitmaps of "Graficaa.Dll"), keys Home, End,
// Page Up, Page Down, the chart's pop-up menu and an optional refresh timer that ends with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "controls/dialog.h"
#include "kit/frame.h"
#include "kit/objects.h"
#include "rt/object.h"

namespace rb {

class GraServer : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  chart::Data data;  // texts in UTF-8
  int nRecNo = 1;
  void New(rt::Args a);  // rows {label, v1 ... vN} [, series names [, title [, note]]]
};

class GraWnd : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TDialogPtr oWnd;
  std::shared_ptr<GraServer> oData;
  chart::Chart chart;
  int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
  std::string cCaption;
  bool lDialog = false, lAdjust = true;
  kit::TFontPtr oFont;
  kit::TTimerPtr oTimer;
  bool lProcessing = false;
  rt::Value bToolBar;  // action building the tool bar: (window, chart window)
  std::shared_ptr<kit::TBar> oBar;
  rt::Value nClrText = rt::Value(0LL), nClrBack = rt::Value(16777215LL);
  kit::TWindowPtr oParent;  // the window is its child (a dialog: owned by it)
  // New(top, left, bottom, right, title, data, as dialog, in pixels, adjust, tool bar, timer,
  //     seconds, timer action, colours, parent)
  void New(rt::Args a);
  void Activate();
  void UpdateView();
  void Destroy();
  std::shared_ptr<kit::TBar> ToolBar();
  void ForWard();
  void KeyDown(int key);
  void ToggleTimer();          // "Timer activado" / "Timer desactivado"
  void PopMenu(int row, int col);
  void GetPrtCoors();
  void EndTimer();             // stops and releases the timer
  void Command(const std::string& name);  // a one-line command by its method name
};

// Test hook for the chart's pop-up menu: gets the item texts (UTF-8), answers the index
// picked or -1. Answers the previous hook.
using ChartMenuHook = std::function<int(const std::vector<chart::Chart::MenuItem>&)>;
ChartMenuHook setChartMenuHook(ChartMenuHook h);

// PRINT: the chart on the configured printer (lParmImpNr; missing or empty: the current
// printer) at (top, left) with that width and height in centimetres, landscape by default;
// fit uses the page less 2.5 cm margins. Margins stay below half the page; a printable
// area under 1 cm is refused with a message. Answers whether it printed.
bool printChart(chart::Chart& c, rt::Args a);
// Draws the chart into a page area (device pixels of a device of dpi dots per inch) as the
// screen shows it at that size.
constexpr double kScreenDpi = 96;
void renderChartOnPage(chart::Chart& c, QPainter& p, const QRectF& area, double dpi);

// The print dialog of GetPrtCoors while it is open, for tests.
TDialogPtr openPrintCoorsDialog();

// The chart window open now, for tests.
std::shared_ptr<GraWnd> openChartWindow();

void registerChartWindowFunctions();

}  // namespace rb
