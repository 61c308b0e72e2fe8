// The test driver for modal loops.
#include "kit/testing.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMetaObject>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "kit/dialog.h"
#include "rt/text.h"

namespace kittest {

// Only ASCII letters are raised, so accented Windows-1252 letters must match exactly.
static std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Example: kind "MENU" with no name and an empty title gives MENU "".
std::string Describe(const kit::ModalEvent& e) {
  std::string d = e.kind;
  if (!e.name.empty()) d += " " + e.name;
  return d + " \"" + rt::cp1252ToUtf8(e.title) + "\"";
}

// The scripts, innermost last, and the waits without one: the kit's hook goes to them.
namespace {
struct Wait {
  std::string what;
  std::function<bool(const kit::ModalEvent&)> is;
  Action act;
};
// The innermost script is last; Dispatch hands loops to the back one.
std::vector<DialogScript*>& scripts() {
  static std::vector<DialogScript*> s;
  return s;
}
std::vector<Wait>& waits() {
  static std::vector<Wait> w;
  return w;
}
// Serials of loops that have started and not yet ended.
std::vector<int>& running() {
  static std::vector<int> r;
  return r;
}
bool isRunning(int serial) { return std::find(running().begin(), running().end(), serial) != running().end(); }

// Runs act inside the loop about to start, once the window is up, unless the loop ended first.
void postAction(const kit::ModalEvent& e, Action act, std::weak_ptr<bool> alive) {
  // A queued call on the application runs when a loop next handles posted events, that is, inside
  // the modal loop once its window is up.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [e, alive, act = std::move(act)] {
        // The action is dropped when its script object is gone, or when DropWaits has replaced
        // waitsAlive.
        if (alive.expired()) return;
        if (!isRunning(e.serial)) {
          ADD_FAILURE() << Describe(e) << " ended before its action ran";
          return;
        }
        if (act) act(e);
        // A failed check left it open: close it, or the test would wait for ever.
        if (::testing::Test::HasFailure() && isRunning(e.serial)) Close(e);
      },
      Qt::QueuedConnection);
}

std::shared_ptr<bool>& waitsAlive() {
  static auto a = std::make_shared<bool>(true);
  return a;
}
void installHook();
}  // namespace

// An ended loop only leaves running(). A started one goes to the first matching wait, in the order
// the waits were added, which is then removed. Otherwise it goes to the innermost script; with
// neither, nothing runs for it.
void Dispatch(const kit::ModalEvent& e) {
  if (e.phase == kit::ModalEvent::Phase::Ended) {
    running().erase(std::remove(running().begin(), running().end(), e.serial), running().end());
    return;
  }
  running().push_back(e.serial);
  auto& w = waits();
  for (auto it = w.begin(); it != w.end(); ++it)
    if (it->is(e)) {
      Action act = std::move(it->act);
      w.erase(it);
      postAction(e, std::move(act), waitsAlive());
      return;
    }
  if (!scripts().empty()) scripts().back()->onEvent(e);
}

namespace {
void installHook() { kit::SetModalHook(Dispatch); }
}  // namespace

void WhenShown(std::string what, std::function<bool(const kit::ModalEvent&)> is, Action act) {
  installHook();
  waits().push_back({std::move(what), std::move(is), std::move(act)});
}
void WhenShown(kit::HWND h, Action act) {
  WhenShown("the dialog " + std::to_string(h), [h](const kit::ModalEvent& e) { return e.hWnd == h; }, std::move(act));
}
std::vector<std::string> DropWaits() {
  std::vector<std::string> out;
  for (auto& w : waits()) out.push_back(w.what);
  waits().clear();
  // A new flag expires the weak pointers held by actions already posted for earlier waits, so
  // those do not run either.
  waitsAlive() = std::make_shared<bool>(true);
  return out;
}

DialogScript::DialogScript() : alive_(std::make_shared<bool>(true)) {
  installHook();
  scripts().push_back(this);
}

DialogScript::~DialogScript() {
  *alive_ = false;
  scripts().erase(std::remove(scripts().begin(), scripts().end(), this), scripts().end());
  // Steps still pending at destruction fail the test unless finish or forget was called after the
  // last expect.
  if (!finished_) finish();
}

DialogScript& DialogScript::expect(std::string match, Action act) {
  // Example: expect("about") matches a loop named "About" or titled "ABOUT". A loop with neither a
  // name nor a title matches on its kind, such as "MENU".
  auto is = [m = upper(match)](const kit::ModalEvent& e) {
    if (e.name.empty() && e.title.empty()) return m == e.kind;
    return m == upper(e.name) || m == upper(e.title);
  };
  return expect(std::move(match), is, std::move(act));
}

DialogScript& DialogScript::expect(std::string what, std::function<bool(const kit::ModalEvent&)> is, Action act) {
  steps_.push_back({std::move(what), std::move(is), std::move(act)});
  // Clearing finished_ puts the newly added steps under the destructor's check again.
  finished_ = false;
  return *this;
}

bool DialogScript::finish() {
  finished_ = true;
  bool all = steps_.empty();
  for (auto& s : steps_) ADD_FAILURE() << "the dialog \"" << rt::cp1252ToUtf8(s.match) << "\" was expected and never shown";
  steps_.clear();
  return all;
}

bool DialogScript::forget() {
  bool all = steps_.empty();
  steps_.clear();
  finished_ = true;
  return all;
}

void DialogScript::onEvent(const kit::ModalEvent& e) {
  shown_.push_back(e.name.empty() ? e.title : e.name);
  Action act;
  // Steps match strictly in order: only the front step can match. A loop that does not match fails
  // the test and is closed, while the front step stays for the next loop.
  if (!steps_.empty() && steps_.front().is(e)) {
    act = std::move(steps_.front().act);
    steps_.pop_front();
  } else {
    ADD_FAILURE() << "a dialog nobody expected: " << Describe(e)
                  << (steps_.empty() ? std::string() : ", expected \"" + rt::cp1252ToUtf8(steps_.front().match) + "\"");
    act = Close;
  }
  postAction(e, std::move(act), alive_);
}

void Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void Close(const kit::ModalEvent& e) {
  if (e.hWnd) {
    // The dialog is ended only if its loop is still running.
    if (kit::IsDialogRunning(e.hWnd)) kit::EndDialog(e.hWnd, 2);
    return;
  }
  if (auto d = qobject_cast<QDialog*>(e.widget)) d->reject();
  else if (auto m = qobject_cast<QMenu*>(e.widget)) m->close();
}

void Press(const kit::ModalEvent& e, const std::string& text) {
  // "&" is removed from both sides, so "&Yes" matches "Yes".
  QString want = QString::fromStdString(rt::cp1252ToUtf8(text)).remove('&');
  if (e.widget)
    for (auto b : e.widget->findChildren<QAbstractButton*>())
      if (b->text().remove('&') == want) {
        b->click();
        return;
      }
  ADD_FAILURE() << Describe(e) << " has no button \"" << want.toStdString() << "\"";
  Close(e);
}

void Wheel(QWidget* w, int notches) {
  QPointF at(w->width() / 2.0, w->height() / 2.0);
  for (int i = 0; i < std::abs(notches); ++i) {
    // Example: notches -3 sends three events of -120 each.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
  }
}

}  // namespace kittest
