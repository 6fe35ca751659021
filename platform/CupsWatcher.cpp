/*
 * Polls the CUPS queues from a thread of its own and compares each textual snapshot with the last
 * one. A difference queues a settings-change message, which the user-interface thread hands to the
 * application's hooks. The thread starts in the constructor and is joined in the destructor, with
 * Mutex guarding the Stopping flag between them.
 */
#include "platform/CupsWatcher.h"

#include <cups/cups.h>

#include <QCoreApplication>

#include "platform/Forms.h"

namespace {

// Runs on the user-interface thread, inside its event loop.
void DeliverSettingsChange() {
  TMessage message;
  message.Msg = WM_WININICHANGE;
  Application().DispatchToHooks(message);
}

}  // namespace

std::string TCupsWatcher::Snapshot() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  const ipp_status_t status = cupsLastError();
  std::string snapshot;
  // A count of 0 comes from an empty queue list as well as from a failed request; the marker keeps
  // the two apart, so losing the scheduler registers as a change.
  if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND)
    snapshot = "no scheduler\n";
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options);
    snapshot += std::string(dest.name) + '\t' + (dest.instance ? dest.instance : "") + '\t' +
                (dest.is_default ? "default" : "") + '\t' + (uri ? uri : "") + '\n';
  }
  cupsFreeDests(count, dests);
  return snapshot;
}

TCupsWatcher::TCupsWatcher(std::chrono::milliseconds interval)
    // The first look is taken now, so that a change right after start-up is not missed.
    : Interval(interval), Thread([this, first = Snapshot()] { Run(first); }) {}

TCupsWatcher::~TCupsWatcher() {
  {
    const std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Wake.notify_all();
  Thread.join();
}

void TCupsWatcher::Run(std::string last) {
  std::unique_lock<std::mutex> lock(Mutex);
  while (!Wake.wait_for(lock, Interval, [this] { return Stopping; })) {
    // Unlocked during the query, so the destructor can set Stopping meanwhile; wait_for tests the
    // flag before sleeping, so that stop is not missed.
    lock.unlock();
    std::string now = Snapshot();
    if (now != last) {
      last = std::move(now);
      QMetaObject::invokeMethod(QCoreApplication::instance(), DeliverSettingsChange,
                                Qt::QueuedConnection);
    }
    lock.lock();
  }
}
