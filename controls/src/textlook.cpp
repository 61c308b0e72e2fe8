// DrawEchoedText: see textlook.h.
#include "controls/textlook.h"

namespace rb {

using namespace kit;

namespace {
// Runs `draw(dx, dy)` for each echo in its colour, then for the text; restores the DC.
template <class Draw>
void echoed(HDC dc, COLORREF colour, const TextEchoes& echoes, HGDI font, Draw draw) {
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = GetTextColor(dc);
  HGDI oldFont = font ? SelectObject(dc, font) : 0;
  for (auto& e : echoes) {
    SetTextColor(dc, e.colour);
    draw(e.dx, e.dy);
  }
  SetTextColor(dc, colour);
  draw(0, 0);
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}
}  // namespace

void DrawEchoedText(HDC dc, const std::string& text, const RECT& r, int flags, COLORREF colour,
                    const TextEchoes& echoes, HGDI font) {
  echoed(dc, colour, echoes, font, [&](int dx, int dy) {
    RECT m{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    DrawText(dc, text, &m, flags);
  });
}

void DrawEchoedText(HDC dc, const std::string& text, int x, int y, COLORREF colour, const TextEchoes& echoes) {
  echoed(dc, colour, echoes, 0, [&](int dx, int dy) { TextOut(dc, x + dx, y + dy, text); });
}

}  // namespace rb
