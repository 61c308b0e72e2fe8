// Announcing modal loops.
#include "kit/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <utility>

#include "wnd.h"

namespace kit {

static ModalHook g_modalHook;
static int g_modalSerial = 0;

ModalHook SetModalHook(ModalHook h) { return std::exchange(g_modalHook, std::move(h)); }

ModalScope::ModalScope(std::string kind, std::string name, std::string title, HWND h, QWidget* widget) {
  e_.kind = std::move(kind), e_.name = std::move(name), e_.title = std::move(title);
  e_.hWnd = h, e_.widget = widget, e_.serial = ++g_modalSerial;
  if (g_modalHook) g_modalHook(e_);
}
ModalScope::~ModalScope() {
  e_.phase = ModalEvent::Phase::Ended;
  e_.widget = nullptr;
  if (g_modalHook) g_modalHook(e_);
}

QWidget* ModalParent() {
  QWidget* a = QApplication::activeWindow();
  return a && a->isVisible() ? a : nullptr;
}

namespace {
// Closes the popups still open when a modal dialog hides: opened in the dialog (the completion
// list of a chooser's file-name field), they would hold the keyboard until the dialog is
// destroyed, and the keys typed meanwhile in the window that got the focus back would be lost.
class PopupsCloseOnHide : public QObject {
 public:
  explicit PopupsCloseOnHide(QDialog& d) : d_(d) { d_.installEventFilter(this); }
  ~PopupsCloseOnHide() override { d_.removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == &d_ && e->type() == QEvent::Hide)
      while (QWidget* p = QApplication::activePopupWidget()) {
        p->close();
        if (QApplication::activePopupWidget() == p) break;
      }
    return false;
  }

 private:
  QDialog& d_;
};
}  // namespace

void FocusBackAfterModal(HWND before) {
  // An MDI child that became active meanwhile has the keys, not the window behind it.
  before = MdiKeyWindow(before);
  auto r = Rec(before);
  if (!r || !r->w || !r->w->isVisible() || !r->w->isEnabled()) return;
  if (GetFocus() == before && r->w->window()->isActiveWindow()) return;
  SetFocus(before);
}

int ExecModal(QDialog& d, const std::string& kind) {
  HWND focusBefore = GetFocus();
  int result = 0;
  {
    ModalScope scope(kind, "", S(d.windowTitle()), 0, &d);
    PopupsCloseOnHide popups(d);
    result = d.exec();
  }
  FocusBackAfterModal(focusBefore);
  return result;
}

void RunLoopUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace kit
