// The chart window GraWnd and the chart data source GraServer, for chart scripts:
//   oSrv := GRASERVER():New(aRows, aSeries, cTitle)   // aRows like OGRAFIC1:aValores
//   GRAWND():New(2, 2, 560, 900, "Gráfica", oSrv, .T., .T.):Activate()
// The window shows the chart of the chart kit; its commands (Effect3D, EffectFill, Rotate,
// AxisInv, GTypeBar ... GPiePeriod, GoTop, GoBottom, MoveUp, MoveDown, MoveLeft, MoveRight,
// PageUp, PageDown, PanHome, PanEnd, PanLeft, PanRight, ZoomInRow, ZoomOutRow, ZoomInCol,
// ZoomOutCol) act on the chart and refresh it. As a dialog, Activate returns when it closes;
// otherwise at once.
#pragma once

#include <memory>
#include <string>

#include "chart/chart.h"
#include "controls/dialog.h"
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
  void New(rt::Args a);
  void Activate();
  void UpdateView();
};

// PRINT: the chart on the configured printer (lParmImpNr; missing or empty: the current
// printer) at (top, left) with that width and height in centimetres, landscape by default;
// fit uses the page less 2.5 cm margins. Margins stay below half the page; a printable
// area under 1 cm is refused with a message. Answers whether it printed.
bool printChart(chart::Chart& c, rt::Args a);

// The chart window open now, for tests.
std::shared_ptr<GraWnd> openChartWindow();

void registerChartWindowFunctions();

}  // namespace rb
