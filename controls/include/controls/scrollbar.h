// A scroll bar: a child control or a window's own bar.
#pragma once

#include "controls/control.h"

namespace rb {

class TScrollBar : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  int nMin = 0, nMax = 0, nPgStep = 1, nPos = 0;
  bool lVertical = true, lIsChild = true;
  rt::Value bGoUp, bGoDown, bPageUp, bPageDown, bPos, bTrack;
  // nRow, nCol, nMin, nMax, nPgStep, lVertical, oWnd, nWidth, nHeight, bUpAction, bDownAction,
  // bPgUp, bPgDown, bPos, lPixel
  static std::shared_ptr<TScrollBar> New(rt::Args a);
  void NewInit(rt::Args a);
  // A window's own scroll bar: nMin, nMax, nPgStep, lVertical, oWnd, bUp, bDown, bPgUp, bPgDown, bPos
  void WinNewInit(rt::Args a);
  // nId, nMin, nMax, nPgStep, oWnd, bUp, bDown, bPgUp, bPgDown, bPos
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void SetRange(int nMin, int nMax);
  void SetPos(int n);
  int GetPos();
  void GoUp();
  void GoDown();
  void PageUp();
  void PageDown();
  rt::Value HandleEvent(int nMsg, WPARAM wp, LPARAM lp) override;
  rt::Value Scroll(WPARAM wp);
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "SCROLLBAR" : cClass); }
};

}  // namespace rb
