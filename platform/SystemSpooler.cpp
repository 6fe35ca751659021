/*
 * Presents two spoolers, CUPS and the built-in PDF printer, as one. Calls about a particular
 * printer go through For, which picks the spooler by the printer's name and lets its results and
 * exceptions pass unchanged. The listings ask both and put the PDF printer's entries last, so a
 * CUPS service that cannot be asked shortens them instead of failing them.
 */
#include "platform/SystemSpooler.h"

#include "platform/CupsSpooler.h"
#include "platform/SysUtils.h"

TSystemSpooler::TSystemSpooler(std::unique_ptr<TSpooler> cups, std::unique_ptr<TPdfSpooler> pdf)
    : Cups(std::move(cups)), PdfPrinter(std::move(pdf)) {}

TSpooler& TSystemSpooler::For(const std::string& device) {
  // The comparison is exact, and every other name goes to CUPS. The cast gives both branches one
  // type, since the two pointers hold different classes.
  return device == kPdfPrinterName ? static_cast<TSpooler&>(*PdfPrinter) : *Cups;
}

std::vector<TPrinterInfo> TSystemSpooler::EnumPrinters() {
  std::vector<TPrinterInfo> printers;
  try {
    printers = Cups->EnumPrinters();
  } catch (const EOSError&) {
    // No CUPS server: the PDF printer is still there.
  }
  for (TPrinterInfo& info : PdfPrinter->EnumPrinters()) printers.push_back(std::move(info));
  return printers;
}

std::string TSystemSpooler::DefaultPrinterName() {
  // Answered before CUPS is asked, so naming the PDF printer works whatever state CUPS is in.
  if (PrinterNamedByUser() == kPdfPrinterName) return kPdfPrinterName;
  // A printer named but missing raises: the PDF printer stands in only when nobody named one.
  const std::string name = Cups->DefaultPrinterName();
  return name.empty() ? PdfPrinter->DefaultPrinterName() : name;
}

std::vector<std::string> TSystemSpooler::EnumPorts() {
  std::vector<std::string> ports;
  try {
    ports = Cups->EnumPorts();
  } catch (const EOSError&) {
    // As in EnumPrinters.
  }
  for (std::string& port : PdfPrinter->EnumPorts()) ports.push_back(std::move(port));
  return ports;
}

void TSystemSpooler::GetDriverAndPort(const std::string& device, std::string& driver,
                                      std::string& port) {
  For(device).GetDriverAndPort(device, driver, port);
}

THGlobal TSystemSpooler::DefaultDevMode(const std::string& device) {
  return For(device).DefaultDevMode(device);
}

std::unique_ptr<TPrinterHandle> TSystemSpooler::OpenPrinter(const std::string& device) {
  return For(device).OpenPrinter(device);
}

int TSystemSpooler::DocumentProperties(TPrinterHandle& printer, const std::string& device,
                                       unsigned char* devMode) {
  // The name alone picks the spooler, so `printer` has to come from OpenPrinter for the same
  // `device`; otherwise one spooler would receive the other's handle.
  return For(device).DocumentProperties(printer, device, devMode);
}

int TSystemSpooler::DeviceCapabilities(const std::string& device, const std::string& port,
                                       int capability, void* output, const unsigned char* devMode) {
  return For(device).DeviceCapabilities(device, port, capability, output, devMode);
}

std::unique_ptr<TPrintDevice> TSystemSpooler::CreateDC(const std::string& device,
                                                       const THGlobal& devMode) {
  return For(device).CreateDC(device, devMode);
}

std::unique_ptr<TSystemSpooler> CreateSystemSpooler(std::string pdfFolder) {
  return std::make_unique<TSystemSpooler>(std::make_unique<TCupsSpooler>(),
                                          std::make_unique<TPdfSpooler>(std::move(pdfFolder)));
}
