// TRSay: the kit's label drawn by itself, raised or shaded, on a hollow brush.
// TSSay: a label of several lines with a picture, alignment, 3D frames, a hover colour, hover
// actions and a click action (a link). One label at most is hovered program-wide; each label
// takes over its parent's mouse-move action and chains to the parent's own one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/say.h"

namespace rb {

class TRSay;
using TRSayPtr = std::shared_ptr<TRSay>;

class TRSay : public TSay {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  bool lRaised = false, lShaded = false;

  // The 19 arguments: 1-16 and 18 as TSay:New (18 = lBox), 17 lShaded, 19 lRaised.
  static TRSayPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // The eight arguments of TSay:ReDefine, then lShaded, lRaised.
  static TRSayPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  void Refresh(bool lErase = true) override;
  void SetText(const std::string& c) override;
  rt::Value Destroy() override;
};

class TSSay;
using TSSayPtr = std::shared_ptr<TSSay>;

class TSSay : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  static bool lRegistered;
  bool l3D = false;
  std::string cPicture;
  std::vector<std::string> aCaption;
  rt::Value bGet;
  bool lLight = false;
  bool lShaded = false, lBox = false, lRaised = false;
  bool lOver = false;
  rt::Value nClrOver;
  rt::Value bAction, bMOver, bNonMOver;
  bool lDrawBox = false;
  int nSTop = 0, nSLeft = 0;
  kit::RECT aRect{};
  int nTxtWidth = 0, nTxtHeight = 0;
  int nAlign = 0;  // 2 right, 6 centre, 8 bottom (combined), 0 left and top
  rt::Value nClrLight;

  // nRow, nCol, bText, oWnd, cPicture, oFont, oCursor, bAction, lCentered, lRight, lBottom, lBorder,
  // lPixels, nClrText, nClrPane, nClrOver, nWidth, nHeight, lDesign, lUpdate, lShaded, lBox, lRaised,
  // lTransparent, bMOver, lLight
  static TSSayPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bText, oWnd, cPicture, bAction, lCentered, lRight, lBottom, nClrText, nClrPane, nClrOver,
  // lUpdate, oFont, oCursor, lShaded, lBox, lRaised, lTransparent, bMOver, lLight
  static TSSayPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);

  void Initiate(HWND hDlg) override;
  void Default();
  rt::Value Display() override;
  rt::Value Paint() override;
  rt::Value EraseBkGnd(HDC) override { return rt::Value(1); }
  void SetText(const std::string& c) override;
  void SetValue(const rt::Value& v);  // SetText of any value, through the picture
  void Refresh(bool lErase = true) override;
  void VarPut(const rt::Value& v);
  void DrawBox(bool over);
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  rt::Value NcMouseMove(int nHitTest, int nRow, int nCol) override;
  rt::Value LButtonUp(int nRow, int nCol, int nFlags) override;
  rt::Value ReSize(int nSizeType, int nWidth, int nHeight) override;

  // The label the mouse is over (nullptr when none).
  static TSSayPtr Hovered();
  // NCSSAYOVER: the hovered label leaves its hover state, then `parent`'s own saved
  // mouse-move action runs with (row, col, flags).
  static void OverParent(const std::shared_ptr<kit::TWindow>& parent, int nRow, int nCol, int nFlags);

 private:
  std::string captionOf(const rt::Value& v) const;
  bool usable() const;
  void takeOverParent();
  void redraw();
};

void registerLabelFunctions();

}  // namespace rb
