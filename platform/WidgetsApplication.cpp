#include "platform/WidgetsApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/WidgetsDialogs.h"

namespace {

constexpr std::chrono::milliseconds kPumpInterval(10);

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Runs before QApplication's constructor, which loads the platform.
int& SelectPlatform(int& argc) {
  SelectQtPlatform();
  return argc;
}

int WakePipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  const int saved = errno;
  TApplication::NoteEndSignal(signal);
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(WakePipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CatchEndSignals() {
  if (WakePipe[0] < 0 && ::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  // A second signal ends the program at once, should the first not get through.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
}

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void SelectQtPlatform() {
  if (IsSet("QT_QPA_PLATFORM")) return;
  if (!HasDisplay())
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  else  // Qt tries these in turn: a display that does not answer (a stale DISPLAY) ends offscreen.
    setenv("QT_QPA_PLATFORM", IsSet("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen",
           1);
}

TWidgetsApplication::TWidgetsApplication(int& argc, char** argv)
    : QApplication(SelectPlatform(argc), argv) {
  // The program ends on the end request only (the main window's close makes one). Qt's own rule,
  // to quit when the last window closes, would end it whenever a dialog closes while the main
  // window is a tool window, which Qt does not count.
  setQuitOnLastWindowClosed(false);
  if (Headless()) {
    SetMessageDlgHandler({});
    SetErrorBoxHandler({});
  } else {
    SetMessageDlgHandler(WindowedMessageDlg);
    SetErrorBoxHandler(WindowedErrorBox);
  }
  // The engine pumps before every line; a pump costs more than a line, and the window needs it
  // far less often, so pumps within kPumpInterval of the last one are skipped.
  Application().OnProcessMessages = [this] { Pump(); };
  // An end signal ends the message loop; a job in hand ends at its next pump.
  CatchEndSignals();
  auto* wake = new QSocketNotifier(WakePipe[0], QSocketNotifier::Read, this);
  connect(wake, &QSocketNotifier::activated, this, [] {
    char bytes[16];
    while (::read(WakePipe[0], bytes, sizeof bytes) > 0) {
    }
    Application().Terminate();
  });
  // Posted, so that a request made before the loop runs ends the loop as soon as it starts.
  Application().OnTerminate = [this] {
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  };
}

TWidgetsApplication::~TWidgetsApplication() {
  Application().OnProcessMessages = nullptr;
  Application().OnTerminate = nullptr;
  SetMessageDlgHandler({});
  SetErrorBoxHandler({});
}

bool TWidgetsApplication::Headless() const {
  return platformName() == "offscreen" || platformName() == "minimal";
}

bool TWidgetsApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}

TWidgetsApplication::TPumpClock TWidgetsApplication::SetPumpClock(TPumpClock clock) {
  LastPump.reset();
  return std::exchange(PumpClock, std::move(clock));
}

void TWidgetsApplication::Pump() {
  const auto now = [this] {
    return PumpClock ? PumpClock()
                     : std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch());
  };
  if (LastPump && now() - *LastPump < kPumpInterval) return;
  QCoreApplication::processEvents();
  LastPump = now();
}

int TWidgetsApplication::Run() {
  // A pump that ran after the request may have taken its quit already.
  if (Application().Terminated()) return 0;
  return exec();
}
