// Announcing modal loops.
#include "kit/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <utility>

#include "internal.h"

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

int ExecModal(QDialog& d, const std::string& kind) {
  ModalScope scope(kind, "", S(d.windowTitle()), 0, &d);
  return d.exec();
}

void RunLoopUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace kit
