// Benchmarks act inside the modal loops they open through the kit's modal hook: the action is
// posted to the loop once its window is up, never run from a timer.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>

#include "kit/modal.h"

namespace benchkit {

// Runs act from the first modal loop `is` accepts, once its window is up. Replaces the hook a
// previous call set.
inline void whenShown(std::function<bool(const kit::ModalEvent&)> is, std::function<void()> act) {
  auto pending = std::make_shared<bool>(true);
  kit::SetModalHook([is = std::move(is), act = std::move(act), pending](const kit::ModalEvent& e) {
    if (!*pending || e.phase != kit::ModalEvent::Phase::Shown || !is(e)) return;
    *pending = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), act, Qt::QueuedConnection);
  });
}

}  // namespace benchkit
