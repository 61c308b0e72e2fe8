// TPrinter, the one printer device of the program, and the page commands.
//
// Usage (C++; scripts call the same names: PRINTBEGIN(...), oPrn:Say(...), PAGEEND() ...):
//   auto prn = rb::printBegin("Informe", false, true);   // recording for the preview
//   rb::pageBegin();
//   prn->Say(100, 100, "Texto", font);                    // device pixels of the printer
//   rb::pageEnd();
//   rb::printEnd();                                       // opens the preview (recording)
// Direct mode (third argument false) prints page by page on the printer; the document
// starts at the first page (the PDF printer asks for its file then) and a document
// without pages sends nothing. Page files are our page recordings (print/page.h) named
// by CTMPNAME; they are deleted when the object ends.
// A failed page write stops the job as a cancel (lCancel), deletes the page files and
// says so; Preview then opens nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/objects.h"
#include "print/page.h"
#include "rt/object.h"

namespace rb {

class TPrinter;
using TPrinterPtr = std::shared_ptr<TPrinter>;

class TPrinter : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  ~TPrinter() override;

  // ---- fields ----
  kit::TFontPtr oFont;
  kit::HDC hDC = 0, hDCOut = 0;
  std::vector<std::string> aMeta;
  std::string cDir, cDocument, cModel;
  int nPage = 0, nXOffset = 0, nYOffset = 0, nPad = 0, nOrient = 1;
  bool lMeta = false, lStarted = false, lModified = false, lPrvModal = false;
  bool lCancel = false;  // the job was stopped (a failed page write, a cancelled PDF file choice)

  // New(document name, choose in dialog, recording, model, modal preview). The model is a
  // "name,driver,port" text (PRINTBEGIN resolves names and numbers into it) or NIL.
  static TPrinterPtr New(const std::string& cDocument = "Informe", bool lUser = false, bool lMeta = false,
                         const rt::Value& xModel = {}, bool lModal = false);
  void Init(const std::string& cDocument, bool lUser, bool lMeta, const rt::Value& xModel, bool lModal);

  // ---- pages ----
  virtual void StartPage();
  virtual void EndPage();
  virtual void End();
  void Rebuild();
  void Preview();

  // ---- drawing (on hDCOut; nothing when hDC is 0) ----
  // nPad: 0 left, 1 right (the text ends at nCol), 2 centred on nCol; nWidth is not used.
  virtual void Say(int nRow, int nCol, const std::string& cText, kit::TFontPtr oFont = nullptr, int nWidth = 0,
                   rt::Value nClrText = {}, rt::Value nBkMode = {}, rt::Value nPad = {});
  void CmSay(double nRow, double nCol, const std::string& cText, kit::TFontPtr oFont = nullptr, int nWidth = 0,
             rt::Value nClrText = {}, rt::Value nBkMode = {}, rt::Value nPad = {});
  void InchSay(double nRow, double nCol, const std::string& cText, kit::TFontPtr oFont = nullptr, int nWidth = 0,
               rt::Value nClrText = {}, rt::Value nBkMode = {}, rt::Value nPad = {});
  void SayBitmap(int nRow, int nCol, const rt::Value& xBitmap, int nWidth, int nHeight, rt::Value nRaster = {});
  void SayImage(int nRow, int nCol, const rt::Value& oImage, int nWidth, int nHeight, rt::Value nRaster = {});
  void SetPos(int nRow, int nCol);
  virtual void Line(int nTop, int nLeft, int nBottom, int nRight, kit::TPenPtr oPen = nullptr);
  virtual void Box(int nTop, int nLeft, int nBottom, int nRight, kit::TPenPtr oPen = nullptr);
  virtual void FillRect(const kit::RECT& r, kit::TBrushPtr oBrush);
  void ImportWMF(const std::string& cFile, bool lPlaceable = true);
  void ImportRAW(const std::string& cFile);
  virtual void CharSay(int nRow, int nCol, const std::string& cText);
  int CharWidth();
  int CharHeight();

  // ---- units ----
  std::pair<double, double> Cmtr2Pix(double nRow, double nCol);
  std::pair<double, double> Inch2Pix(double nRow, double nCol);
  kit::RECT CmRect2Pix(const kit::RECT& cm);  // rows top/bottom, columns left/right
  std::vector<double> CmRect2Pix(const std::vector<double>& tlbr);
  std::pair<double, double> Pix2Mmtr(double a, double b);
  std::pair<double, double> Pix2Inch(double a, double b);
  virtual int nVertRes();
  virtual int nHorzRes();
  virtual int nVertSize();
  virtual int nHorzSize();
  virtual int nLogPixelX();
  virtual int nLogPixelY();
  std::pair<double, double> GetPhySize();  // millimetres
  virtual int GetTextWidth(const std::string& cText, kit::TFontPtr oFont);
  virtual int GetTextHeight(const std::string& cText, kit::TFontPtr oFont);
  kit::TFontPtr SetFont(kit::TFontPtr oFont = nullptr);
  int SetMapMode(int nMode);
  void SetWindowExt(int x, int y);
  void SetViewPortExt(int x, int y);
  void ResetDC();

  // ---- printer settings ----
  int GetOrientation();
  virtual void SetLandscape();
  virtual void SetPortrait();
  void SetCopies(int n);
  void SetSize(int nWidth, int nHeight);  // tenths of a millimetre
  void SetPage(int nPaper);
  void SetBin(int nBin);
  void DraftMode(bool lOn);
  void Setup();
  std::string GetModel();
  std::string GetDriver();
  std::string GetPort();
  int GetCopies();
  std::pair<int, int> GetPages();

  // The geometry pages are recorded on (the printer's).
  prn::PageGeometry Geometry();

 protected:
  std::unique_ptr<prn::RecordDevice> pageDev_;
  void dropPageFiles();
};

// The printer of the current page command (nullptr when none).
TPrinterPtr currentPrinter();
// Puts the printing layer back as it is at start: open previews and the current printer ended,
// the preview settings, hooks and counters, the report being defined, loaded pages, the chart
// window's and the raw port's state. Test fixtures call it so that no test sees another's state.
void resetPrintingState();
// PRINTBEGIN(document, choose in dialog, recording, model, modal): model NIL, a text (part
// of an installed printer's name, any case, blanks trimmed) or a number (1-based).
TPrinterPtr printBegin(const std::string& cDocument = "Informe", bool lUser = false, bool lMeta = false,
                       const rt::Value& xModel = {}, bool lModal = false);
void pageBegin();
void pageEnd();
void printEnd();
// CTMPNAME(folder with trailing separator): a free page-file name, created empty and
// exclusively (a clash takes the next tick).
std::string cTmpName(const std::string& cDir);
// Milliseconds since the system started.
unsigned long long tickCount();
// The folder of page files: TEMP, else TMP, without a trailing separator; empty or a
// missing folder gives the system temporary folder (TMP is not tried then).
std::string pageFileFolder();

}  // namespace rb
