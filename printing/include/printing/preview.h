// TMultiPreview: the multi-page preview of a recording printer object, and its module
// functions RPREVIEW, SETMULTIPREVIEW, SETMAXPRVWND, ARREGLAMEMOR and the public variables
// LOCOSELF, LPARMLASER, LESFACNOR, LESFACPOS, LIMPRIMIO.
//
// Usage:
//   auto prn = rb::TPrinter::New("Informe", false, true);  ... pages ...
//   rb::rPreview(prn);            // modal when prn->lPrvModal, else returns once shown
// The preview owns the printer object from then on and ends it (deleting the page files)
// when its window closes. Printing from the preview (PrintPrv) plays the recorded pages on
// the printer object's printer; LIMPRIMIO becomes true only when the job succeeded and
// LESFACNOR or LESFACPOS is set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/dialog.h"
#include "kit/frame.h"
#include "printing/metafile.h"
#include "printing/printer.h"

namespace rb {

class TMultiPreview;
using TMultiPreviewPtr = std::shared_ptr<TMultiPreview>;

class TMultiPreview : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  kit::TWindowPtr oWndMain;
  TPrinterPtr oDevice;
  rt::ObjectPtr oMenu;
  rt::ObjectPtr oPage;  // the page label
  std::shared_ptr<kit::TBarBtn> oTwoPages, oZoom;
  rt::ObjectPtr oMenuZoom, oMenuTwoPages, oMenuUnZoom, oMenuOnePage;
  rt::ObjectPtr oFactor;  // the factor combo box
  std::string cResFile = "Prev32.dll";
  bool lExit = false;
  kit::TCursorPtr oCursor;
  kit::TFontPtr oFont;
  bool lNewFont = false;
  std::vector<rt::Value> aFactor;
  int nPage = 1, nZFactor = 1;
  bool lTwoPages = false, lZoom = false;
  long long hOldRes = 0;
  std::shared_ptr<kit::TBar> oBar;
  kit::TWindowPtr oWnd;
  TMetaFilePtr oMeta1, oMeta2;

  // New answers nullptr when refused (resources missing, too many previews).
  static TMultiPreviewPtr New(TPrinterPtr oDevice, kit::TWindowPtr oWndMain = nullptr);
  // The same on an object made empty (scripts: TMULTIPREVIEW():New(oPrn, oWnd)); false when refused.
  bool Init(TPrinterPtr oDevice, kit::TWindowPtr oWndMain = nullptr);
  void Activate();
  void End();
  void BuildBtnBar();
  void BuildMeta();
  void BuildMenu();
  void PaintMeta();
  void NextPage();
  void PrevPage();
  void TopPage();
  void BottomPage();
  void TwoPages(bool lFromCmd = false);
  void Zoom(bool lFromCmd = false);
  void VScroll(int nDirection, bool lByPage = false, rt::Value nPos = {});
  void HScroll(int nDirection, bool lByPage = false, rt::Value nPos = {});
  void SetOrg1(int x, int y);
  void SetOrg2(int x, int y);
  void KeyDown(int nKey, long long nFlags = 0);
  void SetFactor(rt::Value nFactor = {});
  void PrintPage();
  // Prints the chosen pages (1 all, 2 the page shown, 3 even, 4 odd, 5 first..last);
  // answers true when the job succeeded. oDlg may be null.
  bool PrintPrv(kit::TWindowPtr oDlg, int nOption, int nFirst = 1, int nLast = 0);
  void PrintP16(kit::TWindowPtr oDlg, int nOption, int nFirst = 1, int nLast = 0);
  void CheckMouseWheel(int nKeys, int nDelta, int nX = 0, int nY = 0);
  // The pages option nOption chooses (for PrintPrv and tests).
  std::vector<int> PagesOf(int nOption, int nFirst, int nLast) const;
  void RefreshPageLabel();
  bool lModalShown = false;
  bool lCounted = false;  // Activate counted it among the open previews
};

// Opens a preview of oDevice's recorded pages, declaring the print-state publics it reads when missing.
void rPreview(TPrinterPtr oDevice);
bool setMultiPreview(rt::Value lOn = {});           // SETMULTIPREVIEW: the previous setting
int setMaxPrvWnd(int n = 0);                         // SETMAXPRVWND: the previous limit
int openPreviews();
std::string lastPreviewDocument();                   // the last preview's document name
// Runs preview command n on the active preview: 1 print, 2 close, 3-6 first/previous/next/last page, 7-8 zoom, 9-10
// two pages.
void arreglaMemor(int n);
// The preview activated last, while it is open.
TMultiPreviewPtr locoSelf();
std::vector<TMultiPreviewPtr> livePreviews();        // open previews (tests)
// Test hook for the "PRINT" dialog: answers {option, first, last, copies} or nothing (cancel).
struct PrintChoice { int option = 1, first = 1, last = 0, copies = 1; };
using PrintDialogHook = std::function<std::optional<PrintChoice>(TMultiPreview& pv, const std::vector<bool>& optionEnabled)>;
PrintDialogHook setPrintDialogHook(PrintDialogHook h);
// Tests: called when the real "PRINT" dialog has opened, to drive it by its messages.
using PrintDialogOpened = std::function<void(std::shared_ptr<TDialog> dlg)>;
PrintDialogOpened setPrintDialogOpened(PrintDialogOpened h);

void registerPrintingFunctions();

}  // namespace rb
