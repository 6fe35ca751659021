// A spooler with scriptable printers for the tests: visible and hidden printers, with or without
// orientation and paper-size support, with or without a paper list, and a printer set that can
// change at any time. Jobs are drawn on one recording device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "printer/Spooler.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/ScopedSpooler.h"

struct TFakePrinter {
  std::string Name;
  std::uint32_t Attributes = 0;
  std::string Driver = "Fake Driver";
  std::string Port = "LPT1:";
  // Device-mode defaults of the driver.
  std::uint32_t Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  std::int16_t Orientation = DMORIENT_PORTRAIT;
  std::int16_t PaperSize = DMPAPER_A4;
  // The driver's paper list, names whole.
  std::vector<std::uint16_t> PaperNumbers = {DMPAPER_A4, DMPAPER_A3, DMPAPER_LETTER};
  std::vector<std::string> PaperNames = {"A4", "A3", "Letter"};
  // When set, the driver reports this count (0 or -1) instead of the list: it has none.
  bool OverridePaperCount = false;
  int PaperCount = 0;
  // Printable area in portrait at 600 dpi; landscape swaps it.
  int Width = 4800;
  int Height = 7000;
  int Dpi = 600;
  std::vector<unsigned char> PrivateTail = {0xA5, 0x5A, 0x01, 0x02};
  bool CannotOpen = false;     // OpenPrinter fails
  bool RejectDevMode = false;  // DocumentProperties fails
  bool RefuseJobs = false;     // StartDoc fails
};

class TFakeSpooler : public TSpooler {
 public:
  std::vector<TFakePrinter> Printers;
  std::string Default;
  std::vector<std::string> Ports;
  TRecordingDevice Recorder;
  // When set, the jobs draw and measure on this device instead of the recorder (job events are
  // still recorded).
  TCanvasDevice* Surface = nullptr;
  // Calls into the driver, for tests that a step made none.
  int DocumentPropertiesCalls = 0;
  int PaperListCalls = 0;
  int EnumPrintersCalls = 0;
  // The device-mode head of the last DocumentProperties merge and of the last job.
  TDevMode LastMerged{};
  TDevMode LastJobDevMode{};
  bool FailEnumeration = false;

  TFakePrinter* Find(const std::string& name);

  std::vector<TPrinterInfo> EnumPrinters() override;
  std::string DefaultPrinterName() override { return Default; }
  std::vector<std::string> EnumPorts() override { return Ports; }
  void GetDriverAndPort(const std::string& device, std::string& driver, std::string& port) override;
  THGlobal DefaultDevMode(const std::string& device) override;
  std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string& device) override;
  int DocumentProperties(TPrinterHandle& printer, const std::string& device,
                         unsigned char* devMode) override;
  bool PaperList(const std::string& device, const std::string& port, const unsigned char* devMode,
                 std::vector<std::uint16_t>& numbers, std::vector<std::string>& names) override;
  std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                         const THGlobal& devMode) override;

 private:
  TFakePrinter& Existing(const std::string& name);
};

// A fresh fake spooler in use, with a printer object of its own, for the life of the guard.
class TFakeSpoolerGuard {
 public:
  TFakeSpoolerGuard() : TFakeSpoolerGuard(std::make_unique<TFakeSpooler>()) {}
  TFakeSpooler& operator*() { return *Fake; }
  TFakeSpooler* operator->() { return Fake; }

 private:
  explicit TFakeSpoolerGuard(std::unique_ptr<TFakeSpooler> fake)
      : Fake(fake.get()), InUse(std::move(fake)) {}

  TFakeSpooler* Fake;
  TScopedSpooler InUse;
};
