// Captions with a 3D look: the text drawn over copies of itself moved a pixel or two and drawn
// in lighter or darker colours (raised, shaded, engraved, lit labels).
#pragma once

#include <string>
#include <vector>

#include "kit/gdi.h"

namespace rb {

// One copy of a caption drawn under it, moved by (dx, dy), in its own colour.
struct TextEcho {
  int dx = 0, dy = 0;
  kit::COLORREF colour = 0;
};
using TextEchoes = std::vector<TextEcho>;

// Draws `text` into `r` with DrawText's `flags` on a transparent background: each echo in
// order, then the text itself in `colour`. `font` (0: the DC's own) is selected meanwhile; the
// DC's background mode, text colour and font are given back.
void DrawEchoedText(kit::HDC dc, const std::string& text, const kit::RECT& r, int flags, kit::COLORREF colour,
                    const TextEchoes& echoes = {}, kit::HGDI font = 0);
// The same as one line at (x, y) with TextOut, in the DC's selected font.
void DrawEchoedText(kit::HDC dc, const std::string& text, int x, int y, kit::COLORREF colour,
                    const TextEchoes& echoes = {});

}  // namespace rb
