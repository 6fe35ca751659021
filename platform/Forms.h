// The application object: the message pump, the end request and the main-window hook chain.
// The windowed front end connects the pump to Qt's event loop.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>

inline constexpr std::uint32_t WM_WININICHANGE = 0x001A;

struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// A hook sees every message that reaches the main window; true means handled.
using TWindowHook = std::function<bool(TMessage&)>;

class TApplication {
 public:
  std::string Title;

  // Lets pending events run (the windowed front end's event loop). Raises EAbort once an end
  // signal has come, so that the work in hand is dropped as on any error.
  void ProcessMessages();
  // Asks the program to end when its message loop next runs.
  void Terminate();
  bool Terminated() const { return IsTerminated; }
  // Withdraws the end request, so that the program's windows started again in the same process
  // (by a test) start as a program does.
  void CancelTerminate() { IsTerminated = false; }

  // The signal that asked the program to end (SIGTERM, SIGINT or SIGHUP); 0 while none has.
  int EndSignal() const;
  // Notes `signal` as the end signal; safe in a signal handler.
  static void NoteEndSignal(int signal);

  int HookMainWindow(TWindowHook hook);
  void UnhookMainWindow(int id);
  // Offers `message` to the hooks, newest last, until one handles it.
  bool DispatchToHooks(TMessage& message);

  // Shows an exception that no handler caught (a form's creation or destruction handler) in the
  // application's error box, and the program goes on. EAbort is not shown.
  void HandleException(const std::exception& e);

  // Installed by the front end: what ProcessMessages and Terminate do besides the bookkeeping.
  std::function<void()> OnProcessMessages;
  std::function<void()> OnTerminate;
  // Installed by the front end: the windowed error box (until then, standard error).
  std::function<void(const std::exception&)> OnException;

 private:
  bool IsTerminated = false;
  int NextHookId = 1;
  std::map<int, TWindowHook> Hooks;
};

TApplication& Application();
