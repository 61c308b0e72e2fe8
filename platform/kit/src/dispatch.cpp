// Message dispatch: the window object's handler first, then the default handling.
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <cstring>

#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- dispatch
static LRESULT toResult(const rt::Value& v) {
  if (v.isNumber()) return v.asInt();
  if (v.isLogical()) return v.asBool() ? 1 : 0;
  return 0;
}
// Runs the object's handler; answers true when it handled the message.
bool objectHandles(WndRec* r, int msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  if (!r || !r->obj) return false;
  TWindowPtr keep = r->obj;
  // The handler may destroy the window and its record: read what is needed before.
  const bool isDialog = r->isDialog;
  r = nullptr;
  rt::Value v = keep->HandleEvent(msg, wp, lp);
  if (v.isNil()) return false;
  // A dialog's procedure answering false leaves the message to the dialog's default handling.
  if (isDialog && v.isLogical() && !v.asBool() && msg != WM_INITDIALOG) return false;
  res = toResult(v);
  return true;
}

LRESULT SendMessage(HWND h, int msg, WPARAM wp, LPARAM lp) {
  auto r = Rec(h);
  if (!r) return 0;
  LRESULT res = 0;
  if (objectHandles(r, msg, wp, lp, res)) return res;
  return DefWindowProc(h, msg, wp, lp);
}

bool PostMessage(HWND h, int msg, WPARAM wp, LPARAM lp) {
  if (!Rec(h) || !QCoreApplication::instance()) return false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [h, msg, wp, lp] { Guarded([&] { SendMessage(h, msg, wp, lp); }); }, Qt::QueuedConnection);
  return true;
}

// Notification to the parent: WM_COMMAND(MAKELONG(id, code), hwnd).
void NotifyParent(WndRec* r, int code) {
  if (!r || !r->parent) return;
  SendMessage(r->parent, WM_COMMAND, MAKELONG(r->id, code), r->h);
}

// ---------------------------------------------------------------- default handling
// What a window does with a message its object left: the class's control messages, then text,
// font, closing, the system paint and background, Alt+letter, default buttons.
LRESULT DefWindowProc(HWND h, int msg, WPARAM wp, LPARAM lp) {
  auto r = Rec(h);
  if (!r) return 0;
  bool handled = false;
  LRESULT res = ClassProc(r, msg, wp, lp, handled);
  if (handled) return res;
  r = Rec(h);
  if (!r) return 0;
  switch (msg) {
    case WM_SETTEXT:
      SetWindowText(h, lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string());
      return 1;
    case WM_GETTEXT: {
      std::string t = GetWindowText(h);
      if (!lp || wp <= 0) return 0;
      size_t n = std::min<size_t>(t.size(), size_t(wp - 1));
      std::memcpy(reinterpret_cast<char*>(lp), t.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(GetWindowText(h).size());
    case WM_SETFONT:
      ApplyFont(r, wp);
      if (lp && r->w) r->w->update();
      return 0;
    case WM_GETFONT: return r->font;
    case WM_SETREDRAW: SetRedraw(h, wp != 0); return 0;
    case WM_SETICON: SetWindowIcon(h, lp); return 0;
    case WM_CLOSE:
      if (isDialogRec(r)) {
        SendMessage(h, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return 0;
      }
      DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      // The system paint: into the given device context, else the paint in progress.
      if (wp) {
        if (auto p = PainterOf(wp)) SysDraw(r, p);
        return 0;
      }
      if (r->inPaint) {
        QPainter p(&r->backing);
        SysDraw(r, &p);
        r->validated = true;
      } else if (r->w) {
        r->w->update();
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      if (auto p = PainterOf(wp)) SysDraw(r, p);
      return 0;
    case WM_ERASEBKGND: {
      if (r->kind != Kind::Plain && r->kind != Kind::Dialog) return 0;
      if (auto p = PainterOf(wp)) {
        QRect rc = r->w ? r->w->rect() : QRect();
        if (r->obj && r->obj->oBrush) {
          RECT rr{0, 0, rc.width(), rc.height()};
          FillRect(wp, rr, r->obj->oBrush->hBrush);
        } else if (r->obj && r->obj->nClrPane.isNumber()) {
          p->fillRect(rc, QColorOf(COLORREF(r->obj->nClrPane.asInt())));
        } else {
          paintBackground(r, *p, rc);
        }
      }
      return 1;
    }
    case WM_GETDLGCODE: return 0;
    case WM_SYSCHAR: {
      // Alt+letter the window did not take: the keyboard-menu command.
      return SendMessage(h, WM_SYSCOMMAND, SC_KEYMENU, wp);
    }
    case WM_SYSCOMMAND: {
      if (wp == SC_KEYMENU) {
        int ch = LowerLetter(int(lp & 255));
        // The window's own menu bar (an MDI child's), then its parent's, up to the top window.
        if (MenuBarLetter(h, ch)) return 0;
        if (r->parent) return SendMessage(r->parent, WM_SYSCOMMAND, wp, lp);
        // Top level: a control marking the letter, among the windows shown, in an MDI client
        // area only those of its active child.
        std::function<HWND(HWND)> find = [&](HWND p) -> HWND {
          auto kids = GetChildren(p);
          if (auto pr = Rec(p); pr && pr->kind == Kind::MdiClient) {
            if (HWND active = MdiKeyWindow(p); active != p) {
              while (GetParent(active) != p) active = GetParent(active);
              kids = {active};
            }
          }
          for (size_t i = 0; i < kids.size(); ++i) {
            if (!IsWindowVisible(kids[i])) continue;
            if (HotLetter(kids[i]) == ch && IsWindowEnabled(kids[i])) {
              if (Rec(kids[i])->kind == Kind::Static) {
                for (size_t j = i + 1; j < kids.size(); ++j)
                  if (Rec(kids[j])->kind != Kind::Static) return kids[j];
                return 0;
              }
              return kids[i];
            }
            if (HWND x = find(kids[i])) return x;
          }
          return 0;
        };
        if (HWND c = find(h)) {
          SetFocus(c);
          if (Rec(c) && PressedByLetter(c)) PressButton(c);
        }
        return 0;
      }
      if (wp == SC_CLOSE) return SendMessage(h, WM_CLOSE, 0, 0);
      if (wp == SC_NEXTWINDOW || wp == SC_PREVWINDOW) MdiNextChild(h, wp == SC_PREVWINDOW);
      return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_KEYDOWN: case WM_CHAR: case WM_KEYUP:
      return 0;
    case WM_QUERYENDSESSION: return 1;
    case DM_GETDEFID: {
      if (!isDialogRec(r)) return 0;
      if (r->defId) return MAKELONG(r->defId, 0x534B);
      for (HWND c : r->children) {
        auto cr = Rec(c);
        if (cr && cr->kind == Kind::Button && (GetWindowLong(c) & 15) == BS_DEFPUSHBUTTON) return MAKELONG(cr->id, 0x534B);
      }
      return 0;
    }
    case DM_SETDEFID: r->defId = int(wp); return 1;
  }
  return 0;
}

}  // namespace kit
