#include "platform/Forms.h"

#include <iostream>

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::ProcessMessages() {
  if (OnProcessMessages) OnProcessMessages();
}

void TApplication::Terminate() {
  IsTerminated = true;
  if (OnTerminate) OnTerminate();
}

void TApplication::HandleException(const std::exception& e) {
  if (OnException)
    OnException(e);
  else
    std::cerr << Title << ": " << e.what() << std::endl;
}

int TApplication::HookMainWindow(TWindowHook hook) {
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
