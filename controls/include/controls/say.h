// TSay: a static text showing a value (optionally through a picture).
#pragma once

#include "controls/control.h"

namespace rb {

class TSay;
using TSayPtr = std::shared_ptr<TSay>;

class TSay : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  std::string cPicture;
  rt::Value bGet;  // the value action

  // nRow, nCol, bText, oWnd, cPicture, oFont, lCentered, lRight, lBorder, lPixels, nClrText,
  // nClrBack, nWidth, nHeight, lDesign, lUpdate, lShaded, lBox, lRaised
  static TSayPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bText, oWnd, cPicture, nClrText, nClrBack, lUpdate, oFont
  static TSayPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void Refresh(bool lErase = true) override;
  void SetText(const std::string& c) override;
  void SetValue(const rt::Value& v);
  std::string cText();
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "STATIC" : cClass); }
};

}  // namespace rb
