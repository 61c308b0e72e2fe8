// A control that shows a bitmap from a resource or a file.
#pragma once

#include <string>

#include "controls/control.h"

namespace rb {

class TBitmap : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TBitmap() override;
  kit::HGDI hBitmap = 0;
  std::string cResName, cBmpFile;
  bool lStretch = false, lTransparentBmp = false;
  // nTop, nLeft, nWidth, nHeight, cResName, cBmpFile, lNoBorder, oWnd, bLClicked, bRClicked,
  // lScroll, lStretch, oCursor, cMsg, lUpdate, bWhen, lPixel
  static std::shared_ptr<TBitmap> New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, cResName, cBmpFile, oWnd, bLClicked, bRClicked, lScroll, lStretch
  void ReDefineInit(rt::Args a);
  void LoadBitmap(const std::string& cRes, const std::string& cFile = "");
  rt::Value Paint() override;
  rt::Value Display() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
};

}  // namespace rb
