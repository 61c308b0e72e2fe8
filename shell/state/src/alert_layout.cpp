#include "shell_state/alert_layout.h"

#include <algorithm>

#include "rt/ops.h"
#include "rt/text.h"
#include "rt/value.h"
#include "shell_state/oem2ansi.h"

namespace rb {

namespace {
std::string captionText(const rt::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isNumber()) return std::to_string(v.asInt());
  return {};
}

void trimRight(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}
}  // namespace

AlertRequest alertRequest(rt::Args a) {
  AlertRequest r;
  r.message = a[0].isString() ? a[0].asString() : rt::W("Diálogo de Alerta");
  r.message = oemToAnsi(std::string_view(r.message));
  std::replace(r.message.begin(), r.message.end(), ';', '\n');
  if (a[1].isArray() && a[1].asArray())
    for (const rt::Value& b : a[1].asArray()->items) r.buttons.push_back(captionText(b));
  if (r.buttons.empty()) r.buttons.push_back("&Aceptar");
  r.title = a[2].isString() ? a[2].asString() : rt::W("Atención...");
  r.title = oemToAnsi(std::string_view(r.title));
  r.defaultButton = a[3].isNumber() ? int(a[3].asInt()) : 1;
  return r;
}

std::vector<std::string> alertLines(std::string_view msg, size_t width) {
  std::vector<std::string> lines = rt::wrapLines(msg, int(std::min<size_t>(std::max<size_t>(width, 1), 1 << 16)));
  for (auto& ln : lines) trimRight(ln);
  return lines;
}

AlertLayout layoutAlert(const AlertRequest& req, const AlertMetrics& m) {
  AlertLayout L;
  auto width = [&](std::string_view s) { return m.textWidth ? m.textWidth(s) : int(s.size()) * 6; };
  const int lh = m.lineHeight;

  // 1. lines, text size
  std::vector<std::string> lines = alertLines(req.message);
  int widest = 0;
  for (const auto& ln : lines) {
    L.text += ln;
    L.text += '\n';
    widest = std::max(widest, width(ln));
  }
  L.textHeight = int(lines.size()) * lh;
  L.textWidth = widest + 10;

  // 2. icon
  L.icon = {18, 20, 32, 32};

  // 3-4. text area
  int areaW = L.textWidth, areaH = L.textHeight;
  if (areaH > 400) {
    areaH = 400;
    L.textKind = AlertTextKind::ScrollVertical;
  }
  if (areaW > 500) {
    areaW = 500;
    L.textKind = AlertTextKind::ScrollBoth;
  }
  if (L.textKind != AlertTextKind::Label) areaH = std::max(areaH, 100);
  L.textArea = {70, 25, areaW, areaH};

  // 5-6. dialog width, buttons, height
  int W = std::max(areaW + 80, width(req.title) + 80);
  // The title bar shows the whole title (its font and buttons are the window manager's).
  if (m.captionWidth) W = std::max(W, m.captionWidth(req.title));
  int B = 0;
  for (const auto& c : req.buttons) B = std::max(B, width(c) + 30);
  L.buttonWidth = B;
  const int T = std::max(areaH, 20) + 50;
  const int buttonH = int(lh * 1.7);
  const int H = int(lh * 1.7 + T + (m.ntFamily ? 40 : 35));

  // 7. widen for the buttons
  const int n = int(req.buttons.size());
  if (n * B + (n + 2) * 7 > W) W = n * B + (n + 2) * 7 + 10;

  // 8. button row
  int left = (W - n * B - (n + 14)) / 2;
  for (int i = 0; i < n; ++i) L.buttons.push_back({left + B * i + 10 * i, T, B, buttonH});
  // With five or more buttons the gaps outgrow the row's allowance: keep the last one inside.
  if (n > 0 && L.buttons.back().right() > W) W = L.buttons.back().right() + left;

  // 9. focus: controls are the text area then the buttons; default + 1 is the position.
  int pos = req.defaultButton + 1;
  if (pos == 1) L.focus = 0;
  else if (pos >= 2 && pos <= n + 1) L.focus = pos - 1;
  else L.focus = 1;

  L.width = W;
  L.height = H;
  return L;
}

}  // namespace rb
