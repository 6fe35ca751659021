// For tests of windowed code: the program's application object around all tests of an executable,
// and bounded waits that keep events running.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/WidgetsApplication.h"

class TWidgetsTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "quillmoor-test";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<TWidgetsApplication>(argc, argv);
  }
  void TearDown() override { App.reset(); }

 private:
  std::unique_ptr<TWidgetsApplication> App;
};

// Registers TWidgetsTestEnvironment once per executable, however many test files ask.
inline bool UseWidgetsTestEnvironment() {
  static const bool registered =
      testing::AddGlobalTestEnvironment(new TWidgetsTestEnvironment) != nullptr;
  return registered;
}

// Runs events until `done` holds or `timeoutMs` has passed; returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs events for `ms` milliseconds.
inline void PumpEvents(int ms) {
  WaitUntil([] { return false; }, ms);
}

// Runs `action` on the first modal dialog of class T (a Q_OBJECT class) that shows, from inside its
// event loop. Watching stops when the action has run or the returned timer is destroyed.
template <typename T>
std::unique_ptr<QTimer> WhenModal(std::function<void(T&)> action) {
  auto timer = std::make_unique<QTimer>();
  QTimer* watch = timer.get();
  QObject::connect(watch, &QTimer::timeout, [watch, action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      watch->stop();
      action(*dialog);
    }
  });
  watch->start(10);
  return timer;
}
