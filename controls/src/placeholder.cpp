/*
 * Adds a page to a TPages whose paint callback draws the given frame bitmap at the page's top-left
 * corner, and places one fixed notice label on it. The page is returned so the caller can keep
 * using it.
 */
#include "controls/placeholder.h"

#include "controls/say.h"
#include "kit/gdi.h"

namespace rb {

using rt::Args;
using rt::Value;

// Windows-1252 text.
const char* const kPlaceholderText = "Esta p\xE1gina llega en una versi\xF3n posterior del programa.";

TDialogPtr addPlaceholderPage(TPages& pages, kit::HGDI hFrameBitmap) {
  TDialogPtr page = pages.AddPage();
  page->SetColor(Value(0LL), Value(15790320LL));
  // The callback receives the device context as its first argument and draws only when both the
  // context and the bitmap handle are non-zero.
  page->bPainted = Value(rt::makeBlock([hFrameBitmap](Args a) {
    kit::HDC dc = a[0].asInt();
    if (dc && hFrameBitmap) kit::DrawBitmap(dc, hFrameBitmap, 0, 0);
    return Value();
  }));
  // Slots follow TSay::NewInit: 0/1 are row and column, 2 is the text, 3 the parent, 9 pixel
  // units, 10/11 the colours and 12/13 the size. So the label sits at pixel top 120, left 20, and
  // is 420 by 18.
  std::vector<Value> v(14);
  v[0] = Value(120LL);
  v[1] = Value(20LL);
  v[2] = Value(std::string(kPlaceholderText));
  v[3] = Value(rt::ObjectPtr(page));
  v[9] = Value(true);
  v[10] = Value(0LL);
  v[11] = Value(15790320LL);
  v[12] = Value(420LL);
  v[13] = Value(18LL);
  TSay::New(Args(v));
  return page;
}

}  // namespace rb
