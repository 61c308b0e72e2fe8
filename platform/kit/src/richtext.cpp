/*
 * Shows RTF text read-only in a kit window. rtf::parse turns the text into blocks, and
 * FillDocument rebuilds a QTextDocument from them as formatted paragraphs and bordered tables.
 * TRichText creates the host window and fills it with a BoxView through a zero-margin layout, and
 * it keeps the parsed document in doc_. Each method finds the browser again through browserOf, so
 * every view operation does nothing when the window or browser is missing. Scrolling keys move the
 * view's scroll bars and never a caret.
 */
#include "kit/richtext.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include "internal.h"
#include "kit/winapi.h"

namespace kit {

namespace {

// Example: an indent of 720 twips becomes 720 / 15 = 48 pixels.
constexpr double kTwipsPerPixel = 15.0;  // 1440 twips per inch at 96 pixels per inch

// The low byte is red. For example, 0x00FF8000 gives red 0, green 128 and blue 255.
QColor colourOf(uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

// Left and any other value map to AlignLeft.
Qt::Alignment alignOf(rtf::Align a) {
  switch (a) {
    case rtf::Align::Center: return Qt::AlignHCenter;
    case rtf::Align::Right: return Qt::AlignRight;
    case rtf::Align::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
  }
}

// Bold, italic and underline are always set. A font, size or colour is set only when given: an
// empty face, points of 0 or less, or kAutoColour leave the document's default.
QTextCharFormat charFormat(const rtf::CharFormat& f) {
  QTextCharFormat cf;
  cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  cf.setFontItalic(f.italic);
  cf.setFontUnderline(f.underline);
  if (!f.font.empty()) cf.setFontFamilies({QString::fromStdString(f.font)});
  if (f.points > 0) cf.setFontPointSize(f.points);
  if (f.colour != rtf::kAutoColour) cf.setForeground(colourOf(f.colour));
  return cf;
}

// A left indent of 0 or less leaves the margin unset. Each tab stop becomes a left tab at twips /
// 15 pixels.
QTextBlockFormat blockFormat(const rtf::Paragraph& p) {
  QTextBlockFormat bf;
  bf.setAlignment(alignOf(p.align));
  if (p.leftIndent > 0) bf.setLeftMargin(p.leftIndent / kTwipsPerPixel);
  if (!p.tabs.empty()) {
    QList<QTextOption::Tab> tabs;
    for (int t : p.tabs) tabs.append(QTextOption::Tab(t / kTwipsPerPixel, QTextOption::LeftTab));
    bf.setTabPositions(tabs);
  }
  return bf;
}

// Each run is inserted with its own format. A newline becomes U+2028 so that the text stays in the
// same block and keeps that block's format and table cell.
void insertRuns(QTextCursor& cur, const rtf::Paragraph& p) {
  for (const auto& r : p.runs) {
    QString t = QString::fromUtf8(r.text.data(), qsizetype(r.text.size()));
    t.replace(QChar('\n'), QChar(0x2028));  // a line break inside the paragraph
    cur.insertText(t, charFormat(r.fmt));
  }
}

// The box's text view. The box, not the view, takes the focus (a click on the view gives it to
// the box, which takes the keys); while the box has it, a dotted mark runs inside the view's edge.
class BoxView : public QTextBrowser {
 public:
  // With NoFocus, a click on the view leaves the focus on the box, which then receives the keys.
  explicit BoxView(QWidget* box) : QTextBrowser(box) { setFocusPolicy(Qt::NoFocus); }

 protected:
  // The mark is drawn over the finished base paint, one pixel inside the viewport, and only while
  // the parent box has the focus.
  void paintEvent(QPaintEvent* e) override {
    QTextBrowser::paintEvent(e);
    if (!parentWidget() || !parentWidget()->hasFocus()) return;
    PaintFocusMark(viewport(), viewport()->rect().adjusted(1, 1, -2, -2), palette().color(QPalette::Text));
  }
  // Scrolled pixels would carry the mark along: the whole view is painted again.
  void scrollContentsBy(int dx, int dy) override {
    QTextBrowser::scrollContentsBy(dx, dy);
    if (parentWidget() && parentWidget()->hasFocus()) viewport()->update();
  }
};

// A box of the kit: a plain window holding the Qt text browser.
QTextBrowser* browserOf(HWND h) {
  QWidget* w = WidgetOf(h);
  return w ? w->findChild<QTextBrowser*>() : nullptr;
}

}  // namespace

// The document is cleared first. The flag first keeps a leading empty block from being added
// before the first paragraph or table. A table gets as many columns as its widest row, and shorter
// rows leave their trailing cells empty.
void FillDocument(QTextDocument& out, const rtf::Document& doc) {
  out.clear();
  QTextCursor cur(&out);
  bool first = true;
  for (const auto& b : doc.blocks) {
    if (!b.isTable) {
      if (!first) cur.insertBlock();
      cur.setBlockFormat(blockFormat(b.para));
      insertRuns(cur, b.para);
      first = false;
      continue;
    }
    int cols = 0;
    for (const auto& r : b.rows) cols = std::max(cols, int(r.cells.size()));
    // A table whose rows have no cells, or that has no rows at all, is skipped. This also keeps
    // rows.front() below from being called on an empty list.
    if (cols == 0) continue;
    if (!first) cur.insertBlock();
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setBorderCollapse(true);
    // Column widths from the first row's cell edges, when given.
    const auto& r0 = b.rows.front();
    QList<QTextLength> widths;
    int prev = 0;
    bool haveEdges = int(r0.cells.size()) == cols;
    for (const auto& c : r0.cells) {
      // Edges must rise strictly. For example, edges 1440 and 2880 give two fixed columns of 96
      // pixels each, while a repeated or smaller edge drops all width constraints.
      if (c.rightEdge <= prev) haveEdges = false;
      widths.append(QTextLength(QTextLength::FixedLength, (c.rightEdge - prev) / kTwipsPerPixel));
      prev = c.rightEdge;
    }
    if (haveEdges) tf.setColumnWidthConstraints(widths);
    QTextTable* table = cur.insertTable(int(b.rows.size()), cols, tf);
    for (int ri = 0; ri < int(b.rows.size()); ++ri) {
      const auto& row = b.rows[size_t(ri)];
      for (int ci = 0; ci < int(row.cells.size()); ++ci) {
        QTextCursor cc = table->cellAt(ri, ci).firstCursorPosition();
        const auto& cell = row.cells[size_t(ci)];
        for (size_t pi = 0; pi < cell.paras.size(); ++pi) {
          if (pi) cc.insertBlock();
          cc.setBlockFormat(blockFormat(cell.paras[pi]));
          insertRuns(cc, cell.paras[pi]);
        }
      }
    }
    // insertTable leaves the cursor in the first cell, so the cursor is moved to the end of the
    // document so that the next block lands after the table.
    cur = QTextCursor(&out);
    cur.movePosition(QTextCursor::End);
    first = false;
  }
}

// Derived from TWindow's class info. SetText takes RTF source, not plain text.
rt::ClassInfo& TRichText::ci() {
  static rt::ClassDef<TRichText> d("TRICHTEXT", &TWindow::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.method("LoadFile", [](TRichText& s, rt::Args a) { return rt::Value(s.LoadFile(a[0].asString())); })
        .method("SetText", [](TRichText& s, rt::Args a) { s.SetRtf(a[0].asString()); return rt::Value(); })
        .method("GoTop", [](TRichText& s, rt::Args) { s.GoTop(); return rt::Value(); });
  }
  return d.info();
}

// Bottom and right are inclusive: nTop 10 with nHeight 20 gives nBottom 29. If CreateWindow fails,
// the object is returned unlinked, with hWnd 0 and no view.
std::shared_ptr<TRichText> TRichText::New(int nTop, int nLeft, int nWidth, int nHeight, TWindowPtr oWnd,
                                          rt::Value nClrBack) {
  auto o = std::make_shared<TRichText>();
  o->oWnd = oWnd;
  o->nTop = nTop, o->nLeft = nLeft, o->nBottom = nTop + nHeight - 1, o->nRight = nLeft + nWidth - 1;
  o->nStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
  o->hWnd = CreateWindow("TRICHTEXT", "", o->nStyle, nLeft, nTop, nWidth, nHeight, oWnd ? oWnd->hWnd : 0);
  if (!o->hWnd) return o;
  o->Link();
  if (QWidget* host = WidgetOf(o->hWnd)) {
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* b = new BoxView(host);
    b->setReadOnly(true);
    b->setOpenLinks(false);
    b->setFrameShape(QFrame::Box);
    lay->addWidget(b);
    b->show();
  }
  // Only the background is applied at creation. A non-number nClrBack keeps the browser's palette.
  o->SetColor(rt::Value(), nClrBack);
  return o;
}

// A non-number argument keeps the stored colour, and the brush argument is ignored. The viewport
// fills its background so that the Base colour is actually painted.
void TRichText::SetColor(rt::Value nClrFore, rt::Value nClrBack, TBrushPtr) {
  if (nClrFore.isNumber()) nClrText = nClrFore;
  if (nClrBack.isNumber()) nClrPane = nClrBack;
  if (auto b = browserOf(hWnd)) {
    QPalette pal = b->palette();
    if (nClrPane.isNumber()) pal.setColor(QPalette::Base, colourOf(uint32_t(nClrPane.asInt())));
    if (nClrText.isNumber()) pal.setColor(QPalette::Text, colourOf(uint32_t(nClrText.asInt())));
    b->setPalette(pal);
    b->viewport()->setAutoFillBackground(true);
  }
}

// The parsed document is kept even when there is no browser to show it.
void TRichText::SetRtf(std::string_view text) {
  doc_ = rtf::parse(text);
  if (auto b = browserOf(hWnd)) FillDocument(*b->document(), doc_);
}

// An unreadable file clears both the stored document and the view, then returns false. Otherwise
// the whole file is read and parsed as RTF.
bool TRichText::LoadFile(const std::string& hostPath) {
  QFile f(QString::fromStdString(hostPath));
  if (!f.open(QIODevice::ReadOnly)) {
    Clear();
    return false;
  }
  QByteArray data = f.readAll();
  SetRtf(std::string_view(data.constData(), size_t(data.size())));
  return true;
}

void TRichText::Clear() {
  doc_ = rtf::Document();
  if (auto b = browserOf(hWnd)) b->document()->clear();
}

// Moves the caret to the start as well as the scroll bar to the top.
void TRichText::GoTop() {
  if (auto b = browserOf(hWnd)) {
    b->moveCursor(QTextCursor::Start);
    b->verticalScrollBar()->setValue(0);
  }
}

// Arrow, page, Home and End keys scroll the view and return 0. Any other key, or a window without
// a browser, falls back to TWindow::KeyDown.
rt::Value TRichText::KeyDown(int nKey, LPARAM nFlags) {
  auto b = browserOf(hWnd);
  if (!b) return TWindow::KeyDown(nKey, nFlags);
  QScrollBar* v = b->verticalScrollBar();
  QScrollBar* h = b->horizontalScrollBar();
  switch (nKey) {
    case VK_UP: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case VK_DOWN: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case VK_PRIOR: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case VK_NEXT: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case VK_HOME: v->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case VK_END: v->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case VK_LEFT: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case VK_RIGHT: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: return TWindow::KeyDown(nKey, nFlags);
  }
  return rt::Value(0);
}

// Repaints the browser's viewport, which the host window's own refresh would not reach.
void TRichText::Refresh(bool lErase) {
  if (auto b = browserOf(hWnd)) b->viewport()->update();
  TWindow::Refresh(lErase);
}

// Reads the text from the browser, not from doc_, so it is empty when there is no browser.
std::string TRichText::PlainText() const {
  auto b = browserOf(hWnd);
  return b ? b->document()->toPlainText().toStdString() : std::string();
}

// Returns the vertical scroll bar's value in pixels, or 0 without a browser.
int TRichText::ScrollPos() const {
  auto b = browserOf(hWnd);
  return b ? b->verticalScrollBar()->value() : 0;
}

}  // namespace kit
