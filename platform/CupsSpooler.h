// The system's print queues through CUPS: Qt's print support for the papers and the page
// geometry, libcups for what Qt lacks (device URIs, orientations, resolutions, job submission).
#pragma once

#include "platform/QtPrinting.h"
#include "platform/Spooler.h"

// The printer the user named: on the command line, else in the environment with CUPS's
// precedence, LPDEST, then PRINTER ("lp" in PRINTER names none); "" for none.
std::string PrinterNamedByUser();
// The printer named on the command line (UTF-8, "queue" or "queue/instance"); it goes before the
// environment's. "" for none.
void NamePrinterOnCommandLine(std::string name);

class TCupsSpooler : public TCapsSpooler {
 public:
  // CUPS has no hidden queues; instances are listed as "queue/instance".
  std::vector<TPrinterInfo> EnumPrinters() override;
  // The printer named on the command line, else CUPS's default (lpoptions, LPDEST, PRINTER, the
  // server's default); "" when there is none. A printer named on the command line, by LPDEST or
  // PRINTER that does not exist, or cannot be reached, raises
  // EPrinter saying which and why.
  std::string DefaultPrinterName() override;
  // Device URIs of the queues.
  std::vector<std::string> EnumPorts() override;
  void GetDriverAndPort(const std::string& device, std::string& driver, std::string& port) override;
  std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string& device) override;
  // Pages are rendered to PDF and handed to the queue at EndDoc. EPrinter tells a queue that
  // refuses jobs from one that is gone, a scheduler that cannot be reached and a failed transfer;
  // a stopped queue takes the job and holds it, which standard error is told.
  std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                         const THGlobal& devMode) override;

 protected:
  // The queue's papers (Qt's view of its driver) and orientations (libcups).
  TPrinterCaps ReadCaps(const std::string& device) override;
};
