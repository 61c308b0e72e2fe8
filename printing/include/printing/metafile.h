// TMetaFile: a child control showing one recorded page file scaled into its rectangle, with a
// drop shadow, a zoomed mode and a movable origin; and the page-play functions over the kit's
// mapping (WMF2EMF, PLAYEMF, DELETEEMF, SETWORG32, SETMMODE32, SETWEXT32, SETVEXT32).
//
// Usage:
//   auto v = rb::TMetaFile::New(0, 0, 400, 500, file, parentWnd, 0, 0xFFFFFF, nHorzRes, nVertRes);
//   v->SetFile(other); v->ZoomIn(); v->SetOrg(500, 700); v->ZoomOut();
// A missing page file is told once per file and view (after the paint); the view then
// shows a short text instead of the page.
#pragma once

#include <memory>
#include <string>

#include "controls/control.h"
#include "print/page.h"

namespace rb {

class TMetaFile;
using TMetaFilePtr = std::shared_ptr<TMetaFile>;

class TMetaFile : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  long long hMeta = 0;  // handle of the loaded page (0 none)
  kit::TPenPtr oPen;
  double nWidth_ = 0, nHeight_ = 0;  // nWidth / nHeight: logical extent shown
  double nXorig = 0, nYorig = 0;
  double nXZoom = 2, nYZoom = 4;
  double nWidthori = 0, nHeightori = 0;
  double nLogWidth = 0, nLogHeight = 0;
  bool lZoom = false, lShadow = true, lEMF = true;
  long long hDC32 = 0;
  rt::Value bMouseWheel;
  double nVRatio = 0;
  int nVNoVisible = 0;
  static bool lRegistered;

  static TMetaFilePtr New(int nTop, int nLeft, int nWidth = 100, int nHeight = 100, const std::string& cFile = "",
                          kit::TWindowPtr oWnd = nullptr, rt::Value nClrFore = {}, rt::Value nClrBack = {},
                          double nLogWidth = 100, double nLogHeight = 100);
  // The same on an object made empty (scripts: TMETAFILE():New(...)).
  void Init(int nTop, int nLeft, int nWidth, int nHeight, const std::string& cFile, kit::TWindowPtr oWnd,
            rt::Value nClrFore, rt::Value nClrBack, double nLogWidth, double nLogHeight);
  static TMetaFilePtr Redefine(long long nId, const std::string& cFile, kit::TWindowPtr oWnd, rt::Value nClrFore = {},
                               rt::Value nClrBack = {});
  rt::Value Display() override;
  rt::Value Paint() override;
  void SetFile(const std::string& cFile);
  void Shadow();
  void Shadow(kit::HDC hParentDC);  // drawn on the parent's paint (the preview paints them)
  rt::Value End(rt::Value nResult = rt::Value()) override;
  void ZoomIn();
  void ZoomOut();
  void SetZoomFactor(double nX, double nY);
  void SetOrg(rt::Value x, rt::Value y);
  rt::Value MouseWheel(int nKeys, int nDelta, int nXPos, int nYPos) override;
  void SetCoors(const kit::RECT& r);
  // What the last paint did: "PAGE", "EMPTY" (no file) or "MISSING".
  std::string cLastPaint;

  // Where the page shown ends, in the view's client coordinates, and how its right and bottom
  // edges stand to the view: past it (the page goes on beyond the view), at it (the shadow is
  // drawn on the parent along the view) or inside it (the view shows the parent's background
  // beyond the page and draws the shadow where the page ends).
  enum class Edge { Past, AtView, Inside };
  struct PageEnds {
    int left = 0, top = 0, right = 0, bottom = 0;
    Edge eRight = Edge::AtView, eBottom = Edge::AtView;
  };
  PageEnds PageEnd();

 private:
  bool told_ = false;  // the missing-file alert was given for this file
  // The shadow the parent draws along the view, in the parent's coordinates: where its line
  // under the view and its line beside it end (-1 none). The view's paint asks the parent to
  // draw it again when it changed since the last paint, or when the page was read meanwhile.
  struct ParentShadow {
    int under = -1, beside = -1;
    bool operator==(const ParentShadow&) const = default;
  };
  ParentShadow due_;
  ParentShadow parentShadow(const PageEnds& e, const kit::RECT& r) const;
};

// Page handles (WMF2EMF / DELETEEMF) and playing them on a device context through its mapping.
long long wmf2emf(const std::string& cFile);          // 0 when not a readable page file
bool playEmf(kit::HDC hDC, long long hEmf);            // false when the handle is unknown
bool deleteEmf(long long hEmf);
const prn::PageRecording* emfPage(long long hEmf);
void registerMetaFileFunctions();

}  // namespace rb
