// The spooler the program uses: CUPS's queues followed by the built-in PDF printer, which is always
// listed and is the default when CUPS has none.
#pragma once

#include <memory>
#include <string>

#include "platform/PdfSpooler.h"
#include "platform/Spooler.h"

class TSystemSpooler : public TSpooler {
 public:
  TSystemSpooler(std::unique_ptr<TSpooler> cups, std::unique_ptr<TPdfSpooler> pdf);

  // The built-in PDF printer (its folder and its last output file).
  TPdfSpooler& Pdf() { return *PdfPrinter; }

  // CUPS's queues (none when no CUPS server answers), then the PDF printer.
  std::vector<TPrinterInfo> EnumPrinters() override;
  // LPDEST or PRINTER naming the PDF printer selects it; else CUPS's default, else (when nobody
  // named a printer) the PDF printer. A named printer that is missing raises EPrinter.
  std::string DefaultPrinterName() override;
  std::vector<std::string> EnumPorts() override;
  void GetDriverAndPort(const std::string& device, std::string& driver, std::string& port) override;
  THGlobal DefaultDevMode(const std::string& device) override;
  std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string& device) override;
  int DocumentProperties(TPrinterHandle& printer, const std::string& device,
                         unsigned char* devMode) override;
  int DeviceCapabilities(const std::string& device, const std::string& port, int capability,
                         void* output, const unsigned char* devMode) override;
  std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                         const THGlobal& devMode) override;

 private:
  TSpooler& For(const std::string& device);

  std::unique_ptr<TSpooler> Cups;
  std::unique_ptr<TPdfSpooler> PdfPrinter;
};

// CUPS and the PDF printer writing into `pdfFolder` ("" for ~/PDF).
std::unique_ptr<TSystemSpooler> CreateSystemSpooler(std::string pdfFolder = {});
