// The spooler the program uses: CUPS's queues followed by the built-in PDF printer, which is always
// listed and is the default when CUPS has none.
#pragma once

#include <memory>
#include <string>

#include "printing/PdfSpooler.h"
#include "printing/PrintService.h"

class TSystemSpooler : public TPrintService {
 public:
  TSystemSpooler(std::unique_ptr<TPrintService> cups, std::unique_ptr<TPdfSpooler> pdf);

  // The built-in PDF printer (its folder and its last output file).
  TPdfSpooler& Pdf() { return *PdfPrinter; }

  // CUPS's queues (none when no CUPS server answers), then the PDF printer.
  std::vector<TQueue> Queues() override;
  // LPDEST or PRINTER naming the PDF printer selects it; else CUPS's default, else (when nobody
  // named a printer) the PDF printer. A named printer that is missing raises EPrinter.
  std::string DefaultQueue() override;
  std::vector<std::string> Ports() override;
  TQueueDriver Driver(const std::string& queue) override;
  bool Exists(const std::string& queue) override;
  TPrinterCaps Caps(const std::string& queue) override;
  std::unique_ptr<TPrintDevice> CreateDevice(const std::string& queue,
                                             const TPageSetup& setup) override;

 private:
  TPrintService& For(const std::string& queue);

  std::unique_ptr<TPrintService> Cups;
  std::unique_ptr<TPdfSpooler> PdfPrinter;
};

// CUPS and the PDF printer writing into `pdfFolder` ("" for ~/PDF).
std::unique_ptr<TSystemSpooler> CreateSystemSpooler(std::string pdfFolder = {});
