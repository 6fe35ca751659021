// The printing service as its backends describe it: the queues, what each offers, and print
// devices that draw a job and hand it on. Backends: CUPS's queues, the built-in PDF printer, the
// two together as the program uses them, and the fakes of the tests.
#pragma once

#include <QList>
#include <QPageSize>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

struct TQueue {
  std::string Name;  // UTF-8; "queue" or "queue/instance"
  bool Hidden = false;
};

struct TQueueDriver {
  std::string Driver;  // make and model
  std::string Port;    // where the jobs go: a device URI, a folder
};

struct TPaper {
  std::int16_t Number;  // its standard number (QPageSize::windowsId), or 256 upward
  std::string Name;     // UTF-8, whole
  QPageSize Size;
};

// What a printer offers.
struct TPrinterCaps {
  std::vector<TPaper> Papers;  // in the printer's order; may be empty
  std::size_t DefaultPaper = 0;
  bool BothOrientations = false;
  bool DefaultLandscape = false;

  // The default paper; null without papers.
  const TPaper* Default() const;
  // The paper numbered `number` whose size has the key `key`, else the first numbered `number`;
  // null when none has the number.
  const TPaper* Find(std::int16_t number, const std::string& key) const;
};

// The first paper number for papers that have no standard one.
inline constexpr std::int16_t kFirstPrinterPaperNumber = 256;

// A printer's papers in its order with their numbers: QPageSize::windowsId for the first paper of
// each standard number, else (no standard number, or a variant such as a borderless one of a
// standard paper already listed) numbers from 256 upward in list order, stable while the
// printer's list is. No two papers share a number.
std::vector<TPaper> NumberPapers(const QList<QPageSize>& sizes);

// What a job is printed on.
struct TPageSetup {
  QPageSize Paper;  // one of the printer's papers; an invalid size means its default paper
  bool Landscape = false;
};

// The printable area in device pixels and the resolution.
struct TDeviceMetrics {
  int Width = 0;
  int Height = 0;
  int DpiX = 0;
  int DpiY = 0;
};

// A printer with one page set-up: measures always, prints once a document has been started. Every
// failure raises EPrinter with a message that says what went wrong.
class TPrintDevice {
 public:
  virtual ~TPrintDevice() = default;
  virtual TDeviceMetrics Metrics() = 0;
  virtual TCanvasDevice& Surface() = 0;
  virtual void StartDoc(const std::string& title) = 0;
  virtual void StartPage() = 0;
  virtual void EndPage() = 0;
  virtual void EndDoc() = 0;
  // Drops the open document without handing it to the printer; never raises.
  virtual void AbortDoc() = 0;
};

class TPrintService {
 public:
  virtual ~TPrintService() = default;

  // Every queue in the service's order; raises EOSError when the service cannot be asked.
  virtual std::vector<TQueue> Queues() = 0;
  // The default queue, or "" when there is none.
  virtual std::string DefaultQueue() = 0;
  // Port names in the service's order (duplicates possible).
  virtual std::vector<std::string> Ports() = 0;
  // Raises EPrinter when the queue is gone.
  virtual TQueueDriver Driver(const std::string& queue) = 0;
  virtual bool Exists(const std::string& queue) = 0;
  // What the queue offers now, asked afresh; raises EPrinter when it is gone.
  virtual TPrinterCaps Caps(const std::string& queue) = 0;
  // A device for measuring and printing on the queue; raises EPrinter when it is gone.
  virtual std::unique_ptr<TPrintDevice> CreateDevice(const std::string& queue,
                                                     const TPageSetup& setup) = 0;
};
