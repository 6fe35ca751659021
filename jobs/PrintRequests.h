// The front end's print commands, one at a time. While a command prints, the message pump can
// deliver another one (a drop, a menu command); it waits in a queue and runs when the running one
// has finished, so its question, its jobs and its completion message come after the running
// command's and never disturb its state.
#pragma once

#include <functional>

// A whole print command: question, request and completion message. True when it did all it was
// asked (every file printed).
using TPrintCommand = std::function<bool()>;

// Runs `command` now, followed by the commands queued while it ran; or, while a command is
// running, queues it and returns at once. An exception leaving a command is shown by the
// application's error box, and the queue goes on. Returns the result of `command` when it ran now,
// false when it failed or was queued.
bool RunPrintCommand(TPrintCommand command);

// The commands queued behind the running one.
int WaitingPrintCommands();
