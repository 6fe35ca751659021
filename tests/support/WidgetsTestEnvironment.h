// For tests of windowed code: the program's application object around all tests of an executable,
// and bounded waits that keep events running.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/WidgetsApplication.h"

// A modal dialog that nothing answers would hold a test in the dialog's event loop for ever: one
// that stays the active modal window for kModalLimitMs fails the current test, naming the dialog,
// and is closed, so that the code that opened it goes on.
class TModalWatch : public QObject {
 public:
  static constexpr int kModalLimitMs = 60000;

  TModalWatch() {
    connect(&Tick, &QTimer::timeout, this, [this] { Look(); });
    Tick.start(200);
  }

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != Seen) {
      Seen = modal;
      Since.start();
      return;
    }
    if (!modal || Since.elapsed() < kModalLimitMs) return;
    ADD_FAILURE() << "the modal " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\" stayed open for "
                  << kModalLimitMs / 1000 << " s: nothing answered it";
    Seen = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }

  QTimer Tick;
  QPointer<QWidget> Seen;
  QElapsedTimer Since;
};

class TWidgetsTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "quillmoor-test";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<TWidgetsApplication>(argc, argv);
    Watch = std::make_unique<TModalWatch>();
  }
  void TearDown() override {
    Watch.reset();
    App.reset();
  }

 private:
  std::unique_ptr<TWidgetsApplication> App;
  std::unique_ptr<TModalWatch> Watch;
};

// Registers TWidgetsTestEnvironment once per executable, however many test files ask.
inline bool UseWidgetsTestEnvironment() {
  static const bool registered =
      testing::AddGlobalTestEnvironment(new TWidgetsTestEnvironment) != nullptr;
  return registered;
}

// Runs events until `done` holds or `timeoutMs` has passed; returns whether it holds. The time
// limit only bounds the wait for what is bound to happen, on a loaded machine too: make it
// generous.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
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
