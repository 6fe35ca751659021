// The system's print queues through CUPS: Qt's print support for the papers and the page
// geometry, libcups for what Qt lacks (device URIs, orientations, resolutions, job submission).
#pragma once

#include <string>

#include "printing/PrintService.h"

// The printer the user named: on the command line, else in the environment with CUPS's
// precedence, LPDEST, then PRINTER ("lp" in PRINTER names none); "" for none.
std::string PrinterNamedByUser();
// The printer named on the command line (UTF-8, "queue" or "queue/instance"); it goes before the
// environment's. "" for none.
void NamePrinterOnCommandLine(std::string name);

class TCupsSpooler : public TPrintService {
 public:
  // CUPS has no hidden queues; instances are listed as "queue/instance".
  std::vector<TQueue> Queues() override;
  // The printer named on the command line, else CUPS's default (lpoptions, LPDEST, PRINTER, the
  // server's default); "" when there is none. A printer named on the command line, by LPDEST or
  // PRINTER that does not exist, or cannot be reached, raises EPrinter saying which and why.
  std::string DefaultQueue() override;
  // Device URIs of the queues.
  std::vector<std::string> Ports() override;
  TQueueDriver Driver(const std::string& queue) override;
  bool Exists(const std::string& queue) override;
  // The queue's papers (Qt's view of its driver) and orientations (libcups).
  TPrinterCaps Caps(const std::string& queue) override;
  // Pages are rendered to PDF and handed to the queue at EndDoc. EPrinter tells a queue that
  // refuses jobs from one that is gone, a scheduler that cannot be reached and a failed transfer;
  // a stopped queue takes the job and holds it, which standard error is told.
  std::unique_ptr<TPrintDevice> CreateDevice(const std::string& queue,
                                             const TPageSetup& setup) override;
};
