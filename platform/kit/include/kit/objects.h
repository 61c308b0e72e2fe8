// Graphic objects and timers as script-visible objects.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/gdi.h"
#include "rt/object.h"

class QTimer;

namespace kit {

class TWindow;

class TFont : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // nWidth, nHeight as Windows gives them (negative height = character height in pixels).
  static std::shared_ptr<TFont> New(const std::string& cFaceName, int nWidth = 0, int nHeight = 0, bool lBold = false,
                                    bool lItalic = false, int nEscapement = 0, int nOrientation = 0, int nWeight = 0,
                                    bool lUnderline = false, bool lStrikeOut = false, int nCharSet = 0);
  static std::shared_ptr<TFont> FromHandle(HGDI h);  // takes ownership of h
  ~TFont() override;
  void End();
  HGDI hFont = 0;
  std::string cFaceName;
  int nWidth = 0, nHeight = 0, nWeight = FW_NORMAL, nEscapement = 0, nOrientation = 0, nCharSet = 0, nCount = 1;
  bool lBold = false, lItalic = false, lUnderline = false, lStrikeOut = false;
};
using TFontPtr = std::shared_ptr<TFont>;

class TBrush : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // cStyle: "NULL"/"HOLLOW" for no fill, "BORLAND", "TILED", "BRICKS" ... are not used.
  static std::shared_ptr<TBrush> New(const std::string& cStyle = "", COLORREF nRGBColor = 0, const std::string& cBmpFile = "",
                                     const std::string& cBmpRes = "");
  static std::shared_ptr<TBrush> Solid(COLORREF c) { return New("", c); }
  static std::shared_ptr<TBrush> Bitmap(const std::string& name) { return New("", 0, "", name); }
  ~TBrush() override;
  void End();
  HGDI hBrush = 0;
  HGDI hBitmap = 0;  // pattern bitmap (owned)
  std::string cStyle, cBmpFile, cBmpRes;
  COLORREF nRGBColor = 0;
};
using TBrushPtr = std::shared_ptr<TBrush>;

class TPen : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TPen> New(int nStyle = PS_SOLID, int nWidth = 1, COLORREF nColor = 0);
  ~TPen() override;
  void End();
  HGDI hPen = 0;
  int nStyle = PS_SOLID, nWidth = 1;
  COLORREF nColor = 0;
};
using TPenPtr = std::shared_ptr<TPen>;

class TCursor : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TCursor> New(const std::string& cName);  // "HAND", "WAIT", "SIZENS", ...
  HGDI hCursor = 0;
  std::string cName;
};
using TCursorPtr = std::shared_ptr<TCursor>;

class TIcon : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  // A file of that name when it exists, else the resource.
  static std::shared_ptr<TIcon> New(const std::string& cResName, const std::string& cIcoFile = "");
  ~TIcon() override;
  HGDI hIcon = 0;
  std::string cResName, cIcoFile;
  int nWidth = 32, nHeight = 32;
};
using TIconPtr = std::shared_ptr<TIcon>;

// A picture: bitmap from file or resource, JPEG and others through FreeImage.
class TImage : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TImage> New(const std::string& cFileOrRes);
  ~TImage() override;
  bool LoadImage(const std::string& cFileOrRes);
  HGDI hBitmap = 0;
  std::string cFile;
  int nWidth() const { return BitmapWidth(hBitmap); }
  int nHeight() const { return BitmapHeight(hBitmap); }
};
using TImagePtr = std::shared_ptr<TImage>;

// A timer: every nInterval ms (while active) the window gets WM_TIMER and bAction runs.
class TTimer : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }
  static std::shared_ptr<TTimer> New(int nInterval, rt::Value bAction, std::shared_ptr<TWindow> oWnd = nullptr);
  ~TTimer() override;
  void Activate();
  void DeActivate();
  void End();
  void Hold() { lPaused = true; }
  void Release() { lPaused = false; }
  void Run();  // runs bAction (once at a time)
  void SetTime(int ms);

  int nId = 0;
  int nInterval = 0;
  rt::Value bAction;
  std::weak_ptr<TWindow> oWnd;
  HWND hWndOwner = 0;
  bool lActive = false, lPaused = false, lBusy = false;
  static std::shared_ptr<TTimer> ById(int id);
  // When it next falls due under a manual clock (unset while inactive or on Qt's timer).
  std::optional<std::chrono::steady_clock::time_point> dueAt;

 private:
  QTimer* timer_ = nullptr;
};
using TTimerPtr = std::shared_ptr<TTimer>;

}  // namespace kit
