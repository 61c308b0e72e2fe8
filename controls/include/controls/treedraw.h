// Drawing helpers of the tree view over the owner-draw records of a list box.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/gdi.h"
#include "kit/winapi.h"

namespace rb {

// Style flags of one level of a row (TTreeView::GetStyle).
enum : int { TVS_FIRSTCHILD = 1, TVS_LASTCHILD = 2, TVS_HASCHILDREN = 4, TVS_OPEN = 8 };
// Tree styles: expand boxes, connecting lines, label editing by click and wait.
enum : int { TVS_BOXES = 1, TVS_LINES = 2, TVS_EDITLABELS = 8 };

// Draws one row: dotted lines, the plus/minus box, the state's bitmap and the text.
// aStyle[n - 1] holds the flags of level n (1 .. nLevel); aBmp is (open, closed), 1-based
// into aBitmaps, 0 = none. Answers true.
bool TreeDrawItem(kit::DRAWITEMSTRUCT* pDrawItem, const std::string& cPrompt, int nLevel, int nIndent, int nTreeStyle,
                  const std::vector<int>& aStyle, std::pair<int, int> aBmp, const std::vector<kit::HGDI>& aBitmaps,
                  bool lDrawFocusRect);
// Sets the record's item height; true.
bool TreeMeasure(kit::MEASUREITEMSTRUCT* pMeasureItem, int nHeight);
// The record's item number (-1 for an empty list).
int LbxGetId(const kit::DRAWITEMSTRUCT* pDrawItem);
// A list row's rectangle (LB_GETITEMRECT).
kit::RECT LbGetRect(kit::HWND hWnd, int nRow);
// Point conversions in place between logical and device units; false without a DC.
bool LPtoDPPoint(kit::HDC hDC, kit::POINT& pt);
bool DPtoLPPoint(kit::HDC hDC, kit::POINT& pt);
// Replaces, in the whole bitmap, the colour of its top-left pixel by nColor.
void SetMasked(kit::HGDI hBitmap, kit::COLORREF nColor);
// Replaces one colour of a bitmap by another.
void ReplaceBmpColor(kit::HGDI hBitmap, kit::COLORREF nFrom, kit::COLORREF nTo);
// Recolours a bitmap to the 3D colours: its top-left pixel's colour to the button face, black
// to the button shadow, pure red to the button highlight.
void Bmp3DColors(kit::HGDI hBitmap);

// TREEDRAWITEM, TREEMEASURE, LBXGETID, LBGETRECT, LPTODP, SETMASKED for scripts (records
// as numbers).
void registerTreeDrawFunctions();

}  // namespace rb
