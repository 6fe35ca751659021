// The application object of the windowed program. It runs Qt on the offscreen platform when there
// is no display, connects the platform layer's message dialogs, message pump and end request to
// Qt, and shows every exception that an event handler lets escape in the error box; the program
// then goes on.
#pragma once

#include <QApplication>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();

// Unless QT_QPA_PLATFORM names a platform, makes Qt use its offscreen platform without a display,
// and also when the display named does not answer. Takes effect for an application object created
// afterwards; TWidgetsApplication calls it.
void SelectQtPlatform();

// The signals that end the program: the job in hand is aborted, and the program ends with 128 +
// the signal's number.
inline constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Notes the end signals in the application object (TApplication::EndSignal) instead of dying of
// them. TWidgetsApplication calls it.
void CatchEndSignals();

class TWidgetsApplication : public QApplication {
 public:
  TWidgetsApplication(int& argc, char** argv);
  ~TWidgetsApplication() override;

  // True on a platform without a screen a person looks at: dialogs then write to standard error.
  bool Headless() const;

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs the message loop until the end request; returns at once when it came before.
  int Run();

  // A steady clock in milliseconds.
  using TPumpClock = std::function<std::chrono::milliseconds()>;
  // Replaces the clock that spaces the message pumps (tests move time themselves); an empty one
  // puts back the steady clock. The next pump runs. Returns the clock replaced.
  TPumpClock SetPumpClock(TPumpClock clock);

 private:
  // Runs pending events unless the last pump that ran ended less than kPumpInterval ago.
  void Pump();

  TPumpClock PumpClock;
  std::optional<std::chrono::milliseconds> LastPump;
};
