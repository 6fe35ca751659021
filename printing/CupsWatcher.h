// Keeps the program in step with the CUPS printer set while it runs. Queues added, removed or
// renamed, a new default, a device that moved, the scheduler going away or coming back: each is
// told to the watcher's owner through its callback, on the user-interface thread.
//
// It polls the destination list (one CUPS-Get-Printers request) on a thread of its own, so a
// scheduler that is slow to answer never holds up the window. A poll works with any scheduler the
// client reaches, also a private one named by CUPS_SERVER or a remote one, keeps no state on the
// server that a restart could lose, and sees default changes made in the user's lpoptions, which
// no server event reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TCupsWatcher {
 public:
  // Starts watching; a change is noticed within about `interval` and `changed` is called in the
  // event loop of the application object (QCoreApplication), which must exist.
  explicit TCupsWatcher(std::function<void()> changed,
                        std::chrono::milliseconds interval = std::chrono::seconds(2));
  // Stops watching; a call already posted is still made.
  ~TCupsWatcher();
  TCupsWatcher(const TCupsWatcher&) = delete;
  TCupsWatcher& operator=(const TCupsWatcher&) = delete;

  // What the destination list looks like now, as the watcher compares it: one line per queue or
  // instance with its name, whether it is the default and its device; a line of its own when no
  // scheduler answers.
  static std::string Snapshot();

 private:
  void Run(std::string last);

  std::function<void()> Changed;
  std::chrono::milliseconds Interval;
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Stopping = false;
  std::thread Thread;
};
