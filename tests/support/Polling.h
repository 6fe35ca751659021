// Waiting for what another process does (a print server, a program under test) by looking again
// until it has happened.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Checks `done` every `interval` until it holds or `timeout` has passed; returns whether it holds.
// The timeout only bounds the wait for something that is bound to happen: make it generous.
inline bool PollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(100)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}
