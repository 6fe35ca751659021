/*
 * Runs print commands strictly one after another: a call that arrives while one is running only
 * queues its command, and the outermost call drains the queue before it returns.
 */
#include "jobs/PrintRequests.h"

#include <deque>
#include <exception>

#include "platform/Forms.h"

namespace {

bool Running = false;
std::deque<TPrintCommand> Waiting;

// Runs one command; an exception is shown where the platform shows unhandled ones.
bool RunShowingErrors(const TPrintCommand& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    Application().HandleException(e);
    return false;
  }
}

}  // namespace

bool RunPrintCommand(TPrintCommand command) {
  if (Running) {
    Waiting.push_back(std::move(command));
    return false;
  }
  Running = true;
  const bool done = RunShowingErrors(command);
  while (!Waiting.empty()) {
    // Taken off the queue before it runs, since running it may append to Waiting.
    const TPrintCommand next = std::move(Waiting.front());
    Waiting.pop_front();
    RunShowingErrors(next);
  }
  Running = false;
  return done;
}

int WaitingPrintCommands() {
  return static_cast<int>(Waiting.size());
}
