// Window texts: what a window shows, its class name, list items, the window tree for diagnostics.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- text
// A window of its own without a title shows a blank title bar, not the program's name the
// window manager would put there; the kit still answers an empty text.
QString shownTitle(const std::string& text) { return text.empty() ? QStringLiteral(" ") : Q(text); }

// The text is read from the live widget according to its kind. Kinds without a Qt text, such as
// Static or a child Plain window, answer the stored editText.
std::string GetWindowText(HWND h) {
  auto r = Rec(h);
  if (!r || !r->w) return {};
  QWidget* w = r->w;
  switch (r->kind) {
    case Kind::Edit:
      if (auto e = qobject_cast<QLineEdit*>(w)) return S(e->text());
      if (auto e = qobject_cast<QPlainTextEdit*>(w)) {
        // The raw text: toPlainText() would turn a no-break space into a blank.
        QString t = e->document()->toRawText();
        // The program receives line breaks as CR LF.
        t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n")).replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        return S(t);
      }
      break;
    case Kind::Button:
      if (auto b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
      if (auto g = qobject_cast<QGroupBox*>(w)) return S(g->title());
      break;
    case Kind::ComboBox:
      if (auto c = qobject_cast<QComboBox*>(w)) return S(c->currentText());
      break;
    case Kind::ListBox: {
      auto l = qobject_cast<QListWidget*>(w);
      // A list box answers its current item's text, or an empty string when no item is current.
      if (l && l->currentItem()) return S(l->currentItem()->text());
      return {};
    }
    case Kind::Frame: case Kind::MdiChild: case Kind::Dialog: case Kind::Plain:
      if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return w->windowTitle() == QStringLiteral(" ") ? std::string() : S(w->windowTitle());
      return r->editText;
    default: break;
  }
  return r->editText;
}

void SetWindowText(HWND h, const std::string& text) {
  auto r = Rec(h);
  if (!r || !r->w) return;
  QWidget* w = r->w;
  // editText is stored before the switch, so kinds the switch does not handle still answer the new
  // text.
  r->editText = text;
  switch (r->kind) {
    case Kind::Edit:
      // As a system edit field: a new text is shown from its first character.
      if (auto e = qobject_cast<QLineEdit*>(w)) {
        e->setText(Q(text));
        e->setCursorPosition(0);
      }
      if (auto e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(Q(text).replace("\r\n", "\n"));
      break;
    case Kind::Button:
      if (auto b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
        // Qt gives a button with "&" in its text an Alt shortcut of its own. Clearing it leaves
        // Alt+letter to the kit's dialog keys.
        b->setShortcut(QKeySequence());
      }
      if (auto g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(text));
      break;
    case Kind::ComboBox:
      if (auto c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) c->setEditText(Q(text));
        else {
          // The match ignores case. When nothing matches, the index is -1 and no item is selected.
          int i = c->findText(Q(text), Qt::MatchFixedString);
          c->setCurrentIndex(i);
        }
      }
      break;
    default:
      if (w->isWindow()) {
        w->setWindowTitle(shownTitle(text));
        // A longer title widens the window about its middle (not past the screen's left edge).
        int need = captionedWidth(r, w->width(), text);
        if (need > w->width()) {
          // Example: width 200 at x 50 needing 260 gives grow 60 and nx = 50 - 30 = 20. The same
          // window at x 10 would give nx -20, which is clamped to 0. A window already left of 0
          // keeps the computed nx.
          int grow = need - w->width(), x = w->x(), nx = x - grow / 2;
          if (nx < 0 && x >= 0) nx = 0;
          // The fixed size is raised first because resize cannot exceed a fixed size.
          if (w->property("kitFixed").toBool()) w->setFixedSize(need, w->height());
          w->resize(need, w->height());
          w->move(nx, w->y());
        }
      }
      else if (qobject_cast<QMdiSubWindow*>(w->parentWidget())) w->setWindowTitle(Q(text));
      if (auto sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->setWindowTitle(Q(text));
      w->update();
      break;
  }
}

// System kinds answer their canonical name whatever case was used at creation. Any other kind
// answers the class exactly as it was given.
std::string GetClassName(HWND h) {
  auto r = Rec(h);
  if (!r) return {};
  switch (r->kind) {
    case Kind::Button: return "Button";
    case Kind::Static: return "Static";
    case Kind::Edit: return "Edit";
    case Kind::ListBox: return "ListBox";
    case Kind::ComboBox: return "ComboBox";
    case Kind::ScrollBar: return "ScrollBar";
    case Kind::Dialog: return "#32770";
    case Kind::MdiClient: return "MDIClient";
    default: return r->cls;
  }
}

bool IsSystemControl(HWND h) {
  auto r = Rec(h);
  return r && r->kind != Kind::Plain && r->kind != Kind::Dialog && r->kind != Kind::Frame && r->kind != Kind::MdiChild;
}

// An index out of range, or a widget of the wrong type, answers an empty string.
std::string GetLBText(HWND h, int i, bool combo) {
  auto r = Rec(h);
  if (!r || !r->w) return {};
  if (combo) {
    auto c = qobject_cast<QComboBox*>(r->w.data());
    return c && i >= 0 && i < c->count() ? S(c->itemText(i)) : std::string();
  }
  auto l = qobject_cast<QListWidget*>(r->w.data());
  return l && i >= 0 && i < l->count() ? S(l->item(i)->text()) : std::string();
}

// The dump is depth-first with two spaces per level. It follows the children lists only, so owned
// windows of their own are left out.
std::string WindowDump(HWND h) {
  std::string out;
  std::function<void(HWND, int)> rec = [&](HWND x, int depth) {
    auto r = Rec(x);
    if (!r) return;
    out += std::string(depth * 2, ' ') + GetClassName(x) + " id=" + std::to_string(r->id) + " \"" + GetWindowText(x) + "\"" +
           (r->obj ? " obj=" + r->obj->className() : std::string()) + "\n";
    for (HWND c : r->children) rec(c, depth + 1);
  };
  rec(h, 0);
  return out;
}

}  // namespace kit
