// The drawing-independent arithmetic of the progress meter TVMeter: the text it shows,
// the filled size for a value, when a new value needs a repaint, and the gradient lines.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace rb {

// The meter's text: caption (when not blank) and a blank, then the rounded percentage.
inline std::string meterText(const std::string& caption, bool percentage, double value, double total) {
  std::string t;
  if (caption.find_first_not_of(' ') != std::string::npos) t = caption + " ";
  if (percentage) t += std::to_string(long(std::lround(value * 100.0 / (total == 0 ? 1 : total)))) + "%";
  return t;
}

struct MeterStep {
  double value = 0;    // held within 0 and the total
  double percent = 0;  // raised to 1 when 1 or less
  int whole = 0;       // whole part of the percentage before the raise
  int filled = 0;      // horizontal: filled width; vertical: unfilled height at the top
  bool repaint = false;
  bool shrink = false;  // the window shrinks to the filled size after the full paint
};

// Set(nValue) of a meter of the given full size; previousPercent is nPerAnt.
inline MeterStep meterStep(double value, double total, int fullWidth, int fullHeight, bool vertical,
                           double previousPercent) {
  MeterStep s;
  s.value = value < 0 ? 0 : (value > total ? total : value);
  double p = total != 0 ? s.value / total * 100.0 : 0;
  s.whole = int(p);
  if (p <= 1) p = 1;
  s.percent = p;
  if (vertical) s.filled = fullHeight - int(double(fullHeight) / 100.0 * p);
  else s.filled = int(double(fullWidth) / 100.0 * p);
  s.repaint = int(p) != int(previousPercent);
  int w = s.whole;
  if (vertical && w == 100) w = 0;
  s.shrink = s.repaint && w != 0;
  return s;
}

struct GradientLine {
  int pos;      // line position from the first edge
  int mirror;   // the far-edge position for the mirrored kind, -1 otherwise
  int r, g, b;  // colour
};

// PINTA's lines over a span; colours are red + green * 256 + blue * 65536; kind 2 mirrored.
inline std::vector<GradientLine> gradientLines(long color1, long color2, int span, int kind) {
  int c[3] = {int(color1 & 255), int((color1 >> 8) & 255), int((color1 >> 16) & 255)};
  int d[3] = {int(color2 & 255), int((color2 >> 8) & 255), int((color2 >> 16) & 255)};
  bool mirrored = kind == 2;
  double div = mirrored ? span / 2.0 : double(span);
  double step[3];
  for (int i = 0; i < 3; ++i) step[i] = div > 0 ? std::abs(d[i] - c[i]) / div : 0;
  std::vector<GradientLine> out;
  int last = mirrored ? span / 2 : span;
  int far = span;
  for (int p = 0; p <= last; ++p) {
    out.push_back({p, mirrored ? far-- : -1, c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
      double v = c[i] + (d[i] >= c[i] ? step[i] : -step[i]);
      int t = int(v);
      c[i] = t < 0 ? 0 : (t > 255 ? 255 : t);
    }
  }
  return out;
}

}  // namespace rb
