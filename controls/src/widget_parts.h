// Helpers the controls share while they build themselves from script arguments.
#pragma once

#include <QFileInfo>
#include <string>
#include <vector>

#include "controls/control.h"
#include "kit/gdi.h"
#include "rt/ops.h"

namespace rb {

// A style constant as a long long, for mixing with the kit's style bits in one expression.
inline long long L(long long v) { return v; }

// Sets the colours only when at least one of them is given.
inline void colorsFrom(kit::TWindow& w, const rt::Value& fore, const rt::Value& back) {
  if (fore.isNumber() || back.isNumber()) w.SetColor(fore, back);
}

// An array's items as texts (other values in their display form); empty for a non-array.
inline std::vector<std::string> textList(const rt::Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (auto& x : v.asArray()->items) out.push_back(x.isString() ? x.asString() : rt::displayForm(x));
  return out;
}

// A bitmap from a file when one by that name exists, else from the resources; 0 for no name.
inline kit::HGDI readBmp(const std::string& name) {
  if (name.empty()) return 0;
  kit::HGDI h = QFileInfo::exists(QString::fromStdString(name)) ? kit::ReadBitmap(name) : kit::LoadBitmap(name);
  return h ? h : kit::ReadBitmap(name);
}

// Places a control: rows and columns become pixels (rowPx, colPx each) unless `pixel`.
inline void place(TControl& c, int row, int col, int w, int h, bool pixel, int rowPx = 14, int colPx = 8) {
  if (!pixel) {
    row *= rowPx;
    col *= colPx;
  }
  c.nTop = row, c.nLeft = col, c.nBottom = row + h, c.nRight = col + w;
}

}  // namespace rb
