#include "printing/CupsWatcher.h"

#include <cups/cups.h>

#include <QCoreApplication>

std::string TCupsWatcher::Snapshot() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  const ipp_status_t status = cupsLastError();
  std::string snapshot;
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

TCupsWatcher::TCupsWatcher(std::function<void()> changed, std::chrono::milliseconds interval)
    // The first look is taken now, so that a change right after start-up is not missed.
    : Changed(std::move(changed)),
      Interval(interval),
      Thread([this, first = Snapshot()] { Run(first); }) {}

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
    lock.unlock();
    std::string now = Snapshot();
    if (now != last) {
      last = std::move(now);
      // A copy of the callback, so that a call still queued when the watcher goes is safe.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [changed = Changed] { changed(); }, Qt::QueuedConnection);
    }
    lock.lock();
  }
}
