// The spooler over the printing service: the service's typed records as the printer object takes
// them, a device-mode block per printer (the published head, with the page-size key of the paper
// in the private part, since two papers may share a number) and the driver's paper list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "printer/DevMode.h"
#include "printer/Spooler.h"
#include "printing/PrintService.h"

// The default device-mode block of a printer.
THGlobal MakeDevMode(const TPrinterCaps& caps);
// Checks a block against the printer and corrects it in place: dmFields as the printer supports,
// an unknown paper or orientation becomes the printer's default. -1 for a block not of this kind.
int MergeDevMode(const TPrinterCaps& caps, unsigned char* devMode);
// The page set-up a block selects (the printer's default paper for a block that names none).
TPageSetup SelectedSetup(const TPrinterCaps& caps, const THGlobal& devMode);

// Every call that reads a printer asks the service afresh, so that a printer that changed is seen.
class TQueueSpooler : public TSpooler {
 public:
  explicit TQueueSpooler(std::unique_ptr<TPrintService> service);

  TPrintService& Service() { return *Queues; }

  std::vector<TPrinterInfo> EnumPrinters() override;
  std::string DefaultPrinterName() override;
  std::vector<std::string> EnumPorts() override;
  void GetDriverAndPort(const std::string& device, std::string& driver, std::string& port) override;
  // Raises EPrinter when the printer is gone.
  THGlobal DefaultDevMode(const std::string& device) override;
  std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string& device) override;
  // -1 when the printer is gone or the block is not of this kind.
  int DocumentProperties(TPrinterHandle& printer, const std::string& device,
                         unsigned char* devMode) override;
  // One reading of the printer answers numbers and names.
  bool PaperList(const std::string& device, const std::string& port, const unsigned char* devMode,
                 std::vector<std::uint16_t>& numbers, std::vector<std::string>& names) override;
  std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                         const THGlobal& devMode) override;

 private:
  std::unique_ptr<TPrintService> Queues;
};

// The spooler over `service`, to put in use with SetSpooler.
std::unique_ptr<TSpooler> SpoolerOver(std::unique_ptr<TPrintService> service);
