// The test driver for modal loops.
#include "kit/testing.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

#include "kit/dialog.h"
#include "rt/text.h"

namespace kittest {

static std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string Describe(const kit::ModalEvent& e) {
  std::string d = e.kind;
  if (!e.name.empty()) d += " " + e.name;
  return d + " \"" + rt::cp1252ToUtf8(e.title) + "\"";
}

DialogScript::DialogScript() : alive_(std::make_shared<bool>(true)) {
  previous_ = kit::SetModalHook([this](const kit::ModalEvent& e) { onEvent(e); });
}

DialogScript::~DialogScript() {
  *alive_ = false;
  kit::SetModalHook(std::move(previous_));
  if (!finished_) finish();
}

DialogScript& DialogScript::expect(std::string match, Action act) {
  auto is = [m = upper(match)](const kit::ModalEvent& e) {
    if (e.name.empty() && e.title.empty()) return m == e.kind;
    return m == upper(e.name) || m == upper(e.title);
  };
  return expect(std::move(match), is, std::move(act));
}

DialogScript& DialogScript::expect(std::string what, std::function<bool(const kit::ModalEvent&)> is, Action act) {
  steps_.push_back({std::move(what), std::move(is), std::move(act)});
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
  if (e.phase == kit::ModalEvent::Phase::Ended) {
    running_.erase(std::remove(running_.begin(), running_.end(), e.serial), running_.end());
    return;
  }
  running_.push_back(e.serial);
  shown_.push_back(e.name.empty() ? e.title : e.name);
  Action act;
  if (!steps_.empty() && steps_.front().is(e)) {
    act = std::move(steps_.front().act);
    steps_.pop_front();
  } else {
    ADD_FAILURE() << "a dialog nobody expected: " << Describe(e)
                  << (steps_.empty() ? std::string() : ", expected \"" + rt::cp1252ToUtf8(steps_.front().match) + "\"");
    act = Close;
  }
  // Posted: it runs inside the loop about to start, once the window is up.
  kit::ModalEvent shownEvent = e;
  std::weak_ptr<bool> alive = alive_;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive, shownEvent, act = std::move(act)] {
        if (alive.expired() || !*alive.lock()) return;
        auto isRunning = [&] {
          return std::find(running_.begin(), running_.end(), shownEvent.serial) != running_.end();
        };
        if (!isRunning()) {
          ADD_FAILURE() << Describe(shownEvent) << " ended before its action ran";
          return;
        }
        if (act) act(shownEvent);
        // A failed assertion left it open: close it, or the test would wait for ever.
        if (::testing::Test::HasFatalFailure() && !alive.expired() && isRunning()) Close(shownEvent);
      },
      Qt::QueuedConnection);
}

void Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void Close(const kit::ModalEvent& e) {
  if (e.hWnd) {
    if (kit::IsDialogRunning(e.hWnd)) kit::EndDialog(e.hWnd, 2);
    return;
  }
  if (auto d = qobject_cast<QDialog*>(e.widget)) d->reject();
  else if (auto m = qobject_cast<QMenu*>(e.widget)) m->close();
}

void Press(const kit::ModalEvent& e, const std::string& text) {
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

}  // namespace kittest
