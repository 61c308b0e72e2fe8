// TGet (one-line edit of a bound value through a picture) and TMultiGet (memo edit).
#pragma once

#include "controls/control.h"

namespace rb {

// The edit buffer of a get: a value shown through its picture and edited key by key.
class GetBuffer {
 public:
  void Start(const rt::Value& v, const std::string& cPicture);
  // A typed character at the caret; false when the picture refuses it.
  bool Insert(int ch);
  // A typed character: first the caret is taken out of the blank padding a click may have
  // left it in (not when it stands where the last key left it).
  bool TypeKey(int ch);
  void CaretForTyping();
  int typedPos = -1;
  void BackSpace();
  void Delete();
  // Removes the positions from..to−1 (a selection), closing up as Delete does.
  void DeleteRange(int from, int to);
  rt::Value Result() const;
  // The text shown while the get does not have the focus.
  static std::string Display(const rt::Value& v, const std::string& cPicture);
  // A date buffer with digits that do not make a date.
  bool BadDate() const;

  std::string text;
  int pos = 0;
  char type = 'C';
  bool upper = false, clearFirst = false, firstKey = true, changed = false;
  // Typing inserts (moving the rest of its group right) instead of overwriting.
  bool insertMode = false;
  std::string mask;  // template positions, "" = every position editable
  int width = 0, decimals = 0, intDigits = 0;
  rt::Value original;

 private:
  bool editable(int i) const;
  int nextEditable(int i) const;
  int prevEditable(int i) const;
  int groupEnd(int i) const;
  void closeUp(int i);
  std::string dateOrder() const;
};

class TGet;
using TGetPtr = std::shared_ptr<TGet>;

class TGet : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TGet();

  std::string cPicture;
  bool lReadOnly = false, lPassword = false, lSpinner = false, lRight = false, lCenter = false;
  rt::Value bMin, bMax, bUp, bDown;
  GetBuffer oGet;
  bool lReplacing = false;  // typing goes in place of a selection just replaced
  HWND hSpin = 0;           // the arrows of a spin field

  // nRow, nCol, bSetGet, oWnd, nWidth, nHeight, cPict, bValid, nClrFore, nClrBack, oFont, lDesign,
  // oCursor, lPixel, cMsg, lUpdate, bWhen, lCenter, lRight, bChanged, lReadOnly, lPassword,
  // lNoBorder, nHelpId, lSpinner, bUp, bDown, bMin, bMax
  static TGetPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, oWnd, nHelpId, cPict, bValid, nClrFore, nClrBack, oFont, oCursor, cMsg, lUpdate,
  // bWhen, bChanged, lReadOnly, lSpinner, bUp, bDown, bMin, bMax
  static TGetPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);

  void Initiate(HWND hDlg) override;
  void Refresh(bool lErase = true) override;
  void Assign();
  rt::Value GetValue() { return VarGet(); }
  void SetValue(const rt::Value& v);
  void Inc();
  void Dec();
  bool lValid() override;
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value KillFocus(HWND hWndGetFocus) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value KeyDown(int nKey, LPARAM nFlags) override;
  rt::Value MouseWheel(int nKeys, int nDelta, int nX, int nY) override;
  rt::Value VScroll(WPARAM nWParam, LPARAM nLParam) override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "EDIT" : cClass); }
  void SetReadOnly(bool l);
  // The selected positions of the edit buffer (from = to: the caret).
  std::pair<int, int> selection();

 private:
  void ShowBuffer();
  void Spin(int dir);
  void AddArrows();
};

class TMultiGet;
using TMultiGetPtr = std::shared_ptr<TMultiGet>;

class TMultiGet : public TControl {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  TMultiGet();
  bool lReadOnly = false, lUpper = false, lCaretTop = false;

  // nRow, nCol, bSetGet, oWnd, nWidth, nHeight, oFont, lHScroll, nClrFore, nClrBack, oCursor,
  // lPixel, cMsg, lUpdate, bWhen, lCenter, bChanged, lReadOnly, lNoVScroll, lNoBorder, lUpper
  static TMultiGetPtr New(rt::Args a);
  void NewInit(rt::Args a);
  // nId, bSetGet, oWnd, nHelpId, oFont, oCursor, cMsg, lUpdate, bWhen, lReadOnly, bChanged, lUpper
  static TMultiGetPtr ReDefine(rt::Args a);
  void ReDefineInit(rt::Args a);
  void Initiate(HWND hDlg) override;
  void Refresh(bool lErase = true) override;
  void Assign();
  rt::Value GotFocus(HWND hCtlLost) override;
  rt::Value KillFocus(HWND hWndGetFocus) override;
  rt::Value KeyChar(int nKey, LPARAM nFlags) override;
  rt::Value MouseMove(int nRow, int nCol, int nFlags) override;
  std::string cToChar(const std::string& cClass = "") override { return TControl::cToChar(cClass.empty() ? "EDIT" : cClass); }
};

}  // namespace rb
