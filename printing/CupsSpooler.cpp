#include "printing/CupsSpooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/SysUtils.h"
#include "printing/PdfPrintDevice.h"

namespace {

constexpr int kPreferredResolution = 600;

// One queue (or instance) as libcups describes it, freed on destruction.
class TCupsDest {
 public:
  // Null dest when the queue does not exist (or the server does not answer).
  explicit TCupsDest(const std::string& device) {
    const auto slash = device.find('/');
    const std::string name = device.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : device.substr(slash + 1);
    Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(),
                            instance.empty() ? nullptr : instance.c_str());
  }
  ~TCupsDest() {
    if (Info) cupsFreeDestInfo(Info);
    if (Dest) cupsFreeDests(1, Dest);
  }
  TCupsDest(const TCupsDest&) = delete;
  TCupsDest& operator=(const TCupsDest&) = delete;

  explicit operator bool() const { return Dest != nullptr; }
  std::string Queue() const { return Dest->name; }
  std::string Option(const char* name) const {
    const char* value = cupsGetOption(name, Dest->num_options, Dest->options);
    return value ? value : "";
  }
  ipp_attribute_t* Supported(const char* attribute) {
    return Details() ? cupsFindDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, attribute) : nullptr;
  }
  ipp_attribute_t* Default(const char* attribute) {
    return Details() ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, Dest, Info, attribute) : nullptr;
  }

 private:
  bool Details() {
    if (!Info) Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, Dest);
    return Info != nullptr;
  }
  cups_dest_t* Dest = nullptr;
  cups_dinfo_t* Info = nullptr;
};

// Whether a scheduler answers at the server the client is configured for (CUPS_SERVER, the
// client configuration, the local socket).
bool SchedulerAnswers() {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return false;
  httpClose(http);
  return true;
}

std::string Unreachable() {
  return std::string("印刷スケジューラー ") + cupsServer() + " に接続できません";
}

// Why a queue that was there cannot be found now.
std::string WhyGone() {
  return SchedulerAnswers() ? "キューがありません" : Unreachable();
}

[[noreturn]] void RaiseGone(const std::string& device) {
  throw EPrinter("プリンター「" + device + "」は使用できなくなりました: " + WhyGone());
}

// What went wrong when `queue` did not take a job, told apart by asking again: the scheduler is
// gone, the queue is gone, the queue refuses jobs, or the transfer itself failed.
std::string JobFailure(const std::string& queue, ipp_status_t status, const std::string& detail) {
  if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
    return "キューが印刷ジョブを受け付けていません";
  if (!SchedulerAnswers()) return Unreachable();
  if (!TCupsDest(queue)) return WhyGone();
  return "印刷ジョブを渡せませんでした (" + detail + ")";
}

// Every destination of the server, freed on destruction.
class TCupsDests {
 public:
  TCupsDests() {
    Count = cupsGetDests2(CUPS_HTTP_DEFAULT, &Dests);
    const ipp_status_t status = cupsLastError();
    if (Count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE &&
        status != IPP_STATUS_ERROR_NOT_FOUND)
      throw EOSError(std::string("CUPS: ") + cupsLastErrorString(), status);
  }
  ~TCupsDests() { cupsFreeDests(Count, Dests); }
  TCupsDests(const TCupsDests&) = delete;
  TCupsDests& operator=(const TCupsDests&) = delete;
  const cups_dest_t* begin() const { return Dests; }
  const cups_dest_t* end() const { return Dests + Count; }

 private:
  cups_dest_t* Dests = nullptr;
  int Count = 0;
};

bool HasValue(ipp_attribute_t* attribute, int value) {
  for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
    if (ippGetInteger(attribute, i) == value) return true;
  return false;
}

TPrinterCaps QueueCaps(const std::string& device, TCupsDest& dest) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(device));
  if (info.isNull()) RaiseGone(device);
  TPrinterCaps caps;
  caps.Papers = NumberPapers(info.supportedPageSizes());
  const QString defaultKey = info.defaultPageSize().key();
  for (std::size_t i = 0; i < caps.Papers.size(); ++i)
    if (caps.Papers[i].Size.key() == defaultKey) caps.DefaultPaper = i;
  ipp_attribute_t* orientations = dest.Supported(CUPS_ORIENTATION);
  caps.BothOrientations =
      HasValue(orientations, IPP_ORIENT_PORTRAIT) && HasValue(orientations, IPP_ORIENT_LANDSCAPE);
  if (HasValue(dest.Default(CUPS_ORIENTATION), IPP_ORIENT_LANDSCAPE)) caps.DefaultLandscape = true;
  return caps;
}

// 600 dpi where the queue offers it (or says nothing), else its default resolution.
int QueueResolution(TCupsDest& dest) {
  auto dpi = [](ipp_attribute_t* attribute, int i) {
    int y;
    ipp_res_t units;
    const int x = ippGetResolution(attribute, i, &y, &units);
    return units == IPP_RES_PER_CM ? x * 254 / 100 : x;
  };
  ipp_attribute_t* supported = dest.Supported("printer-resolution");
  if (!supported || ippGetCount(supported) == 0) return kPreferredResolution;
  for (int i = 0; i < ippGetCount(supported); ++i)
    if (dpi(supported, i) == kPreferredResolution) return kPreferredResolution;
  ipp_attribute_t* standard = dest.Default("printer-resolution");
  const int chosen = standard ? dpi(standard, 0) : dpi(supported, 0);
  return chosen > 0 ? chosen : kPreferredResolution;
}

// Writes each job into a nameless temporary file and hands it to the queue.
class TCupsOutput : public TPdfOutput {
 public:
  TCupsOutput(std::string device, const QPageLayout& layout)
      : Device(std::move(device)),
        Media(layout.pageSize().key().toStdString()),
        Landscape(layout.orientation() == QPageLayout::Landscape) {}

  int Open(const std::string&) override {
    TCupsDest dest(Device);
    if (!dest) RaiseGone(Device);
    if (dest.Option("printer-is-accepting-jobs") == "false")
      throw EPrinter("プリンター「" + Device + "」: キューが印刷ジョブを受け付けていません");
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmoor-XXXXXX.pdf";
    const int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) throw EPrinter("印刷ジョブを準備できません: " + path + ": " + std::strerror(errno));
    // Nameless from the start: however the program ends, the file goes with its descriptor.
    ::unlink(path.c_str());
    return fd;
  }

  void Deliver(int fd, const std::string& title) override {
    cups_option_t* options = nullptr;
    int count = cupsAddOption("media", Media.c_str(), 0, &options);
    if (Landscape) count = cupsAddOption("landscape", "", count, &options);
    const std::string queue = Device.substr(0, Device.find('/'));
    // libcups reads the file by name, in this process.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(),
                                   count, options);
    const ipp_status_t status = cupsLastError();
    const std::string detail = cupsLastErrorString();
    cupsFreeOptions(count, options);
    if (job == 0)
      throw EPrinter("プリンター「" + Device + "」: " + JobFailure(Device, status, detail));
    // As lp does: a stopped queue holds the job, and the user hears why nothing comes out.
    if (TCupsDest(Device).Option("printer-state") == std::to_string(IPP_PSTATE_STOPPED))
      std::cerr << "プリンター「" << Device << "」は停止しています。ジョブ " << job
                << " はキューが再開されるまで待機します" << std::endl;
  }

  void Discard(int) noexcept override {}

 private:
  std::string Device;
  std::string Media;
  bool Landscape;
};

}  // namespace

std::vector<TQueue> TCupsSpooler::Queues() {
  std::vector<TQueue> queues;
  for (const cups_dest_t& dest : TCupsDests()) {
    std::string name = dest.name;
    if (dest.instance) name += std::string("/") + dest.instance;
    queues.push_back({name, false});
  }
  return queues;
}

namespace {

std::string& PrinterNamedOnCommandLine() {
  static std::string name;
  return name;
}

}  // namespace

void NamePrinterOnCommandLine(std::string name) {
  PrinterNamedOnCommandLine() = std::move(name);
}

std::string PrinterNamedByUser() {
  if (!PrinterNamedOnCommandLine().empty()) return PrinterNamedOnCommandLine();
  const char* lpdest = std::getenv("LPDEST");
  if (lpdest && *lpdest) return lpdest;
  const char* printer = std::getenv("PRINTER");
  if (printer && *printer && std::string(printer) != "lp") return printer;
  return "";
}

std::string TCupsSpooler::DefaultQueue() {
  const std::string& given = PrinterNamedOnCommandLine();
  if (!given.empty()) {
    if (TCupsDest(given)) return given;
    throw EPrinter("プリンター「" + given + "」(-P で指定): " + WhyGone());
  }
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) {
    // A printer the user named is meant, and no other may take its place.
    const std::string named = PrinterNamedByUser();
    if (named.empty()) return "";
    const char* variable = std::getenv("LPDEST") && *std::getenv("LPDEST") ? "LPDEST" : "PRINTER";
    throw EPrinter("プリンター「" + named + "」(" + variable + " で指定): " + WhyGone());
  }
  std::string name = dest->name;
  if (dest->instance) name += std::string("/") + dest->instance;
  cupsFreeDests(1, dest);
  return name;
}

std::vector<std::string> TCupsSpooler::Ports() {
  std::vector<std::string> ports;
  for (const cups_dest_t& dest : TCupsDests()) {
    const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options);
    if (uri) ports.emplace_back(uri);
  }
  return ports;
}

TQueueDriver TCupsSpooler::Driver(const std::string& queue) {
  TCupsDest dest(queue);
  if (!dest) RaiseGone(queue);
  return {dest.Option("printer-make-and-model"), dest.Option("device-uri")};
}

bool TCupsSpooler::Exists(const std::string& queue) {
  return static_cast<bool>(TCupsDest(queue));
}

TPrinterCaps TCupsSpooler::Caps(const std::string& queue) {
  TCupsDest dest(queue);
  if (!dest) RaiseGone(queue);
  return QueueCaps(queue, dest);
}

std::unique_ptr<TPrintDevice> TCupsSpooler::CreateDevice(const std::string& device,
                                                         const TPageSetup& setup) {
  TCupsDest dest(device);
  if (!dest) RaiseGone(device);
  // Qt's view of the queue gives the printable area. A QPrinter whose queue is gone falls back to
  // PDF output without a word: that is the queue being gone.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(QString::fromStdString(device));
  if (printer.outputFormat() != QPrinter::NativeFormat ||
      printer.printerName() != QString::fromStdString(device))
    RaiseGone(device);
  printer.setPageOrientation(QPageLayout::Portrait);
  if (setup.Paper.isValid()) printer.setPageSize(setup.Paper);
  // The queue's own margins, not Qt's default ones. Qt reports them for the sheet upright; in
  // landscape the content turns a quarter counter-clockwise, so the sheet's left edge is on top.
  const QPageLayout portrait = printer.pageLayout();
  QMarginsF margins = portrait.minimumMargins();
  const QPageLayout::Orientation orientation =
      setup.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  if (orientation == QPageLayout::Landscape)
    margins = QMarginsF(margins.bottom(), margins.left(), margins.top(), margins.right());
  const QPageLayout layout(portrait.pageSize(), orientation, margins, portrait.units(), margins);
  return std::make_unique<TPdfPrintDevice>(layout, QueueResolution(dest),
                                           std::make_unique<TCupsOutput>(device, layout));
}
