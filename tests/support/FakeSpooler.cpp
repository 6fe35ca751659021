/*
 * Answers spooler calls from the scripted Printers list, looked up by name on each call, so a test
 * can change the set between calls. Unknown names raise EPrinter where a driver, device mode or
 * print device is requested, but come back as null, -1 or false from the calls that report failure
 * by result. CreateDC hands out a device that records its job events in the spooler's Recorder, so
 * the spooler must outlive it.
 */
#include "tests/support/FakeSpooler.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"
#include "printer/Printers.h"

namespace {

class TFakeHandle : public TPrinterHandle {};

class TFakePrintDevice : public TPrintDevice {
 public:
  TFakePrintDevice(TFakeSpooler& spooler, const TFakePrinter& printer, const TDevMode& mode)
      : Spooler(spooler), Printer(printer), Mode(mode) {}

  TDeviceMetrics Metrics() override {
    const bool landscape = Mode.dmOrientation == DMORIENT_LANDSCAPE;
    // Landscape swaps the sides: the default 4800 x 7000 becomes 7000 x 4800.
    return {landscape ? Printer.Height : Printer.Width, landscape ? Printer.Width : Printer.Height,
            Printer.Dpi, Printer.Dpi};
  }
  TCanvasDevice& Surface() override {
    // Chosen anew at each call, so setting Surface redirects even a device already created.
    return Spooler.Surface != nullptr ? *Spooler.Surface : Spooler.Recorder;
  }
  void StartDoc(const std::string& title) override {
    // Refused before anything is stored, so a refused job leaves neither a StartDoc record nor a
    // changed LastJobDevMode.
    if (Printer.RefuseJobs) throw EPrinter("The queue " + Printer.Name + " refuses jobs");
    Spooler.LastJobDevMode = Mode;
    Spooler.Recorder.Record(TCallKind::StartDoc, title);
  }
  void StartPage() override { Spooler.Recorder.Record(TCallKind::StartPage); }
  void EndPage() override { Spooler.Recorder.Record(TCallKind::EndPage); }
  void EndDoc() override { Spooler.Recorder.Record(TCallKind::EndDoc); }
  void AbortDoc() override { Spooler.Recorder.Record(TCallKind::AbortDoc); }

 private:
  TFakeSpooler& Spooler;
  // A copy, unlike the spooler: Printers may grow or shrink while the job runs.
  TFakePrinter Printer;
  TDevMode Mode;
};

}  // namespace

// The pointer leads into the Printers vector and dangles once that reallocates. With duplicate
// names the first wins.
TFakePrinter* TFakeSpooler::Find(const std::string& name) {
  auto found = std::find_if(Printers.begin(), Printers.end(),
                            [&](const TFakePrinter& p) { return p.Name == name; });
  return found == Printers.end() ? nullptr : &*found;
}

TFakePrinter& TFakeSpooler::Existing(const std::string& name) {
  TFakePrinter* printer = Find(name);
  if (printer == nullptr) throw EPrinter("The printer " + name + " does not exist");
  return *printer;
}

std::vector<TPrinterInfo> TFakeSpooler::EnumPrinters() {
  // Counted before the scripted failure, so failed calls count too.
  ++EnumPrintersCalls;
  if (FailEnumeration) RaiseOSError(5, "EnumPrinters");
  std::vector<TPrinterInfo> result;
  for (const TFakePrinter& p : Printers) result.push_back({p.Name, p.Attributes});
  return result;
}

void TFakeSpooler::GetDriverAndPort(const std::string& device, std::string& driver,
                                    std::string& port) {
  const TFakePrinter& printer = Existing(device);
  driver = printer.Driver;
  port = printer.Port;
}

THGlobal TFakeSpooler::DefaultDevMode(const std::string& device) {
  const TFakePrinter& printer = Existing(device);
  // Fields not set below stay zero.
  TDevMode head{};
  head.dmFields = printer.Fields;
  head.dmOrientation = printer.Orientation;
  head.dmPaperSize = printer.PaperSize;
  return MakeDevModeBlock(head, printer.PrivateTail);
}

std::unique_ptr<TPrinterHandle> TFakeSpooler::OpenPrinter(const std::string& device) {
  const TFakePrinter* printer = Find(device);
  if (printer == nullptr || printer->CannotOpen) return nullptr;
  return std::make_unique<TFakeHandle>();
}

int TFakeSpooler::DocumentProperties(TPrinterHandle&, const std::string& device,
                                     unsigned char* devMode) {
  ++DocumentPropertiesCalls;
  const TFakePrinter* printer = Find(device);
  if (printer == nullptr || printer->RejectDevMode) return -1;
  TDevMode head = ReadDevMode(devMode);
  // An orientation that is neither value falls back to the printer's default; the merged head then
  // overwrites the caller's block.
  if (head.dmOrientation != DMORIENT_PORTRAIT && head.dmOrientation != DMORIENT_LANDSCAPE)
    head.dmOrientation = printer->Orientation;
  WriteDevMode(devMode, head);
  LastMerged = head;
  return 1;
}

bool TFakeSpooler::PaperList(const std::string& device, const std::string&, const unsigned char*,
                             std::vector<std::uint16_t>& numbers, std::vector<std::string>& names) {
  ++PaperListCalls;
  // Cleared first, so a false return leaves both lists empty rather than holding an earlier
  // printer's papers.
  numbers.clear();
  names.clear();
  const TFakePrinter* printer = Find(device);
  if (printer == nullptr || printer->OverridePaperCount || printer->PaperNumbers.empty())
    return false;
  numbers = printer->PaperNumbers;
  names = printer->PaperNames;
  // Keeps the lists parallel: three numbers with two names give an empty third name, and surplus
  // names are dropped.
  names.resize(numbers.size());
  return true;
}

std::unique_ptr<TPrintDevice> TFakeSpooler::CreateDC(const std::string& device,
                                                     const THGlobal& devMode) {
  const TFakePrinter& printer = Existing(device);
  return std::make_unique<TFakePrintDevice>(*this, printer, ReadDevMode(GlobalLock(devMode)));
}
