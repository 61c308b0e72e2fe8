/*
 * Starts the program and builds its main window. prepareStart applies the settings, hot keys,
 * public variables, tables and bitmap set and loads the background; buildMainFrame then creates
 * the fixed-size frame with its message bar and fills its client area with a borderless dialog
 * carrying the background, the title panel and six menu buttons. Frame, client dialog, background
 * picture, fonts, folder pages, settings and geometry are file globals shared by the routines,
 * released by finalExit and resetStartupState. Other routines change the background or bitmap
 * folder, show message pop-ups, highlight menu labels and choose menu colours.
 * registerStartupFunctions gives them all to scripts by name.
 */
#include "shell_ui/startup.h"

#include <QEvent>
#include <QMdiArea>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <random>

#include "browse/xbrowse.h"
#include "controls/ssay.h"
#include "dbf/engine.h"
#include "dbf/path.h"
#include "kit/dialog.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "shell_state/oem2ansi.h"
#include "shell_state/tpublic.h"
#include "tables/bases.h"
#include "tables/maintenance.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/varpubli.h"

namespace rb {

using rt::Value;
using rt::W;
namespace fs = std::filesystem;

namespace {

// Filled by applyGlobalSettings, setStartHotKeys and prepareStart; startSettings returns it to
// other code.
StartSettings g_settings;
// Set by prepareStart from the screen size and used by buildMainFrame for the size and the
// position.
FrameGeometry g_geom;
// Set in buildMainFrame; the client dialog, findWnd and the dialogs' owners all reach the frame
// through it.
std::shared_ptr<kit::TMdiFrame> g_frame;
// Set before the client dialog's window is created, because poneMenu's applyMenuColour finds the
// buttons through it.
kit::TWindowPtr g_client;
// Owned here: loadBackground deletes the previous picture before loading the next, and finalExit
// and resetStartupState delete the last one.
kit::HGDI g_background = 0;
// The two label fonts are also published as OFONTSAY1 and OFONTSAY2; poneMenu makes new ones on
// each call.
kit::TFontPtr g_fontSay1, g_fontSay2, g_fontTitle, g_linkFont;
std::vector<kit::TWindowPtr> g_folderPages;  // the background folder pages, kept while open

// Vertical offset of the menu panel; the background starts at row 0 all the same.
constexpr int kPanelOffset = 50;
// The menu buttons are 301 to 306 and the empty label is 307; Command maps id − 301 to the kMenu
// index.
constexpr int kFirstButtonId = 301;

struct MenuButton {
  int top, left;
  const char* text;
  const char* tip;
};
// Rows step by 31, with a wider gap before Salir; kPanelOffset is added to each top when the
// buttons are created.
const MenuButton kMenu[6] = {
    {240, 60, "Fichas", "Edición de Fichas e Informes de Vehículos,\r\nPropietarios y Conductores"},
    {271, 60, "Egresos", "Edición e Informes de Egresos"},
    {302, 60, "Ingresos", "Edición e Informes de Ingresos"},
    {333, 60, "Utilitarios",
     "Utilitarios:\r\n- Automantenimiento\r\n- Respaldo de Datos\r\n- Bases de Datos Adicionales\r\n"
     "- Calendario de Impuestos sobre Vehículos\r\n- Calendario Pico y Placa"},
    {364, 60, "Manual", "Manual en línea"},
    {405, 60, "Salir", "Terminar Aplicación"},
};

// Declares the public on first use, so setVar always has a variable to write.
void setGlobal(const char* name, const Value& v) {
  if (!rt::varExists(name)) rt::declarePublic(name);
  rt::setVar(name, v);
}

// Wraps a callable that takes no arguments as a script block.
rt::BlockPtr block(std::function<Value()> fn) {
  return rt::makeBlock([fn](rt::Args) { return fn(); });
}

// A picture deleted with the last paint action that holds it.
struct OwnedPicture {
  kit::HGDI h = 0;
  ~OwnedPicture() {
    if (h) kit::DeleteObject(h);
  }
};
// A shared holder, so copies of a paint block share one picture, which is deleted exactly once,
// when the last of them goes.
std::shared_ptr<OwnedPicture> owned(kit::HGDI h) { return std::shared_ptr<OwnedPicture>(new OwnedPicture{h}); }

// A picture of the bitmap set by its entry in OABMPS (0 when the file is missing).
kit::HGDI setPicture(const char* entry) {
  // Gives 0 when the set has no path for the entry or the file does not exist; otherwise the
  // caller owns the picture that was read.
  std::string path = rt::hostPath(bitmapSetPath(entry));
  return !path.empty() && fs::exists(path) ? kit::ReadBitmap(path) : 0;
}

// Makes a window's paint action draw a picture at its own size; the action owns the picture.
void paintsPicture(kit::TWindow& w, kit::HGDI picture, int row, int col) {
  // Replacing bPainted drops the previous block, so the picture it owned is deleted then. Nothing
  // is drawn unless a numeric device context is passed.
  w.bPainted = Value(rt::makeBlock([pic = owned(picture), row, col](rt::Args a) {
    if (pic->h && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), pic->h, row, col);
    return Value();
  }));
}

// Gives a dialog's control an object that answers the colour request with a text colour and
// no brush: it draws on the dialog's background.
void seeThrough(const kit::TWindowPtr& dlg, int id, long long textColour) {
  // The object is linked to the control's handle with the dialog as its owner; its text colour and
  // NULL brush are what it gives back to the colour request. Nothing happens when the dialog has
  // no control with that id.
  auto c = std::make_shared<kit::TWindow>();
  c->hWnd = kit::GetDlgItem(dlg->hWnd, id);
  if (!c->hWnd) return;
  c->oWnd = dlg;
  c->nId = id;
  c->nClrText = Value(textColour);
  c->oBrush = kit::TBrush::New("NULL");
  kit::LinkWindow(c->hWnd, c);
}

// A window given to a script function as its object or its handle.
kit::TWindowPtr windowOf(const Value& v) {
  // An object argument is used directly; a number is taken as a window handle; anything else gives
  // null.
  if (auto w = v.as<kit::TWindow>()) return w;
  return v.isNumber() ? kit::OWndFromHWnd(kit::HWND(v.asInt())) : nullptr;
}

// The main frame: the kit's main loop ends when it is destroyed.
class MainFrame : public kit::TMdiFrame {
 public:
  // Every paint first puts the frame back to its fixed size.
  Value Display() override {
    // A paint sets the size back as well.
    snapBack();
    return kit::TMdiFrame::Display();
  }
  void snapBack() {
    // A minimised frame is left alone; otherwise any width or height that differs from the fixed
    // size is set back.
    if (auto w = kit::WidgetOf(hWnd); w && !w->isMinimized() && (w->width() != nFixedWidth || w->height() != nFixedHeight))
      w->resize(nFixedWidth, nFixedHeight);
  }
};

// The text colour's bytes are taken as red, green and blue, so colour 255 gives "color:
// rgb(255,0,0)"; the rest of the sheet is fixed.
std::string buttonSheet(long long colour) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "QPushButton { font-family: Arial; font-size: 20px; font-weight: bold; color: rgb(%d,%d,%d); border: 1px solid rgb(70,90,140); border-radius: 9px;"
                " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(252,253,255), stop:1 rgb(206,220,242)); }"
                " QPushButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(255,255,255),"
                " stop:1 rgb(180,200,240)); }"
                " QPushButton:pressed { background: rgb(180,196,230); }"
                " QPushButton:focus { border: 2px solid rgb(0,0,125); }",
                int(colour & 255), int((colour >> 8) & 255), int((colour >> 16) & 255));
  return buf;
}


// The user manual, in the desktop's PDF viewer: the one the desktop names for PDF files when
// it names one, else a viewer found on the path. A missing manual is passed over.
void openManual() {
  // Tries in order: the desktop's default PDF handler, then the viewers below one by one, then a
  // message. Nothing at all happens when the manual file is missing.
  const std::string name = "manual_admon_vehicular.pdf";
  std::string manual = rt::hostPath(name);
  if (!fs::exists(manual)) return;
  bool desktop = false;
  QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
  if (!xdgMime.isEmpty() && !QStandardPaths::findExecutable("xdg-open").isEmpty()) {
    QProcess query;
    query.start(xdgMime, {"query", "default", "application/pdf"});
    // The desktop route is used only when xdg-mime names a handler, meaning the query finished and
    // printed something.
    desktop = query.waitForFinished() && !query.readAllStandardOutput().trimmed().isEmpty();
  }
  // When the desktop cannot open it, the fallback viewers below are still tried.
  if (desktop && kit::ShellExecute("open", manual)) return;
  for (const char* viewer : {"evince", "okular", "atril", "xreader", "qpdfview", "mupdf", "zathura", "xpdf", "gv"}) {
    QString exe = QStandardPaths::findExecutable(viewer);
    // The program path and the manual path are both quoted, so paths with spaces reach the viewer
    // whole; the first viewer that starts ends the search.
    if (!exe.isEmpty() && kit::WinExec("\"" + exe.toStdString() + "\" \"" + manual + "\"")) return;
  }
  kit::MsgStop(W("No hay un visor de documentos PDF instalado en este equipo.\r\nInstale uno (por ejemplo "
                 "Evince) para leer el manual \"") + name + W("\" de la carpeta del programa."),
               W("Atención....."));
}

// The borderless client dialog: background picture, title panel and the six buttons.
class ClientDialog : public kit::TWindow {
 public:
  // Painting happens only between BeginPaint and EndPaint, since paint needs the hDC those set.
  Value Display() override {
    BeginPaint();
    paint();
    EndPaint();
    return Value(0);
  }
  // The background is drawn first and the panel over it; the panel is drawn even when no
  // background is loaded.
  void paint() {
    if (!hDC) return;
    // Example: in the 1010×700 frame the picture is drawn 1010 wide and at least 700 − 50 = 650
    // tall.
    if (g_background && g_frame) {
      // The frame's height less the offset; at least the client area (the frame's size here
      // is its inside, so the picture would otherwise stop short of the message bar).
      int h = std::max(g_frame->nFixedHeight - kPanelOffset, kit::GetClientRect(hWnd).bottom);
      kit::DrawBitmap(hDC, g_background, 0, 2, g_frame->nFixedWidth, h);
    }
    // Title panel "Menú Principal": two gradient bands, no shadow.
    const int top = 201 + kPanelOffset, left = 46, w = 185, h = 35;
    const kit::COLORREF blue = 16760510, cyan = 16775890;
    // int(35 × 0.87) = 30, so the first band is 30 pixels tall and the reversed band under it is
    // 5.
    int split = int(h * 0.87);
    kit::GradientFill(hDC, {left, top, left + w, top + split}, blue, cyan, true);
    kit::GradientFill(hDC, {left, top + split, left + w, top + h}, cyan, blue, true);
    // With no title font, 0 is selected; the previous font is put back once the text has been
    // drawn.
    kit::HGDI old = kit::SelectObject(hDC, g_fontTitle ? g_fontTitle->hFont : 0);
    kit::SetBkMode(hDC, kit::TRANSPARENT);
    kit::SetTextColor(hDC, 687390);
    kit::TextOut(hDC, left + 8, top + 4, W("Menú Principal"));
    kit::SelectObject(hDC, old);
  }
  // Only notifications with code 0 from ids 301 to 306 are handled, and everything else returns
  // NIL. Example: id 304 is index 3, which calls MANTENIMIENTO.
  Value Command(kit::WPARAM wp, kit::LPARAM) override {
    int id = kit::LOWORD(wp);
    if (kit::HIWORD(wp) != 0 || id < kFirstButtonId || id >= kFirstButtonId + 6) return Value();
    switch (id - kFirstButtonId) {
      // The feature windows are reached by name: the shell does not link their modules.
      case 0: rt::callFunction("FICHAS"); break;
      case 1: rt::callFunction("EGRESOS01"); break;
      case 2: rt::callFunction("INGRESOS01"); break;
      case 3: rt::callFunction("MANTENIMIENTO"); break;
      case 4: openManual(); break;
      case 5:
        // Salir ends the frame and does not end this dialog.
        if (g_frame) g_frame->End();
        break;
    }
    return Value(0);
  }
  Value Close() override { return Value(0); }  // closes only with the frame
};

// The focus the frame gives its client area, with no feature window open, goes to the menu
// button that had it last, so the menu is reached by keys.
class MenuFocus : public QObject {
 public:
  // Parented to the MDI area, so Qt deletes it along with the area. The first button is the target
  // until another button takes the focus.
  MenuFocus(QMdiArea* area, QWidget* first) : QObject(area), area_(area), last_(first) {}
  void watch(QWidget* button) { button->installEventFilter(this); }
  // the frame, or a bar of it, taken by a click
  void watchHolder(QWidget* w) {
    w->installEventFilter(this);
    holders_.push_back(w);
  }

 protected:
  // Never consumes the event, since it always returns false. Focus landing on the area or on a
  // holder while no sub-window is open sends the focus to the last menu button.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::FocusIn) return false;
    if (o == area_ || std::find(holders_.begin(), holders_.end(), o) != holders_.end()) {
      // The setFocus is queued so it runs after the current focus change has finished; the
      // captured QPointer is checked again, as the button may be gone by then.
      if (area_->subWindowList().isEmpty() && last_)
        QMetaObject::invokeMethod(last_.data(), [b = last_] { if (b) b->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    } else if (auto w = qobject_cast<QWidget*>(o)) {
      // Every other watched widget is a menu button, so this records the button that last had the
      // focus.
      last_ = w;
    }
    return false;
  }

 private:
  QMdiArea* area_;
  QPointer<QWidget> last_;
  // Plain pointers, compared only by address against the object of each event.
  std::vector<QObject*> holders_;
};

// The colour of the main-menu buttons' text.
void applyMenuColour(long long colour) {
  // Does nothing before the client dialog exists, and skips any button that has no widget.
  if (!g_client) return;
  for (int i = 0; i < 6; ++i)
    if (auto b = kit::WidgetOf(kit::GetDlgItem(g_client->hWnd, kFirstButtonId + i)))
      b->setStyleSheet(QString::fromStdString(buttonSheet(colour)));
}

}  // namespace

// Both sides must be at most 800 and 600: 800×600 gets 800×572 raised by 15, while 1024×600 gets
// 1010×700 raised by 20.
FrameGeometry frameGeometry(int sw, int sh) {
  if (sw <= 800 && sh <= 600) return {800, 572, 15};
  return {1010, 700, 20};
}

kit::POINT framePosition(const FrameGeometry& g, int sw, int sh) {
  // Example: on a 1280×1024 screen the large frame is placed at ((1280 − 1010) / 2, (1024 − 700) /
  // 2 − 20) = (135, 142).
  return {(sw - g.width) / 2, (sh - g.height) / 2 - g.raise};
}

const StartSettings& startSettings() { return g_settings; }

void applyGlobalSettings() {
  auto& s = rt::settings();
  s.autoOpen = false;                       // 1
  s.exclusive = false;                      // 2
  rt::dbf::registerDriver(rt::dbf::kDriverName);  // 3: the engine is the one driver, and the default
  g_settings.driver = rt::dbf::driverName();
  g_settings.serverType = 1;                // 4
  g_settings.indexType = 2;                 // 5
  g_settings.breakKey = false;              // 6
  s.printer = false;                        // 7
  s.deleted = true;                         // 8
  s.scoreboard = false;                     // 9
  s.century = true;                         // 10
  s.dateFormat = "dd-mm-yyyy";              // 11
  s.console = false;                        // 12
  g_settings.arrowsLeaveForm = true;        // 13
  s.insert = false;                         // 14
  s.epoch = 1950;                           // 15
  s.wrap = true;                            // 16
  s.bell = true;                            // 17
}

// Gives just the prefix when ALIAS is not registered or does not return a string.
std::string aliasTitle() {
  Value a = rt::findFunction("ALIAS") ? rt::callFunction("ALIAS") : Value("");
  return "Alias actual: " + (a.isString() ? a.asString() : std::string());
}

// F5 shows the current alias through checkAlias and F12 asks for a new background; fileHandles is
// set to 99 between the two.
void setStartHotKeys() {
  kit::SetHotKey(kit::VK_F5, 0, Value(block([] {
                   checkAlias(aliasTitle());
                   return Value();
                 })));
  g_settings.fileHandles = 99;
  kit::SetHotKey(kit::VK_F12, 0, Value(block([] {
                   cambiaFondo();
                   return Value();
                 })));
}

// True when any of the three layouts is known and its file is absent; a layout that is not known
// does not count.
bool mainTablesMissing() {
  for (const char* n : {"DatVehic", "DatPropi", "DatCondu"})
    if (auto* l = findLayout(n); l && !rt::dbf::pathExists(tableFileOf(*l))) return true;
  return false;
}

// Deletes the old picture first, then loads the Fondo1 file when it exists; OBMPFONDO1 and the
// return value are 0 when nothing was loaded.
long long loadBackground() {
  if (g_background) kit::DeleteObject(g_background);
  g_background = 0;
  std::string path = bitmapSetPath("Fondo1");
  if (!path.empty()) {
    std::string host = rt::hostPath(path);
    if (fs::exists(host)) g_background = kit::LoadImageFile(host);
  }
  setGlobal("OBMPFONDO1", Value(g_background));
  return g_background;
}

// The steps run in a fixed order. varPublicas has to come before ORESMON is read. The missing flag
// is taken before startTables, which creates the missing tables. creaIniPathBmps, ponePathsBmps
// and loadBackground each read what the step before them set. The flag is returned.
bool prepareStart() {
  int sw = kit::GetSysMetrics(kit::SM_CXSCREEN), sh = kit::GetSysMetrics(kit::SM_CYSCREEN);
  g_geom = frameGeometry(sw, sh);
  applyGlobalSettings();
  loadSkinLibrary();
  setStartHotKeys();
  g_settings.multiPreview = false;
  // SETMULTIPREVIEW is called only when it is registered, and always with false.
  if (rt::findFunction("SETMULTIPREVIEW")) rt::callFunction("SETMULTIPREVIEW", std::vector<Value>{Value(false)});
  kit::SetBalloonToolTips(true);
  varPublicas();
  publiBases();
  bool missing = mainTablesMissing();
  startTables();  // "DATA", the main tables when one is missing, every catalogue
  kit::RECT desk = kit::ScreenRect();
  Value resmon = rt::getVar("ORESMON");
  // The desktop rectangle is written only when ORESMON holds a TPublic.
  if (auto o = resmon.isObject() ? std::dynamic_pointer_cast<TPublic>(resmon.asObject()) : nullptr) {
    o->setValue("nTop", Value(desk.top));
    o->setValue("nLeft", Value(desk.left));
    // These are the right and bottom edges, which equal the width and height when the desktop
    // starts at 0,0.
    o->setValue("nAncho", Value(desk.right));
    o->setValue("nAlto", Value(desk.bottom));
  }
  creaIniPathBmps();
  ponePathsBmps();
  loadBackground();
  return missing;
}

// Matches the title case-insensitively anywhere in the frame's caption: "admon" matches a caption
// that contains "ADMON".
kit::HWND findWnd(const std::string& title) {
  // Only the program's own frame: other programs' windows are never raised.
  if (!g_frame || !g_frame->hWnd || !kit::IsWindow(g_frame->hWnd)) return 0;
  std::string caption = rt::upper(kit::GetWindowText(g_frame->hWnd));
  return caption.find(rt::upper(title)) != std::string::npos ? g_frame->hWnd : 0;
}

// Also the callback that inicio gives to SingleInstance. A minimised frame is restored before it
// is raised and activated, and nothing happens while the frame does not exist.
void showApplication() {
  kit::HWND h = findWnd(kFrameTitle);
  if (!h) return;
  if (kit::IsIconic(h)) kit::ShowWindow(h, kit::SW_RESTORE);
  kit::BringWindowToTop(h);
  kit::SetActiveWindow(h);
}

// True only for the first button, Si.
bool askEndSession() {
  return prompts().alert(W("Desea terminar su sesión ?"), {"   &Si   ", "   &No   "}, W("Seleccione su opción")) == 1;
}

std::shared_ptr<kit::TMdiFrame> mainFrame() { return g_frame; }
kit::TWindowPtr clientDialog() { return g_client; }

// Marks the client dialog, and the frame when it exists, for repainting, so the next paint draws
// the current background.
void sayBitmaps() {
  if (!g_client || !g_client->hWnd) return;
  kit::InvalidateRect(g_client->hWnd);
  if (g_frame && g_frame->hWnd) kit::InvalidateRect(g_frame->hWnd);
}

// Makes the fonts, publishes them, reads the colour ini, then makes the six buttons and the empty
// label. The fonts are made again on every call, replacing the earlier ones.
void poneMenu(const kit::TWindowPtr& dlg) {
  if (!dlg || !dlg->hWnd) return;
  kit::HWND h = dlg->hWnd;
  g_fontSay1 = kit::TFont::New("Arial", 0, -20, true);
  g_fontSay2 = kit::TFont::New("Arial", 0, -22, true);
  g_fontTitle = kit::TFont::New("Arial", 0, -24, true, true, 0, 0, 0, true);
  setGlobal("OFONTSAY1", Value(rt::ObjectPtr(g_fontSay1)));
  setGlobal("OFONTSAY2", Value(rt::ObjectPtr(g_fontSay2)));
  cargaColorIni();
  // The six buttons, kept as objects (scripts read them); each answers the colour request
  // with the dialog's brush.
  auto buttons = Value::array();
  // A button that fails to create is skipped, so OSAYM0 can hold fewer than six objects.
  for (int i = 0; i < 6; ++i) {
    kit::HWND b = kit::CreateWindow("BUTTON", W(kMenu[i].text), kit::WS_CHILD | kit::WS_VISIBLE | kit::WS_TABSTOP | kit::BS_PUSHBUTTON,
                                    kMenu[i].left, kMenu[i].top + kPanelOffset, 120, 29, h, kFirstButtonId + i);
    if (!b) continue;
    kit::SetToolTip(b, W(kMenu[i].tip));
    kit::SendMessage(b, kit::WM_SETFONT, g_fontSay1->hFont, 1);
    if (auto w = kit::WidgetOf(b)) w->setCursor(Qt::PointingHandCursor);
    auto o = std::make_shared<kit::TWindow>();
    o->hWnd = b;
    o->oWnd = dlg;
    o->nId = kFirstButtonId + i;
    o->cCaption = W(kMenu[i].text);
    o->oFont = g_fontSay1;
    // applyMenuColour below sets the same colour on the buttons' widgets through their style
    // sheets.
    o->nClrText = Value(8192000);
    o->nClrPane = dlg->nClrPane;
    o->oBrush = dlg->oBrush;
    o->lVisible = true;
    kit::LinkWindow(b, o);
    buttons.asArray()->items.push_back(Value(rt::ObjectPtr(o)));
  }
  setGlobal("OSAYM0", buttons);
  applyMenuColour(8192000);
  // The empty label lying on the panel.
  kit::CreateWindow("STATIC", "", kit::WS_CHILD | kit::WS_VISIBLE | kit::SS_LEFT, 300, 290 + kPanelOffset, 300, 120, h,
                    kFirstButtonId + 6);
  // Text colour 9830400 with no brush, so the label shows the panel under it.
  seeThrough(dlg, kFirstButtonId + 6, 9830400);
}

// Does nothing without the frame and its client area. The dialog takes the area's whole client
// rectangle.
void poneDlgNoModal() {
  if (!g_frame || !g_frame->oWndClient) return;
  kit::HWND area = g_frame->oWndClient->hWnd;
  kit::RECT rc = kit::GetClientRect(area);
  kit::DlgTemplate t;
  t.units = kit::DlgTemplate::Units::Pixels;
  t.style = kit::WS_CHILD;
  t.x = 0, t.y = 0, t.cx = rc.right - rc.left, t.cy = rc.bottom - rc.top;
  auto dlg = std::make_shared<ClientDialog>();
  dlg->oWnd = g_frame;
  dlg->oBrush = g_frame->oBrush;
  dlg->nClrPane = Value(kFrameBrushColour);
  // Set before the window exists, because poneMenu's applyMenuColour reaches the buttons through
  // g_client.
  g_client = dlg;
  kit::HWND h = kit::CreateDialogTemplate(t, area, dlg);
  if (!h) return;
  dlg->hWnd = h;
  // The palette fill is what paints the frame brush's colour behind the controls.
  if (auto w = kit::WidgetOf(h)) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kit::QColorOf(kFrameBrushColour));
    w->setPalette(p);
  }
  setGlobal("ODLGPRINC", Value(rt::ObjectPtr(dlg)));
  poneMenu(dlg);
  // Moved to the area's size after the menu is added, then shown without taking activation.
  kit::MoveWindow(h, 0, 0, rc.right - rc.left, rc.bottom - rc.top);
  kit::ShowWindow(h, kit::SW_SHOWNA);
  // The keys reach the menu: the first button takes the focus, Tab and the arrows move it.
  if (auto areaW = qobject_cast<QMdiArea*>(kit::WidgetOf(area))) {
    // The first menu button is the starting target; the area itself gets the filter as well as
    // each button and the two holders.
    auto focus = new MenuFocus(areaW, kit::WidgetOf(kit::GetDlgItem(h, kFirstButtonId)));
    areaW->installEventFilter(focus);
    for (int i = 0; i < 6; ++i)
      if (auto b = kit::WidgetOf(kit::GetDlgItem(h, kFirstButtonId + i))) focus->watch(b);
    if (auto f = kit::WidgetOf(g_frame->hWnd)) focus->watchHolder(f);
    focus->watchHolder(kit::WidgetOf(h));
  }
  // The first button gets the focus at the start, which is what Tab and the arrow keys move from.
  kit::SetFocus(kit::GetDlgItem(h, kFirstButtonId));
  // ACTIVATIMER is called only when it is registered.
  if (rt::findFunction("ACTIVATIMER")) rt::callFunction("ACTIVATIMER");
}

// The frame is built, published as OWND, given its message bar, sized and pinned; then it is
// hidden, centred and raised, shown, laid out, filled with the client dialog and refreshed.
std::shared_ptr<kit::TMdiFrame> buildMainFrame() {
  auto icon = kit::TIcon::New("Brunelvs");
  auto menu = kit::TMenu::New();
  g_linkFont = kit::TFont::New("Arial", 0, -13, true, false, 0, 0, 0, true);
  auto brush = kit::TBrush::Solid(kFrameBrushColour);
  auto f = std::make_shared<MainFrame>();
  f->nTop = 0, f->nLeft = 0, f->nBottom = g_geom.height - 1, f->nRight = g_geom.width - 1;
  f->cCaption = kFrameTitle;
  f->nStyle = kit::WS_CAPTION | kit::WS_SYSMENU | kit::WS_THICKFRAME | kit::WS_MINIMIZEBOX | kit::WS_CLIPCHILDREN;
  f->oBrush = brush;
  f->oIcon = icon;
  f->Create();
  g_frame = f;
  setGlobal("OWND", Value(rt::ObjectPtr(f)));

  // The bar carries the web link, the keyboard indicators, the date and the clock, and is 26
  // pixels high.
  auto bar = kit::TMsgBar::New(f, W("Seleccione su opción"));
  std::string web = kMakerWeb;
  bar->AddItem(web, 190, g_linkFont, Value(8388608), Value(), Value(block([web] {
                 if (!estamosConectadosAInternet())
                   kit::MsgStop(W("No está conectado a Internet.") + "\r\n\r\n" + W("Por favor conéctese y vuelva a intentarlo."),
                                W("Atención....."));
                 else
                   kit::ShellExecute("open", "https://" + web);
                 return Value();
               })),
               "Explorer", W("Visite nuestra página") + "\r\n" + web);
  bar->KeybOn();
  bar->DateOn();
  bar->ClockOn();
  bar->SetHeight(26);

  // The first size is the large frame and the second is the one for this screen; FixSize then
  // records the size that snapBack restores.
  f->SetSize(1010, 700);
  f->SetSize(g_geom.width, g_geom.height);
  f->FixSize(g_geom.width, g_geom.height);
  // Closing the frame asks first, and goes ahead only when Si is chosen.
  f->bValid = Value(block([] { return Value(askEndSession()); }));
  // Start: hidden, centred, raised, the client dialog built, then shown.
  f->Hide();
  int sw = kit::GetSysMetrics(kit::SM_CXSCREEN), sh = kit::GetSysMetrics(kit::SM_CYSCREEN);
  kit::POINT p = framePosition(g_geom, sw, sh);
  // Positioned from framePosition for the current screen, while still hidden.
  kit::MoveWindow(f->hWnd, p.x, p.y, g_geom.width, g_geom.height);
  kit::ShowWindow(f->hWnd, kit::SW_SHOWNORMAL);
  f->lVisible = true;
  f->Resize();
  poneDlgNoModal();
  f->Refresh();
  return f;
}

// Returns false when the file dialog is cancelled. Otherwise the choice is stored in the set, the
// ini and g_fondo, loaded and repainted.
bool cambiaFondo() {
  std::string file = kit::cGetFile("Fondo (*.jpg) |Fondo1*.jpg|", "Seleccione un Fondo (jpg)", ".\\BMPS\\A-DEFAULT");
  if (file.empty()) return false;
  storeFondo(file);
  loadBackground();
  sayBitmaps();
  return true;
}

// Needs at least two candidate files. pick, when given, returns a 1-based index; a value out of
// range changes nothing. Only the set's entry changes, and the ini and g_fondo keep the stored
// choice.
bool cambiaFondoAutom(int (*pick)(int)) {
  std::vector<std::string> files = fondoFiles();
  if (files.size() <= 1) return false;
  int n = int(files.size()), i;
  if (pick) {
    i = pick(n);
  } else {
    // Seeded once per run; the static engine keeps its state between calls.
    static std::mt19937 rng{std::random_device{}()};
    i = std::uniform_int_distribution<int>(1, n)(rng);
  }
  // Example: with three files, pick returning 3 selects files[2], while 0 or 4 returns false.
  if (i < 1 || i > n) return false;
  setFondoEntry(files[size_t(i - 1)]);
  loadBackground();
  sayBitmaps();
  return true;
}

// Wide desktops scale and shift the position: row 10, column 20 at 1280 gives x = int(25.6 + 70) =
// 95 and y = int(12.8 + 40) = 52. Narrower desktops, or a width of 0, use the values as given.
kit::POINT dlgMensajPosition(int row, int col, int desktopWidth) {
  if (desktopWidth >= 1024) return {int(col * 1.28 + 70), int(row * 1.28 + 40)};
  return {col, row};
}

namespace {
// The arguments are the text, then the row and column. When both position arguments are NIL, the
// pop-up is centred and no width is read.
Value dlgMensaj(rt::Args a) {
  // When only one of the two is NIL, the position is still computed, with NIL read through asInt.
  bool noPos = a[1].isNil() && a[2].isNil();
  int row = 1, col = 1;
  if (!noPos) {
    Value resmon = rt::varExists("ORESMON") ? rt::getVar("ORESMON") : Value();
    int width = 0;
    if (auto o = resmon.isObject() ? std::dynamic_pointer_cast<TPublic>(resmon.asObject()) : nullptr) {
      Value v = o->isDef("nAncho") ? o->get("nAncho") : Value();
      if (v.isNumber()) width = int(v.asInt());
    }
    kit::POINT p = dlgMensajPosition(int(a[1].asInt()), int(a[2].asInt()), width);
    row = p.y, col = p.x;
  }
  kit::DlgTemplate t;
  t.units = kit::DlgTemplate::Units::Pixels;
  // DS_CENTER is added only when no position is given.
  t.style = kit::WS_POPUP | kit::WS_THICKFRAME | (noPos ? (long long)kit::DS_CENTER : 0LL);
  t.x = col, t.y = row, t.cx = 500, t.cy = 70;
  // The group box is control 100 and the label is control 101; seeThrough below addresses them by
  // these ids.
  kit::DlgItemTemplate frame{"BUTTON", "", 100, kit::WS_VISIBLE | kit::BS_GROUPBOX, 0, 4, 0, 242, 31};
  // Centred between the two bulbs.
  std::string text = a[0].isString() ? rt::trimSpaces(a[0].asString()) : std::string();
  kit::DlgItemTemplate label{"STATIC", text, 101, kit::WS_VISIBLE | kit::SS_CENTER, 0, 10, 13, 235, 12};
  t.items = {frame, label};
  // Black on light grey (250, 250, 250); the frame and the label let the background and the
  // bulbs show through.
  const kit::COLORREF pane = 16448250;
  auto obj = std::make_shared<kit::TWindow>();
  obj->nClrText = Value(0);
  obj->nClrPane = Value((long long)pane);
  obj->oBrush = kit::TBrush::Solid(pane);
  // The bulb picture is loaded once per pop-up and owned by its paint block, which draws it at two
  // positions.
  obj->bPainted = Value(rt::makeBlock([bulb = owned(kit::LoadBitmap("BOMBI1"))](rt::Args b) {
    if (!bulb->h || !b[0].isNumber()) return Value();
    kit::HDC dc = kit::HDC(b[0].asInt());
    kit::DrawMasked(dc, bulb->h, 14, 20);
    kit::DrawMasked(dc, bulb->h, 14, 225);
    return Value();
  }));
  // Owned by the frame when it exists, and by no window otherwise.
  kit::HWND owner = g_frame ? g_frame->hWnd : 0;
  kit::HWND h = kit::CreateDialogTemplate(t, owner, obj);
  if (h) {
    obj->hWnd = h;
    if (auto w = kit::WidgetOf(h)) {
      QPalette p = w->palette();
      p.setColor(QPalette::Window, kit::QColorOf(pane));
      p.setColor(QPalette::WindowText, Qt::black);
      w->setPalette(p);
      w->setAutoFillBackground(true);
    }
    // The group box's text colour is 0 and the label's is 6553600, both with no brush.
    seeThrough(obj, 100, 0);
    seeThrough(obj, 101, 6553600);
    // Screen position, as a pop-up's coordinates are.
    if (!noPos) kit::MoveWindow(h, col, row, 500, 70);
    kit::ShowWindow(h, kit::SW_SHOWNA);
  }
  setGlobal("ODLGMSG1", Value(rt::ObjectPtr(obj)));
  return Value();
}
}  // namespace

namespace {
// A control of the folder dialog: Esc closes the dialog.
class EscCloses : public kit::TWindow {
 public:
  // Holds the dialog's handle so that Esc in the control ends the dialog with IDCANCEL.
  explicit EscCloses(kit::HWND dlg) : dlg_(dlg) {}
  Value KeyDown(int nKey, kit::LPARAM) override {
    if (nKey != kit::VK_ESCAPE) return Value();
    kit::EndDialog(dlg_, kit::IDCANCEL);
    return Value(0);
  }

 private:
  kit::HWND dlg_;
};

// The folder list as an array browse over a dialog's control: one fixed column "Carpeta",
// no cell lines, green cursor, headings and footers graded from white.
rb::TXBrowsePtr folderBrowse(long long id, const kit::TWindowPtr& owner, kit::HWND hDlg) {
  // Each folder becomes a row with a single element, and the column shows element 1. The browse
  // takes over the control with the given id and is started on hDlg.
  auto b = rb::TXBrowse::ReDefine(id, owner);
  auto rows = std::make_shared<rt::Array>();
  for (auto& f : bmpsFolderList()) rows->items.push_back(Value::array({Value(f)}));
  b->SetArray(rows);
  b->AddCol("Carpeta", Value(1), 218);
  b->nLineStyle = 0;
  b->lColMovable = false;
  b->lHScroll = false;
  b->nRowDelta = 4;
  // Slots 5 and 11 get 0 and slots 6 and 12 get 58368.
  for (int s : {5, 11}) b->SetColorSlot(s, Value(0));
  for (int s : {6, 12}) b->SetColorSlot(s, Value(58368));
  b->SetColorSlot(3, Value(0));
  b->SetColorSlot(4, Value::array({Value(16777215), Value(6579300)}));
  b->SetColorSlot(9, Value(0));
  b->SetColorSlot(10, Value::array({Value(16777215), Value(5921370)}));
  b->Initiate(hDlg);
  return b;
}

// The folder name on a folder browse's current row ("" when the list is empty); askBmps trims it.
std::string currentFolder(rb::TXBrowse& b) {
  // Gives "" when the row is not an array, is empty, or has no string as its first element.
  Value row = b.SelectedRow();
  if (!row.isArray() || row.asArray()->items.empty() || !row.asArray()->items[0].isString()) return "";
  return row.asArray()->items[0].asString();
}

// The folder dialog: the browse shows the bitmap-set folders; its buttons do nothing, Esc closes.
class FolderDialog : public kit::TWindow {
 public:
  // The brush and the palette share one colour, so the brush agrees with the painted background.
  Value InitDialog(kit::HWND, kit::HWND hDlg) override {
    hWnd = hDlg;
    oBrush = kit::TBrush::Solid(15790320);  // what the dialog's background is painted with
    if (auto w = kit::WidgetOf(hDlg)) {
      QPalette p = w->palette();
      p.setColor(QPalette::Window, kit::QColorOf(15790320));
      p.setColor(QPalette::WindowText, Qt::black);
      w->setPalette(p);
      w->setAutoFillBackground(true);
    }
    // Controls 200 and 201 get an Esc handler each; keep_ holds the objects for the dialog's life,
    // and a control that is missing is linked to nothing.
    for (int id : {200, 201}) {
      auto o = std::make_shared<EscCloses>(hDlg);
      o->hWnd = kit::GetDlgItem(hDlg, id);
      if (o->hWnd) kit::LinkWindow(o->hWnd, o);
      keep_.push_back(o);
    }
    // The browse is kept in a member so it lives as long as the dialog.
    browse = folderBrowse(110, selfWnd(), hDlg);
    return Value(true);
  }
  // Esc in the browse reaches its dialog.
  Value KeyDown(int nKey, kit::LPARAM) override {
    if (nKey != kit::VK_ESCAPE) return Value();
    kit::EndDialog(hWnd, kit::IDCANCEL);
    return Value(0);
  }
  // Cancel ends the dialog, clicks on 200 and 201 are answered with 0 so they do nothing, and
  // every other command returns NIL.
  Value Command(kit::WPARAM wp, kit::LPARAM) override {
    int id = kit::LOWORD(wp);
    if (id == kit::IDCANCEL) {
      kit::EndDialog(hWnd, kit::IDCANCEL);
      return Value(0);
    }
    return id == 200 || id == 201 ? Value(0) : Value();
  }
  rb::TXBrowsePtr browse;

 private:
  std::vector<kit::TWindowPtr> keep_;
};
}  // namespace

// Trims spaces at both ends: "  A-DEFAULT " gives "A-DEFAULT". Nothing happens when the name is
// empty or the user does not choose Si. Otherwise the folder is switched, the background reloaded
// and the windows repainted.
bool askBmps(const std::string& folder, const kit::TWindowPtr& page, const kit::TWindowPtr& outerPage) {
  std::string name = folder;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) return false;
  int n = prompts().alert(W("Seguro desea utilizar elementos de la carpeta  ") + name + "  ?",
                          {"    &Si    ", "    &No    "}, W("Atención....."));
  if (n != 1) return false;
  switchBmpsFolder(name);
  loadBackground();
  sayBitmaps();
  // The page's frame (HMARCO1 of the window that owns it) and the outer page's menu picture.
  kit::HGDI marco = setPicture("Marco9a");
  // HMARCO1 gets the new frame picture only when the variable already exists.
  if (rt::varExists("HMARCO1")) rt::setVar("HMARCO1", Value((long long)marco));
  // With a page, its paint block owns the picture. Without a page, the picture is deleted only
  // when no HMARCO1 holds it.
  if (page) paintsPicture(*page, marco, 0, 0);
  else if (marco && !rt::varExists("HMARCO1")) kit::DeleteObject(marco);
  // The outer page's paint block takes the folder's FdoMenu400 picture, drawn at 290, 25.
  if (outerPage) paintsPicture(*outerPage, setPicture("FdoMenu400"), 290, 25);
  for (const auto& w : {page, outerPage})
    if (w && w->hWnd) kit::InvalidateRect(w->hWnd);
  if (g_client && g_client->hWnd) kit::InvalidateRect(g_client->hWnd);
  kit::SysRefresh();
  return true;
}

namespace {
// The bitmap-folder page: a child dialog of a window with the folder list and "S&eleccionar".
class FolderPage : public kit::TWindow {
 public:
  // Only a click on S&eleccionar, id 204, is handled. The page passes itself and the outer page,
  // which is null when that window has already gone.
  Value Command(kit::WPARAM wp, kit::LPARAM) override {
    if (kit::LOWORD(wp) != 204 || kit::HIWORD(wp) != 0) return Value();
    if (browse) askBmps(currentFolder(*browse), selfWnd(), outer.lock());
    return Value(0);
  }
  rb::TXBrowsePtr browse;
  // Weak, because the page does not own the window it repaints.
  std::weak_ptr<kit::TWindow> outer;
  std::vector<rb::TRSayPtr> headings;
};
}  // namespace

// Builds a child page of the given window holding the folder list and S&eleccionar, and returns
// its handle, or 0 when the dialog could not be made.
kit::HWND paginaCambBmp(kit::HWND parent, const kit::TWindowPtr& outerPage) {
  kit::DlgTemplate t;
  t.style = kit::WS_CHILD;
  // Dialog units of a dialog built from code: rows 1 to 400, columns 130 to 600.
  t.units = kit::DlgTemplate::Units::Pixels;
  // Dialog units are turned into the pixels the template uses, both for the page and, through px,
  // for each control.
  kit::RECT r = kit::MapDialogRect({130, 1, 600, 400});
  t.x = r.left, t.y = r.top, t.cx = r.right - r.left, t.cy = r.bottom - r.top;
  // px takes row, column, width and height: px(140, 83, 60, 16) covers columns 83 to 143 and rows
  // 140 to 156 before mapping.
  auto px = [](int row, int col, int w, int h) { return kit::MapDialogRect({col, row, col + w, row + h}); };
  auto add = [&](const char* cls, const std::string& text, int id, long long style, kit::RECT rc) {
    t.items.push_back({cls, text, id, kit::WS_VISIBLE | style, 0, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top});
  };
  // The two TRSAY controls, 200 and 202, are taken over later by the raised headings.
  add("TRSAY", "Carpetas con Fondos", 200, kit::SS_LEFT, px(5, 10, 100, 18));
  add("BUTTON", "", 201, kit::BS_GROUPBOX, px(19, 3, 228, 176));
  add("TRSAY", "Seleccione Carpeta", 202, kit::SS_LEFT, px(26, 15, 90, 12));
  add("TXBROWSE", "", 203, kit::WS_VSCROLL | kit::WS_BORDER | kit::WS_TABSTOP, px(45, 78, 145, 90));
  add("BUTTON", "S&eleccionar", 204, kit::BS_PUSHBUTTON | kit::WS_TABSTOP, px(140, 83, 60, 16));
  auto page = std::make_shared<FolderPage>();
  page->outer = outerPage;
  // The frame picture is set before the window exists, so the first paint already has it.
  paintsPicture(*page, setPicture("Marco9a"), 0, 0);
  kit::HWND h = kit::CreateDialogTemplate(t, parent, page);
  if (!h) return 0;
  page->hWnd = h;
  g_folderPages.push_back(page);
  // The browse is attached to control 203 once the page's window exists.
  page->browse = folderBrowse(203, page, h);
  // Raised headings in Arial 16 bold over the page's picture: black, and "Seleccione Carpeta"
  // underlined in olive (25700).
  static const kit::TFontPtr heading = kit::TFont::New("Arial", 0, -16, true);
  // Both fonts are made on the first call and shared by every page after it.
  static const kit::TFontPtr underlined = kit::TFont::New("Arial", 0, -16, true, false, 0, 0, 0, true);
  // Takes over a template label by its id with a colour and a font; the heading is kept in the
  // page so it lives as long as the page.
  auto raised = [&](int id, const char* text, kit::COLORREF colour, const kit::TFontPtr& font, kit::RECT at) {
    std::vector<Value> args{Value(id), Value(std::string(text)), Value(rt::ObjectPtr(page)), Value(),
                            Value((long long)colour), Value(), Value(false), Value(rt::ObjectPtr(font)),
                            Value(false), Value(true)};
    auto say = TRSay::ReDefine(rt::Args(args));
    say->nTop = at.top, say->nLeft = at.left;  // where Initiate puts it
    say->Initiate(h);
    page->headings.push_back(say);
  };
  raised(200, "Carpetas con Fondos", 0, heading, px(5, 10, 100, 18));
  raised(202, "Seleccione Carpeta", 25700, underlined, px(26, 15, 90, 12));
  kit::ShowWindow(h, kit::SW_SHOWNA);
  return h;
}

// Runs the DLG_FONDOS resource dialog modally, owned by the frame when it exists, and returns its
// result.
long long cambiaBmps() {
  auto obj = std::make_shared<FolderDialog>();
  return kit::DialogBox("DLG_FONDOS", g_frame ? g_frame->hWnd : 0, obj);
}

namespace {
// A menu label's highlight: its Cargo (highlighted), its first colour, the mouse capture.
void setLabelColour(kit::TWindow& w, long long colour) {
  // Labels without a colour list (the browse kit's TSTSay) take the text colour only.
  const rt::ClassInfo& ci = w.classInfo();
  // The first colour in the list is replaced only when the class has aColors. Hide followed by
  // Show forces the label to repaint in the new colour.
  Value colours = ci.findGetter("ACOLORS") || ci.findMethod("ACOLORS") ? w.send("aColors", {}) : Value();
  if (colours.isArray() && !colours.asArray()->items.empty()) colours.asArray()->items[0] = Value(colour);
  w.SetColor(Value(colour), w.nClrPane);
  w.Hide();
  w.Show();
}
// Sets the label's Cargo through the _Cargo message, which is how these routines remember whether
// the label is highlighted.
void setCargo(kit::TWindow& w, bool on) {
  Value v(on);
  w.send("_Cargo", rt::Args(&v, 1));
}
}  // namespace

// When the label is not highlighted, it is highlighted and captures the mouse, so later moves
// outside it still reach it. When it is highlighted, it is restored only once the point leaves its
// client rectangle: with a 100×20 label, column 120 is outside.
void labelHover(const Value& label, int row, int col, long long highlight, long long normal) {
  auto w = label.isObject() ? label.as<kit::TWindow>() : nullptr;
  if (!w) return;
  Value cargo = w->send("Cargo", {});
  if (!(cargo.isLogical() && cargo.asBool())) {
    setLabelColour(*w, highlight);
    setCargo(*w, true);
    w->Capture();
  } else {
    kit::RECT r = kit::GetClientRect(w->hWnd);
    // Negative coordinates count as outside as well.
    if (row < 0 || col < 0 || row >= r.bottom || col >= r.right) {
      setLabelColour(*w, normal);
      setCargo(*w, false);
      w->ReleaseCapture();
    }
  }
  w->Refresh();
}

// Capture comes before the change and release after it, leaving the label uncaptured and marked as
// not highlighted.
void labelRestore(const Value& label, long long normal) {
  auto w = label.isObject() ? label.as<kit::TWindow>() : nullptr;
  if (!w) return;
  w->Capture();
  setLabelColour(*w, normal);
  setCargo(*w, false);
  w->ReleaseCapture();
  w->Refresh();
}

// Gives 16711680 when COLORMENUPRC is missing or not a number.
long long menuColour() {
  Value c = rt::varExists("COLORMENUPRC") ? rt::getVar("COLORMENUPRC") : Value();
  return c.isNumber() ? c.asInt() : 16711680;
}

// Each byte loses 30 and stops at 0: 0x2000FF gives red 225, green 0 and blue 2.
long long darkened(long long c) {
  int r = std::max(0, int(c & 255) - 30), g = std::max(0, int((c >> 8) & 255) - 30),
      b = std::max(0, int((c >> 16) & 255) - 30);
  return r | (g << 8) | (b << 16);
}

// Starts the program, builds the frame and runs the loop until the frame closes.
void rodambloc() {
  prepareStart();
  auto f = buildMainFrame();
  // The frame's activation runs the message loop until the frame closes.
  f->Activate("NORMAL");
  // The message loop runs only when the frame still exists after its activation.
  if (kit::IsWindow(f->hWnd)) kit::RunMessageLoop();
}

void inicio() {
  kit::Init();
  // SingleInstance returns false when another instance is running, and this call then ends without
  // building anything; showApplication is the callback it receives.
  if (!kit::SingleInstance(rt::programPath(), [] { showApplication(); })) return;
  kit::SysRefresh();
  rodambloc();
}

// Order matters here: this terminal is unregistered first, pending writes are committed before the
// tables are closed, and the single-instance claim is released after that.
void finalExit() {
  kit::SysRefresh();
  unregisterTerminal();  // this terminal's row: no longer active
  // Commits before closing, so no pending change is lost.
  rt::dbf::engine().commitAll();
  rt::dbf::engine().closeAll();
  kit::ReleaseSingleInstance();
  if (g_background) kit::DeleteObject(g_background);
  g_background = 0;
}

// The client dialog is destroyed before the frame; windows already gone are skipped.
void resetStartupState() {
  for (kit::TWindowPtr w : {kit::TWindowPtr(g_client), kit::TWindowPtr(g_frame)})
    if (w && w->hWnd && kit::IsWindow(w->hWnd)) kit::DestroyWindow(w->hWnd);
  g_client.reset();
  g_frame.reset();
  g_folderPages.clear();
  if (g_background) kit::DeleteObject(g_background);
  g_background = 0;
  // The fonts, settings and geometry go back to their defaults, and then the look state is reset
  // too.
  g_fontSay1.reset(), g_fontSay2.reset(), g_fontTitle.reset(), g_linkFont.reset();
  g_settings = StartSettings();
  g_geom = FrameGeometry();
  resetLookState();
}

// The start-up, frame, menu and look routines by their script names.
void registerStartupFunctions() {
  using rt::Args;
  registerLookFunctions();
  rt::registerFunction("INICIO", [](Args) { inicio(); return Value(); });
  rt::registerFunction("RODAMBLOC", [](Args) { rodambloc(); return Value(); });
  rt::registerFunction("FINAL", [](Args) { finalExit(); return Value(); });
  rt::registerFunction("SHOWAPPLICATION", [](Args) { showApplication(); return Value(); });
  // Returns the frame's handle, or NIL when it does not match; a title that is not a string
  // matches any caption.
  rt::registerFunction("FINDWND", [](Args a) {
    kit::HWND h = findWnd(a[0].isString() ? a[0].asString() : "");
    return h ? Value(h) : Value();
  });
  rt::registerFunction("CAMBIAFONDO", [](Args) { cambiaFondo(); return Value(); });
  // The timer passed in is stopped while the change runs and started again after it.
  rt::registerFunction("CAMBIAFONDOAUTOM", [](Args a) {
    auto timer = a[0].as<kit::TTimer>();
    if (timer) timer->DeActivate();
    cambiaFondoAutom();
    if (timer) timer->Activate();
    return Value();
  });
  // A cancelled file dialog leaves the current skin as it is.
  rt::registerFunction("CAMBIASKIN", [](Args) {
    std::string file = kit::cGetFile("Skin (*.urf) |*.urf|Adicional usuario (*.rpu) |*.rpu", "Seleccione un Skin (Theme)",
                                     ".\\Skins");
    if (!file.empty()) iniciaSkin(Value(file), Value(0), Value(1));
    return Value();
  });
  rt::registerFunction("ASKBMPS", [](Args a) {
    // The folder name, or the folder browse whose current row names it; the folder list is not
    // needed; then the page and the outer page to repaint.
    auto page = windowOf(a[2]), outer = windowOf(a[3]);
    // The first argument is either a folder name or a folder browse; the page and the outer page
    // are a[2] and a[3], and anything else returns false.
    if (a[0].isString()) return Value(askBmps(a[0].asString(), page, outer));
    if (auto b = a[0].as<rb::TXBrowse>()) return Value(askBmps(currentFolder(*b), page, outer));
    return Value(false);
  });
  rt::registerFunction("PAGINACAMBBMP", [](Args a) {
    auto w = a[0].as<kit::TWindow>();
    // The parent is a window object or a handle; the outer page comes from a[2].
    kit::HWND h = paginaCambBmp(w ? w->hWnd : (a[0].isNumber() ? a[0].asInt() : 0), windowOf(a[2]));
    return h ? Value(h) : Value();
  });
  rt::registerFunction("CAMBIABMPS", [](Args) { cambiaBmps(); return Value(); });
  // The arguments are row, column, then the label, with the fixed label colours.
  rt::registerFunction("MISENSITIBSAY", [](Args a) {
    labelHover(a[2], int(a[0].asInt()), int(a[1].asInt()), kLabelHighlight, kLabelNormal);
    return Value();
  });
  // The highlight is the darker shade of the menu colour, and the menu colour is the normal one.
  rt::registerFunction("MISENSITIBSAYINIC", [](Args a) {
    long long c = menuColour();
    labelHover(a[2], int(a[0].asInt()), int(a[1].asInt()), darkened(c), c);
    return Value();
  });
  rt::registerFunction("RESTAURACLRSAY", [](Args a) { labelRestore(a[0], kLabelNormal); return Value(); });
  rt::registerFunction("RESTAURACLRSAYMP", [](Args a) { labelRestore(a[0], menuColour()); return Value(); });
  // AUTOMANTEN runs only when it is registered; the fifth object of OSAYM0 is restored only when
  // there are at least five.
  rt::registerFunction("SUBMENU5", [](Args) {
    if (rt::findFunction("AUTOMANTEN")) rt::callFunction("AUTOMANTEN");
    Value menu = rt::varExists("OSAYM0") ? rt::getVar("OSAYM0") : Value();
    if (menu.isArray() && menu.asArray()->items.size() >= 5) labelRestore(menu.asArray()->items[4], kLabelNormal);
    kit::SysRefresh();
    return Value();
  });
  // Does nothing unless a device context and a picture handle are given. The background colour is
  // set to white only for the masked draw and then put back.
  rt::registerFunction("PAINTTRANSPARENT", [](Args a) {
    if (!a[0].isNumber() || !a[1].isNumber()) return Value();
    kit::HDC dc = a[0].asInt();
    kit::COLORREF old = kit::SetBkColor(dc, 0xFFFFFF);
    kit::DrawMasked(dc, a[1].asInt(), 10, 20);
    kit::SetBkColor(dc, old);
    return Value();
  });
  rt::registerFunction("SAYBITMAPS", [](Args) { sayBitmaps(); return Value(); });
  rt::registerFunction("PONEDLGNOMODAL", [](Args) { poneDlgNoModal(); return Value(); });
  rt::registerFunction("PONEMENU", [](Args a) {
    poneMenu(windowOf(a[0]));
    return Value();
  });
  rt::registerFunction("PONEACTIVEX", [](Args) { return Value(); });
  rt::registerFunction("DLGMENSAJ", [](Args a) { return dlgMensaj(a); });
  // Unlike DLGMENSAJ, this returns NIL and lets pending messages be handled so the pop-up shows
  // straight away.
  rt::registerFunction("MIMENSAJ", [](Args a) {
    dlgMensaj(a);
    kit::SysRefresh();
    return Value();
  });
  // A cancelled colour dialog changes nothing. A chosen colour goes to the variable, the menu
  // buttons and the colour ini.
  rt::registerFunction("SELCOLORMENUPRC", [](Args) {
    Value c = rt::varExists("COLORMENUPRC") ? rt::getVar("COLORMENUPRC") : Value(0);
    auto chosen = kit::ChooseColor(kit::COLORREF(c.isNumber() ? c.asInt() : 0));
    if (chosen) {
      setGlobal("COLORMENUPRC", Value((long long)*chosen));
      applyMenuColour(*chosen);
      kit::WritePProString("config", "colormenuprc", std::to_string(*chosen), rt::hostPath(kCntColorIni));
    }
    kit::SysRefresh();
    return Value();
  });
  // The chosen colour is stored in the variable and the ini only; no window is repainted here.
  rt::registerFunction("SELCOLORMENUINF", [](Args) {
    Value c = rt::varExists("COLOROFFINF") ? rt::getVar("COLOROFFINF") : Value(0);
    auto chosen = kit::ChooseColor(kit::COLORREF(c.isNumber() ? c.asInt() : 0));
    if (chosen) {
      setGlobal("COLOROFFINF", Value((long long)*chosen));
      kit::WritePProString("config", "colormenuinf", std::to_string(*chosen), rt::hostPath(kCntColorIni));
    }
    kit::SysRefresh();
    return Value();
  });
  // Buttons 1 and 2 call the two colour routines by name; Cancelar or a closed prompt does
  // nothing.
  rt::registerFunction("SELCOLOR", [](Args) {
    int n = prompts().alert("      " + W("Seleccione menú al que desea cambiar color....."),
                            {W(" Menú &Principal "), W(" Menú &Informes "), "   &Cancelar   "}, W("Seleccione Menú"));
    if (n == 1) rt::callFunction("SELCOLORMENUPRC");
    else if (n == 2) rt::callFunction("SELCOLORMENUINF");
    return Value();
  });
}

}  // namespace rb
