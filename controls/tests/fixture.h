// Shared helpers of the controls tests: the kit started offscreen, bound variables, keys.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <functional>

#include "controls/button.h"
#include "controls/dialog.h"
#include "controls/get.h"
#include "controls/register.h"
#include "controls/say.h"
#include "controls/state.h"
#include "kit/dialog.h"
#include "kit/services.h"
#include "kit/testing.h"
#include "kit/winapi.h"
#include "rt/error.h"
#include "rt/runtime.h"
#include "rt/settings.h"
#include "rt/text.h"

namespace rbtest {

using rt::Args;
using rt::Value;

struct ControlsFixture : ::testing::Test {
  void SetUp() override {
    kit::Init();
    kit::ResetState();  // no settings of another test
    rt::ResetState();
    rb::ResetControlsState();
    static bool once = false;
    if (!once) {
      rt::registerStdlib();
      rb::registerControlsFunctions();
      rt::markProgramFunctions();
      once = true;
    }
    rt::callFunction("SETDIALOGESC", std::vector<Value>{Value(true)});
    rt::settings().dateFormat = "dd-mm-yyyy";  // as the program sets it at start
    rt::settings().century = true;
  }
};

// A bound variable: the get/set action of a control.
inline rt::BlockPtr bind(Value& var) {
  return rt::makeBlock([&var](Args a) {
    if (a.size() > 0) var = a[0];
    return var;
  });
}
inline Value block(std::function<Value(Args)> f) { return Value(rt::makeBlock(std::move(f))); }
// An object as an argument value.
inline Value obj(std::shared_ptr<rt::Object> o) { return Value(rt::ObjectPtr(std::move(o))); }
// The arguments given, then NILs up to n.
inline std::vector<Value> args(std::initializer_list<Value> v, size_t n) {
  std::vector<Value> a(v);
  a.resize(std::max(n, a.size()));
  return a;
}

// Lets posted messages (the deferred validation) through.
inline void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
inline void key(kit::HWND h, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(kit::WidgetOf(h), k, m);
  pump();
}
inline void type(kit::HWND h, const char* text) {
  QTest::keyClicks(kit::WidgetOf(h), text);
  pump();
}
// Runs the body once the dialog is running.
inline Value later(std::function<void(rb::TDialog&)> body) {
  return block([body](Args a) {
    auto d = a[0].as<rb::TDialog>();
    kittest::WhenShown(d->hWnd, [d, body](const kit::ModalEvent&) { body(*d); });
    return Value();
  });
}
inline kit::HWND item(rb::TDialog& d, int id) { return kit::GetDlgItem(d.hWnd, id); }

}  // namespace rbtest
