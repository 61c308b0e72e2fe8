// The list of report links on the report pages (records window, both registers, the reports
// control window): a grey box holding the heading "Seleccione Informe" and, under it, a framed
// panel behind the links whose colour sets off the links' colour (COLOROFFINF). Pixel positions
// on the page: addLinkBox makes the box, its heading and the panel; the links are laid out from
// the top down, each inside the panel.
#pragma once

#include <vector>

#include "browse/labels.h"
#include "kit/objects.h"
#include "rt/object.h"
#include "rt/value.h"

namespace rb::reportlinks {

inline constexpr int kBoxTop = 60, kBoxLeft = 250, kBoxRight = 455;
inline constexpr int kHeadTop = 68, kHeadLeft = 262;
inline constexpr int kPanelTop = 102, kPanelLeft = 258, kPanelRight = 447;
inline constexpr int kLinkTop = 110, kLinkLeft = 268, kLinkWidth = 172, kLinkHeight = 22, kLinkStep = 30;

inline constexpr int linkTop(int i) { return kLinkTop + i * kLinkStep; }
inline constexpr int panelBottom(int links) { return kPanelTop + links * kLinkStep + 4; }
inline constexpr int boxBottom(int links) { return panelBottom(links) + 8; }

inline constexpr long long kDarkPanel = 30 + 60 * 256 + 120 * 65536;  // navy, as the bitmap set's bands
inline constexpr long long kLightPanel = 15790320;                    // the pages' grey

// Light links (white by default, yellow for a missing key) stand on the dark panel, dark ones on
// the pages' grey.
inline constexpr long long panelColour(long long link) {
  long long r = link & 255, g = (link >> 8) & 255, b = (link >> 16) & 255;
  return r * 299 + g * 587 + b * 114 >= 128000 ? kDarkPanel : kLightPanel;
}

// On page: the grey box, its heading and the panel behind `links` links of colour `link`.
inline void addLinkBox(const rt::Value& page, int links, long long link) {
  auto line = [&](int top, int left, int bottom, int right) {
    std::vector<rt::Value> a{rt::Value(top), rt::Value(left), rt::Value(bottom), rt::Value(right), page,
                             rt::Value("GRAY BOX")};
    return TSLine::New(rt::Args(a));
  };
  line(kBoxTop, kBoxLeft, boxBottom(links), kBoxRight);
  std::vector<rt::Value> head{rt::Value(kHeadTop), rt::Value(kHeadLeft), page, rt::Value("Seleccione Informe"),
                              rt::Value(185), rt::Value(26),
                              rt::Value(rt::ObjectPtr(kit::TFont::New("Arial", 0, -16, true, false, 0, 0, 0, true))),
                              rt::Value(25700LL), rt::Value(), rt::Value(true)};
  head.resize(13);
  TSTSay::New(rt::Args(head));
  auto panel = line(kPanelTop, kPanelLeft, panelBottom(links), kPanelRight);
  panel->nClrPane = rt::Value(panelColour(link));
  panel->lTransparent = false;
}

}  // namespace rb::reportlinks
