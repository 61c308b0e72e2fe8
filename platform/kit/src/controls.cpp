// The system control classes answering their numbered messages.
#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>

#include "internal.h"

namespace kit {

// Reads lParam as a zero-terminated character string. A zero lParam gives an empty string rather
// than a dereference.
static std::string str(LPARAM lp) { return lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string(); }
// Copies the text and its terminating zero into the caller's buffer at lParam. The buffer must
// hold the text length (the *_GETTEXTLEN answer) plus one byte. A zero lParam copies nothing.
static void copyOut(LPARAM lp, const std::string& s) {
  if (!lp) return;
  std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
}
// Compares without regard to case through Upper. A non-exact match asks whether the item starts
// with the prefix (rfind at position 0). For example, "ap" matches "Apple", and an empty prefix
// matches every item.
static bool prefixMatch(const std::string& item, const std::string& pre, bool exact) {
  if (exact) return Upper(item) == Upper(pre);
  return Upper(item).rfind(Upper(pre), 0) == 0;
}

// Keeps the per-item data vector as long as the widget's item count before any message is handled.
// Indexes below the count then stay valid, and new entries are padded with 0.
static void syncItemData(WndRec* r, int count) {
  if (int(r->itemData.size()) != count) r->itemData.resize(std::max(count, 0));
}

// Applies only once a horizontal extent has been set. It gives item i the extent as its width and
// the font height plus 2 as its height, the same row height LB_GETITEMHEIGHT reports for an empty
// list.
static void widenItem(WndRec* r, QListWidget* l, int i) {
  if (r->horzExtent > 0 && i >= 0 && i < l->count())
    l->item(i)->setSizeHint(QSize(r->horzExtent, l->fontMetrics().height() + 2));
}

// The list box messages (LB_*): items, their data, selection, finding, scrolling.
static LRESULT listProc(WndRec* r, QListWidget* l, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = true;
  int n = l->count();
  // Reconcile before the switch, so every case below can index itemData by any row under n.
  syncItemData(r, n);
  switch (msg) {
    case LB_ADDSTRING: {
      l->addItem(Q(str(lp)));
      // With sorting on, the new row is found by its text. If items are duplicated, the first
      // equal row's index is answered and used for the data slot.
      int idx = l->isSortingEnabled() ? l->row(l->findItems(Q(str(lp)), Qt::MatchExactly).value(0)) : l->count() - 1;
      r->itemData.insert(r->itemData.begin() + std::min<size_t>(idx, r->itemData.size()), 0);
      widenItem(r, l, idx);
      return idx;
    }
    case LB_INSERTSTRING: {
      // An index below zero or past the end appends. For example, with n = 3, wp = -1 or 7 inserts
      // at 3.
      int i = int(wp) < 0 || int(wp) > n ? n : int(wp);
      l->insertItem(i, Q(str(lp)));
      r->itemData.insert(r->itemData.begin() + i, 0);
      widenItem(r, l, i);
      return i;
    }
    case LB_DELETESTRING: {
      // On success the answer is the count of remaining items, not the deleted index.
      if (wp < 0 || wp >= n) return -1;
      delete l->takeItem(int(wp));
      r->itemData.erase(r->itemData.begin() + wp);
      return l->count();
    }
    case LB_RESETCONTENT: {
      // The blocker keeps clearing from emitting the list's Qt signals.
      QSignalBlocker b(l);
      l->clear();
      r->itemData.clear();
      return 0;
    }
    case LB_SETCURSEL: {
      QSignalBlocker b(l);
      if (wp < 0 || wp >= n) {
        l->setCurrentRow(-1);
        l->clearSelection();
        // Only -1 counts as a request to clear the selection and answers 0. Any other index out of
        // range also clears but answers -1.
        return wp == -1 ? 0 : -1;
      }
      l->setCurrentRow(int(wp));
      l->scrollToItem(l->item(int(wp)));
      return wp;
    }
    case LB_GETCURSEL: return l->currentRow();
    case LB_SETSEL: {
      // Here wParam is the select flag and lParam the index, the reverse of most LB_ messages.
      if (lp >= 0 && lp < n) l->item(int(lp))->setSelected(wp != 0);
      return 0;
    }
    case LB_GETSEL: return (wp >= 0 && wp < n && l->item(int(wp))->isSelected()) ? 1 : 0;
    case LB_GETTEXT: {
      if (wp < 0 || wp >= n) return -1;
      std::string s = S(l->item(int(wp))->text());
      copyOut(lp, s);
      return LRESULT(s.size());
    }
    case LB_GETTEXTLEN: return (wp < 0 || wp >= n) ? -1 : LRESULT(S(l->item(int(wp))->text()).size());
    case LB_GETCOUNT: return n;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      std::string pre = str(lp);
      for (int k = 0; k < n; ++k) {
        // The search starts after row wp and wraps around. For example, with n = 5 and wp = 3,
        // rows 4, 0, 1, 2, 3 are tried. A negative wp searches from row 0. max(n,1) avoids a
        // modulus by zero, though the loop does not run when n is 0.
        int i = (int(wp) + 1 + k) % std::max(n, 1);
        if (wp < 0) i = k;
        if (prefixMatch(S(l->item(i)->text()), pre, msg == LB_FINDSTRINGEXACT)) {
          if (msg == LB_SELECTSTRING) l->setCurrentRow(i);
          return i;
        }
      }
      return -1;
    }
    case LB_GETTOPINDEX: {
      // The row under a point just inside the viewport's top-left corner is the topmost visible
      // one. An empty area answers 0.
      QListWidgetItem* it = l->itemAt(2, 2);
      return it ? l->row(it) : 0;
    }
    case LB_SETTOPINDEX:
      if (wp >= 0 && wp < n) l->scrollToItem(l->item(int(wp)), QAbstractItemView::PositionAtTop);
      return 0;
    case LB_GETHORIZONTALEXTENT: return r->horzExtent;
    case LB_SETHORIZONTALEXTENT: {
      // Items as wide as the extent: the list scrolls across when it is wider than the window.
      r->horzExtent = int(wp);
      int ih = l->fontMetrics().height() + 2;
      for (int i = 0; i < n; ++i) {
        QSize sh = l->item(i)->sizeHint();
        // The width is at least 1. A row keeps its existing height when it has one, else it takes
        // the font height plus 2.
        l->item(i)->setSizeHint(QSize(std::max(int(wp), 1), sh.isValid() && sh.height() > 0 ? sh.height() : ih));
      }
      // The horizontal bar shows only when the window style asked for WS_HSCROLL; the wider items
      // alone do not add one.
      l->setHorizontalScrollBarPolicy((r->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      l->doItemsLayout();
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      QScrollBar* sb = msg == WM_HSCROLL ? l->horizontalScrollBar() : l->verticalScrollBar();
      // The scroll code is in the low word and the thumb position in the high word. SB_ENDSCROLL
      // and unknown codes change nothing but are still answered 0.
      switch (LOWORD(wp)) {
        case SB_LINEUP: sb->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case SB_LINEDOWN: sb->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case SB_PAGEUP: sb->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case SB_PAGEDOWN: sb->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case SB_TOP: sb->setValue(sb->minimum()); break;
        case SB_BOTTOM: sb->setValue(sb->maximum()); break;
        case SB_THUMBPOSITION: case SB_THUMBTRACK: sb->setValue(HIWORD(wp)); break;
      }
      return 0;
    }
    case LB_GETITEMRECT: {
      // Both an index out of range and a missing RECT pointer answer -1.
      if (wp < 0 || wp >= n || !lp) return -1;
      // In the list's client area (the item area): the row across the visible width, its
      // left at 0 whatever the horizontal scroll.
      QRect rc = l->visualItemRect(l->item(int(wp)));
      *reinterpret_cast<RECT*>(lp) = {0, rc.top(), l->viewport()->width(), rc.bottom() + 1};
      return 1;
    }
    case LB_GETITEMDATA: return (wp >= 0 && wp < n) ? r->itemData[wp] : -1;
    case LB_SETITEMDATA: if (wp >= 0 && wp < n) r->itemData[wp] = lp; return 0;
    case LB_SETITEMHEIGHT: return 0;
    // Uses the first item's laid-out height. An empty list falls back to the font height plus 2.
    case LB_GETITEMHEIGHT: return n ? l->visualItemRect(l->item(0)).height() : l->fontMetrics().height() + 2;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  handled = false;
  return 0;
}

static LRESULT comboProc(WndRec* r, QComboBox* c, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = true;
  int n = c->count();
  syncItemData(r, n);
  // The blocker covers every combo message, so changes made by messages emit none of the combo
  // box's Qt signals. Only the two drop-down cases below unblock it.
  QSignalBlocker block(c);
  switch (msg) {
    case CB_ADDSTRING: c->addItem(Q(str(lp))); r->itemData.push_back(0); return c->count() - 1;
    case CB_INSERTSTRING: {
      int i = int(wp) < 0 || int(wp) > n ? n : int(wp);
      c->insertItem(i, Q(str(lp)));
      r->itemData.insert(r->itemData.begin() + i, 0);
      return i;
    }
    case CB_DELETESTRING:
      if (wp < 0 || wp >= n) return -1;
      c->removeItem(int(wp));
      r->itemData.erase(r->itemData.begin() + wp);
      return c->count();
    case CB_RESETCONTENT: c->clear(); r->itemData.clear(); return 0;
    case CB_GETCOUNT: return n;
    case CB_GETCURSEL: return c->currentIndex();
    case CB_SETCURSEL:
      // Unlike the list box, clearing with -1 also answers -1.
      if (wp < 0 || wp >= n) {
        c->setCurrentIndex(-1);
        return -1;
      }
      c->setCurrentIndex(int(wp));
      return wp;
    case CB_GETLBTEXT: {
      if (wp < 0 || wp >= n) return -1;
      std::string s = S(c->itemText(int(wp)));
      copyOut(lp, s);
      return LRESULT(s.size());
    }
    case CB_GETLBTEXTLEN: return (wp < 0 || wp >= n) ? -1 : LRESULT(S(c->itemText(int(wp))).size());
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      std::string pre = str(lp);
      for (int k = 0; k < n; ++k) {
        // Same wrapped search as the list box. A negative wp starts at item 0, and an empty combo
        // never reaches the modulus.
        int i = wp < 0 ? k : (int(wp) + 1 + k) % n;
        if (prefixMatch(S(c->itemText(i)), pre, msg == CB_FINDSTRINGEXACT)) {
          if (msg == CB_SELECTSTRING) c->setCurrentIndex(i);
          return i;
        }
      }
      return -1;
    }
    case CB_SHOWDROPDOWN:
      block.unblock();
      if (wp) c->showPopup();
      else c->hidePopup();
      return 1;
    case CB_GETDROPPEDSTATE: return c->view() && c->view()->isVisible() ? 1 : 0;
    case WM_SYSKEYDOWN:
      // Alt+Down or Alt+Up drops the list, as F4 does (the dropped list takes the keys that
      // close it: Alt+Down, F4, Enter, Esc).
      if (wp != VK_DOWN && wp != VK_UP) break;
      block.unblock();
      // Alt+Down or Alt+Up only opens the list; it does not close one already shown.
      if (!c->view() || !c->view()->isVisible()) c->showPopup();
      return 0;
    case CB_SETMINVISIBLE: r->minVisible = int(wp); c->setMaxVisibleItems(int(wp)); return 1;
    case CB_GETMINVISIBLE: return c->maxVisibleItems();
    case CB_GETITEMDATA: return (wp >= 0 && wp < n) ? r->itemData[wp] : -1;
    case CB_SETITEMDATA: if (wp >= 0 && wp < n) r->itemData[wp] = lp; return 0;
    // A limit of 0 sets the 32767 maximum.
    case CB_LIMITTEXT: if (c->lineEdit()) c->lineEdit()->setMaxLength(wp ? int(wp) : 32767); return 1;
    case CB_SETEDITSEL:
      if (c->lineEdit()) {
        // The start is in the low word and the end in the high word, each read as a signed 16-bit
        // value. For example, lp = MAKELONG(2, -1) gives s = 2 and e = 0xFFFF. SIGNED16(e) is -1,
        // so the selection runs from 2 to the end of the text. A start of -1 removes the
        // selection.
        int s = LOWORD(lp), e = HIWORD(lp);
        if (SIGNED16(s) < 0) c->lineEdit()->deselect();
        else c->lineEdit()->setSelection(s, (SIGNED16(e) < 0 ? c->lineEdit()->text().size() : e) - s);
      }
      return 1;
    case CB_SETITEMHEIGHT: return 0;
    case CB_GETITEMHEIGHT: return c->fontMetrics().height() + 2;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CHAR:
      // Only printable characters go into the edit part. Control characters, and every character
      // for a drop-down list without an edit part, fall to the default handling.
      if (c->lineEdit() && wp >= 32) {
        c->lineEdit()->insert(Q(std::string(1, char(wp))));
        return 0;
      }
      break;
  }
  handled = false;
  return 0;
}

static LRESULT editProc(WndRec* r, QWidget* w, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = true;
  auto le = qobject_cast<QLineEdit*>(w);
  auto te = qobject_cast<QPlainTextEdit*>(w);
  switch (msg) {
    case EM_SETSEL:
      if (le) {
        // wParam -1 removes the selection. lParam -1 stretches it to the end of the text;
        // otherwise the length is lp - wp.
        if (wp < 0) le->deselect();
        else le->setSelection(int(wp), int((lp < 0 ? le->text().size() : lp) - wp));
      }
      return 0;
    case EM_GETSEL:
      if (le) {
        // Without a selection the start is the cursor, so both halves hold it. For example, the
        // cursor at 4 answers MAKELONG(4, 4).
        int s = le->selectionStart() < 0 ? le->cursorPosition() : le->selectionStart();
        int e = s + int(le->selectedText().size());
        return MAKELONG(s, e);
      }
      return 0;
    case EM_SETREADONLY:
      // A plain text edit gets the read-only flag as well; a line edit also handles selection,
      // limit and key messages here.
      if (le) le->setReadOnly(wp);
      if (te) te->setReadOnly(wp);
      return 1;
    case EM_LIMITTEXT:
      if (le) le->setMaxLength(wp ? int(wp) : 32767);
      return 0;
    case EM_REPLACESEL:
      if (le) le->insert(Q(str(lp)));
      if (te) te->insertPlainText(Q(str(lp)));
      return 0;
    case 1025:  // leave the text unselected
      if (le) le->deselect();
      return 0;
    case WM_GETDLGCODE: {
      long long c = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // A multiline field with ES_WANTRETURN asks for all keys, so the dialog manager passes Tab,
      // Enter and Esc to it instead of acting on them.
      if (r->style & ES_MULTILINE) c |= (r->style & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0;
      return c;
    }
    case WM_CHAR: {
      // Characters posted by the program (typed-in strings).
      if (wp == 8) {
        // Backspace acts only on a line edit, but the character counts as handled for either kind.
        if (le) le->backspace();
        return 0;
      }
      if (wp < 32) break;
      QString t = Q(std::string(1, char(wp)));
      // A read-only field drops the character yet still answers 0, so no default handling runs.
      if (le && !le->isReadOnly()) le->insert(t);
      if (te && !te->isReadOnly()) te->insertPlainText(t);
      return 0;
    }
    case WM_KEYDOWN:
      if (le) {
        // false moves the cursor without extending the selection. Keys other than these five go on
        // to the default handling.
        if (wp == VK_HOME) le->home(false);
        else if (wp == VK_END) le->end(false);
        else if (wp == VK_LEFT) le->cursorBackward(false);
        else if (wp == VK_RIGHT) le->cursorForward(false);
        else if (wp == VK_DELETE) le->del();
        else break;
        return 0;
      }
      break;
  }
  handled = false;
  return 0;
}

static LRESULT buttonProc(WndRec* r, QWidget* w, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = true;
  auto b = qobject_cast<QAbstractButton*>(w);
  // The button type is the low four bits of the stored style, read once on entry.
  int type = int(r->style & 15);
  switch (msg) {
    case BM_GETCHECK:
      // A partially checked box answers 2 (BST_INDETERMINATE).
      if (auto c = qobject_cast<QCheckBox*>(w)) return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
      return b && b->isChecked() ? 1 : 0;
    case BM_SETCHECK: {
      if (!b) return 0;
      // Blocking signals keeps a programmatic check from emitting the button's clicked or toggled
      // signals.
      QSignalBlocker bl(b);
      if (auto c = qobject_cast<QCheckBox*>(w)) c->setCheckState(wp == 2 ? Qt::PartiallyChecked : wp ? Qt::Checked : Qt::Unchecked);
      else b->setChecked(wp != 0);
      return 0;
    }
    case BM_GETSTATE: {
      if (!b) return 0;
      int s = 0;
      if (b->isChecked()) s |= BST_CHECKED;
      // The pushed flag is reported alongside the widget's own down state, so a push set by
      // BM_SETSTATE or a WM_LBUTTONDOWN message still reads as pushed.
      if (b->isDown() || r->pushed) s |= BST_PUSHED;
      if (b->hasFocus()) s |= BST_FOCUS;
      return s;
    }
    case BM_SETSTATE:
      if (b) b->setDown(wp != 0);
      r->pushed = wp != 0;
      return 0;
    case BM_SETSTYLE:
      if (auto p = qobject_cast<QPushButton*>(w)) {
        p->setDefault((wp & 15) == BS_DEFPUSHBUTTON);
        // Only push buttons take a new style. The low four bits of the stored style are replaced,
        // and a nonzero lParam repaints.
        r->style = (r->style & ~15LL) | (wp & 15);
        if (lp) p->update();
      }
      return 0;
    case BM_CLICK:
      if (b) b->click();
      return 0;
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (auto p = qobject_cast<QPushButton*>(w)) return DLGC_BUTTON | (p->isDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
      // A press sent by the program (for example on Enter) clicks like the mouse would.
      if (b && b->isEnabled()) {
        b->setDown(true);
        r->pushed = true;
        if (!b->hasFocus()) SetFocus(r->h);
      }
      return 0;
    case WM_LBUTTONUP:
      // Clicks only after a matching WM_LBUTTONDOWN set the pushed flag, so a lone release does
      // nothing.
      if (b && r->pushed) {
        r->pushed = false;
        b->setDown(false);
        b->click();
      }
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
      // Only the space character clicks. WM_KEYDOWN, even for space, goes on to the default
      // handling.
      if (b && wp == VK_SPACE && msg == WM_CHAR) {
        b->click();
        return 0;
      }
      break;
  }
  (void)lp;
  handled = false;
  return 0;
}

static LRESULT scrollProc(WndRec*, QScrollBar* s, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = true;
  QSignalBlocker b(s);
  switch (msg) {
    // Answers the previous position. Signals are blocked so the change emits no valueChanged.
    case SBM_SETPOS: { int old = s->value(); s->setValue(int(wp)); return old; }
    case SBM_GETPOS: return s->value();
    case SBM_SETRANGE: s->setRange(int(wp), int(lp)); return 0;
    // Each bound is packed into 16 bits, so only the low 16 bits of each survive.
    case SBM_GETRANGE: return MAKELONG(s->minimum(), s->maximum());
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
  }
  handled = false;
  return 0;
}

LRESULT ClassProc(WndRec* r, int msg, WPARAM wp, LPARAM lp, bool& handled) {
  handled = false;
  QWidget* w = r->w;
  // A window without a widget leaves every message unhandled.
  if (!w) return 0;
  switch (r->kind) {
    case Kind::ListBox: return listProc(r, qobject_cast<QListWidget*>(w), msg, wp, lp, handled);
    case Kind::ComboBox: return comboProc(r, qobject_cast<QComboBox*>(w), msg, wp, lp, handled);
    case Kind::Edit: return editProc(r, w, msg, wp, lp, handled);
    case Kind::Button: return buttonProc(r, w, msg, wp, lp, handled);
    case Kind::ScrollBar: return scrollProc(r, qobject_cast<QScrollBar*>(w), msg, wp, lp, handled);
    case Kind::Static:
      if (msg == WM_GETDLGCODE) {
        handled = true;
        return DLGC_STATIC;
      }
      // A notifying label reports the click to its parent but leaves handled false, so the default
      // handling still runs.
      if (msg == WM_LBUTTONUP && (r->style & SS_NOTIFY)) NotifyParent(r, STN_CLICKED);
      return 0;
    default: return 0;
  }
}

}  // namespace kit
