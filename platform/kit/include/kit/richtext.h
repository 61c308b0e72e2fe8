// The formatted-text box: a read-only rich-text window that shows an RTF text (kit/rtf.h),
// with a back colour, a font for text that names none, refresh and scroll to the top; with the
// focus, its keys scroll it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kit/rtf.h"
#include "kit/window.h"

class QTextDocument;

namespace kit {

class TRichText : public TWindow {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // A box at pixel coordinates inside oWnd; nClrBack is the back colour (NIL: white).
  static std::shared_ptr<TRichText> New(int nTop, int nLeft, int nWidth, int nHeight, TWindowPtr oWnd,
                                        rt::Value nClrBack = {});
  // Replaces the contents with an RTF text (a text that is not RTF shows as plain lines).
  void SetRtf(std::string_view rtf);
  // Reads a file (host path) and shows it; a missing or unreadable file empties the box.
  // Answers false when the file could not be read.
  bool LoadFile(const std::string& hostPath);
  void Clear();
  void GoTop();  // scrolls to the top
  // The arrows, Page Up and Page Down, Home and End scroll the text (which stays read-only).
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  void Refresh(bool lErase = true) override;
  void SetColor(rt::Value nClrFore, rt::Value nClrBack, TBrushPtr oNewBrush = nullptr) override;
  // The shown text (UTF-8) and the model last read, for tests.
  std::string PlainText() const;
  const rtf::Document& Model() const { return doc_; }
  int ScrollPos() const;

 private:
  rtf::Document doc_;
};

// Fills a document from the model: paragraphs with alignment, indent and tab stops, runs
// with their format, tables with a cell per cell.
void FillDocument(QTextDocument& out, const rtf::Document& doc);

}  // namespace kit
