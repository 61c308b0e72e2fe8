// For tests of the report pages: the report links of a page lie inside its grey box, show their
// whole text and stand on a ground that sets their colour off.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "browse/labels.h"
#include "controls/dialog.h"
#include "kit/gdi.h"
#include "kit/screenshot.h"
#include "kit/winapi.h"
#include "rt/text.h"

namespace rbtesting {

// Each of the count report links of page (records, registers, reports control window).
inline void expectReadableLinks(rb::TDialog& page, size_t count) {
  std::shared_ptr<rb::TSLine> box;
  std::vector<std::shared_ptr<rb::TSTSay>> links;
  for (auto& c : page.aControls) {
    if (auto l = std::dynamic_pointer_cast<rb::TSLine>(c); l && !box) box = l;
    if (auto s = std::dynamic_pointer_cast<rb::TSTSay>(c); s && s->lWantClick) links.push_back(s);
  }
  ASSERT_TRUE(box);
  ASSERT_EQ(links.size(), count);
  QImage shown = kit::GrabWindow(page.hWnd);
  QRect frame = kit::WidgetOf(box->hWnd)->geometry();
  auto luma = [](QColor c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
  for (auto& l : links) {
    SCOPED_TRACE(l->cCaption);
    QRect r = kit::WidgetOf(l->hWnd)->geometry();
    EXPECT_TRUE(frame.contains(r)) << "box right " << frame.right() << ", label right " << r.right();
    QString text = QString::fromStdString(rt::cp1252ToUtf8(l->cCaption));
    int advance = QFontMetrics(kit::QFontOf(l->oFont->hFont)).horizontalAdvance(text);
    EXPECT_LE(advance, r.width());
    long long c = l->nClrText.asInt();
    QColor ink(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
    // the ground just past the text's end, below its letters
    QPoint at(std::min(r.left() + advance + 2, r.right() - 1), r.bottom() - 2);
    ASSERT_TRUE(shown.rect().contains(at));
    QColor ground = shown.pixelColor(at);
    EXPECT_GE(std::abs(luma(ink) - luma(ground)), 100) << ground.name().toStdString();
  }
}

}  // namespace rbtesting
