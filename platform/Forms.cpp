/*
 * Holds the one application object; a signal handler only sets a flag, which ProcessMessages turns
 * into an EAbort that HandleException drops silently.
 */
#include "platform/Forms.h"

#include <csignal>
#include <iostream>

#include "platform/SysUtils.h"

TApplication& Application() {
  static TApplication application;
  return application;
}

namespace {

volatile std::sig_atomic_t PendingEndSignal = 0;

}  // namespace

void TApplication::ProcessMessages() {
  if (OnProcessMessages) OnProcessMessages();
  // Tested after the pump, so a signal arriving while events run counts too; the flag stays set
  // and later calls throw again.
  if (PendingEndSignal) throw EAbort();
}

int TApplication::EndSignal() const {
  return PendingEndSignal;
}

void TApplication::NoteEndSignal(int signal) {
  PendingEndSignal = signal;
}

void TApplication::Terminate() {
  IsTerminated = true;
  if (OnTerminate) OnTerminate();
}

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (OnException)
    OnException(e);
  else
    std::cerr << Title << ": " << e.what() << std::endl;
}

int TApplication::HookMainWindow(TWindowHook hook) {
  // Ids only grow, so the map's order is the order of hooking.
  const int id = NextHookId++;
  Hooks.emplace(id, std::move(hook));
  return id;
}

void TApplication::UnhookMainWindow(int id) {
  Hooks.erase(id);
}

bool TApplication::DispatchToHooks(TMessage& message) {
  for (auto& [id, hook] : Hooks)
    if (hook(message)) return true;
  return false;
}
